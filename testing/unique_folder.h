// A new folder of a name no one else holds, for systems without mkdtemp.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

// Makes parent/prefixNNNNNNNNN for a random number that is not taken yet:
// create_directory fails on a name that exists, so two processes never get
// the same folder.
inline std::filesystem::path make_unique_folder(const std::filesystem::path& parent, const std::string& prefix) {
    std::random_device seed;
    std::mt19937 generator(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder = parent / (prefix + std::to_string(generator() % 1000000000u));
        if (std::filesystem::create_directory(folder)) return folder;
    }
    throw std::runtime_error("no new folder could be made in " + parent.string());
}
