// SIGKILL, which no handler sees, at any moment of a run: a replaced output
// is old or complete and no file is left, and a brand-new output never has
// another name and is complete when it appears.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/inotify.h>
#endif

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform_skips.h"
#include "plain_run.h"
#include "run_command.h"
#include "scratch_folder.h"
#include "stopped_run.h"
#include "target_launcher.h"
#include "test_images.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Whether files in folder can be made without a name.
bool unnamed_files_offered(const fs::path& folder) {
#if defined(O_TMPFILE) && !defined(COMMON_COLOURS_PORTABLE_POSIX)
    const int descriptor = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (descriptor < 0) return false;
    close(descriptor);
    return true;
#else
    static_cast<void>(folder);
    return false;
#endif
}

// The unnamed files in folder that process holds open, as /proc shows
// them: "FOLDER/#INODE (deleted)".
std::set<std::string> unnamed_files_open(int process_id, const fs::path& folder) {
    std::set<std::string> found;
    std::error_code error;
    const std::string prefix = fs::canonical(folder).string() + "/#";
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/" + std::to_string(process_id) + "/fd", error)) {
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (!error && target.rfind(prefix, 0) == 0) found.insert(target);
    }
    return found;
}

TEST(ReplacedOutputs, ASigkillDuringAWriteLeavesNoFileBehind) {
    SKIP_UNLESS(POSIX, NO_SIGNALS_FROM_OUTSIDE);
    ScratchFolder probe;
    if (!unnamed_files_offered(probe.path())) GTEST_SKIP() << "the scratch folder's file system has no unnamed files";
    // Inputs large enough that each write takes a while: 24 MiB each.
    const std::uint32_t width = 3000, rows = 2000;
    std::vector<Rgba> first(std::size_t{width} * rows), second(first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        first[i] = {static_cast<std::uint8_t>(i % 251), static_cast<std::uint8_t>(i / 251 % 64), 10, 1};
        second[i] = {static_cast<std::uint8_t>(i % 241), static_cast<std::uint8_t>(i / 241 % 128), 12, 2};
    }
    const Bytes large_first = bmp_of(width, rows, first, 32), large_second = bmp_of(width, rows, second, 32);
    const char* const outputs[] = {"ab.bmp", "a_clear.bmp", "b_clear.bmp"};
    const Bytes old_output(100, 0x55);
    std::map<std::string, Bytes> complete;
    {
        ScratchFolder folder;
        write_file_bytes(folder / "a.bmp", large_first);
        write_file_bytes(folder / "b.bmp", large_second);
        CommandOptions options;
        options.folder = folder.path();
        options.standard_output = "/dev/null";
        ASSERT_EQ(run_executable({"a", "b"}, options).status, 0);
        for (const char* output : outputs) complete[output] = read_file_bytes(folder / output);
    }

    int killed_while_writing = 0;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Killed while writing the k-th output, for k = 1, 2, 3, and then again
    // until one try has landed in a write, a few at most. The run is stopped
    // once the file is seen and killed only if it still holds it, so that a
    // try that counts has killed a write, however fast the machine.
    for (std::size_t attempt = 0; attempt < 3 || (killed_while_writing == 0 && attempt < 10); ++attempt) {
        const std::size_t moment = attempt % 3 + 1;
        SCOPED_TRACE("while writing output " + std::to_string(moment));
        ScratchFolder folder;
        write_file_bytes(folder / "a.bmp", large_first);
        write_file_bytes(folder / "b.bmp", large_second);
        for (const char* output : outputs) write_file_bytes(folder / output, old_output);
        CommandOptions options;
        options.folder = folder.path();
        options.standard_output = "/dev/null";
        RunningCommand running = start_executable({"a", "b"}, options);
        std::set<std::string> seen;
        const bool stopped = stop_when(running, bound, [&] {
            const std::set<std::string> now = unnamed_files_open(running.process_id, folder.path());
            seen.insert(now.begin(), now.end());
            return seen.size() >= moment && !now.empty();
        });
        const bool writing = stopped && !unnamed_files_open(running.process_id, folder.path()).empty();
        const CommandResult result = send_and_finish(running, stopped, SIGKILL);
        if (writing && result.status == 128 + SIGKILL) ++killed_while_writing;
        EXPECT_EQ(folder.listing(), "a.bmp a_clear.bmp ab.bmp b.bmp b_clear.bmp");
        for (const char* output : outputs) {
            const Bytes now = read_file_bytes(folder / output);
            EXPECT_TRUE(now == old_output || now == complete.at(output)) << output;
        }
    }
    EXPECT_GT(killed_while_writing, 0);
}

#ifdef __linux__
// Whether the command writes each new file without a name first.
#ifdef COMMON_COLOURS_PORTABLE_POSIX
constexpr bool UNNAMED_FILES = false;
#else
constexpr bool UNNAMED_FILES = true;
#endif

// What inotify saw happen in a folder: each event's mask and name.
std::vector<std::pair<std::uint32_t, std::string>> folder_events(int watcher) {
    std::vector<std::pair<std::uint32_t, std::string>> events;
    alignas(inotify_event) char buffer[1 << 16];
    for (ssize_t length; (length = read(watcher, buffer, sizeof buffer)) > 0;)
        for (const char* at = buffer; at < buffer + length;) {
            // Copied out, since the compiler cannot know that the kernel
            // aligns every event.
            inotify_event event;
            std::memcpy(&event, at, sizeof event);
            const char* name = at + sizeof event;
            events.emplace_back(event.mask, event.len > 0 ? std::string(name) : std::string());
            at += sizeof event + event.len;
        }
    return events;
}
#endif

// A SIGKILL at any moment leaves only complete outputs when no other name
// is ever made and no output is written once it has its name.
TEST(Sigkill, ABrandNewOutputHasNoOtherNameAndIsCompleteWhenItAppears) {
    SKIP_UNLESS(POSIX, POSIX_OUTPUTS);
#ifdef __linux__
    if (!UNNAMED_FILES) GTEST_SKIP() << "the portable build writes each output under a hidden name first";
    const ScratchFolder probe;
    const int unnamed = open(probe.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (unnamed < 0) GTEST_SKIP() << "the scratch folder's file system has no unnamed files";
    close(unnamed);
    if (under_emulator()) GTEST_SKIP() << "the emulator may not pass O_TMPFILE on";
    const ScratchFolder folder;
    put_pair(folder.path());
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    ASSERT_GE(inotify_add_watch(watcher, folder.path().c_str(), IN_CREATE | IN_MOVED_TO | IN_MODIFY), 0);
    CommandOptions options;
    options.folder = folder.path();
    EXPECT_EQ(run_executable({"a", "b"}, options).status, 0);
    const auto events = folder_events(watcher);
    close(watcher);
    std::vector<std::string> created;
    for (const auto& [mask, name] : events) {
        // An unnamed file shows as "#INODE".
        if (name.rfind('#', 0) == 0) continue;
        EXPECT_FALSE(is_temporary_output(name)) << name;
        EXPECT_FALSE(mask & (IN_MODIFY | IN_MOVED_TO)) << name << " changed after it had its name";
        if (mask & IN_CREATE) created.push_back(name);
    }
    EXPECT_EQ(created, (std::vector<std::string>{"ab.bmp", "a_clear.bmp", "b_clear.bmp"}));
    expect_plain_outputs(folder.path());
#else
    GTEST_SKIP() << "inotify, which shows every name made, is Linux's";
#endif
}

}  // namespace
