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

// False when a tool (valgrind) has replaced operator new, so that nothing can be counted.
bool allocations_can_be_counted();

}  // namespace ole_test
