/*
 * Stores per-user registry values in one text file. read_value parses the whole file on every call
 * and looks up the key path. write_value takes an exclusive lock on a side file, re-reads and
 * parses the current file, sets one value and replaces the file atomically. create only resolves
 * the file path and records the access mask, and nothing touches the file until a read or write,
 * so create must come before any exchange. The exchange methods convert between the typed stored
 * values and plain texts, numbers and flags.
 */
#include "tk/tk_regk.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "tk/tk_atomic_file.hpp"
#include "tk/tk_log.hpp"
#include "tk/tk_sites.hpp"
#include "tk/tk_write_failure.hpp"

namespace {

constexpr const char* root_name = "HKEY_CURRENT_USER";
// Files above 16 MiB count as unreadable, judged both by their stat size and by the bytes actually
// read.
constexpr size_t max_file_size = 16 * 1024 * 1024;

// Holds a file descriptor; closes it when it goes away.
struct fd_holder {
    int fd = -1;
    explicit fd_holder(int f) : fd(f) {}
    ~fd_holder() {
        if (fd >= 0) ::close(fd);
    }
    fd_holder(const fd_holder&) = delete;
    fd_holder& operator=(const fd_holder&) = delete;
};

enum class read_result { ok, missing, failed };

// Reads the file into out; missing means only that the open failed with ENOENT, so a first write
// can be told apart from an error. O_NONBLOCK keeps a FIFO at the path from blocking the open, and
// the S_ISREG check then rejects it.
read_result read_whole_file(const std::string& path, std::string& out) {
    fd_holder f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (f.fd < 0) return errno == ENOENT ? read_result::missing : read_result::failed;
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > max_file_size)
        return read_result::failed;
    out.clear();
    char buffer[8192];
    while (true) {
        const ssize_t n = ::read(f.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return read_result::failed;
        if (n == 0) return read_result::ok;
        out.append(buffer, static_cast<size_t>(n));
        if (out.size() > max_file_size) return read_result::failed;
    }
}

// Everything before the last slash: "/home/u/.config" gives "/home/u", and "/home" gives the empty
// string, which ends the recursion of make_dirs.
std::string parent_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Creates each missing folder from the top down with mode 0700. An existing non-folder fails, and
// EEXIST counts as success because another process may create the folder in the meantime.
bool make_dirs(const std::string& dir) {
    if (dir.empty()) return true;
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (!make_dirs(parent_of(dir))) return false;
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// Replaces the file with the text (temporary file, fsync, rename, fsync of the folder); 0 or
// the errno value of the failure.
int replace_atomically(const std::string& path, const std::string& text) {
    try {
        tk_write_file_atomically(path, text, 0600);
        return 0;
    } catch (const std::system_error& e) {
        TK_LOG(3, "The settings file %s could not be written: %s", path.c_str(), e.what());
        // An error carrying code 0 becomes EIO, so the result never looks like success.
        return e.code().value() != 0 ? e.code().value() : EIO;
    }
}

// Moves a file this program cannot understand out of the way instead of overwriting it.
bool keep_aside(const std::string& path) {
    // link adds a second name and leaves the file at its path, trying suffixes 1 to 999 until one
    // is free. The replace that follows puts a new file at the path while the aside name keeps the
    // old contents.
    for (int n = 1; n < 1000; ++n) {
        const std::string aside = path + ".unreadable-" + std::to_string(n);
        if (::link(path.c_str(), aside.c_str()) == 0) {
            TK_LOG(3, "The settings file %s could not be read; it was kept as %s", path.c_str(), aside.c_str());
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

}  // namespace

// An XDG_CONFIG_HOME or HOME that is not absolute is ignored. The passwd entry of the real user is
// the last resort, and an empty result means no path could be found.
std::string tk_registry_file_path() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || home[0] != '/') return {};
        base = std::string(home) + "/.config";
    }
    return base + "/quenlor/registry.reg";
}

tk_regk::tk_regk(std::string subkey) : subkey_(std::move(subkey)) {}

// options is ignored and root is only checked against tk_hkey_none. The previous key is closed
// only after the path is found, so a failure leaves it as it was.
int tk_regk::create(tk_hkey root, unsigned /*options*/, unsigned access) {
    TK_ASSERT(root != tk_hkey_none, tk_regk_64);
    std::string file = tk_registry_file_path();
    if (file.empty()) return ENOENT;
    close();
    file_ = std::move(file);
    access_ = access;
    open_ = true;
    return 0;
}

void tk_regk::close() {
    open_ = false;
    file_.clear();
    access_ = 0;
}

// Joins root and subkey with a backslash: subkey "Software\\App" gives
// "HKEY_CURRENT_USER\\Software\\App".
std::string tk_regk::key_path() const { return std::string(root_name) + "\\" + subkey_; }

// Takes no lock; because writes replace the file by rename, a read sees either the whole old file
// or the whole new one.
std::optional<tk_reg_value> tk_regk::read_value(const std::string& name) const {
    if (!open_ || !(access_ & tk_key_read)) return std::nullopt;
    std::string text;
    if (read_whole_file(file_, text) != read_result::ok) return std::nullopt;
    return tk_reg_document::parse(text).find(key_path(), name);
}

bool tk_regk::write_value(const std::string& name, const tk_reg_value& value) {
    // A closed key has access_ 0, so a write to it fails here without any report.
    if (!(access_ & tk_key_write)) return false;
    // A settings file that cannot be written is said once (tk_write_failure.hpp); the caller
    // goes on without it.
    auto failed = [this](int error_number) {
        tk_report_write_failure("settings file", file_, error_number != 0 ? error_number : EIO);
        return false;
    };
    if (!make_dirs(parent_of(file_))) return failed(errno);
    // The lock keeps two programs from each writing back a file without the other's change.
    const std::string lock_path = file_ + ".lock";
    fd_holder lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.fd < 0) return failed(errno);
    // flock is retried when a signal interrupts it. The lock lasts until the lock descriptor is
    // closed on return, which comes after the replace.
    while (::flock(lock.fd, LOCK_EX) != 0)
        if (errno != EINTR) return failed(errno);

    std::string text;
    tk_reg_document doc;
    switch (read_whole_file(file_, text)) {
    case read_result::missing: break;
    case read_result::failed: return failed(errno);  // never replace what could not be read
    case read_result::ok:
        doc = tk_reg_document::parse(text);
        // A file that parses but is not recognised as a registry file is kept aside, and the write
        // starts from an empty document.
        if (!doc.recognised()) {
            if (!keep_aside(file_)) return failed(errno);
            doc = tk_reg_document();
        }
        break;
    }
    if (!doc.set(key_path(), name, value)) return false;  // a name the file cannot hold
    const int error_number = replace_atomically(file_, doc.render());
    return error_number == 0 || failed(error_number);
}

bool tk_regk::write_dword(const std::string& name, std::uint32_t number) {
    TK_ASSERT(open_, tk_regk_123);
    return write_value(name, tk_reg_value::dword(number));
}

bool tk_regk::write_text(const std::string& name, const char* text) {
    TK_ASSERT(text != nullptr, tk_regk_130);
    TK_ASSERT(open_, tk_regk_131);
    return write_value(name, tk_reg_value::text(text));
}

bool tk_regk::exchange_text(const std::string& name, std::string& text, int direction) {
    if (direction != load) {
        TK_ASSERT(open_, tk_regk_131);
        return write_value(name, tk_reg_value::text(text));
    }
    const std::optional<tk_reg_value> v = read_value(name);
    if (!v || v->data.empty() || (v->type != tk_reg_sz && v->type != tk_reg_expand_sz && v->type != tk_reg_multi_sz))
        return false;
    // Only the text before the first zero is kept, so a REG_MULTI_SZ yields its first string; data
    // without a zero is taken whole.
    text = v->data.substr(0, v->data.find('\0'));
    return true;
}

bool tk_regk::exchange_dword(const std::string& name, std::uint32_t& number, int direction) {
    if (direction != load) return write_dword(name, number);
    const std::optional<tk_reg_value> v = read_value(name);
    if (!v || v->type != tk_reg_dword || v->data.size() != 4) return false;
    number = 0;
    // The four bytes are little-endian and are built up from the last byte down: bytes 78 56 34 12
    // give 0x12345678.
    for (int i = 3; i >= 0; --i) number = number * 256 + static_cast<unsigned char>(v->data[static_cast<size_t>(i)]);
    return true;
}

bool tk_regk::exchange_bool(const std::string& name, bool& flag, int direction) {
    // The flag becomes 0 or 1 so that a store can write it. On load, flag changes only when a
    // DWORD was read, and a failed load leaves it as it was.
    std::uint32_t number = flag ? 1 : 0;
    if (!exchange_dword(name, number, direction)) return false;
    if (direction == load) flag = number != 0;
    return true;
}
