// What tells two names of one file from the names of two files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// The device and the file's number on it: a file's inode on POSIX, its
// volume's serial number and 128-bit file ID on Windows.
struct FileIdentity {
    std::uint64_t device;
    std::uint64_t file;
#ifdef _WIN32
    std::uint64_t file_high;  // the upper half of the file ID
#endif
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file that name leads to, links followed; none where
// there is no such file or it cannot be looked up. One call to the system.
std::optional<FileIdentity> file_identity(const std::filesystem::path& name);
