// File and directory tests, and the guard that restores the current directory.
#pragma once

#include <string>

// Mode of tk_is_file_exist that asks for reading and writing; any other value tests reading.
inline constexpr int tk_file_mode_read_write = 1;
inline constexpr int tk_file_mode_read = 16384;

// True when the existing regular file (not a directory) can be opened for reading, or for
// reading and writing when mode is 1.
bool tk_is_file_exist(const std::string& path, int mode);
// True when the directory exists and could be made the current directory (an empty text tests
// the program's own directory). The process's current directory is not touched.
bool tk_is_path_exist(const std::string& directory);
// Whether lines can be appended to the file: it is opened for appending (made, and removed
// again, when it did not exist). A FIFO without a reader counts as writable.
bool tk_can_append(const std::string& path);

// Saves the current directory and changes to another (the program's own when the text is
// empty); changes back when destroyed. When the current directory cannot be read nothing is
// changed or restored.
class tk_cwd_guard {
public:
    explicit tk_cwd_guard(const std::string& directory);
    ~tk_cwd_guard();
    tk_cwd_guard(const tk_cwd_guard&) = delete;
    tk_cwd_guard& operator=(const tk_cwd_guard&) = delete;

    bool changed() const { return changed_; }

private:
    std::string saved_;
    bool changed_ = false;
};
