// How the run names a row in its messages: by the values of the table's primary key (or, without
// one, its first unique index) as "id=5" or "a=1, b=x", and by its position "row 17" (counted
// from 1) when the table has no such key. Made only when a message needs it.
#pragma once

#include <cstdint>
#include <string>

class udb_record;
class udb_recordset;

std::string row_location(const udb_recordset& source, const udb_record& record, std::uint64_t position);
