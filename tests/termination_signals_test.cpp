// Holding the signals that end the run, as creating and renaming a
// temporary file hold them: holds nest, and the outermost release gives
// back the mask the caller had. Serving them: a signal ignored from the
// start stays ignored, and the handler removes a target the run made only
// while its name still holds that very file.
#include <gtest/gtest.h>

#include "ending_signals.h"
#include "platform_skips.h"
#include "platform/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "bmp_maker.h"
#include "scratch_folder.h"
#include "target_launcher.h"

namespace {

sigset_t current_mask() {
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    return mask;
}

bool blocked(int signal_number) {
    const sigset_t mask = current_mask();
    return sigismember(&mask, signal_number) == 1;
}

// Blocks what a caller had blocked before a test, and gives back the mask
// of the test process afterwards.
class CallerMask {
public:
    explicit CallerMask(int blocked_by_caller) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, blocked_by_caller);
        sigprocmask(SIG_BLOCK, &set, &before_);
    }
    ~CallerMask() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

    static bool can_block(int signal_number) {
        const CallerMask mask(signal_number);
        return blocked(signal_number);
    }
    CallerMask(const CallerMask&) = delete;
    CallerMask& operator=(const CallerMask&) = delete;

private:
    sigset_t before_;
};

TEST(TerminationSignals, HoldsNestAndTheOutermostReleaseGivesBackTheCallersMask) {
    SKIP_UNLESS(POSIX, NO_SIGNAL_MASK);
    // The caller blocked SIGUSR2, one the handler serves, and SIGWINCH,
    // one it does not: both must stay blocked after the last release.
    const CallerMask usr2(SIGUSR2);
    const CallerMask winch(SIGWINCH);
    ASSERT_FALSE(blocked(SIGTERM));

    hold_termination_signals();
    hold_termination_signals();
    release_termination_signals();
    EXPECT_TRUE(blocked(SIGTERM)) << "the inner release let the signals through";
    hold_termination_signals();
    release_termination_signals();
    EXPECT_TRUE(blocked(SIGTERM));
    release_termination_signals();

    EXPECT_FALSE(blocked(SIGTERM));
    EXPECT_TRUE(blocked(SIGUSR2));
    EXPECT_TRUE(blocked(SIGWINCH));
}

TEST(TerminationSignals, AHoldHoldsEverySignalThatWouldEndTheRun) {
    SKIP_UNLESS(POSIX, NO_SIGNAL_MASK);
    hold_termination_signals();
    const sigset_t held = current_mask();
    release_termination_signals();
    for (const Interruption& ending : every_ending_signal()) {
        const int signal_number = ending.signal_number;
        // qemu-user keeps the last real-time signals for itself: its
        // programs cannot even block them.
        if (under_emulator() && !CallerMask::can_block(signal_number)) continue;
        EXPECT_EQ(sigismember(&held, signal_number), 1) << "signal " << signal_number;
    }
    // A fault must still reach the process at once.
    EXPECT_EQ(sigismember(&held, SIGSEGV), 0);
}

// What serving the signals leaves of SIGHUP and SIGUSR1 ignored before:
// 0 both ignored still, 1 not, 2 the handler was never installed, which
// would prove nothing.
int ignored_after_serving() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, nullptr);
    sigaction(SIGUSR1, &ignore, nullptr);
    hold_termination_signals();
    remove_on_termination_at(AT_FDCWD, "never-made");
    release_termination_signals();
    struct sigaction hangup {}, user {}, terminate {};
    sigaction(SIGHUP, nullptr, &hangup);
    sigaction(SIGUSR1, nullptr, &user);
    sigaction(SIGTERM, nullptr, &terminate);
    if (terminate.sa_handler == SIG_DFL) return 2;
    return hangup.sa_handler == SIG_IGN && user.sa_handler == SIG_IGN ? 0 : 1;
}

TEST(TerminationSignals, ASignalIgnoredFromTheStartStaysIgnoredOnceAFileIsRecorded) {
    SKIP_UNLESS(POSIX, NO_SIGNALS_FROM_OUTSIDE);
    if (under_emulator()) GTEST_SKIP() << "the test starts itself again, which an emulator's program cannot";
    // The handler is installed once a process: the check runs in a process
    // of its own, started afresh, as the command starts under nohup.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(ignored_after_serving()), ::testing::ExitedWithCode(0), "");
}

// Ends a process of its own by SIGTERM after recording made.bmp in folder
// as a target the run made, which replace, if set, then replaces by a
// complete file. Gives the way the process ended.
int end_after_making(const std::filesystem::path& folder, bool replace) {
    const pid_t child = fork();
    if (child == 0) {
        const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int made = openat(descriptor, "made.bmp", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        struct stat file {};
        if (descriptor < 0 || made < 0 || fstat(made, &file) != 0) _exit(3);
        hold_termination_signals();
        remove_made_file_on_termination_at(descriptor, "made.bmp", file);
        release_termination_signals();
        if (replace) {
            std::ofstream(folder / "complete.bmp") << "complete";
            if (rename((folder / "complete.bmp").c_str(), (folder / "made.bmp").c_str()) != 0) _exit(3);
        }
        sigset_t terminate;
        sigemptyset(&terminate);
        sigaddset(&terminate, SIGTERM);
        sigprocmask(SIG_UNBLOCK, &terminate, nullptr);
        raise(SIGTERM);
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(TerminationSignals, TheHandlerRemovesAMadeTargetOnlyWhileItsNameHoldsThatFile) {
    SKIP_UNLESS(POSIX, NO_SIGNALS_FROM_OUTSIDE);
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced by a complete output" : "still the file made");
        const ScratchFolder folder;
        const int status = end_after_making(folder.path(), replaced);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
        if (replaced) {
            ASSERT_TRUE(std::filesystem::exists(folder / "made.bmp"));
            EXPECT_EQ(read_file_bytes(folder / "made.bmp"), (std::vector<std::uint8_t>{'c', 'o', 'm', 'p', 'l', 'e', 't', 'e'}));
        } else {
            EXPECT_FALSE(std::filesystem::exists(folder / "made.bmp"));
        }
    }
}

}  // namespace

