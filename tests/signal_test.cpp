// A run ended by a signal at any moment: it ends by that signal, leaves no
// temporary file, and every output it leaves is complete. The images are
// sized by the speed of the machine, measured on an uninterrupted run, so
// that a write lasts long against a look at the folder on a fast machine
// and the whole test stays short on a slow one.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ending_signals.h"
#include "run_command.h"
#include "scratch_folder.h"
#include "test_images.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>

#ifdef __linux__
#include <poll.h>
#include <sys/inotify.h>
#endif

#include <cerrno>
#include <cstring>
#include <iostream>

#include "stopped_run.h"
#include "target_launcher.h"
#endif

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

const char* const OUTPUTS[] = {"ab.bmp", "a_clear.bmp", "b_clear.bmp"};

std::set<std::string> temporary_files_in(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (is_temporary_output(entry.path())) names.insert(entry.path().filename().string());
    return names;
}

#ifdef _WIN32
constexpr const char* NULL_DEVICE = "NUL";
#else
constexpr const char* NULL_DEVICE = "/dev/null";
#endif

// Whether the command has a file open in folder other than its inputs,
// which on Linux shows an unnamed file (O_TMPFILE) being written as well
// as a named temporary file. The look is a few system calls on the
// command's lowest descriptors, where a file it opens lands, so that it
// stays quick against a write even where the test itself runs slowly
// under an emulator. Elsewhere it looks for temporary files in the folder.
class WriteWatch {
public:
    WriteWatch(const RunningCommand& running, const fs::path& folder) : folder_(folder) {
#ifdef __linux__
        folder_prefix_ = fs::canonical(folder).string() + "/";
        // Past the three standard streams; an emulator's own files may
        // take a few more.
        for (int descriptor = 3; descriptor < 16; ++descriptor)
            links_.push_back("/proc/" + std::to_string(running.process_id) + "/fd/" + std::to_string(descriptor));
        // Without /proc, or where it hides another process's descriptors
        // (Yama's ptrace_scope 2 or 3), the folder is all there is.
        char target[4096];
        const std::string standard_error = "/proc/" + std::to_string(running.process_id) + "/fd/2";
        if (readlink(standard_error.c_str(), target, sizeof target) <= 0) links_.clear();
        // Woken by the folder's events, the test looks at once when a file
        // is made or written there, instead of when its turn comes on a
        // busy machine.
        events_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (events_ >= 0) inotify_add_watch(events_, folder.c_str(), IN_CREATE | IN_OPEN | IN_MODIFY);
#else
        (void)running;
#endif
    }

    ~WriteWatch() {
#ifdef __linux__
        if (events_ >= 0) close(events_);
#endif
    }
    WriteWatch(const WriteWatch&) = delete;
    WriteWatch& operator=(const WriteWatch&) = delete;

    // Waits for an event in the folder, or a millisecond at most, where the
    // system tells of them; elsewhere returns at once.
    void wait_for_an_event() const {
#ifdef __linux__
        if (events_ < 0) return;
        pollfd ready{events_, POLLIN, 0};
        if (poll(&ready, 1, 1) <= 0) return;
        alignas(inotify_event) char buffer[4096];
        while (read(events_, buffer, sizeof buffer) > 0) {
        }
#endif
    }

    // The names of the files being written, as the system shows them.
    std::set<std::string> files_being_written() const {
#ifdef __linux__
        if (links_.empty()) return temporary_files_in(folder_);
        std::set<std::string> names;
        char target[4096];
        for (const std::string& link : links_) {
            const ssize_t length = readlink(link.c_str(), target, sizeof target);
            if (length <= 0) continue;
            const std::string name(target, static_cast<std::size_t>(length));
            if (name.compare(0, folder_prefix_.size(), folder_prefix_) != 0) continue;
            const std::string file = name.substr(folder_prefix_.size());
            if (file != "a.bmp" && file != "b.bmp") names.insert(file);
        }
        return names;
#else
        return temporary_files_in(folder_);
#endif
    }

private:
    fs::path folder_;
#ifdef __linux__
    std::string folder_prefix_;
    std::vector<std::string> links_;
    int events_ = -1;
#endif
};

// A scratch folder holding the pair, and the options to run on it.
struct PairRun {
    ScratchFolder folder;
    CommandOptions options;

    PairRun(const Bytes& first, const Bytes& second) {
        write_file_bytes(folder / "a.bmp", first);
        write_file_bytes(folder / "b.bmp", second);
        options.folder = folder.path();
        options.standard_output = NULL_DEVICE;
    }
};

// A pair of 32-bit images, half of whose colours are shared, so that every
// output is painted, and what an uninterrupted run writes for it.
struct Pair {
    Bytes first;
    Bytes second;
    std::map<std::string, Bytes> outputs;
    Clock::duration run_time{};  // of the uninterrupted run
};

constexpr std::uint32_t WIDTH = 3000;

Pair run_pair(std::uint32_t rows) {
    Pair made;
    std::vector<Rgba> first(std::size_t{WIDTH} * rows), second(first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        first[i] = {static_cast<std::uint8_t>(i % 251), static_cast<std::uint8_t>(i / 251 % 64), 10, 1};
        second[i] = {static_cast<std::uint8_t>(i % 241), static_cast<std::uint8_t>(i / 241 % 128), 12, 2};
    }
    made.first = bmp_of(WIDTH, rows, first, 32);
    made.second = bmp_of(WIDTH, rows, second, 32);
    const PairRun run(made.first, made.second);
    // The faster of two runs, so that a moment's load elsewhere counts less.
    made.run_time = Clock::duration::max();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Clock::time_point start = Clock::now();
        if (run_executable({"a", "b"}, run.options).status != 0) throw std::runtime_error("the uninterrupted run failed");
        made.run_time = std::min(made.run_time, Clock::now() - start);
    }
    for (const char* output : OUTPUTS) made.outputs[output] = read_file_bytes(run.folder / output);
    return made;
}

// A pair whose uninterrupted run spends about target on its pixels on this
// machine. The time per row comes from runs of two small pairs, so that
// the start of a program, slow under an emulator, does not count as work.
Pair pair_working(std::chrono::milliseconds target) {
    constexpr std::uint32_t FEW_ROWS = 100, MORE_ROWS = 400, FEWEST_ROWS = 50, MOST_ROWS = 4000;
    static const double seconds_per_row = [] {
        const double few = std::chrono::duration<double>(run_pair(FEW_ROWS).run_time).count();
        const double more = std::chrono::duration<double>(run_pair(MORE_ROWS).run_time).count();
        // Where noise hides the difference, the whole run counts as work.
        return more > few ? (more - few) / (MORE_ROWS - FEW_ROWS) : more / MORE_ROWS;
    }();
    const double rows = std::chrono::duration<double>(target).count() / seconds_per_row;
    return run_pair(static_cast<std::uint32_t>(std::clamp(rows, double{FEWEST_ROWS}, double{MOST_ROWS})));
}

// For the tries that send a signal as the command runs, each write must
// last long against a look at the folder; on this machine the pair is
// about 3000 x 1000.
const Pair& long_pair() {
    static const Pair pair = pair_working(std::chrono::milliseconds(40));
    return pair;
}

// For the tries that stop the command while it writes, only the folder
// look must find it writing.
const Pair& short_pair() {
    static const Pair pair = pair_working(std::chrono::milliseconds(20));
    return pair;
}

// No wait lasts longer than this: far longer than an uninterrupted run.
Clock::time_point deadline_for(const Pair& pair) { return Clock::now() + 20 * pair.run_time + std::chrono::seconds(5); }

// What every interrupted run must leave: no temporary file, and only
// outputs that are complete; all of them when it ran to the end.
void expect_only_complete_outputs(const PairRun& run, const Pair& pair, const CommandResult& result) {
    EXPECT_EQ(temporary_files_in(run.folder.path()), std::set<std::string>{});
    for (const char* output : OUTPUTS) {
        const fs::path path = run.folder / output;
        if (fs::exists(path)) {
            EXPECT_EQ(read_file_bytes(path), pair.outputs.at(output)) << output;
        } else {
            EXPECT_NE(result.status, 0) << output << " is missing";
        }
    }
}

// Waits until the command has begun to write its moment-th output (none:
// not at all), or has ended, or the deadline passed; returns whether it was
// writing at the last look.
bool wait_for_moment(RunningCommand& running, const fs::path& folder, int moment, Clock::time_point deadline) {
    const WriteWatch watch(running, folder);
    std::set<std::string> seen;
    bool writing = false;
    while (moment > 0 && !executable_has_ended(running) && Clock::now() < deadline) {
        const std::set<std::string> now = watch.files_being_written();
        seen.insert(now.begin(), now.end());
        writing = !now.empty();
        if (static_cast<int>(seen.size()) >= moment) break;
        watch.wait_for_an_event();
    }
    return writing;
}

#ifdef _WIN32

// The tests send Ctrl+C and Ctrl+Break to every process of a console, so
// this test process takes a console of its own, shared with the command
// it starts, and lets a console event pass it by.
BOOL WINAPI pass_console_event_by(DWORD) { return TRUE; }

void take_a_console_of_our_own() {
    static const bool taken = [] {
        FreeConsole();
        if (!AllocConsole()) throw std::runtime_error("AllocConsole failed");
        SetConsoleCtrlHandler(pass_console_event_by, TRUE);
        return true;
    }();
    (void)taken;
}

constexpr int CONSOLE_EVENT_STATUS = static_cast<int>(STATUS_CONTROL_C_EXIT);

struct ConsoleEvent {
    DWORD event;
    const char* name;
};

// A try of each moment: 0, as soon as the command starts; k, as soon as the
// temporary file of the k-th output appears. Returns false if the console
// cannot send the event at all.
bool end_runs_by(const ConsoleEvent& sent) {
    take_a_console_of_our_own();
    const Pair& pair = long_pair();
    int caught_while_writing = 0;
    for (int moment = 0; moment <= 3; ++moment) {
        SCOPED_TRACE(std::string(sent.name) + ", moment " + std::to_string(moment));
        const PairRun run(pair.first, pair.second);
        RunningCommand running = start_executable({"a", "b"}, run.options);
        const bool writing = wait_for_moment(running, run.folder.path(), moment, deadline_for(pair));
        if (!GenerateConsoleCtrlEvent(sent.event, 0)) {
            finish_executable(running);
            return false;
        }
        const CommandResult result = finish_executable(running);
        EXPECT_TRUE(result.status == CONSOLE_EVENT_STATUS || result.status == 0) << result.status;
        EXPECT_EQ(result.err, "");
        if (writing && result.status == CONSOLE_EVENT_STATUS) ++caught_while_writing;
        expect_only_complete_outputs(run, pair, result);
    }
    EXPECT_GT(caught_while_writing, 0) << sent.name;
    return true;
}

TEST(Signals, CtrlCEndsTheRunWithNoTemporaryFileAndOnlyCompleteOutputs) {
    ASSERT_TRUE(end_runs_by({CTRL_C_EVENT, "Ctrl+C"})) << "the console cannot send Ctrl+C";
}

TEST(Signals, CtrlBreakEndsTheRunWithNoTemporaryFileAndOnlyCompleteOutputs) {
    if (!end_runs_by({CTRL_BREAK_EVENT, "Ctrl+Break"}))
        GTEST_SKIP() << "this console cannot send Ctrl+Break to its processes, as wine's cannot";
}

// Waits until the moment-th output's temporary file holds bytes, or the
// command has ended, or the deadline passed; returns whether it was seen
// so. Where the system can take no delete-on-close mark off again (wine),
// a temporary file is marked just after it is made, before its first byte:
// one with bytes is marked for certain.
bool wait_for_bytes_of(RunningCommand& running, const fs::path& folder, int moment, Clock::time_point deadline) {
    std::set<std::string> seen;
    while (!executable_has_ended(running) && Clock::now() < deadline) {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
            if (!is_temporary_output(entry.path())) continue;
            seen.insert(entry.path().filename().string());
            std::error_code gone;
            if (static_cast<int>(seen.size()) >= moment && fs::file_size(entry.path(), gone) > 0 && !gone) return true;
        }
    }
    return false;
}

// TerminateProcess runs nothing of the command: only the system can remove
// what it was writing. Ended as each output's temporary file is written,
// and after shares of an uninterrupted run's time.
TEST(Signals, ARunEndedByTerminateProcessLeavesNoTemporaryFileAndOnlyCompleteOutputs) {
    const Pair& pair = long_pair();
    int ended_while_writing = 0;
    for (int moment = 1; moment <= 3; ++moment) {
        SCOPED_TRACE(::testing::Message() << "as output " << moment << " is written");
        const PairRun run(pair.first, pair.second);
        RunningCommand running = start_executable({"a", "b"}, run.options);
        const bool writing = wait_for_bytes_of(running, run.folder.path(), moment, deadline_for(pair));
        kill_executable(running);
        const CommandResult result = finish_executable(running);
        if (writing && result.status == KILLED_STATUS) ++ended_while_writing;
        expect_only_complete_outputs(run, pair, result);
    }
    for (const int percent : {20, 50, 80, 95}) {
        SCOPED_TRACE(::testing::Message() << "after " << percent << " % of a run");
        const PairRun run(pair.first, pair.second);
        const CommandResult result = run_executable_killed_after(
            {"a", "b"}, run.options, std::chrono::duration_cast<std::chrono::microseconds>(pair.run_time * percent / 100));
        expect_only_complete_outputs(run, pair, result);
    }
    EXPECT_GT(ended_while_writing, 0);
}

TEST(Signals, AnIgnoredCtrlCStaysIgnored) {
    // A process started with Ctrl+C ignored passes that on to the command.
    take_a_console_of_our_own();
    const Pair& pair = short_pair();
    const PairRun run(pair.first, pair.second);
    SetConsoleCtrlHandler(nullptr, TRUE);
    RunningCommand running = start_executable({"a", "b"}, run.options);
    SetConsoleCtrlHandler(nullptr, FALSE);
    const bool writing = wait_for_moment(running, run.folder.path(), 1, deadline_for(pair));
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    const CommandResult result = finish_executable(running);
    EXPECT_TRUE(writing) << "the command was not seen writing";
    EXPECT_EQ(result.status, 0);
    expect_only_complete_outputs(run, pair, result);
}

#else

// A set sent at every moment: the four a terminal or a system sends, and
// one of each other kind (a user's, a timer's, a limit's with a core file,
// a real-time one).
std::vector<Interruption> representative_signals() {
    std::vector<Interruption> some = {{SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},
                                      {SIGQUIT, "SIGQUIT"}, {SIGUSR1, "SIGUSR1"}, {SIGALRM, "SIGALRM"},
                                      {SIGXCPU, "SIGXCPU"}};
#ifdef SIGRTMIN
    some.push_back({SIGRTMIN, "SIGRTMIN"});
#endif
    return some;
}

// One try: the signal sent at the moment (0: as soon as the command
// starts, while it reads; k: as soon as it begins to write the k-th
// output). Returns whether it came while the command was writing.
bool try_at_moment(const Pair& pair, const Interruption& interruption, int moment) {
    SCOPED_TRACE(interruption.name + ", moment " + std::to_string(moment));
    const PairRun run(pair.first, pair.second);
    RunningCommand running = start_executable({"a", "b"}, run.options);
    const bool writing = wait_for_moment(running, run.folder.path(), moment, deadline_for(pair));
    kill(running.process_id, interruption.signal_number);
    const CommandResult result = finish_executable(running);

    // A run that finished before the signal came has written all.
    EXPECT_TRUE(result.status == 128 + interruption.signal_number || result.status == 0) << result.status;
    EXPECT_EQ(result.err, "");
    expect_only_complete_outputs(run, pair, result);
    return writing && result.status == 128 + interruption.signal_number;
}

// A run stopped while it writes an output, so that a signal sent then
// comes while it writes, however fast the machine.
struct StoppedRun {
    PairRun run;
    RunningCommand running;
    bool stopped = false;
    bool writing = false;  // still writing once stopped

    StoppedRun(const Pair& pair, int ignored_signal) : run(pair.first, pair.second) {
        run.options.ignored_signal = ignored_signal;
        running = start_executable({"a", "b"}, run.options);
        const WriteWatch watch(running, run.folder.path());
        stopped = stop_when(running, deadline_for(pair), [&] {
            if (!watch.files_being_written().empty()) return true;
            watch.wait_for_an_event();
            return false;
        });
        writing = stopped && !watch.files_being_written().empty();
    }

    // Sends the signal, lets the run go on and waits for its end; the
    // error number of a signal that could not be sent.
    CommandResult finish_after(int signal_number, int& send_error) {
        return send_and_finish(running, stopped, signal_number, &send_error);
    }
};

// qemu-user keeps the last real-time signals for itself: its programs can
// neither catch nor send them.
bool sent_or_kept_by_emulator(int send_error, const std::string& name) {
    if (send_error == 0) return true;
    if (under_emulator() && send_error == EINVAL) {
        std::cout << name << ": the emulator cannot send it\n";
        return false;
    }
    ADD_FAILURE() << name << " could not be sent: " << std::strerror(send_error);
    return false;
}

// The first run of a few that stopped while writing; the test fails
// unless one does.
template <typename Check>
void in_a_stopped_run(const Pair& pair, int ignored_signal, Check check) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        StoppedRun stopped(pair, ignored_signal);
        if (stopped.writing) return check(stopped);
        int ignored_error = 0;
        stopped.finish_after(0, ignored_error);
    }
    ADD_FAILURE() << "no run was found writing";
}

TEST(Signals, EndTheRunWithNoTemporaryFileAndOnlyCompleteOutputs) {
    const Pair& pair = long_pair();
    for (const Interruption& interruption : representative_signals()) {
        int caught_while_writing = 0;
        for (int moment = 0; moment <= 3; ++moment) caught_while_writing += try_at_moment(pair, interruption, moment);
        // Each write lasts long against a look at the command, so one of
        // the tries should land in the middle of one; where the machine is
        // too busy for that, a run stopped while it writes takes the signal.
        if (caught_while_writing == 0) {
            in_a_stopped_run(pair, 0, [&](StoppedRun& stopped) {
                int send_error = 0;
                const CommandResult result = stopped.finish_after(interruption.signal_number, send_error);
                EXPECT_EQ(send_error, 0);
                EXPECT_EQ(result.err, "");
                expect_only_complete_outputs(stopped.run, pair, result);
                caught_while_writing += result.status == 128 + interruption.signal_number;
            });
        }
        EXPECT_GT(caught_while_writing, 0) << interruption.name;
    }
}

TEST(Signals, EveryHandledSignalRemovesTheTemporaryFileAndEndsTheRun) {
    const Pair& pair = short_pair();
    for (const Interruption& interruption : every_ending_signal()) {
        SCOPED_TRACE(interruption.name);
        in_a_stopped_run(pair, 0, [&](StoppedRun& stopped) {
            int send_error = 0;
            const CommandResult result = stopped.finish_after(interruption.signal_number, send_error);
            if (!sent_or_kept_by_emulator(send_error, interruption.name)) return;
            EXPECT_EQ(result.status, 128 + interruption.signal_number);
            EXPECT_EQ(result.err, "");
            expect_only_complete_outputs(stopped.run, pair, result);
        });
    }
}

// The run goes on through these signals and writes every output.
void expect_the_run_goes_on(int signal_number, int ignored_signal) {
    const Pair& pair = short_pair();
    in_a_stopped_run(pair, ignored_signal, [&](StoppedRun& stopped) {
        int send_error = 0;
        const CommandResult result = stopped.finish_after(signal_number, send_error);
        EXPECT_EQ(send_error, 0);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        for (const char* output : OUTPUTS)
            EXPECT_EQ(read_file_bytes(stopped.run.folder / output), pair.outputs.at(output)) << output;
    });
}

TEST(Signals, AnIgnoredSignalStaysIgnored) {
    // nohup starts a command with SIGHUP ignored, a shell's background job
    // with SIGINT and SIGQUIT; any other may be ignored as well.
    std::vector<Interruption> ignored = {{SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}, {SIGUSR1, "SIGUSR1"}};
#if defined(SIGRTMIN)
    ignored.push_back({SIGRTMIN, "SIGRTMIN"});
#endif
    for (const Interruption& interruption : ignored) {
        SCOPED_TRACE(interruption.name);
        expect_the_run_goes_on(interruption.signal_number, interruption.signal_number);
    }
}

TEST(Signals, ASignalThatEndsNothingEndsNothing) {
    // A terminal resized, a child ended, urgent data on a socket: none of
    // these may end the run.
    for (const Interruption& interruption :
         std::vector<Interruption>{{SIGWINCH, "SIGWINCH"}, {SIGCHLD, "SIGCHLD"}, {SIGURG, "SIGURG"}}) {
        SCOPED_TRACE(interruption.name);
        expect_the_run_goes_on(interruption.signal_number, 0);
    }
}

#endif

}  // namespace
