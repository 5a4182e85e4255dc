// Outputs written in place, where the kernel lets the user write a file but
// its folder refuses replacing it: the file is written with nothing made
// beside it, the old bytes stay whole where the new ones do not fit (a file
// size limit, a full disk), a signal that ends the run waits until the file
// is whole, and a dangling link's target that the run made goes again when
// its output fails.
#include <gtest/gtest.h>

#include "platform_skips.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "own_mounts.h"
#include "posix_files.h"
#include "run_command.h"
#include "scratch_folder.h"
#include "shell.h"
#include "stopped_run.h"
#include "system_reason.h"
#include "target_launcher.h"
#include "test_images.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr unsigned OTHER_OWNER = 2001, OTHER_GROUP = 3001, USER = 2002, USERS = 3002;
const std::string ALL_FILES = "a.bmp a_clear.bmp ab.bmp b.bmp b_clear.bmp";

// A first image all of whose pixels share the second image's one level
// triple, so that the combined image is the first image itself.
Bytes shared_first(std::uint32_t width, std::uint32_t rows, std::uint16_t depth) {
    return bmp_of(width, rows, std::vector<Rgba>(std::size_t{width} * rows, Rgba{11, 21, 29, 0}), depth);
}

// What each output held before the run: shorter than its new image, or
// longer, so that a tail left over shows.
const std::map<std::string, Bytes>& old_outputs() {
    static const std::map<std::string, Bytes> old = {
        {"ab.bmp", Bytes(30, 0x55)}, {"a_clear.bmp", Bytes(300, 0x66)}, {"b_clear.bmp", Bytes(10, 0x77)}};
    return old;
}

const std::map<std::string, Bytes>& new_outputs() {
    static const std::map<std::string, Bytes> made = {{"ab.bmp", shared_pair().first},
                                                      {"a_clear.bmp", shared_pair().first_clear},
                                                      {"b_clear.bmp", shared_pair().second_clear}};
    return made;
}

// A folder "work" in a scratch folder anyone may search, holding the small
// pair and the old outputs, readable and writable by all.
struct WorkFolder {
    ScratchFolder scratch;
    fs::path work = scratch / "work";
    std::map<std::string, ino_t> inodes;

    explicit WorkFolder(const Bytes& first = shared_pair().first) {
        change_mode(scratch.path(), 0755);
        fs::create_directory(work);
        write_file_bytes(work / "a.bmp", first);
        write_file_bytes(work / "b.bmp", shared_pair().second);
        for (const char* input : {"a.bmp", "b.bmp"}) change_mode(work / input, 0644);
        for (const auto& [name, bytes] : old_outputs()) {
            write_file_bytes(work / name, bytes);
            change_mode(work / name, 0666);
            inodes[name] = link_status_of(work / name).st_ino;
        }
    }

    // The names in the folder, sorted.
    std::string listing() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(work)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        std::string joined;
        for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
        return joined;
    }

    // Every output is the very file it was, and nothing else was made.
    void expect_written_in_place() const {
        for (const auto& [name, inode] : inodes) EXPECT_EQ(link_status_of(work / name).st_ino, inode) << name;
        EXPECT_EQ(listing(), ALL_FILES);
    }
};

// A file attribute as chattr sets it, taken off again at the end of the
// scope, so that the scratch folder can be removed.
class Attribute {
public:
    Attribute(const fs::path& path, char letter) : path_(path), letter_(letter) {
        if (!program_available("chattr")) {
            why_not_ = "chattr is missing";
            return;
        }
        const ShellResult set = run_shell("chattr +" + std::string(1, letter) + " " + shell_quoted(path) + " 2>&1");
        if (set.status != 0) why_not_ = "the scratch folder's file system takes no chattr +" + std::string(1, letter);
    }
    ~Attribute() {
        if (why_not_.empty()) run_shell("chattr -" + std::string(1, letter_) + " " + shell_quoted(path_));
    }
    Attribute(const Attribute&) = delete;
    Attribute& operator=(const Attribute&) = delete;
    const std::string& why_not() const { return why_not_; }

private:
    fs::path path_;
    char letter_;
    std::string why_not_;
};

// A folder the runner may not write: as root, the runner is another user.
void lock_for_the_runner(const WorkFolder& folder) {
    if (running_as_root()) return;
    change_mode(folder.work, 0555);
}

// The sticky folder of another user, holding that user's files, which the
// kernel lets the runner write (protected_regular allows files of the
// folder's owner) but not rename over.
void share_as_another_user(const WorkFolder& folder) {
    change_owner(folder.work, OTHER_OWNER, OTHER_GROUP);
    change_mode(folder.work, 01777);
    for (const auto& [name, bytes] : old_outputs()) {
        change_owner(folder.work / name, OTHER_OWNER, OTHER_GROUP);
        change_mode(folder.work / name, 0666);
    }
}

TEST(InPlace, AFolderThatRefusesReplacingHasItsFilesWrittenInPlaceAndNothingMore) {
    SKIP_UNLESS(POSIX, POSIX_FOLDERS);
    const struct {
        const char* what;
        bool needs_root;
        void (*lock)(const WorkFolder&);
        char attribute;  // chattr's letter, or 0
        bool as_user;    // run as another user, where the test is root
        const char* unless;  // why this build cannot tell beforehand, or null
    } cases[] = {
        {"a folder the user may not write", false, lock_for_the_runner, 0, true, nullptr},
        {"another user's sticky folder and file", true, share_as_another_user, 0, true, nullptr},
        {"an immutable folder", true, nullptr, 'i', false, nullptr},
#ifdef COMMON_COLOURS_PORTABLE_POSIX
        {"an append-only folder", true, nullptr, 'a', false,
         "the portable build has no call that tells an append-only folder (the BSDs' st_flags is not Linux's)"},
#else
        {"an append-only folder", true, nullptr, 'a', false, nullptr},
#endif
    };
    if (running_as_root())
        if (const std::string missing = why_cannot_start_as(RunAs{USER, USERS, {USERS}}); !missing.empty())
            GTEST_SKIP() << missing;
    std::string skipped;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        if ((test.needs_root && !running_as_root()) || test.unless != nullptr) {
            skipped += std::string(" ") + test.what + ": " + (test.unless ? test.unless : "needs root") + ";";
            continue;
        }
        // Once as it runs, once with a file size limit the new image passes
        // and the old one does not.
        for (const bool limited : {false, true}) {
            SCOPED_TRACE(limited ? "past the file size limit" : "written");
            const WorkFolder folder;
            if (test.lock != nullptr) test.lock(folder);
            std::optional<Attribute> attribute;
            if (test.attribute != 0) attribute.emplace(folder.work, test.attribute);
            if (attribute && !attribute->why_not().empty()) {
                skipped += std::string(" ") + test.what + ": " + attribute->why_not() + ";";
                break;
            }
            CommandOptions options;
            options.folder = folder.work;
            if (test.as_user && running_as_root()) options.run_as = RunAs{USER, USERS, {USERS}};
            if (limited) options.file_size_limit = 64;
            const CommandResult result = run_executable({"a", "b"}, options);
            if (limited) {
                EXPECT_EQ(result.status, 1);
                EXPECT_EQ(result.err, writing_failure("ab.bmp", "File too large"));
                for (const auto& [name, bytes] : old_outputs()) EXPECT_EQ(read_file_bytes(folder.work / name), bytes) << name;
            } else {
                EXPECT_EQ(result.status, 0);
                EXPECT_EQ(result.err, "");
                for (const auto& [name, bytes] : new_outputs()) EXPECT_EQ(read_file_bytes(folder.work / name), bytes) << name;
            }
            folder.expect_written_in_place();
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "not tried:" << skipped;
}

TEST(InPlace, ARefusalOnlyTryingShowsFallsBackWithNothingLeft) {
    SKIP_UNLESS(POSIX, POSIX_FOLDERS);
    const struct {
        const char* what;
        bool needs_root;
        void (*prepare)(const WorkFolder&);
        std::string prefix;  // before the command, for the shell
        const char* tool;
        bool linux_only;
    } cases[] = {
        // As a sandbox (Landlock) refuses renaming into the folder.
        {"a rename refused", false, nullptr,
         std::string("strace -f -qq -o /dev/null -e inject=/^rename:error=EACCES env ") + NO_LEAK_CHECK + " ", "strace", false},
        // Written all the same where no space can be reserved first.
        {"a rename refused, on a file system that reserves no space", false, nullptr,
         std::string("strace -f -qq -o /dev/null -e inject=/^rename:error=EACCES -e inject=fallocate:error=EOPNOTSUPP env ") +
             NO_LEAK_CHECK + " ",
         "strace", false},
        // Root is taken to be any owner only where no capability says it is
        // not. The systems the portable build stands for have no
        // capabilities to take away from root.
        {"root without CAP_FOWNER in another user's sticky folder", true, share_as_another_user,
         "setpriv --bounding-set=-fowner ", "setpriv", true},
    };
#ifdef COMMON_COLOURS_PORTABLE_POSIX
    constexpr bool PORTABLE = true;
#else
    constexpr bool PORTABLE = false;
#endif
    std::string skipped;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        if (test.linux_only && PORTABLE) {
            skipped += std::string(" ") + test.what + ": only Linux takes capabilities away from root;";
            continue;
        }
        if ((test.needs_root && !running_as_root()) || under_emulator() || !program_available(test.tool)) {
            skipped += std::string(" ") + test.what + ": needs " + (test.needs_root ? "root and " : "") + test.tool +
                       " on the machine itself;";
            continue;
        }
        const WorkFolder folder;
        if (test.prepare != nullptr) test.prepare(folder);
        const ShellResult result = run_shell("cd " + shell_quoted(folder.work) + " && " + test.prefix +
                                             command_words() + " a b >/dev/null; echo status=$?");
        EXPECT_EQ(result.output, "status=0\n");
        for (const auto& [name, bytes] : new_outputs()) EXPECT_EQ(read_file_bytes(folder.work / name), bytes) << name;
        folder.expect_written_in_place();
    }
    if (!skipped.empty()) GTEST_SKIP() << "not tried:" << skipped;
}

// A file bind-mounted over an output's name cannot be renamed over: it is
// written in place, and on a full file system the old bytes stay.
TEST(InPlace, ABindMountedFileIsWrittenAndKeptWholeWhenTheDiskIsFull) {
    SKIP_UNLESS(POSIX, POSIX_FOLDERS);
    if (!own_mounts_possible()) GTEST_SKIP() << "needs root, Linux and unshare to mount file systems of its own";
    // Four pages and more, against the old file's one.
    const Bytes first = shared_first(64, 64, 32);
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "a full file system" : "room enough");
        const WorkFolder folder(first);
        const fs::path& base = folder.scratch.path();
        write_file_bytes(base / "old.bmp", Bytes(30, 0x55));
        write_file_bytes(base / "new.bmp", first);
        fs::create_directory(base / "mounted");
        const std::string script =
            "cd " + shell_quoted(base) + " && mount -t tmpfs -o size=256k tmpfs mounted && cp old.bmp mounted/target &&" +
            (full ? " { head -c 1048576 /dev/zero > mounted/filler 2>/dev/null; true; } &&" : "") +
            " mount --bind mounted/target work/ab.bmp && cd work && " + command_words() +
            " a b >/dev/null; echo status=$?; cd .. && ls -A work && cmp -s mounted/target new.bmp && echo new;"
            " cmp -s mounted/target old.bmp && echo old";
        const ShellResult result = run_in_own_mounts(script);
        if (full) {
            EXPECT_EQ(result.output, writing_failure("ab.bmp", "No space left on device") + "status=1\na.bmp\na_clear.bmp\nab.bmp\n"
                                     "b.bmp\nb_clear.bmp\nold\n");
        } else {
            EXPECT_EQ(result.output, "status=0\na.bmp\na_clear.bmp\nab.bmp\nb.bmp\nb_clear.bmp\nnew\n");
        }
    }
}

// The old file behind a link stays whole where the new image passes the
// file size limit, whether the link's folder is found or not (the kernel
// refusing openat2 as qemu-user or an old kernel does).
TEST(InPlace, ALinkedOutputPastTheFileSizeLimitKeepsTheOldFileWhole) {
    SKIP_UNLESS(POSIX, POSIX_FOLDERS);
    const Bytes first = shared_first(32, 32, 24);  // 3126 bytes, past two blocks of any shell's ulimit -f
    const struct {
        const char* what;
        std::string prefix;
    } cases[] = {
        {"as it runs", ""},
        {"with openat2 refused", std::string("strace -f -qq -o /dev/null -e inject=openat2:error=ENOSYS env ") + NO_LEAK_CHECK + " "},
    };
    std::string skipped;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        if (!test.prefix.empty() && (under_emulator() || !program_available("strace"))) {
            skipped += std::string(" ") + test.what + ": needs strace on the machine itself;";
            continue;
        }
        const ScratchFolder folder;
        write_file_bytes(folder / "a.bmp", first);
        write_file_bytes(folder / "b.bmp", shared_pair().second);
        fs::create_directory(folder / "real");
        const Bytes old(100, 0x55);
        write_file_bytes(folder / "real" / "old", old);
        fs::create_symlink("real/old", folder / "ab.bmp");
        const std::string run = "cd " + shell_quoted(folder.path()) + " && " + test.prefix + command_words() +
                                " a b >/dev/null; echo status=$?";
        EXPECT_EQ(run_shell("ulimit -f 2 && " + run).output, writing_failure("ab.bmp", "File too large") + "status=1\n");
        EXPECT_EQ(read_file_bytes(folder / "real" / "old"), old);
        EXPECT_EQ(folder.listing(), "a.bmp ab.bmp b.bmp real");
        EXPECT_EQ(run_shell(run).output, "status=0\n");
        EXPECT_EQ(read_file_bytes(folder / "real" / "old"), first);
        EXPECT_EQ(fs::read_symlink(folder / "ab.bmp"), "real/old");
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path()))
            EXPECT_FALSE(is_temporary_output(entry.path())) << entry.path();
    }
    if (!skipped.empty()) GTEST_SKIP() << "not tried:" << skipped;
}

// A first image large enough that writing it takes a while: 24 MiB.
const Bytes& large_first() {
    static const Bytes first = shared_first(3000, 2000, 32);
    return first;
}

std::size_t size_of(const fs::path& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0;
}

TEST(InPlace, ASignalDuringTheWriteWaitsUntilTheFileIsWhole) {
    SKIP_UNLESS(POSIX, POSIX_FOLDERS);
    if (running_as_root())
        if (const std::string missing = why_cannot_start_as(RunAs{USER, USERS, {USERS}}); !missing.empty())
            GTEST_SKIP() << missing;
    const Bytes& old = old_outputs().at("ab.bmp");
    int caught_while_writing = 0;
    for (int attempt = 0; attempt < 10 && caught_while_writing == 0; ++attempt) {
        const WorkFolder folder(large_first());
        lock_for_the_runner(folder);
        CommandOptions options;
        options.folder = folder.work;
        options.standard_output = "/dev/null";
        if (running_as_root()) options.run_as = RunAs{USER, USERS, {USERS}};
        const fs::path output = folder.work / "ab.bmp";
        RunningCommand running = start_executable({"a", "b"}, options);
        // The file changes length once its space is taken or its first new
        // bytes are in.
        const bool stopped =
            stop_when(running, Clock::now() + std::chrono::seconds(30), [&] { return size_of(output) != old.size(); });
        const Bytes seen = read_file_bytes(output);
        const bool writing = stopped && seen != old && seen != large_first();
        const CommandResult result = send_and_finish(running, stopped, SIGTERM);
        const Bytes left = read_file_bytes(output);
        EXPECT_TRUE(left == old || left == large_first()) << "ab.bmp is neither old nor new";
        EXPECT_EQ(result.err, "");
        if (writing) {
            ++caught_while_writing;
            EXPECT_EQ(result.status, 128 + SIGTERM);
            EXPECT_EQ(left, large_first());
        }
        EXPECT_EQ(link_status_of(output).st_ino, folder.inodes.at("ab.bmp"));
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.work))
            EXPECT_FALSE(is_temporary_output(entry.path())) << entry.path();
    }
    EXPECT_GT(caught_while_writing, 0) << "no run was stopped while it wrote";
}

// Whether the run is writing a temporary file in folder: a hidden name
// there, or, on Linux, a file without a name that it holds open.
bool writing_a_temporary_file(int process_id, const fs::path& folder) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (is_temporary_output(entry.path())) return true;
    const std::string unnamed = fs::canonical(folder, error).string() + "/#";
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/" + std::to_string(process_id) + "/fd", error))
        if (fs::read_symlink(entry.path(), error).string().rfind(unnamed, 0) == 0) return true;
    return false;
}

TEST(MadeTargets, ADanglingLinksTargetGoesAgainWhenItsOutputFails) {
    SKIP_UNLESS(POSIX, POSIX_FOLDERS);
    const struct {
        const char* what;
        bool by_signal;
    } cases[] = {{"past the file size limit", false}, {"ended by SIGTERM", true}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        int caught = 0;
        for (int attempt = 0; attempt < (test.by_signal ? 10 : 1) && caught == 0; ++attempt) {
            const ScratchFolder folder;
            write_file_bytes(folder / "a.bmp", test.by_signal ? large_first() : shared_pair().first);
            write_file_bytes(folder / "b.bmp", shared_pair().second);
            fs::create_symlink("new.bmp", folder / "ab.bmp");
            CommandOptions options;
            options.folder = folder.path();
            options.standard_output = "/dev/null";
            if (!test.by_signal) options.file_size_limit = 64;
            RunningCommand running = start_executable({"a", "b"}, options);
            bool stopped = false, before_its_end = !test.by_signal;
            if (test.by_signal) {
                stopped = stop_when(running, Clock::now() + std::chrono::seconds(30),
                                    [&] { return writing_a_temporary_file(running.process_id, folder.path()); });
                // The made target is still empty: its output has not replaced it.
                before_its_end = stopped && fs::exists(folder / "new.bmp") && size_of(folder / "new.bmp") == 0;
            }
            const CommandResult result = test.by_signal ? send_and_finish(running, stopped, SIGTERM) : finish_executable(running);
            EXPECT_EQ(fs::read_symlink(folder / "ab.bmp"), "new.bmp");
            if (!before_its_end) {
                // The run had written it: it stays whole.
                if (fs::exists(folder / "new.bmp")) {
                    EXPECT_EQ(read_file_bytes(folder / "new.bmp"), large_first());
                }
                continue;
            }
            ++caught;
            EXPECT_EQ(result.status, test.by_signal ? 128 + SIGTERM : 1);
            EXPECT_EQ(result.err, test.by_signal ? "" : writing_failure("ab.bmp", "File too large"));
            EXPECT_EQ(folder.listing(), "a.bmp ab.bmp b.bmp");
        }
        EXPECT_GT(caught, 0) << "no run was stopped while it wrote the output";
    }
}

// Only what the run made goes again: an empty file that was there stays.
TEST(MadeTargets, AnEmptyTargetThatWasThereStaysWhenItsOutputFails) {
    SKIP_UNLESS(POSIX, POSIX_FOLDERS);
    const ScratchFolder folder;
    write_file_bytes(folder / "a.bmp", shared_pair().first);
    write_file_bytes(folder / "b.bmp", shared_pair().second);
    write_file_bytes(folder / "there.bmp", {});
    fs::create_symlink("there.bmp", folder / "ab.bmp");
    CommandOptions options;
    options.folder = folder.path();
    options.file_size_limit = 64;
    const CommandResult result = run_executable({"a", "b"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, writing_failure("ab.bmp", "File too large"));
    EXPECT_EQ(folder.listing(), "a.bmp ab.bmp b.bmp there.bmp");
    EXPECT_EQ(size_of(folder / "there.bmp"), 0u);
}

// The first child of a process, as /proc lists it; -1 while it has none.
int first_child_of(int process_id) {
    const std::string path = "/proc/" + std::to_string(process_id) + "/task/" + std::to_string(process_id) + "/children";
    std::ifstream children(path);
    int child = -1;
    children >> child;
    return child;
}

// Written in place after a refused rename, the made target is the output:
// a signal that waited for its write ends the run and leaves it whole.
TEST(MadeTargets, ATargetWrittenInPlaceStaysWholeWhenASignalWaitedForTheWrite) {
    SKIP_UNLESS(POSIX, POSIX_FOLDERS);
    if (!ON_LINUX || under_emulator() || !program_available("strace"))
        GTEST_SKIP() << "needs strace, and Linux's /proc to find the command under it";
    const ScratchFolder folder;
    write_file_bytes(folder / "a.bmp", large_first());
    write_file_bytes(folder / "b.bmp", shared_pair().second);
    fs::create_symlink("new.bmp", folder / "ab.bmp");
    CommandOptions options;
    options.folder = folder.path();
    options.standard_output = "/dev/null";
    // Through env, for the leak check that cannot run under strace.
    options.program = "/usr/bin/env";
    RunningCommand running = start_executable({"ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", "/dev/null",
                                               "-e", "inject=/^rename:error=EACCES", common_colours_executable(), "a",
                                               "b"},
                                              options);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    bool sent = false;
    // From the first byte reserved or written, the signal waits for the sync.
    while (!sent && !executable_has_ended(running) && Clock::now() < deadline) {
        if (size_of(folder / "new.bmp") == 0) continue;
        const int command = first_child_of(running.process_id);
        sent = command > 0 && kill(command, SIGTERM) == 0;
    }
    const CommandResult result = finish_executable(running);
    ASSERT_TRUE(sent) << "the run was never seen writing";
    EXPECT_EQ(result.status, 128 + SIGTERM);
    ASSERT_TRUE(fs::exists(folder / "new.bmp"));
    EXPECT_EQ(read_file_bytes(folder / "new.bmp"), large_first());
    EXPECT_EQ(fs::read_symlink(folder / "ab.bmp"), "new.bmp");
}

}  // namespace

