// Signals, so that a run ended from outside leaves no temporary file behind
// and a reader that goes away shows as a failed write.
#pragma once

#include <filesystem>

// Ignores SIGPIPE, so that writing to a pipe or socket nobody reads any
// more fails with EPIPE like any other write. For SIGINT, SIGTERM, SIGHUP
// and SIGQUIT, unless the process was started with them ignored, installs a
// handler that removes the file named by remove_on_termination, if any, and
// then ends the process by the same signal with its default action.
// Windows has neither SIGPIPE nor SIGHUP and SIGQUIT: there the handler
// serves SIGINT, SIGTERM and SIGBREAK.
void handle_signals();

// Between hold and release those signals wait, so that creating or
// renaming a file and recording its name happen as one step.
void hold_termination_signals();
void release_termination_signals();

// The file the handler removes: path must stay valid until it is replaced
// by another call, which null ends. Call it with the signals held.
void remove_on_termination(const std::filesystem::path::value_type* path);

#ifndef _WIN32
// The same for a file named relative to an open folder, so that no path
// longer than the system allows is ever built: name must stay valid, and
// folder open, until the next call, which a null name ends.
void remove_on_termination_at(int folder, const char* name);
#endif
