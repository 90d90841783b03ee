/*
 * Stands between a destination path and any write to it. The constructor refuses unsuitable paths:
 * non-regular files, the run's own files, a read-only file and a missing folder. It then takes the
 * lock file. After that the object removes a stale partial file and, once the partial file is
 * complete, renames it over the destination. Every refusal is a tk_exception whose message ends
 * with the destination on its own line, built by with_path.
 */
#include "converter/destination_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "converter/destination_format.hpp"
#include "tk/tk_atomic_file.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_files.hpp"
#include "tk/tk_fname.hpp"

namespace {

const char* const missing_folder = "Destination path does not exist.\nPlease verify the correct path was given.";

// What kind of file stops the path from being written, as a message names it; empty for a
// regular file.
const char* refused_kind(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return "is a directory";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "is a device";
    if (S_ISFIFO(st.st_mode)) return "is a FIFO (named pipe)";
    if (S_ISSOCK(st.st_mode)) return "is a socket";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    return "";
}

// Refuses a path the run may not write (what, e.g. "The destination", names it in messages).
void check_writable_place(const std::string& what, const std::string& path,
                          const std::vector<destination_file::own_file>& own_files) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;  // nothing there (a dangling link is replaced)
    // kind is empty only for a regular file, so a non-empty first character means refusal.
    if (const char* kind = refused_kind(st); *kind)
        throw tk_exception(destination_file::with_path(what + " " + kind + " and cannot be written.", path));
    for (const auto& own : own_files) {
        struct stat other {};
        // An own file with no name, or one that cannot be stat'ed, cannot match and is skipped.
        if (own.path.empty() || ::stat(own.path.c_str(), &other) != 0) continue;
        // The same device and inode mean the same file under any name, e.g. the profile reached
        // through a symbolic link.
        if (other.st_dev == st.st_dev && other.st_ino == st.st_ino)
            throw tk_exception(destination_file::with_path(what + " is " + own.role + ".", path));
    }
}

}  // namespace

std::string destination_file::with_path(const std::string& text, const std::string& path) {
    return text + "\nDestination: " + path;
}

std::string destination_file::partial_path_of(const std::string& destination) {
    return partial_destination_path(destination);
}

std::string destination_file::lock_path_of(const std::string& destination) { return destination + ".lock"; }

destination_file::destination_file(std::string path, const std::vector<own_file>& own_files)
    : path_(std::move(path)), partial_path_(partial_path_of(path_)) {
    // An empty name would stand for the program's own directory.
    if (path_.empty() || path_.back() == '/') throw tk_exception(with_path(missing_folder, path_));
    // The partial and lock files are checked too, since the run creates them and renames the
    // partial one over the destination.
    check_writable_place("The destination", path_, own_files);
    check_writable_place("The destination's partial file", partial_path_, own_files);
    check_writable_place("The destination's lock file", lock_path_of(path_), own_files);
    // A file that can be read but not written refuses the path; a file that does not exist fails
    // the first test and passes.
    if (tk_is_file_exist(path_, tk_file_mode_read) && !tk_is_file_exist(path_, tk_file_mode_read_write))
        throw tk_exception(with_path("Destination name specifies an existing read-only file.", path_));
    if (std::string folder = tk_fname(path_).get_dir(); !tk_is_path_exist(folder)) {
        // The trailing slash is dropped only for display, e.g. "/data/" becomes "/data"; a lone
        // "/" keeps it because its size is 1.
        if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        throw tk_exception(with_path(std::string(missing_folder) + "\nFolder: " + folder, path_));
    }
    try {
        // Failing to create the lock file surfaces as std::system_error; its errno text becomes
        // the message.
        lock_.emplace(lock_path_of(path_));
    } catch (const std::system_error& e) {
        // A read-only file system, a folder this user may not write.
        throw tk_exception(with_path(std::strerror(e.code().value()), path_));
    }
    // When held() is false another process has the lock; the process id is named only when
    // holder() is positive.
    if (!lock_->held()) {
        std::string holder = lock_->holder() > 0 ? " (process " + std::to_string(lock_->holder()) + ")" : std::string();
        throw tk_exception(with_path(
            "Another run" + holder + " is converting into this file; its lock is " + lock_->path() + ".", path_));
    }
}

bool destination_file::exists() const { return tk_is_file_exist(path_, tk_file_mode_read); }

void destination_file::remove_leftover_partial() {
    // ENOENT just means no leftover exists; any other unlink failure stops the database.
    if (::unlink(partial_path_.c_str()) != 0 && errno != ENOENT)
        throw tk_exception(with_path(std::strerror(errno), partial_path_));
}

void destination_file::commit() {
    try {
        // A rename failure is turned into tk_exception so that callers meet the same exception
        // type as the checks.
        tk_rename_durably(partial_path_, path_);
    } catch (const std::system_error& e) {
        throw tk_exception(with_path(std::strerror(e.code().value()), path_));
    }
}
