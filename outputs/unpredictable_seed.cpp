#include "unpredictable_seed.h"

#include <chrono>

#ifdef _WIN32
#include <random>
#elif defined(__linux__) && defined(__has_include)
#if __has_include(<sys/random.h>)
#include <sys/random.h>
#define COMMON_COLOURS_GETRANDOM 1
#endif
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__) || defined(__DragonFly__)
#include <stdlib.h>
#define COMMON_COLOURS_ARC4RANDOM 1
#endif

namespace {

// Where the system put the stack, the program and the heap differs from one
// process to the next where addresses are randomised, and the clocks differ
// from one moment to the next.
std::uint64_t seed_from_addresses_and_clocks() {
    const int on_stack = 0;
    const auto* const in_heap = new char;
    std::uint64_t seed = splitmix64(reinterpret_cast<std::uintptr_t>(&on_stack));
    seed = splitmix64(seed ^ reinterpret_cast<std::uintptr_t>(&seed_from_addresses_and_clocks));
    seed = splitmix64(seed ^ reinterpret_cast<std::uintptr_t>(in_heap));
    delete in_heap;
    seed = splitmix64(seed ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return splitmix64(seed ^ static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
}

}  // namespace

std::uint64_t unpredictable_seed() {
    std::uint64_t seed = 0;
#ifdef _WIN32
    // The C runtime's random_device asks the system's generator.
    std::random_device device;
    seed = std::uint64_t{device()} << 32 | device();
    return seed;
#elif defined(COMMON_COLOURS_GETRANDOM)
    if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) return seed;
#elif defined(COMMON_COLOURS_ARC4RANDOM)
    arc4random_buf(&seed, sizeof seed);
    return seed;
#endif
    return seed ^ seed_from_addresses_and_clocks();
}
