// Opening an input file for reading, whatever the name turns out to lead to.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "platform/failure.h"

enum class InputFailure {
    none,
    cannot_open,         // the system refused; error_number says why
    not_a_regular_file,  // a folder, device, FIFO or socket, once links are followed
};

// An input file open for binary reading, or why it is not.
struct InputFile {
    Failure<InputFailure> failure;
    std::FILE* file;       // null on failure; the caller closes it
    std::uint64_t length;  // 0 on failure
};

// Opens path without ever waiting on it (a FIFO without a writer, a device)
// and finds its length. Only a regular file is opened.
InputFile open_input_file(const std::filesystem::path& path);
