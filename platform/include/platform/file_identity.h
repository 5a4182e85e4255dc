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

// The identity of the regular file that standard output writes to; none
// where it writes to a pipe, a terminal, a device or nothing, which an
// output reaches without replacing anything.
std::optional<FileIdentity> standard_output_file();

// Whether name leads to that file, links followed.
bool leads_to(const std::filesystem::path& name, const FileIdentity& file);

// A name as it is compared with others: what the comparison needs of it is
// looked up once, and only where it is needed. name must outlive it.
struct ComparedName {
    const std::filesystem::path* name;
#ifndef _WIN32
    std::optional<FileIdentity> identity;
    std::optional<FileIdentity> folder;  // the folder's, looked up only where the file itself does not exist
#endif
};
ComparedName compared_name(const std::filesystem::path& name);

// Whether a and b reach the same file: by identity where both files exist
// (another spelling, a link); where neither does, the same last part in the
// same folder, as the kernel finds the folder; on Windows, the same full
// name by Windows' rules, in any case. A Windows device is no file: writing
// it replaces nothing.
bool reach_the_same_file(ComparedName& a, ComparedName& b);
