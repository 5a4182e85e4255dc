// The shared pair in a folder, and what a plain run of the command on it
// writes, for tests that hold an interrupted or watched run to it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Writes the shared pair as a.bmp and b.bmp in folder.
void put_pair(const std::filesystem::path& folder);

// What a plain run on the shared pair writes: its standard output and each
// output's bytes.
struct PlainRun {
    std::string out;
    std::map<std::string, std::vector<std::uint8_t>> outputs;
};
const PlainRun& plain_run();

// Expects folder's three outputs to be a plain run's.
void expect_plain_outputs(const std::filesystem::path& folder);
