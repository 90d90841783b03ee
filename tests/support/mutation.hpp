// Random damage to a valid input, for checking that a reader survives arbitrary bytes.
#pragma once

#include <functional>
#include <random>
#include <string>

namespace vkp::test {

// Each mutated text is the base with 1..max_edits edits, each one of: erase 1..max_erase bytes,
// insert one byte of the alphabet, overwrite one byte with a random value, or insert the run
// that insert_run returns (given the generator and the text so far). The same seed gives the
// same texts.
struct byte_mutation {
    std::string alphabet;
    int max_edits = 6;
    int max_erase = 8;
    std::function<std::string(std::mt19937&, const std::string&)> insert_run;

    std::string operator()(const std::string& base, std::mt19937& rng) const;
};

}  // namespace vkp::test
