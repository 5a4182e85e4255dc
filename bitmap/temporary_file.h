// The one place that needs the operating system beyond standard C++: a
// uniquely named file created beside the file it will replace.
#pragma once

#include <cstdio>
#include <filesystem>

// Creates a new, empty file in folder for binary writing and stores its name
// in temporary_path. It gets the permission bits that target has when target
// is an existing regular file, or else those that creating target would give
// it. When target exists but may not be written, nothing is created. Returns
// null with errno set on failure.
std::FILE* create_temporary_file_for(const std::filesystem::path& target, std::filesystem::path& temporary_path);
