// The pool of large buffers: whatever sizes come and go, each buffer handed
// out holds its whole length, aligned, and keeps what is written into it
// while others are taken, released, reused and grown.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/memory.h"

namespace {

struct HeldBuffer {
    std::uint8_t* bytes;
    std::size_t size;
    std::uint8_t mark;
};

constexpr std::size_t PAGE = 4096;

// A byte in every page and the last byte: a buffer shorter than its size
// faults, and one that another allocation moved or reused shows.
std::uint8_t expected_byte(const HeldBuffer& held, std::size_t offset) {
    return static_cast<std::uint8_t>(held.mark + offset / PAGE);
}

void fill(const HeldBuffer& held) {
    for (std::size_t offset = 0; offset < held.size; offset += PAGE) held.bytes[offset] = expected_byte(held, offset);
    held.bytes[held.size - 1] = expected_byte(held, held.size - 1);
}

bool intact(const HeldBuffer& held) {
    for (std::size_t offset = 0; offset < held.size; offset += PAGE)
        if (held.bytes[offset] != expected_byte(held, offset)) return false;
    return held.bytes[held.size - 1] == expected_byte(held, held.size - 1);
}

TEST(Memory, LargeBuffersKeepTheirContentsWhileOthersComeGoAndGrow) {
    // Sizes from 1 to 24 MiB, so that a new buffer is often larger than
    // every pooled one; at most four held at once, as in a run.
    std::mt19937 random(31);
    std::vector<HeldBuffer> held;
    for (int step = 0; step < 300; ++step) {
        if (held.size() == 4 || (!held.empty() && random() % 2 == 0)) {
            const auto which = static_cast<std::ptrdiff_t>(random() % held.size());
            EXPECT_TRUE(intact(held[static_cast<std::size_t>(which)])) << "step " << step;
            release_bytes(held[static_cast<std::size_t>(which)].bytes);
            held.erase(held.begin() + which);
        } else {
            const std::size_t size = (std::size_t{1} << 20) + random() % (std::size_t{23} << 20);
            const HeldBuffer buffer{allocate_bytes(size), size, static_cast<std::uint8_t>(random())};
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.bytes) % 64, 0u) << "step " << step;
            fill(buffer);
            held.push_back(buffer);
        }
    }
    for (const HeldBuffer& buffer : held) {
        EXPECT_TRUE(intact(buffer));
        release_bytes(buffer.bytes);
    }
}

}  // namespace
