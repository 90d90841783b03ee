#include "wizard/destination_choice.hpp"

#include <string_view>

#include "converter/destination_format.hpp"
#include "tk/tk_nocase.hpp"

namespace {

constexpr std::string_view mdb_ext = ".mdb";
constexpr std::string_view accdb_ext = ".accdb";

bool ends_with_mdb(const std::string& path) {
    return path.size() > mdb_ext.size() &&
           tk_equal_nocase(std::string_view(path).substr(path.size() - mdb_ext.size()), mdb_ext);
}

}  // namespace

std::string destination_path_for(const std::string& path, dao_file_format format) {
    const bool named = !path.empty() && path.back() != '/';
    if (!named) return path;
    if (format == dao_file_format::access2000) {
        if (!is_accdb_name(path)) return path;
        return path.substr(0, path.size() - accdb_ext.size()) + std::string(mdb_ext);
    }
    if (is_accdb_name(path)) return path;
    if (ends_with_mdb(path)) return path.substr(0, path.size() - mdb_ext.size()) + std::string(accdb_ext);
    return path + std::string(accdb_ext);
}

dao_file_format destination_format_for(const std::string& path, dao_file_format current, dao_file_format later) {
    if (!is_accdb_name(path)) return dao_file_format::access2000;
    if (current != dao_file_format::access2000) return current;
    return later == dao_file_format::access2000 ? dao_file_format::access2010 : later;
}

std::string destination_format_key(dao_file_format format, const std::string& path) {
    const dao_file_format implied = is_accdb_name(path) ? dao_file_format::access2010 : dao_file_format::access2000;
    if (format == implied) return {};
    switch (format) {
    case dao_file_format::access2000: return "2000";
    case dao_file_format::access2007: return "2007";
    case dao_file_format::access2010: return "2010";
    case dao_file_format::access2016: return "2016";
    case dao_file_format::access2019: return "2019";
    }
    return {};
}
