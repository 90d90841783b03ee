#include "converter/ccollection.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "converter/destination_format.hpp"
#include "re/re_ini_file.hpp"
#include "tk/tk_atomic_file.hpp"
#include "tk/tk_exception.hpp"
#include "tk/tk_log.hpp"

namespace {

std::string value_of(const re_ini_section& section, const char* key) {
    const std::string* value = section.find(key);
    return value ? *value : std::string();
}

}  // namespace

void ccollection::clean_all() {
    TK_LOG(1, "ccollection::clean_all");
    items_.clear();
    loaded_ = false;
}

citem* ccollection::get_item(const std::string& src) {
    TK_LOG(1, "ccollection::get_item(%s)", src.c_str());
    auto it = items_.find(src);
    return it == items_.end() ? nullptr : &it->second;
}

const citem* ccollection::get_item(const std::string& src) const {
    return const_cast<ccollection*>(this)->get_item(src);
}

bool ccollection::insert(const citem& item) { return items_.emplace(item.src, item).second; }

bool ccollection::remove(const std::string& src) { return items_.erase(src) > 0; }

bool ccollection::parse_flag(const std::string& text) {
    std::string lower;
    for (char c : text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == "yes") return true;
    if (lower == "no" || lower.empty()) return false;
    throw tk_exception(format_message);
}

void ccollection::load_from(const std::string& path, mysql_connection& connection) {
    TK_LOG(1, "ccollection::load_from(%s)", path.c_str());
    // A file that cannot be opened reads as an empty input, which has no section.
    std::ifstream file(path, std::ios::binary);
    std::istringstream nothing;
    re_ini_file ini(file.is_open() ? static_cast<std::istream&>(file) : nothing);
    if (!ini.valid() || ini.sections().empty()) throw tk_exception(format_message);

    auto section = ini.sections().begin();
    if (section->first != "MySQL settings") throw tk_exception(format_message);
    const re_ini_section& settings = *section->second;
    connection.host = value_of(settings, "host");
    connection.user = value_of(settings, "user");
    connection.password = value_of(settings, "pass");
    std::string port = value_of(settings, "port");
    if (!port.empty()) connection.port = port;

    clean_all();
    for (++section; section != ini.sections().end(); ++section) {
        const re_ini_section& s = *section->second;
        citem item;
        item.src = value_of(s, "src");
        item.dest = value_of(s, "dest");
        item.skip_idx = parse_flag(value_of(s, "skip_idx"));
        item.tabdef_only = parse_flag(value_of(s, "tabdef_only"));
        item.format = value_of(s, "format");
        if (!is_destination_format_text(item.format)) throw tk_exception(format_message);
        insert(item);
    }
    loaded_ = true;
}

bool ccollection::store(const std::string& path, const mysql_connection& connection) const {
    TK_LOG(1, "ccollection::store(%s)", path.c_str());
    std::string text = "[MySQL settings]\r\n";
    text += "host=" + connection.host + "\r\n";
    text += "user=" + connection.user + "\r\n";
    text += "pass=" + connection.password + "\r\n";
    text += "port=" + connection.port + "\r\n";
    int n = 1;
    for (const auto& [name, item] : items_) {
        text += "\r\n[database " + std::to_string(n++) + "]\r\n";
        text += "src=" + item.src + "\r\n";
        text += "dest=" + item.dest + "\r\n";
        text += std::string("skip_idx=") + (item.skip_idx ? "yes" : "no") + "\r\n";
        text += std::string("tabdef_only=") + (item.tabdef_only ? "yes" : "no") + "\r\n";
        if (!item.format.empty()) text += "format=" + item.format + "\r\n";
    }

    // Written beside the target with mode 0600 and renamed over it: the old profile stays whole
    // if anything fails, and the password is never readable by others.
    try {
        tk_write_file_atomically(path, text, S_IRUSR | S_IWUSR);
        return true;
    } catch (const std::system_error& e) {
        TK_LOG(3, "The session profile %s could not be written: %s", path.c_str(), e.what());
        return false;
    }
}
