// A new file that replaces its destination only when complete. The content is written to a hidden
// temporary file beside the destination (".NAME.PID.N.tmp", created exclusively, close-on-exec,
// holding an exclusive flock for as long as it is open);
// commit flushes it to disk, renames it over the destination and flushes the folder, so a reader
// sees either the old file or the whole new one. A file not committed is removed when the object
// goes away, so a failed write leaves nothing behind; temporary files of processes killed before
// they could remove theirs are found by tk_remove_stale_temp_files (by their lock, which the
// kernel releases when the writer dies).
//
// Failures raise std::system_error carrying the errno value (ENOSPC, EDQUOT, EIO...), so callers
// classify them by number.
#pragma once

#include <string>
#include <sys/types.h>

class tk_atomic_file {
public:
    // Creates the temporary file for destination with the permission bits (less the umask).
    explicit tk_atomic_file(const std::string& destination, mode_t mode = 0644);
    // Removes the temporary file unless committed.
    ~tk_atomic_file();
    tk_atomic_file(const tk_atomic_file&) = delete;
    tk_atomic_file& operator=(const tk_atomic_file&) = delete;

    // The open temporary file; valid until commit or discard.
    int fd() const { return fd_; }
    const std::string& temp_path() const { return temp_path_; }
    const std::string& destination() const { return destination_; }

    // Writes the whole text at the current position.
    void write_all(const std::string& text);
    // fsync of the file, close, rename over the destination, fsync of the folder.
    void commit();
    // Closes and removes the temporary file (what the destructor does); never throws.
    void discard() noexcept;

private:
    std::string destination_;
    std::string temp_path_;
    int fd_ = -1;
    bool committed_ = false;
};

// Writes the text as the file's new content through a tk_atomic_file.
void tk_write_file_atomically(const std::string& path, const std::string& text, mode_t mode = 0644);

// Renames from over to and flushes the folder of to, so the rename survives a power cut.
void tk_rename_durably(const std::string& from, const std::string& to);

// Removes, in the folder, the temporary files of tk_atomic_file that no writer holds locked
// (its process was killed, or a power cut); returns how many were removed. Files being written
// and any other file are left alone.
int tk_remove_stale_temp_files(const std::string& folder);
