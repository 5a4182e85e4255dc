// Holding the signals that end the run, as creating and renaming a
// temporary file hold them: holds nest, and the outermost release gives
// back the mask the caller had.
#include <gtest/gtest.h>

#include "ending_signals.h"
#include "platform_skips.h"
#include "platform/termination_signals.h"

#include <signal.h>

#include <vector>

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

}  // namespace

