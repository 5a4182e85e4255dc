// sandboxed RIGHTS PROGRAM [ARGUMENT...]: runs PROGRAM under a Landlock
// ruleset that refuses it RIGHTS everywhere ("remove-file", "refer", or
// both joined by a comma), as a sandbox refuses a program it confines.
// Exits 125 where this kernel or emulator has no Landlock that refuses
// them, so that a test can skip.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef __linux__
#include <sys/syscall.h>
#if __has_include(<linux/landlock.h>) && defined(SYS_landlock_create_ruleset) && defined(SYS_landlock_restrict_self)
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <unistd.h>
#ifdef LANDLOCK_ACCESS_FS_REFER
#define SANDBOX_LANDLOCK 1
#endif
#endif
#endif

namespace {

constexpr int NO_SANDBOX = 125;

}  // namespace

int main(int count, char** words) {
    if (count < 3) {
        std::fprintf(stderr, "usage: sandboxed remove-file|refer|remove-file,refer PROGRAM [ARGUMENT...]\n");
        return 2;
    }
#ifdef SANDBOX_LANDLOCK
    const std::string rights = words[1];
    landlock_ruleset_attr refused{};
    if (rights.find("remove-file") != std::string::npos) refused.handled_access_fs |= LANDLOCK_ACCESS_FS_REMOVE_FILE;
    // REFER came with the second version of Landlock.
    const long version = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (rights.find("refer") != std::string::npos) {
        if (version < 2) {
            std::fprintf(stderr, "sandboxed: this kernel's Landlock cannot refuse moves between folders\n");
            return NO_SANDBOX;
        }
        refused.handled_access_fs |= LANDLOCK_ACCESS_FS_REFER;
    }
    // With no rule, what the ruleset handles is refused beneath every folder.
    const long ruleset = syscall(SYS_landlock_create_ruleset, &refused, sizeof refused, 0);
    if (version < 1 || ruleset < 0 || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) {
        std::fprintf(stderr, "sandboxed: no Landlock here: %s\n", std::strerror(errno));
        return NO_SANDBOX;
    }
    close(static_cast<int>(ruleset));
    execvp(words[2], words + 2);
    std::fprintf(stderr, "sandboxed: %s: %s\n", words[2], std::strerror(errno));
    return 126;
#else
    static_cast<void>(words);
    std::fprintf(stderr, "sandboxed: no Landlock on this system\n");
    return NO_SANDBOX;
#endif
}
