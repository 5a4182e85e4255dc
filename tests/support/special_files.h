// Files that are not regular files, made in a test's scratch folder.
#pragma once

#include <filesystem>

// A FIFO at path. Skips the test where the system has none.
void make_fifo(const std::filesystem::path& path);

// A socket bound to path and closed again: its name stays in the folder.
// Skips the test where sockets have no names in the file system.
void make_socket(const std::filesystem::path& path);
