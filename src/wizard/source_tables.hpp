// The tables of a source database as the item dialog lists them, read through the driver's one
// connection to the server. The dialog reads them on a thread of its own, so that a server that
// is slow or gone does not freeze its window; nothing else uses the connection meanwhile.
#pragma once

#include <atomic>
#include <string>
#include <vector>

class mysql_converter_impl;

struct source_tables {
    std::vector<std::string> tables;  // in server order, views among them
    std::vector<std::string> views;   // those of them that are views
    bool ignore_case = false;         // the server compares table names with case ignored
};

// Connects again first (with the driver's settings) when the connection is not made or no longer
// answers, given up when cancel becomes true. Failures raise tk_exception (sql_exception,
// sql_connect_cancelled) with the server's or the client library's text.
source_tables read_source_tables(mysql_converter_impl& driver, const std::string& database,
                                 const std::atomic<bool>& cancel);
