// Counts the global operator new calls made by this thread while a counter lives.
#pragma once

#include <cstddef>

namespace ole_test {

class allocation_counter {
public:
    allocation_counter();
    ~allocation_counter();
    allocation_counter(const allocation_counter&) = delete;
    allocation_counter& operator=(const allocation_counter&) = delete;
    std::size_t count() const;
};

}  // namespace ole_test
