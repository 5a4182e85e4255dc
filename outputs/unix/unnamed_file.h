// Files without a name until they are complete (Linux's O_TMPFILE), which
// nobody else can open and which a process killed at any moment leaves
// nowhere.
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "platform/linux_calls.h"

#if defined(COMMON_COLOURS_LINUX) && defined(O_TMPFILE)
#define COMMON_COLOURS_UNNAMED_FILES 1
#endif

#ifdef COMMON_COLOURS_UNNAMED_FILES

// File systems without unnamed files, and kernels that predate them.
inline bool unnamed_files_unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// What link_unnamed_file gives where the unnamed file cannot be linked at
// all: no /proc, a policy that refuses, or a /proc that names another file.
constexpr int NO_WAY_TO_LINK = ENOENT;

// Gives the unnamed file open as descriptor the name in folder; linking
// cannot replace anything, so a name that exists fails with EEXIST. Linking
// the descriptor itself trusts nothing, but only a process that may search
// any folder may do it. Linking through /proc works for every user, but
// what /proc names is only believed once the new name is seen to hold this
// very file: a /proc planted by a mount could name any other.
int link_unnamed_file(int descriptor, int folder, const std::string& name);

#endif
