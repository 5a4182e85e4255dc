// Holding the signals that end the run, as creating and renaming a
// temporary file hold them: holds nest, and the outermost release gives
// back the mask the caller had.
#include <gtest/gtest.h>

#include "ending_signals.h"
#include "platform_skips.h"
#include "platform/termination_signals.h"

#ifdef _WIN32

#include <windows.h>

#include <cstdlib>
#include <filesystem>

namespace {

constexpr const wchar_t* EVENT_FILE_VARIABLE = L"COMMON_COLOURS_TEST_EVENT_FILE";

// The child of a death test runs the test again from its start: it finds
// the parent's file through the environment.
std::filesystem::path event_test_file() {
    if (const wchar_t* inherited = _wgetenv(EVENT_FILE_VARIABLE)) return inherited;
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"cce", 0, name) == 0) return {};
    _wputenv_s(EVENT_FILE_VARIABLE, name);
    return name;
}

TEST(TerminationSignals, HoldsNestAndTheOutermostReleaseGivesBackTheCallersMask) { GTEST_SKIP() << NO_SIGNAL_MASK; }
TEST(TerminationSignals, AHoldHoldsEverySignalThatWouldEndTheRun) { GTEST_SKIP() << NO_SIGNAL_MASK; }

// The console's events reach the handler in a process of its own, which it
// ends; wine's console sends none but Ctrl+C, so the handler is called as
// the console calls it.
TEST(TerminationSignals, EveryConsoleEventThatEndsTheProcessRemovesTheFileFirst) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        DWORD event;
    } events[] = {
        {"Ctrl+C", CTRL_C_EVENT},
        {"Ctrl+Break", CTRL_BREAK_EVENT},
        {"closing the console", CTRL_CLOSE_EVENT},
        {"logging off", CTRL_LOGOFF_EVENT},
        {"shutting down", CTRL_SHUTDOWN_EVENT},
    };
    const std::filesystem::path file = event_test_file();
    ASSERT_FALSE(file.empty());
    for (const auto& test : events) {
        SCOPED_TRACE(test.name);
        const HANDLE made = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(made, INVALID_HANDLE_VALUE);
        CloseHandle(made);
        EXPECT_EXIT(
            {
                prepare_signals();
                remove_on_termination(file.c_str());
                end_on_console_event(test.event);
            },
            ::testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "");
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    _wputenv_s(EVENT_FILE_VARIABLE, L"");
    std::filesystem::remove(file);
    // Any other event is left to the next handler, and the process goes on.
    EXPECT_EQ(end_on_console_event(0x1234), FALSE);
}

}  // namespace

#else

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

#endif
