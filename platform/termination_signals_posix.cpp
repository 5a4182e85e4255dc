#include "platform/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "platform/system_calls_posix.h"

namespace {

// Read by the handler: a lock-free atomic is safe to load in it.
std::atomic<const char*> file_to_remove{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

// The folder the name in file_to_remove is taken from.
std::atomic<int> folder_of_file_to_remove{AT_FDCWD};
static_assert(std::atomic<int>::is_always_lock_free);

// A folder removed after the file: the private one it was made in.
std::atomic<const char*> folder_to_remove{nullptr};
std::atomic<int> folder_of_folder_to_remove{AT_FDCWD};
// The target of a dangling link that opening an output made: removed as
// well, but only while its name holds that very file, which by then may
// have been replaced by the complete output. The device and inode are
// written with the signals held, before the name that the handler loads.
std::atomic<const char*> made_file_to_remove{nullptr};
std::atomic<int> folder_of_made_file{AT_FDCWD};
dev_t made_file_device = 0;
ino_t made_file_inode = 0;

// The signals sent from outside whose default action ends the process.
// Left out: those whose default is to do nothing or to stop (SIGCHLD,
// SIGURG, SIGWINCH, SIGCONT, SIGTSTP, ...), SIGKILL and SIGSTOP, which
// cannot be caught, and SIGPIPE and SIGXFSZ, which the run ignores. Left
// out as well are the faults of the process itself (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS): after one, the name to
// remove may be corrupted like anything else in memory, and removing
// whatever it then names is worse than leaving a temporary file; their
// default action keeps the core file as the fault left the process.
constexpr int NAMED_TERMINATION_SIGNALS[] = {
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
#ifdef SIGPROF
    SIGPROF,
#endif
#ifdef SIGVTALRM
    SIGVTALRM,
#endif
#ifdef SIGXCPU
    SIGXCPU,
#endif
// SIGIO is the same signal on Linux; where it is a signal of its own, as on
// macOS and the BSDs, it is ignored by default. macOS names SIGEMT, a
// fault, SIGPOLL in a strict POSIX build.
#if defined(SIGPOLL) && !defined(__APPLE__)
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
// Elsewhere (illumos, NetBSD) SIGPWR is ignored by default.
#if defined(SIGPWR) && defined(__linux__)
    SIGPWR,
#endif
};

// Calls visit with each signal the handler serves, the real-time ones too,
// whose range the C library gives only at run time.
template <typename Visit>
void for_each_termination_signal(Visit visit) {
    for (const int signal_number : NAMED_TERMINATION_SIGNALS) visit(signal_number);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    const int first = SIGRTMIN, last = SIGRTMAX;
    for (int signal_number = first; signal_number <= last; ++signal_number) visit(signal_number);
#endif
}

const sigset_t& termination_set() {
    static const sigset_t set = [] {
        sigset_t made;
        sigemptyset(&made);
        for_each_termination_signal([&made](int signal_number) { sigaddset(&made, signal_number); });
        return made;
    }();
    return set;
}

// The process is single-threaded: hold and release are called on its one
// thread, and the handler never touches these.
int hold_depth = 0;
// The mask before the outermost hold, which the outermost release brings
// back, so that signals the caller had blocked stay blocked.
sigset_t mask_before_hold;

// Only async-signal-safe calls. While it runs, every signal it serves is
// blocked, this one too, so the raise takes effect, with the default
// action, as soon as the handler returns.
extern "C" void remove_and_end(int signal_number) {
    if (const char* name = file_to_remove.load()) system_calls.unlinkat(folder_of_file_to_remove.load(), name, 0);
    if (const char* name = folder_to_remove.load()) system_calls.unlinkat(folder_of_folder_to_remove.load(), name, AT_REMOVEDIR);
    if (const char* name = made_file_to_remove.load()) {
        const int folder = folder_of_made_file.load();
        struct stat there {};
        if (system_calls.fstatat(folder, name, &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == made_file_device &&
            there.st_ino == made_file_inode)
            system_calls.unlinkat(folder, name, 0);
    }
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    system_calls.sigaction(signal_number, &default_action, nullptr);
    raise(signal_number);
}

// Installed the first time a file is recorded for removal: until a named
// temporary file or a made target exists, a signal's default action leaves
// nothing behind, and most runs never have one (an unnamed file is named
// and renamed with the signals held throughout).
void serve_termination_signals() {
    static bool served = false;
    if (served) return;
    served = true;
    struct sigaction action {};
    action.sa_handler = remove_and_end;
    action.sa_mask = termination_set();
    // One call a signal installs the handler and tells what it replaced. A
    // signal the caller chose to ignore (nohup, a background job) is set
    // back to ignored; it is held meanwhile, and one that came in between
    // is dropped as it is ignored again, never served. One the system keeps
    // for itself, or an emulator does not pass on, fails here and keeps its
    // default.
    const TerminationSignalsHeld held;
    for_each_termination_signal([&action](int signal_number) {
        struct sigaction previous {};
        if (system_calls.sigaction(signal_number, &action, &previous) == 0 && previous.sa_handler == SIG_IGN)
            system_calls.sigaction(signal_number, &previous, nullptr);
    });
}

}  // namespace

void prepare_signals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    system_calls.sigaction(SIGPIPE, &ignore, nullptr);
    system_calls.sigaction(SIGXFSZ, &ignore, nullptr);
}

void hold_termination_signals() {
    if (hold_depth++ == 0) system_calls.sigprocmask(SIG_BLOCK, &termination_set(), &mask_before_hold);
}

void release_termination_signals() {
    if (hold_depth > 0 && --hold_depth == 0) system_calls.sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

void remove_on_termination_at(int folder, const char* name) {
    if (name != nullptr) serve_termination_signals();
    folder_of_file_to_remove.store(folder);
    file_to_remove.store(name);
}

void remove_folder_on_termination_at(int folder, const char* name) {
    if (name != nullptr) serve_termination_signals();
    folder_of_folder_to_remove.store(folder);
    folder_to_remove.store(name);
}

void remove_on_termination(const std::filesystem::path::value_type* path) {
    if (path != nullptr) serve_termination_signals();
    folder_of_file_to_remove.store(AT_FDCWD);
    file_to_remove.store(path);
}

void remove_made_file_on_termination_at(int folder, const char* name, const struct stat& file) {
    if (name != nullptr) serve_termination_signals();
    made_file_to_remove.store(nullptr);
    folder_of_made_file.store(folder);
    made_file_device = file.st_dev;
    made_file_inode = file.st_ino;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    made_file_to_remove.store(name);
}
