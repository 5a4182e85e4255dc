#include "memory.h"

#include <cstdlib>

#include "fatal.h"

std::uint8_t* allocate_bytes(std::size_t count) {
    // malloc(0) may return null; an empty buffer still gets a real address.
    void* memory = std::malloc(count == 0 ? 1 : count);
    if (memory == nullptr) fatal("Out of memory");
    return static_cast<std::uint8_t*>(memory);
}

void release_bytes(std::uint8_t* bytes) { std::free(bytes); }
