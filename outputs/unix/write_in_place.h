// Writing a regular file in place, where it cannot be replaced whole: the
// old bytes stay until every byte of the new ones can be written.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

// Writes size bytes as the whole content of the regular file open for
// writing as descriptor, which the kernel opened as existing describes it.
// The size limit and the space for every new byte are checked first, so
// that "ulimit -f", a full disk or a quota fails before any old byte
// changes, and every signal that ends the run is held until the file is
// synced. Returns 0 or the error number of the step that failed.
int write_regular_file_in_place(int descriptor, const struct stat& existing, const std::uint8_t* bytes,
                                std::size_t size);
