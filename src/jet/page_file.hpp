// The database file as a sequence of 4096-byte pages, with a bounded cache of recently read
// pages. Writes are gathered in a write-behind window of 64 consecutive page numbers, written
// in any order and with gaps (a page taken early is often written after the ones taken after
// it: the data page being filled, index pages written as they fill), and handed to the file
// one run of written pages per call when a page outside the window comes, or at flush (the
// cache copy is updated at once, and reads see buffered pages), so memory stays bounded
// whatever the file size. A failed write is raised by the call that hands the buffer over.
// Written data is put on its way to the disk every 8 MB, without waiting for it.
// The file never grows past Jet's 2 GB limit (524,288 pages).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <span>
#include <unordered_map>
#include <vector>

#include "jet/page_format.hpp"

namespace jet {

// Pages kept free for what close writes (maps, table definitions) when rows fill the file.
inline constexpr uint32_t close_reserve_pages = 256;

class page_file {
public:
    enum class mode { create_new, read_only, read_write };
    // create_new fails when the file exists; the cache holds at most cache_pages pages.
    page_file(const std::filesystem::path& path, mode m, std::size_t cache_pages = 1024);
    // A new, empty file already open for reading and writing at fd; the caller keeps the
    // descriptor (close() does not close it; pages still buffered when the object goes without
    // close() are dropped), path names the file in error reports.
    page_file(int fd, const std::filesystem::path& path, std::size_t cache_pages);
    ~page_file();
    page_file(const page_file&) = delete;
    page_file& operator=(const page_file&) = delete;

    uint32_t page_count() const { return page_count_; }
    // The most pages the file may have: max_pages, less only where tests ask for it.
    void set_page_limit(uint32_t pages) { page_limit_ = pages < max_pages ? pages : max_pages; }
    // A write or flush to the file failed: what it holds is not what the writer meant.
    bool failed() const { return failed_; }
    bool writable() const { return mode_ != mode::read_only; }
    // Reserves the next page at the end of the file (zeroed until written); fails with
    // size_limit when fewer than keep_free pages (plus the index reserve, when keep_free is not
    // 0) would remain below the 2 GB limit.
    uint32_t allocate_page(uint32_t keep_free = 0);
    // Pages the indexes (and the catalog rows still to come) will take at close, kept free
    // while rows are written.
    void set_index_reserve(uint32_t pages) { index_reserve_ = pages; }
    // The close has begun: what was kept free is for it, every page up to the limit is taken.
    void release_reserve() { reserve_released_ = true; }
    // Copies page page_no into out; throws jet_error for a page past the end of the file.
    void read(uint32_t page_no, std::span<uint8_t, page_size> out);
    // A pointer to the cached page, valid until the next call on this object.
    const uint8_t* view(uint32_t page_no);
    // A failed write raises disk_space (ENOSPC, EDQUOT) or io_error naming the file, and marks
    // the file failed.
    void write(uint32_t page_no, std::span<const uint8_t, page_size> bytes);
    void flush();  // fdatasync-free: makes the file size whole pages and hands data to the OS
    void sync();   // fsync
    void close();

private:
    struct slot {
        uint32_t page_no;
        std::vector<uint8_t> bytes;
    };
    slot& load(uint32_t page_no);
    bool pending_holds(uint32_t page_no) const {
        return page_no >= pending_first_ && page_no - pending_first_ < pending_limit &&
               (pending_written_ >> (page_no - pending_first_) & 1) != 0;
    }
    void write_pending();

    [[noreturn]] void write_failure(int error);

    int fd_ = -1;
    bool owns_fd_ = true;
    bool failed_ = false;
    std::filesystem::path path_;
    uint32_t page_limit_ = max_pages;
    uint32_t index_reserve_ = 0;
    bool reserve_released_ = false;
    mode mode_;
    uint32_t page_count_ = 0;
    uint32_t file_pages_ = 0;  // pages physically present in the file
    std::size_t cache_limit_;
    std::list<slot> lru_;  // front = most recently used
    std::unordered_map<uint32_t, std::list<slot>::iterator> index_;
    static constexpr uint32_t pending_limit = 64;
    static constexpr uint32_t pending_lead = 16;
    // Bytes handed to the file since the system was last asked to start writing them out. Every
    // so many, it is asked (without waiting), so the data goes to disk while the rest is made
    // and the final fsync finds little left to write.
    static constexpr std::size_t writeback_step = 8u << 20;
    std::size_t unscheduled_bytes_ = 0;
    // The window: pages pending_first_ .. + pending_limit; bit i of pending_written_ is set
    // when page pending_first_ + i is held in pending_ (none: the window is empty).
    std::vector<uint8_t> pending_;
    uint32_t pending_first_ = 0;
    uint64_t pending_written_ = 0;
};

}  // namespace jet
