// Opening an input file for reading, whatever the name turns out to lead to.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

enum class InputOpening {
    opened,              // a regular file, open for binary reading
    cannot_open,         // the system refused; error_number says why
    not_a_regular_file,  // a folder, device, FIFO or socket, once links are followed
};

// Opens path without ever waiting on it (a FIFO without a writer, a device)
// and finds its length. Only a regular file is opened; the caller closes it.
InputOpening open_input_file(const std::filesystem::path& path, std::FILE*& file, std::uint64_t& length, int& error_number);
