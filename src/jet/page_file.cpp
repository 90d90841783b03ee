/*
 * Reads and writes a file as numbered pages over a POSIX descriptor. Reads go through an LRU
 * cache: a list ordered by use, plus a hash map from page number to list position. Writes go into
 * a 64-page window, and a bitmask records which of its slots hold data. `load` fills a cache slot
 * from the window if the page is buffered there, otherwise from the file, otherwise leaves it
 * zeroed. `write` updates any cached copy and the window, draining the window first if the page
 * falls outside it. `flush` then pads the file out to `page_count_` with `ftruncate`, and `sync`
 * adds `fsync`.
 */
#include "jet/page_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "jet/jet_errors.hpp"

namespace jet {

namespace {

// Puts the path into the error so the report names the file; being noreturn, callers need nothing
// after it.
[[noreturn]] void io_failure(jet_error_code code, const std::filesystem::path& path) {
    throw jet_error(code, path.string());
}

}  // namespace

// The cache always gets at least 8 slots: a `cache_pages` of 0 or 3 becomes 8.
page_file::page_file(const std::filesystem::path& path, mode m, std::size_t cache_pages)
    : path_(path), mode_(m), cache_limit_(cache_pages < 8 ? 8 : cache_pages) {
    // O_CLOEXEC keeps the descriptor out of processes started through exec.
    int flags = O_CLOEXEC;
    switch (m) {
    // O_EXCL makes open fail with EEXIST on an existing file, reported as database_exists below.
    case mode::create_new: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case mode::read_only: flags |= O_RDONLY; break;
    case mode::read_write: flags |= O_RDWR; break;
    }
    fd_ = ::open(path.c_str(), flags, 0644);
    if (fd_ < 0) {
        // For an existing file ENOENT means the file is missing; for create_new it means a
        // directory in the path is missing.
        if (errno == ENOENT && m != mode::create_new) io_failure(jet_error_code::file_not_found, path);
        if (errno == ENOENT) io_failure(jet_error_code::invalid_path, path);
        if (errno == EEXIST) throw jet_error(jet_error_code::database_exists);
        io_failure(jet_error_code::cannot_open, path);
    }
    struct stat st {};
    // The descriptor is closed by hand because the destructor does not run when a constructor
    // throws.
    if (::fstat(fd_, &st) != 0) {
        ::close(fd_);
        io_failure(jet_error_code::cannot_open, path);
    }
    // Integer division drops a trailing partial page: a 10,000-byte file gives 2 pages.
    uint64_t pages = uint64_t(st.st_size) / page_size;
    if (pages > max_pages) pages = max_pages;
    page_count_ = file_pages_ = uint32_t(pages);
}

// `owns_fd_` false keeps both `close()` and the destructor from closing the descriptor; the page
// counts stay 0 because the file is taken as empty.
page_file::page_file(int fd, const std::filesystem::path& path, std::size_t cache_pages)
    : fd_(fd), owns_fd_(false), path_(path), mode_(mode::create_new), cache_limit_(cache_pages < 8 ? 8 : cache_pages) {}

page_file::~page_file() {
    // Buffered pages reach a file of our own even without close(). A borrowed descriptor may
    // be closed (and its number reused) by its owner already: a page_file dropped without
    // close() there belongs to a database being thrown away.
    if (fd_ >= 0 && owns_fd_ && pending_written_ != 0 && !failed_) {
        try {
            write_pending();
        } catch (...) {
            // Nothing to report a failure to from a destructor; the file is not closed properly.
        }
    }
    if (fd_ >= 0 && owns_fd_) ::close(fd_);
}

uint32_t page_file::allocate_page(uint32_t keep_free) {
    // The reserve counts only when `keep_free` is nonzero and `release_reserve` has not been
    // called. With `keep_free` 256 and an index reserve of 100, allocation fails once
    // `page_count_` + 356 reaches `page_limit_`.
    uint64_t reserve = keep_free == 0 || reserve_released_ ? 0 : uint64_t(keep_free) + index_reserve_;
    if (uint64_t(page_count_) + reserve >= page_limit_) throw jet_error(jet_error_code::size_limit);
    // The page is only counted; until written it loads as zeros and becomes a zero page at flush.
    return page_count_++;
}

void page_file::write_failure(int error) {
    // `failed_` is set before throwing so that the destructor and close skip writing.
    failed_ = true;
    throw jet_error(error == ENOSPC || error == EDQUOT ? jet_error_code::disk_space : jet_error_code::io_error,
                    path_.string());
}

// A hit moves the slot to the front, so the back is the least recently used. A miss with a full
// cache reuses the back slot's buffer instead of allocating one.
page_file::slot& page_file::load(uint32_t page_no) {
    if (auto it = index_.find(page_no); it != index_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second);
        return *it->second;
    }
    if (page_no >= page_count_) throw jet_format_error("page past the file end", page_no);
    std::list<slot>::iterator it;
    if (index_.size() >= cache_limit_) {
        it = std::prev(lru_.end());
        index_.erase(it->page_no);
        lru_.splice(lru_.begin(), lru_, it);
    } else {
        lru_.push_front(slot{0, std::vector<uint8_t>(page_size)});
    }
    it = lru_.begin();
    it->page_no = page_no;
    // Zeroing first makes a short read at the file end, or a page past `file_pages_`, come back as
    // zeros.
    std::memset(it->bytes.data(), 0, page_size);
    // The window is checked before the file because it holds bytes the file does not have yet.
    if (pending_holds(page_no)) {
        std::memcpy(it->bytes.data(), pending_.data() + std::size_t(page_no - pending_first_) * page_size, page_size);
    } else if (page_no < file_pages_) {
        std::size_t done = 0;
        while (done < page_size) {
            ssize_t n = ::pread(fd_, it->bytes.data() + done, page_size - done,
                                off_t(page_no) * off_t(page_size) + off_t(done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                // The slot is not in `index_` yet, so dropping it keeps the list and map matching.
                lru_.pop_front();
                throw jet_error(jet_error_code::io_error);
            }
            if (n == 0) break;
            done += std::size_t(n);
        }
    }
    index_.emplace(page_no, it);
    return *it;
}

void page_file::read(uint32_t page_no, std::span<uint8_t, page_size> out) {
    std::memcpy(out.data(), load(page_no).bytes.data(), page_size);
}

// A later load may reuse this slot for another page, which is why the pointer lasts only until the
// next call.
const uint8_t* page_file::view(uint32_t page_no) { return load(page_no).bytes.data(); }

void page_file::write(uint32_t page_no, std::span<const uint8_t, page_size> bytes) {
    if (!writable()) throw jet_error(jet_error_code::read_only);
    // Bounds use `page_count_`, so a page must be allocated before it is written.
    if (page_no >= page_count_) throw jet_error(jet_error_code::io_error);
    // The cached copy changes at once, so reads never see stale bytes while the new ones wait in
    // the window.
    if (auto it = index_.find(page_no); it != index_.end())
        std::memcpy(it->second->bytes.data(), bytes.data(), page_size);
    // The unsigned subtraction catches pages both below `pending_first_` and at or past
    // `pending_first_` + 64.
    if (pending_written_ != 0 && (page_no < pending_first_ || page_no - pending_first_ >= pending_limit))
        write_pending();
    if (pending_written_ == 0) {
        // The window opens a little below the page: room for pages taken before it and
        // written after it.
        pending_first_ = page_no - std::min(page_no, pending_lead);
        if (pending_.size() < std::size_t(pending_limit) * page_size)
            pending_.resize(std::size_t(pending_limit) * page_size);
    }
    const uint32_t at = page_no - pending_first_;
    // `at` is below 64 here, so the shift stays inside the 64-bit mask.
    pending_written_ |= uint64_t(1) << at;
    std::memcpy(pending_.data() + std::size_t(at) * page_size, bytes.data(), page_size);
}

// Each run of consecutive set bits becomes one pwrite loop. Bits 0-2 and 5 give a 3-page write at
// `pending_first_` and a 1-page write at `pending_first_` + 5.
void page_file::write_pending() {
    if (pending_written_ == 0) return;
    std::size_t total = 0;
    for (uint32_t first = 0; first < pending_limit;) {
        if ((pending_written_ >> first & 1) == 0) {
            ++first;
            continue;
        }
        uint32_t end = first;
        while (end < pending_limit && (pending_written_ >> end & 1) != 0) ++end;
        const std::size_t length = std::size_t(end - first) * page_size;
        const uint8_t* from = pending_.data() + std::size_t(first) * page_size;
        const off_t offset = off_t(pending_first_ + first) * off_t(page_size);
        std::size_t done = 0;
        while (done < length) {
            ssize_t n = ::pwrite(fd_, from + done, length - done, offset + off_t(done));
            if (n < 0 && errno == EINTR) continue;
            // A zero-byte pwrite counts as out of space; the window is emptied before raising so
            // no later call writes it again.
            if (n <= 0) {
                pending_written_ = 0;
                write_failure(n < 0 ? errno : ENOSPC);
            }
            done += std::size_t(n);
        }
        if (pending_first_ + end > file_pages_) file_pages_ = pending_first_ + end;
        total += length;
        first = end;
    }
    pending_written_ = 0;
    unscheduled_bytes_ += total;
    // With 4096-byte pages, 8 MB is 2048 pages handed over between hints.
    if (unscheduled_bytes_ >= writeback_step) {
        unscheduled_bytes_ = 0;
        // A hint only: a failure to write shows at the fsync that makes the file durable.
        ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
}

void page_file::flush() {
    if (!writable() || fd_ < 0) return;
    write_pending();
    // Pages allocated but never written become zero pages so the size stays a whole number.
    if (file_pages_ < page_count_) {
        // Extending with `ftruncate` fills with zeros, matching what `load` returns for unwritten
        // pages.
        if (::ftruncate(fd_, off_t(page_count_) * off_t(page_size)) != 0) write_failure(errno);
        file_pages_ = page_count_;
    }
}

void page_file::sync() {
    flush();
    // fsync follows flush so that the final size is made durable too.
    if (fd_ >= 0 && writable() && ::fsync(fd_) != 0) write_failure(errno);
}

void page_file::close() {
    if (fd_ < 0) return;
    // The closer's destructor releases the descriptor and sets `fd_` to -1 even when flush throws,
    // so a later close or destructor does nothing.
    struct closer {
        page_file& file;
        ~closer() {
            if (file.owns_fd_) ::close(file.fd_);
            file.fd_ = -1;
        }
    } closing{*this};
    // A failed file is left as it is: its owner throws it away.
    if (!failed_) flush();
}

}  // namespace jet
