// A path split into drive, directory, name and extension, and rebuilt from them. The drive is
// always empty on this platform; the directory begins and ends with '/'; the extension keeps
// its leading dot. Relative paths are made absolute against the current directory.
#pragma once

#include <string>

class tk_fname {
public:
    // An empty path stands for the running program: its drive, directory and extension, with
    // an empty name. A null pointer is the tk_fname line 28 assertion; a path that cannot be
    // made absolute (no current directory, longer than PATH_MAX) is line 36.
    explicit tk_fname(const char* path);
    explicit tk_fname(const std::string& path);

    std::string get_full_path() const { return drive_ + dir_ + name_ + ext_; }
    std::string get_dir() const { return drive_ + dir_; }
    // "log" and ".log" give the same extension; an empty text removes it.
    void set_ext(const std::string& ext);

    const std::string& ext() const { return ext_; }
    const std::string& drive() const { return drive_; }
    const std::string& name() const { return name_; }
    const std::string& dir() const { return dir_; }

private:
    void split(const std::string& absolute_path);

    std::string ext_;
    std::string drive_;
    std::string name_;
    std::string dir_;
};
