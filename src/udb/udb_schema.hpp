// udb_schema: a table's column descriptions in column order, owned. Lookups by name ignore case
// and must succeed: the callers look up only names they have put there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "udb/udb_field.hpp"

class udb_schema {
public:
    udb_schema() = default;
    virtual ~udb_schema() = default;
    udb_schema(udb_schema&&) noexcept = default;
    udb_schema& operator=(udb_schema&&) noexcept = default;

    udb_field& add_field(std::unique_ptr<udb_field> field);
    udb_field& add_field(udb_field field) { return add_field(std::make_unique<udb_field>(std::move(field))); }
    void clear() { fields_.clear(); }

    // The first column of this name (case ignored); absent: assertion report udb_sche 147.
    udb_field& find_field(const std::string& name);
    const udb_field& find_field(const std::string& name) const;
    // Absent: udb_sche 162.
    std::uint32_t get_field_size(const std::string& name) const;
    // Absent: udb_sche 178.
    VARTYPE get_field_type(const std::string& name) const;

    std::size_t size() const { return fields_.size(); }
    bool empty() const { return fields_.empty(); }
    udb_field& operator[](std::size_t i) { return *fields_[i]; }
    const udb_field& operator[](std::size_t i) const { return *fields_[i]; }

    // Iterates over the descriptions themselves (for (const udb_field& f : schema)).
    template <class Field, class Base>
    class iterator_over {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = udb_field;
        using difference_type = std::ptrdiff_t;
        using pointer = Field*;
        using reference = Field&;
        iterator_over() = default;
        explicit iterator_over(Base it) : it_(it) {}
        Field& operator*() const { return **it_; }
        Field* operator->() const { return it_->get(); }
        iterator_over& operator++() {
            ++it_;
            return *this;
        }
        iterator_over operator++(int) {
            auto old = *this;
            ++it_;
            return old;
        }
        bool operator==(const iterator_over& other) const { return it_ == other.it_; }

    private:
        Base it_{};
    };
    using field_list = std::vector<std::unique_ptr<udb_field>>;
    using iterator = iterator_over<udb_field, field_list::iterator>;
    using const_iterator = iterator_over<const udb_field, field_list::const_iterator>;
    iterator begin() { return iterator(fields_.begin()); }
    iterator end() { return iterator(fields_.end()); }
    const_iterator begin() const { return const_iterator(fields_.begin()); }
    const_iterator end() const { return const_iterator(fields_.end()); }

private:
    const udb_field* find(const std::string& name) const;

    field_list fields_;
};
