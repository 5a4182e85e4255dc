// Writing a regular file in place, where it cannot be replaced whole: the
// old bytes stay until every byte of the new ones can be written.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

// Writes size bytes as the whole content of the regular file open for
// writing as descriptor, which the kernel opened as existing describes it.
// The file size limit and the space for every new byte are checked first,
// so that a full disk, a quota or "ulimit -f" fails before any old byte
// changes; then, with every signal that ends the run held until the file
// is synced, the new bytes go over the old ones from the start, and only
// then is the old tail cut. Where the file system cannot reserve space (a
// copy-on-write one also needs new blocks for the old ones overwritten), a
// write may still fail part way and leave the file part new. A SIGKILL, a
// crash or a power cut during the write may leave it part new too. Returns
// 0 or the error number of the step that failed.
int write_regular_file_in_place(int descriptor, const struct stat& existing, const std::uint8_t* bytes,
                                std::size_t size);
