// A lock file that says one process works on something (a destination file) now: an exclusive
// flock on the file, so the kernel releases it when the holder dies however it ends, with the
// holder's process id written in it for the message of whoever finds it taken. The file is
// removed by its holder, under the lock, when released; a taker checks that the file it locked
// is still the one at the path, so a file removed meanwhile is never held by two.
#pragma once

#include <string>
#include <sys/types.h>

class tk_file_lock {
public:
    // Tries once, without waiting. Failures of the system (a read-only folder, no such folder)
    // raise std::system_error naming the path.
    explicit tk_file_lock(std::string path);
    // Releases the lock and removes the file if held.
    ~tk_file_lock();
    tk_file_lock(const tk_file_lock&) = delete;
    tk_file_lock& operator=(const tk_file_lock&) = delete;

    bool held() const { return fd_ >= 0; }
    // When not held: the process id the holder wrote, 0 when unknown.
    pid_t holder() const { return holder_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    pid_t holder_ = 0;
};
