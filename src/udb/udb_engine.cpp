#include "udb/udb_engine.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "tk/tk_exception.hpp"

void udb_engine::db_delete(const std::string& name) {
    if (::unlink(name.c_str()) != 0) throw tk_exception_ex();
}

bool udb_engine::is_db_exist(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}
