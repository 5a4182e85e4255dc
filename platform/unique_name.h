// Names for temporary files beside an output.
#pragma once

#include <chrono>
#include <random>

// How many names are tried before giving up, as mkstemp gives up.
constexpr int NAME_ATTEMPTS = 100;

// prefix with eight letters or digits after it; a new name at each call, so
// that each try until one does not exist yet takes another.
template <typename Text>
Text unique_name(Text prefix) {
    static std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ std::random_device{}()));
    constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < 8; ++i) prefix += static_cast<typename Text::value_type>(LETTERS[generator() % 62]);
    return prefix;
}
