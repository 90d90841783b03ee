// t_names_map: which source names of one scope were replaced by which generated names, so that
// index definitions, which name their columns, follow the columns' renames.
#pragma once

#include <cstddef>
#include <map>
#include <string>

class t_names_map {
public:
    // Records source -> generated; a source name already recorded keeps its first pair.
    void add(const std::string& source_name, const std::string& generated_name);

    // The generated name recorded for a source name, or the name itself when none was recorded.
    // An exactly equal source name wins; otherwise the first key equal with case ignored.
    std::string get_mapped_name(const std::string& name) const;

    bool empty() const { return pairs_.empty(); }
    std::size_t size() const { return pairs_.size(); }
    const std::map<std::string, std::string>& pairs() const { return pairs_; }

private:
    std::map<std::string, std::string> pairs_;  // byte order of the source names
};
