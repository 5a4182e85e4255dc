// The console's events that end the run, on Windows: the handler removes
// the temporary file first, and leaves any other event to the next one.
#include <gtest/gtest.h>

#include "platform/termination_signals.h"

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

