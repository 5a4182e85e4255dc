#include "platform/termination_signals.h"

#include <signal.h>

#include <atomic>

namespace {

// Read by the handler: a lock-free atomic is safe to load in it.
std::atomic<const std::filesystem::path::value_type*> file_to_remove{nullptr};
static_assert(std::atomic<const std::filesystem::path::value_type*>::is_always_lock_free);

}  // namespace

#ifdef _WIN32

#include <windows.h>

namespace {

constexpr int TERMINATION_SIGNALS[] = {SIGINT, SIGTERM, SIGBREAK};

// Windows runs the handler of a console's Ctrl+C or Ctrl+Break on a thread
// of its own, where no mask can hold it off: the handler takes this lock,
// so it waits while the lock is held around a create or rename. The lock
// is recursive, so a signal raised on the thread holding it does not wait
// on itself.
CRITICAL_SECTION held;
std::atomic<bool> held_ready{false};

extern "C" void remove_and_end(int signal_number) {
    if (held_ready.load()) EnterCriticalSection(&held);
    if (const wchar_t* path = file_to_remove.load()) DeleteFileW(path);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

}  // namespace

void handle_signals() {
    InitializeCriticalSection(&held);
    held_ready.store(true);
    for (const int signal_number : TERMINATION_SIGNALS) {
        // A signal the caller chose to ignore stays ignored.
        if (signal(signal_number, remove_and_end) == SIG_IGN) signal(signal_number, SIG_IGN);
    }
}

void hold_termination_signals() {
    if (held_ready.load()) EnterCriticalSection(&held);
}

void release_termination_signals() {
    if (held_ready.load()) LeaveCriticalSection(&held);
}

#else

#include <fcntl.h>
#include <unistd.h>

namespace {

// The file of remove_on_termination_at: the folder is stored first and the
// name last, so the handler never sees a name with the wrong folder.
std::atomic<int> folder_of_name_to_remove{AT_FDCWD};
std::atomic<const char*> name_to_remove{nullptr};

constexpr int TERMINATION_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The mask before hold_termination_signals, which release brings back, so
// that signals the caller had blocked stay blocked.
sigset_t mask_before_hold;

sigset_t termination_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : TERMINATION_SIGNALS) sigaddset(&set, signal_number);
    return set;
}

// Only async-signal-safe calls. While it runs, the other three signals are
// blocked and this one is too, so the raise takes effect, with the default
// action, as soon as the handler returns.
extern "C" void remove_and_end(int signal_number) {
    if (const char* path = file_to_remove.load()) unlink(path);
    if (const char* name = name_to_remove.load()) unlinkat(folder_of_name_to_remove.load(), name, 0);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

}  // namespace

void handle_signals() {
    signal(SIGPIPE, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = remove_and_end;
    action.sa_mask = termination_set();
    for (const int signal_number : TERMINATION_SIGNALS) {
        struct sigaction previous {};
        // A signal the caller chose to ignore (nohup, a background job)
        // stays ignored.
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal_number, &action, nullptr);
    }
}

void hold_termination_signals() {
    const sigset_t set = termination_set();
    sigprocmask(SIG_BLOCK, &set, &mask_before_hold);
}

void release_termination_signals() { sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr); }

void remove_on_termination_at(int folder, const char* name) {
    name_to_remove.store(nullptr);
    folder_of_name_to_remove.store(folder);
    name_to_remove.store(name);
}

#endif

void remove_on_termination(const std::filesystem::path::value_type* path) { file_to_remove.store(path); }
