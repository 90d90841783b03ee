// udb_recordset: one table (or the result of one statement): its name, record count, columns
// and indexes, and a cursor over its rows. A freshly opened record set stands on its first
// record; readers loop with is_eof, get_record and move_next.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "udb/udb_index.hpp"
#include "udb/udb_record.hpp"
#include "udb/udb_schema.hpp"

// Values of one column that a source had to change on their way into the model, counted as
// they were read: what happened to them ("dates before the year 100 left empty") and how many.
struct udb_value_note {
    std::string column;
    std::string what;
    std::uint64_t count = 0;
    bool left_empty = false;  // the values became null (else they were rounded)
};

class udb_recordset {
public:
    explicit udb_recordset(std::string name);
    virtual ~udb_recordset() = default;
    udb_recordset(const udb_recordset&) = delete;
    udb_recordset& operator=(const udb_recordset&) = delete;

    // Adds one row made of the record's values (value i goes to column i).
    virtual void append_record(const udb_record& record) = 0;
    // The columns whose values the last append_record had to leave empty because the
    // destination could not hold them in the row (in column order); empty for most rows.
    virtual const std::vector<std::size_t>& last_left_out() const;
    // The current record, owned by the record set and valid until the next move or the next
    // get_record; null when there is none.
    virtual udb_record* get_record() { return nullptr; }
    virtual bool is_eof() { return true; }
    virtual void move_next() {}
    virtual void move_prev() {}
    virtual void move_first() {}

    // Adds a copy of the index unless one of that name (case ignored) is listed already.
    void add_index(const udb_index& index);
    void clean_indexes();

    const std::string& name() const { return name_; }
    std::uint32_t rec_count() const { return rec_count_; }
    // Parts of the source definition the destination could not hold and left out when it
    // created this table (indexes, default expressions), each named with the reason:
    // "FULLTEXT index ft_body: Access has no full-text index".
    std::uint32_t items_left_out() const { return static_cast<std::uint32_t>(left_out_items_.size()); }
    const std::vector<std::string>& left_out_items() const { return left_out_items_; }
    void set_left_out_items(std::vector<std::string> items) { left_out_items_ = std::move(items); }
    // The values read so far that had to change, per column and kind of change (a source's
    // record set counts them; others have none).
    virtual std::vector<udb_value_note> value_notes() const { return {}; }
    udb_schema& schema() { return schema_; }
    const udb_schema& schema() const { return schema_; }
    udb_indexes& indexes() { return indexes_; }
    const udb_indexes& indexes() const { return indexes_; }

protected:
    std::string name_;  // empty for the result of a statement
    std::uint32_t rec_count_ = 0;
    std::vector<std::string> left_out_items_;
    udb_schema schema_;
    udb_indexes indexes_;
};
