// Running the real common_colours executable as a user would, in a child
// process.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Another user, group and supplementary groups to run the command as, which
// only root may choose.
struct RunAs {
    unsigned user = 0;
    unsigned group = 0;
    std::vector<unsigned> groups;
};

struct CommandOptions {
    std::filesystem::path folder;                   // the working folder
    std::optional<std::string> standard_output;     // a file to write it to instead of capturing it
    bool close_standard_output = false;
    std::optional<unsigned long> address_space_limit;  // bytes, as ulimit -v
    std::filesystem::path program;                  // another copy of the command; empty: the one under test
    std::optional<unsigned long> file_size_limit;      // bytes, as ulimit -f: a longer write fails
    bool broken_pipe_standard_output = false;       // a pipe whose reader has already gone
    int ignored_signal = 0;                         // started with this signal ignored, as nohup does
    std::optional<RunAs> run_as;                    // POSIX only
};

struct CommandResult {
    int status = -1;          // exit status, or 128 + signal
    std::string out;          // standard output, when captured
    std::string err;          // standard error
};

CommandResult run_executable(const std::vector<std::string>& arguments, const CommandOptions& options);

// The same in two steps, for a test that acts while the command runs.
struct RunningCommand {
    int process_id = -1;
    void* process = nullptr;  // on Windows, the handle to wait on
    bool capture_out = false;
    std::filesystem::path out_path;
    std::filesystem::path err_path;
    std::optional<int> wait_status;  // once it has ended
};

RunningCommand start_executable(const std::vector<std::string>& arguments, const CommandOptions& options);

// Whether the command has ended, without waiting for it.
bool executable_has_ended(RunningCommand& running);

// Waits for the command to end.
CommandResult finish_executable(const RunningCommand& running);

// The status of a command ended by kill_executable, as a shell shows a
// SIGKILL.
inline constexpr int KILLED_STATUS = 128 + 9;

// Ends the command at once, as SIGKILL ends it, or on Windows
// TerminateProcess, as Task Manager's "End task", taskkill /f and a
// debugger end a process: nothing of the command runs any more, no
// handler either.
void kill_executable(const RunningCommand& running);

// Starts the command and kills it once after has passed, unless it ended
// first.
CommandResult run_executable_killed_after(const std::vector<std::string>& arguments, const CommandOptions& options,
                                          std::chrono::microseconds after);

// The path of the executable under test.
const char* common_colours_executable();

// Why the user of run_as could not start the command, which a run as
// another user starts from a copy that everyone may search; empty when
// nothing stands in the way. POSIX only, and only as root.
std::string why_cannot_start_as(const RunAs& run_as);

// The copy of the command that every user may start. POSIX only.
const std::filesystem::path& command_for_other_users();

// The command as a shell line starts it: the emulator's words where there
// is one, then the command, for another user the copy every user may
// start. POSIX only.
std::string command_words(bool other_user = false);

// What a shell line sets for the command where it runs under strace, which
// the sanitizer build's leak check cannot run under.
inline constexpr const char* NO_LEAK_CHECK = "ASAN_OPTIONS=detect_leaks=0";
