// The foreign keys of one MySQL database, read from information_schema (KEY_COLUMN_USAGE
// joined to REFERENTIAL_CONSTRAINTS, so each key comes with its update and delete rules), and
// the orphan test of one key: one anti-join that looks for a referencing row, all of whose key
// columns are set, without its referenced row.
#pragma once

#include <mysql.h>

#include <string>
#include <vector>

#include "udb/udb_foreign_key.hpp"

// The statement listing the keys of `database`, its name escaped for the connection.
std::string sql_foreign_keys_statement(MYSQL* handle, const std::string& database);
// The database's keys, by referencing table, key name and column position. A key that refers
// to another database's table comes with that database's name (referenced_database): it
// cannot join two tables of one destination. A statement the server refuses (one without
// information_schema's referential constraints, before 5.1, among others) raises sql_exception
// with the server's text: the caller says which relationships are lost.
std::vector<udb_foreign_key> sql_read_foreign_keys(MYSQL* handle, const std::string& database);

// ALTER TABLE `t` ADD CONSTRAINT `name` FOREIGN KEY (`a`, ...) REFERENCES `r` (`b`, ...)
// ON DELETE rule ON UPDATE rule: the key's tables and columns under the names given.
std::string sql_add_foreign_key_statement(const udb_foreign_key& key, bool old_server);

// SELECT 1 FROM `t` AS c WHERE <key set> AND NOT EXISTS (SELECT 1 FROM `r` AS p WHERE <pairs
// equal>) LIMIT 1, names back-quoted.
std::string sql_orphans_statement(const udb_foreign_key& key, bool old_server);
bool sql_has_orphans(MYSQL* handle, const udb_foreign_key& key, bool old_server);
