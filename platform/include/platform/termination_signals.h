// Signals, so that a run ended from outside leaves no temporary file behind
// and a reader that goes away shows as a failed write.
#pragma once

#include <filesystem>

// Ignores SIGPIPE, so that writing to a pipe or socket nobody reads any
// more fails with EPIPE like any other write, and SIGXFSZ, so that a write
// past the file size limit fails with EFBIG instead of ending the process.
// For every other signal that comes from outside and whose default action
// ends the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, the
// real-time signals, ...), unless the process was started with it ignored,
// a handler removes the file named by remove_on_termination, if any, and
// then ends the process by the same signal with its default action. On
// POSIX the handler is installed when the first file is named for it: until
// then the default action leaves nothing behind. The faults the process
// causes itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS)
// keep their default action.
// Windows has neither SIGPIPE nor the signals beyond SIGINT, SIGTERM and
// SIGBREAK: there the handler serves those three, and every console event
// that ends the process (see end_on_console_event).
void handle_signals();

// Between hold and release the signals the handler serves wait, so that
// creating or renaming a file and recording its name happen as one step.
// Holds nest: only the outermost release lets them through again.
void hold_termination_signals();
void release_termination_signals();

// A hold for the life of a scope: the step that creates, names or removes a
// file and the record of the name the handler removes go inside it, so that
// no signal falls between them.
class TerminationSignalsHeld {
public:
    TerminationSignalsHeld() { hold_termination_signals(); }
    ~TerminationSignalsHeld() { release_termination_signals(); }
    TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
    TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;
};

// The file the handler removes: path must stay valid until it is replaced
// by another call, which null ends. Call it with the signals held.
void remove_on_termination(const std::filesystem::path::value_type* path);

#ifdef _WIN32
// The console's handler: for Ctrl+C, Ctrl+Break, the closing of the
// console, logging off and shutting down, removes the file and ends the
// process with STATUS_CONTROL_C_EXIT; any other event it leaves to the
// next handler (FALSE).
int __stdcall end_on_console_event(unsigned long event);
#else
// The same for the file called name in the folder open as folder (name is
// then taken relative to it, as unlinkat takes it): both must stay valid
// until the next call. Call it with the signals held.
void remove_on_termination_at(int folder, const char* name);

// The same for a folder, removed after the file: the private folder the
// file was made in.
void remove_folder_on_termination_at(int folder, const char* name);
#endif
