// Signals, so that a run ended from outside leaves no temporary file behind
// and a reader that goes away shows as a failed write.
#pragma once

#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#endif

// Readies the signals for the run. On POSIX it ignores SIGPIPE and
// SIGXFSZ, so that a write to a pipe nobody reads or past the file size
// limit fails (EPIPE, EFBIG) instead of ending the process; the handler of
// the signals that end it is installed when the first file is named for it
// (remove_on_termination and the like), since until then their default
// action leaves nothing behind. Windows has neither signal: there it
// installs that handler at once, for SIGINT, SIGTERM, SIGBREAK and every
// console event that ends the process (see end_on_console_event).
//
// The handler removes the named files, then ends the process by the same
// signal with its default action. A signal the process was started with
// ignored stays ignored; the faults the process causes itself keep their
// default action. termination_signals_posix.cpp lists them and why.
void prepare_signals();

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
// A last file the handler removes, after those above: the target that
// opening an output through a dangling link made, as ">" makes it, so that a
// run ended by a signal does not leave it empty. It is removed only while
// name in folder still holds file (its device and inode). The same rules
// as above; null ends it.
void remove_made_file_on_termination_at(int folder, const char* name, const struct stat& file);
#endif
