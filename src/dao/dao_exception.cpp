#include "dao/dao_exception.hpp"

#include "jet/jet_errors.hpp"

dao_exception::dao_exception(std::string description, std::int32_t number)
    : tk_exception(std::move(description)), number_(number) {}

bool dao_exception::is_file_failure() const noexcept {
    const auto code = static_cast<jet::jet_error_code>(number_);
    return code == jet::jet_error_code::disk_space || code == jet::jet_error_code::size_limit ||
           code == jet::jet_error_code::io_error;
}

bool dao_exception::ends_file() const noexcept {
    return is_file_failure() || static_cast<jet::jet_error_code>(number_) == jet::jet_error_code::database_closed;
}
