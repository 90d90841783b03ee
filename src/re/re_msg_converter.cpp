#include "re/re_msg_converter.hpp"

#include <boost/regex.hpp>

#include "tk/tk_log.hpp"
#include "tk/tk_sites.hpp"

// The patterns accept the wording of the old servers and that of today's MySQL and MariaDB
// servers and client library ("Access denied for user 'u'@'h'", "Can't connect to server on",
// "Unknown server host", "BLOB/TEXT column"), so the advice reaches users of either.
const re_msg_entry re_conversion_messages[3] = {
    {re_msg_replace,
     "The changes you requested to the table were not successful because they would create duplicate values "
     "in the index, primary key, or relationship.  Change the data in the field or fields that contain "
     "duplicate data, remove the index, or redefine the index to permit duplicate entries and try again.",
     "Duplicate field values being used for an unique index were found\n"
     "in the source database. You can edit the database in order to\n"
     "resolve the conflict manually or restart the program using\n"
     "\"Skip converting indexes\" option for this database.\n"},
    {re_msg_append, "BLOB(/TEXT)? column '.*' used in key specification without a key length",
     "You can edit the corresponding index in order to resolve the conflict\n"
     "manually or restart the program with \"Skip converting indexes\"\n"
     "checkbox selected.\n"},
    {re_msg_append, "Access denied for user:? '.*' to database '.*'",
     "Ask your system administrator to grant you necessary privileges\r\n"
     "to write into the database."},
};

const re_msg_entry re_connection_messages[4] = {
    {re_msg_append, "Access denied for user:? '.*'.*",
     "Ask your system administrator to grant you necessary privileges\n"
     "to connect to the target MySQL server."},
    {re_msg_append, "Can't connect to (MySQL )?server on '.*'.*",
     "Check to verify that MySQL server is launched and\n"
     "the correct host/port values were given."},
    {re_msg_append, "Unknown (MySQL )?[Ss]erver [Hh]ost '.*'.*",
     "Check to verify that MySQL server is launched and\n"
     "the correct host/port values were given."},
    {re_msg_replace, "Host '.*' is not allowed to connect to this (MySQL|MariaDB) [Ss]erver",
     "You are not allowed to connect to the specified MySQL server.\n"
     "Ask your system administrator to grant you necessary privileges\n"
     "to create new databases on target MySQL server."},
};

re_msg_converter::re_msg_converter(std::size_t count, const re_msg_entry* table) {
    TK_LOG(2, "re_msg_converter::re_msg_converter(%d items)", static_cast<int>(count));
    TK_ASSERT(count == 0 || table != nullptr, re_msgco_27);
    entries_.assign(table, table + count);
}

std::string re_msg_converter::convert(const char* message) const {
    TK_ASSERT(message != nullptr, re_msgco_37);
    return convert(std::string(message));
}

std::string re_msg_converter::convert(const std::string& message) const {
    TK_LOG(2, "re_msg_converter::convert(%s)", message.c_str());
    const int count = static_cast<int>(entries_.size());
    for (int i = 0; i < count; ++i) {
        TK_LOG(2, "Try %d of %d", i, count);
        const re_msg_entry& entry = entries_[static_cast<size_t>(i)];
        const boost::regex pattern(entry.pattern);
        bool matched = false;
        try {
            matched = boost::regex_match(message, pattern);
        } catch (const std::runtime_error&) {
            // A very long message can exceed the matcher's work limit: it then matches nothing
            // rather than replacing the error being reported by another one.
        }
        if (!matched) continue;
        if (entry.mode == re_msg_replace) return entry.advice;
        return message + "\n" + entry.advice;
    }
    return message;
}
