// The Access file a database is converted into, from the first check to the final rename: one
// object owns the destination's checks, its lock, the partial file it is written as and the
// rename over the previous file.
//
// Made before anything is written, it refuses a path that must never be replaced: a directory,
// a device, a FIFO or a socket, a read-only file, a folder that does not exist, and the files
// this run reads or writes (the profile, the log), recognised by device and inode whatever
// their names. It then takes the destination's lock, NAME.mdb.lock beside it (an flock the
// kernel releases when the process dies, with the holder's process id in it), so that two runs
// never write one destination at once: the second fails that database naming the holder. The
// new file is written as NAME.partial.mdb and renamed over NAME.mdb by commit, still under the
// lock; the lock file goes when the object does.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tk/tk_file_lock.hpp"

class destination_file {
public:
    // A file of this run the destination must not be, with how messages call it.
    struct own_file {
        std::string role;  // "the profile being run", "the log file being written"
        std::string path;
    };

    // Checks the path and takes its lock; refusals raise tk_exception naming the path.
    destination_file(std::string path, const std::vector<own_file>& own_files);
    destination_file(const destination_file&) = delete;
    destination_file& operator=(const destination_file&) = delete;

    const std::string& path() const { return path_; }
    const std::string& partial_path() const { return partial_path_; }
    // Whether a previous file is there (it stays until commit).
    bool exists() const;
    // Removes a partial file an earlier run left.
    void remove_leftover_partial();
    // Renames the complete partial file over the destination and flushes the folder.
    void commit();

    // NAME.partial.mdb for NAME.mdb (any case of the extension), NAME.partial.mdb for NAME.
    static std::string partial_path_of(const std::string& destination);
    // NAME.mdb.lock for NAME.mdb.
    static std::string lock_path_of(const std::string& destination);

    // A refusal's message: the system's or the check's text, then the destination on a line
    // of its own.
    static std::string with_path(const std::string& text, const std::string& path);

private:
    std::string path_;
    std::string partial_path_;
    std::optional<tk_file_lock> lock_;
};
