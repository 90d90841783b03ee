// The words an old MySQL server (before 3.23.6, without quoted identifiers) refuses as names:
// 167 lower-case texts, ended by an empty text.
#pragma once

extern const char* const udb_mysql_reserved_words[];
