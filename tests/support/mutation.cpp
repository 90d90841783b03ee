#include "support/mutation.hpp"

namespace vkp::test {

std::string byte_mutation::operator()(const std::string& base, std::mt19937& rng) const {
    std::string text = base;
    const int edits = 1 + static_cast<int>(rng() % max_edits);
    for (int e = 0; e < edits; ++e) {
        const size_t pos = text.empty() ? 0 : rng() % text.size();
        switch (rng() % 4) {
        case 0:
            if (!text.empty()) text.erase(pos, 1 + rng() % max_erase);
            break;
        case 1: text.insert(pos, 1, alphabet[rng() % alphabet.size()]); break;
        case 2:
            if (!text.empty()) text[pos] = static_cast<char>(rng());
            break;
        default: text.insert(pos, insert_run(rng, text));
        }
    }
    return text;
}

}  // namespace vkp::test
