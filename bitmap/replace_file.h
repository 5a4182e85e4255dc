// Writing a whole file so that no reader ever sees it half-written.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes size bytes as the whole content of path. They go to a temporary
// file in the same folder first, which is renamed over path only when every
// write and the close succeeded; so path ends up either complete or as it
// was. A path that is a symbolic link has its target replaced. Returns 0, or
// the error number of the step that failed; no temporary file is left.
int replace_file(const char* path, const std::uint8_t* bytes, std::size_t size);
