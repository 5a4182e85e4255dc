// A shell in mounts of its own, as unshare -m makes them, where a test may
// mount file systems that no other process sees. POSIX only.
#pragma once

#include <string>

#include "platform_skips.h"
#include "posix_files.h"
#include "shell.h"
#include "target_launcher.h"

inline ShellResult run_in_own_mounts(const std::string& script) {
    return run_shell("unshare -m --propagation private sh -c " + shell_quoted(script) + " 2>&1");
}

// Whether this process may mount file systems of its own: root, on Linux,
// not under an emulator, with unshare.
inline bool own_mounts_possible() {
    return running_as_root() && ON_LINUX && !under_emulator() && program_available("unshare") &&
           run_in_own_mounts("mount -t tmpfs tmpfs /mnt").status == 0;
}
