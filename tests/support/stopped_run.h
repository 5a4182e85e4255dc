// A run stopped at a chosen moment with SIGSTOP, so that what is sent next
// comes at that moment however fast the machine; then sent a signal and
// let go on. POSIX only.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>

#include "run_command.h"

// Stops the run as soon as ready() holds; gives whether it was stopped, not
// when it ended first (and has been waited for) or the deadline passed.
template <typename Ready>
bool stop_when(RunningCommand& running, std::chrono::steady_clock::time_point deadline, Ready ready) {
    while (!executable_has_ended(running) && std::chrono::steady_clock::now() < deadline) {
        if (!ready()) continue;
        kill(running.process_id, SIGSTOP);
        int wait_status = 0;
        waitpid(running.process_id, &wait_status, WUNTRACED);
        if (WIFSTOPPED(wait_status)) return true;
        running.wait_status = wait_status;
        return false;
    }
    return false;
}

// Sends signal_number (0: none) to a run that stop_when may have stopped,
// lets it go on, and waits for its end; send_error, where given, takes the
// error number of a signal that could not be sent.
inline CommandResult send_and_finish(RunningCommand& running, bool stopped, int signal_number,
                                     int* send_error = nullptr) {
    // An ended run has been waited for: its number may be another's.
    const int error = running.wait_status || kill(running.process_id, signal_number) == 0 ? 0 : errno;
    if (send_error != nullptr) *send_error = error;
    if (stopped) kill(running.process_id, SIGCONT);
    return finish_executable(running);
}
