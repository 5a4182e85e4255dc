#include "platform/termination_signals.h"

#include <signal.h>
#include <windows.h>

#include <atomic>

namespace {

// Read by the handler: a lock-free atomic is safe to load in it.
std::atomic<const wchar_t*> file_to_remove{nullptr};
static_assert(std::atomic<const wchar_t*>::is_always_lock_free);

constexpr int TERMINATION_SIGNALS[] = {SIGINT, SIGTERM, SIGBREAK};

// Windows runs the handler of a console's Ctrl+C or Ctrl+Break on a thread
// of its own, where no mask can hold it off: the handler takes this lock,
// so it waits while the lock is held around a create or rename, and keeps
// it, so that no rename follows the removal. The lock is recursive, so a
// signal raised on the thread holding it does not wait on itself, and
// holds nest.
CRITICAL_SECTION held;
std::atomic<bool> held_ready{false};

void remove_file_and_keep_it_removed() {
    if (held_ready.load()) EnterCriticalSection(&held);
    if (const wchar_t* path = file_to_remove.load()) DeleteFileW(path);
}

// For a signal raised in the process.
extern "C" void remove_and_end(int signal_number) {
    remove_file_and_keep_it_removed();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

}  // namespace

// Ctrl+C and Ctrl+Break, which do not pass through the C library's signals
// everywhere, and the closing of the console window, logging off and
// shutting down, after which Windows ends the process itself. The process
// ends with the status the console's own handler gives, but at once:
// ending it through ExitProcess would flush the C library's streams while
// the writing thread, stopped anywhere, may hold their locks.
BOOL WINAPI end_on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    remove_file_and_keep_it_removed();
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

void prepare_signals() {
    InitializeCriticalSection(&held);
    held_ready.store(true);
    for (const int signal_number : TERMINATION_SIGNALS) {
        // A signal the caller chose to ignore stays ignored.
        if (signal(signal_number, remove_and_end) == SIG_IGN) signal(signal_number, SIG_IGN);
    }
    // Called after the C library's own console handler is in place, so
    // this one comes first. A process started with Ctrl+C ignored never
    // sees it here either: the console does not deliver it.
    SetConsoleCtrlHandler(end_on_console_event, TRUE);
}

void hold_termination_signals() {
    if (held_ready.load()) EnterCriticalSection(&held);
}

void release_termination_signals() {
    if (held_ready.load()) LeaveCriticalSection(&held);
}

void remove_on_termination(const std::filesystem::path::value_type* path) {
    file_to_remove.store(path);
}
