// udb_index: one index of a table (name, unique and primary flags, column names in index
// order); udb_indexes: a table's indexes in order of addition, looked up by name with case
// ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct udb_index {
    std::string name;
    bool unique = false;
    bool primary = false;
    std::vector<std::string> column_names;
    // Per column, in the order of column_names: 1 for a descending column. Shorter than
    // column_names (empty for most indexes): the columns without an entry are ascending.
    std::vector<std::uint8_t> descending = {};
    // Empty for an ordinary index; the source's word for an index of another kind that a
    // destination may not hold ("FULLTEXT", "SPATIAL").
    std::string kind = {};

    bool is_descending(std::size_t column) const { return column < descending.size() && descending[column] != 0; }
    void set_descending(std::size_t column) {
        if (descending.size() <= column) descending.resize(column + 1, 0);
        descending[column] = 1;
    }
};

class udb_indexes {
public:
    // True when no index has this name (case ignored).
    bool is_acceptable_name(const std::string& name) const;
    // The first index of this name (case ignored); an absent name is an assertion report
    // (udb_idx 86).
    udb_index& get_index(const std::string& name);
    const udb_index& get_index(const std::string& name) const;
    // True when an index lists a column of exactly this name (bytes compared, case kept).
    bool is_idx_field(const std::string& column_name) const;

    void add(udb_index index) { indexes_.push_back(std::move(index)); }
    void clear() { indexes_.clear(); }

    std::size_t size() const { return indexes_.size(); }
    bool empty() const { return indexes_.empty(); }
    udb_index& operator[](std::size_t i) { return indexes_[i]; }
    const udb_index& operator[](std::size_t i) const { return indexes_[i]; }
    auto begin() { return indexes_.begin(); }
    auto end() { return indexes_.end(); }
    auto begin() const { return indexes_.begin(); }
    auto end() const { return indexes_.end(); }

private:
    const udb_index* find(const std::string& name) const;

    std::vector<udb_index> indexes_;
};
