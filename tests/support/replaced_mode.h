// What a replaced output's permission bits are, as the tests expect them.
// POSIX only.
#pragma once

#include <sys/types.h>

// The permission bits a replaced output gets for an old file's: the same,
// but where the build reaches no ACL on a system that has them (the
// portable build on Linux), with the group's bits at most the others'. The
// group's bits set the ACL's mask, the one limit on the entries the
// folder's default ACL gave the new file.
inline mode_t replaced_mode(mode_t old) {
#if defined(__linux__) && defined(COMMON_COLOURS_PORTABLE_POSIX)
    return static_cast<mode_t>((old & ~070u) | (old & 070u & (old & 07u) << 3));
#else
    return old;
#endif
}
