// A run ended by a signal at any moment: it ends by that signal, leaves no
// temporary file, and every output it leaves is complete.
#include <gtest/gtest.h>

#ifdef _WIN32

#include "platform_skips.h"

// These tests send the running command a signal from outside.
namespace {

TEST(Signals, EndTheRunWithNoTemporaryFileAndOnlyCompleteOutputs) { GTEST_SKIP() << NO_SIGNALS_FROM_OUTSIDE; }
TEST(Signals, AnIgnoredSignalStaysIgnored) { GTEST_SKIP() << NO_SIGNALS_FROM_OUTSIDE; }

}  // namespace

#else

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_command.h"
#include "scratch_folder.h"
#include "test_images.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const char* const OUTPUTS[] = {"ab.bmp", "a_clear.bmp", "b_clear.bmp"};

bool is_temporary(const fs::path& path) { return path.filename().string().rfind(".common_colours-", 0) == 0; }

std::set<std::string> temporary_files_in(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (is_temporary(entry.path())) names.insert(entry.path().filename().string());
    return names;
}

// A scratch folder holding the pair, and the options to run on it.
struct PairRun {
    ScratchFolder folder;
    CommandOptions options;

    PairRun(const Bytes& first, const Bytes& second) {
        write_file_bytes(folder / "a.bmp", first);
        write_file_bytes(folder / "b.bmp", second);
        options.folder = folder.path();
        options.standard_output = "/dev/null";
    }
};

// Inputs large enough that writing each output takes a while: 24 MiB each,
// half of whose colours are shared, so that every output is painted.
struct LargePair {
    Bytes first;
    Bytes second;
    std::map<std::string, Bytes> outputs;  // what an uninterrupted run writes
};

const LargePair& large_pair() {
    static const LargePair pair = [] {
        LargePair made;
        const std::uint32_t width = 3000, rows = 2000;
        std::vector<Rgba> first(std::size_t{width} * rows), second(first.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
            first[i] = {static_cast<std::uint8_t>(i % 251), static_cast<std::uint8_t>(i / 251 % 64), 10, 1};
            second[i] = {static_cast<std::uint8_t>(i % 241), static_cast<std::uint8_t>(i / 241 % 128), 12, 2};
        }
        made.first = bmp_of(width, rows, first, 32);
        made.second = bmp_of(width, rows, second, 32);
        const PairRun run(made.first, made.second);
        if (run_executable({"a", "b"}, run.options).status != 0) throw std::runtime_error("the uninterrupted run failed");
        for (const char* output : OUTPUTS) made.outputs[output] = read_file_bytes(run.folder / output);
        return made;
    }();
    return pair;
}

struct Interruption {
    int signal_number;
    const char* name;
};

constexpr Interruption INTERRUPTIONS[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};

TEST(Signals, EndTheRunWithNoTemporaryFileAndOnlyCompleteOutputs) {
    const LargePair& pair = large_pair();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    for (const Interruption& interruption : INTERRUPTIONS) {
        int caught_while_writing = 0;
        // 0: as soon as the command starts, while it reads; k: as soon as
        // the temporary file of the k-th output appears.
        for (int moment = 0; moment <= 3; ++moment) {
            SCOPED_TRACE(std::string(interruption.name) + ", moment " + std::to_string(moment));
            const PairRun run(pair.first, pair.second);
            const ScratchFolder& folder = run.folder;
            RunningCommand running = start_executable({"a", "b"}, run.options);

            std::set<std::string> seen;
            bool writing = false;
            while (moment > 0 && !executable_has_ended(running) && std::chrono::steady_clock::now() < bound) {
                const std::set<std::string> now = temporary_files_in(folder.path());
                seen.insert(now.begin(), now.end());
                writing = !now.empty();
                if (static_cast<int>(seen.size()) >= moment) break;
            }
            kill(running.process_id, interruption.signal_number);
            const CommandResult result = finish_executable(running);

            // A run that finished before the signal came has written all.
            EXPECT_TRUE(result.status == 128 + interruption.signal_number || result.status == 0) << result.status;
            EXPECT_EQ(result.err, "");
            if (writing && result.status == 128 + interruption.signal_number) ++caught_while_writing;
            EXPECT_EQ(temporary_files_in(folder.path()), std::set<std::string>{});
            for (const char* output : OUTPUTS)
                if (fs::exists(folder / output)) {
                    EXPECT_EQ(read_file_bytes(folder / output), pair.outputs.at(output)) << output;
                }
            if (result.status == 0) {
                for (const char* output : OUTPUTS) EXPECT_TRUE(fs::exists(folder / output)) << output;
            }
        }
        // Each write takes far longer than a look at the folder, so at least
        // one of the three tries must have landed in the middle of one.
        EXPECT_GT(caught_while_writing, 0) << interruption.name;
    }
}

TEST(Signals, AnIgnoredSignalStaysIgnored) {
    // nohup starts a command with SIGHUP ignored; the run must then go on.
    const LargePair& pair = large_pair();
    PairRun run(pair.first, pair.second);
    const ScratchFolder& folder = run.folder;
    run.options.ignored_signal = SIGHUP;
    RunningCommand running = start_executable({"a", "b"}, run.options);
    while (!executable_has_ended(running) && temporary_files_in(folder.path()).empty()) {
    }
    kill(running.process_id, SIGHUP);
    const CommandResult result = finish_executable(running);
    EXPECT_EQ(result.status, 0);
    for (const char* output : OUTPUTS) EXPECT_EQ(read_file_bytes(folder / output), pair.outputs.at(output)) << output;
}

}  // namespace

#endif
