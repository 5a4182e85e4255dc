// Outputs that others change while a run writes them: runs that share an
// output all succeed, each with its own outputs whole; a file swapped onto
// a name, or made there, meanwhile is replaced where the user may write it
// and never where not; and a linked output's folder is found by
// walking its links, in every build and at any depth, and believed only
// where it holds the very file the kernel opened.
#include <gtest/gtest.h>

#include "platform_skips.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "posix_files.h"
#include "replaced_mode.h"
#include "run_command.h"
#include "scratch_folder.h"
#include "shell.h"
#include "system_reason.h"
#include "target_launcher.h"
#include "test_images.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const Bytes& FIRST = shared_pair().first;
const Bytes& SECOND = shared_pair().second;
const Bytes& COMBINED = shared_pair().first;
constexpr unsigned NOBODY = 65534, OTHER_USER = 2001;

// A reference image of many colours, and second images each sharing other
// colours with it, so that every run writes a clear image of the reference
// of its own.
constexpr std::uint32_t SIDE = 256;
constexpr std::size_t RUNS = 32;

Bytes reference_image() {
    std::vector<Rgba> pixels(std::size_t{SIDE} * SIDE);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = colour_in_triple(i % 4096, static_cast<std::uint32_t>(i));
    return bmp_of(SIDE, SIDE, pixels, 32);
}

Bytes second_image(std::size_t run) {
    std::vector<Rgba> pixels(std::size_t{SIDE} * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = colour_in_triple(run * 300 + i % 300, 0);
    return bmp_of(SIDE, 4, pixels, 24);
}

std::string second_name(std::size_t run) { return "x" + std::to_string(run); }

// ls *.bmp | xargs -P 32 -n 1 common_colours ref: every run writes
// ref_clear.bmp.
TEST(SharedOutputs, ParallelRunsSharingAnOutputAllSucceed) {
    SKIP_UNLESS(POSIX, POSIX_SHARED_OUTPUTS);
    // What each run writes alone.
    std::vector<std::map<std::string, Bytes>> alone(RUNS);
    {
        const ScratchFolder folder;
        write_file_bytes(folder / "ref.bmp", reference_image());
        CommandOptions options;
        options.folder = folder.path();
        for (std::size_t run = 0; run < RUNS; ++run) {
            write_file_bytes(folder / (second_name(run) + ".bmp"), second_image(run));
            ASSERT_EQ(run_executable({"ref", second_name(run)}, options).status, 0);
            for (const std::string& output : {"ref" + second_name(run), second_name(run) + "_clear", std::string("ref_clear")})
                alone[run][output] = read_file_bytes(folder / (output + ".bmp"));
        }
    }
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "the shared output exists" : "the shared output is new");
        const ScratchFolder folder;
        write_file_bytes(folder / "ref.bmp", reference_image());
        std::string expected_listing = "ref.bmp";
        for (std::size_t run = 0; run < RUNS; ++run)
            write_file_bytes(folder / (second_name(run) + ".bmp"), second_image(run));
        if (exists) write_file_bytes(folder / "ref_clear.bmp", Bytes(100, 0x55));
        CommandOptions options;
        options.folder = folder.path();
        options.standard_output = "/dev/null";
        std::vector<RunningCommand> running;
        for (std::size_t run = 0; run < RUNS; ++run) running.push_back(start_executable({"ref", second_name(run)}, options));
        for (std::size_t run = 0; run < RUNS; ++run) {
            const CommandResult result = finish_executable(running[run]);
            EXPECT_EQ(result.status, 0) << second_name(run);
            EXPECT_EQ(result.err, "") << second_name(run);
            for (const std::string& output : {"ref" + second_name(run), second_name(run) + "_clear"})
                EXPECT_EQ(read_file_bytes(folder / (output + ".bmp")), alone[run][output]) << output;
        }
        // The last run's image stands whole.
        const Bytes shared = read_file_bytes(folder / "ref_clear.bmp");
        bool whole = false;
        for (const auto& outputs : alone) whole = whole || shared == outputs.at("ref_clear");
        EXPECT_TRUE(whole);
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.path()))
            EXPECT_FALSE(is_temporary_output(entry.path())) << entry.path();
    }
}

bool strace_runs_here() { return !under_emulator() && program_available("strace"); }

// A run of the command on a b in folder under strace, which stops it once
// the call named returns for the first time, so that the test changes the
// folder at that very point, and only then lets it go on.
class StoppedAtCall {
public:
    // The user of strace_options ("-u NAME") starts the copy of the command
    // that every user may start.
    StoppedAtCall(const fs::path& folder, const std::string& call, const std::string& strace_options)
        : log_(folder / ".trace") {
        const bool other_user = strace_options.find("-u ") != std::string::npos;
        const std::string script = "cd " + shell_quoted(folder) + " && exec strace -f -qq -o " + shell_quoted(log_) +
                                   " -e trace=" + call + " -e inject=" + call + ":signal=SIGSTOP:when=1 " +
                                   strace_options + " env " + NO_LEAK_CHECK + " " + command_words(other_user) +
                                   " a b >/dev/null 2>" + shell_quoted(folder / ".err");
        shell_ = fork();
        if (shell_ == 0) {
            execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (stopped_ < 0 && std::chrono::steady_clock::now() < bound) {
            std::ifstream log(log_);
            for (std::string line; std::getline(log, line);)
                if (line.find("--- stopped by SIGSTOP ---") != std::string::npos) stopped_ = std::stoi(line);
            if (stopped_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    bool stopped() const { return stopped_ > 0; }

    // Lets the run go on and waits for its end: its status and standard error.
    std::pair<int, std::string> finish() {
        if (stopped_ > 0) kill(stopped_, SIGCONT);
        int status = 0;
        waitpid(shell_, &status, 0);
        const std::string err = text_of(log_.parent_path() / ".err");
        fs::remove(log_);
        fs::remove(log_.parent_path() / ".err");
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), err};
    }

private:
    fs::path log_;
    pid_t shell_ = -1;
    int stopped_ = -1;
};

// What a new file gets under this process's umask.
mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Stopped once the first output's file is complete and synced, before it
// takes its name: the name is changed there, and the run, let go, asks the
// kernel about what it finds.
TEST(SharedOutputs, ANameChangedMeanwhileIsReplacedOnlyWhereTheUserMayWriteIt) {
    SKIP_UNLESS(POSIX, POSIX_SHARED_OUTPUTS);
    if (!strace_runs_here()) GTEST_SKIP() << "needs strace to stop the command before it names an output";
    const struct {
        const char* what;
        bool old_output;                 // ab.bmp exists when the run starts
        std::function<void(const fs::path&)> change;  // while the run is stopped
        bool as_nobody;                  // the run is another user's, which needs root
        int status;
        std::string err;
        std::string old_text;  // what ab.bmp holds after a refusal
        mode_t mode;           // ab.bmp's mode after the run
    } cases[] = {
        {"a file the user may write swapped in", true,
         [](const fs::path& folder) {
             write_text(folder / "swapped", "swapped", 0640);
             fs::rename(folder / "swapped", folder / "ab.bmp");
         },
         false, 0, "", "", 0640},
        {"the old output removed meanwhile", true, [](const fs::path& folder) { fs::remove(folder / "ab.bmp"); },
         false, 0, "", "", new_file_mode()},
        {"a brand-new name made meanwhile", false,
         [](const fs::path& folder) { write_text(folder / "ab.bmp", "made", 0600); }, false, 0, "", "", 0600},
        {"a file the user may not write swapped in", true,
         [](const fs::path& folder) {
             write_text(folder / "swapped", "SWAPPED", 0444);
             ASSERT_EQ(chown((folder / "swapped").c_str(), OTHER_USER, OTHER_USER), 0);
             fs::rename(folder / "swapped", folder / "ab.bmp");
         },
         true, 1, writing_failure("ab.bmp", "Permission denied"), "SWAPPED", 0444},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        if (test.as_nobody && !running_as_root()) {
            std::cout << test.what << ": skipped, only root may run the command as another user\n";
            continue;
        }
        const ScratchFolder folder;
        ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
        write_file_bytes(folder / "a.bmp", FIRST);
        write_file_bytes(folder / "b.bmp", SECOND);
        if (test.old_output) write_text(folder / "ab.bmp", "old", 0606);
        if (test.as_nobody) {
            for (const char* name : {"a.bmp", "b.bmp", "ab.bmp"}) {
                ASSERT_EQ(chown((folder / name).c_str(), NOBODY, NOBODY), 0);
            }
        }
        StoppedAtCall run(folder.path(), "fsync", test.as_nobody ? "-u nobody" : "");
        ASSERT_TRUE(run.stopped()) << "the run was never stopped";
        test.change(folder.path());
        const auto [status, err] = run.finish();
        EXPECT_EQ(status, test.status);
        EXPECT_EQ(err, test.err);
        if (test.status == 0) {
            EXPECT_EQ(read_file_bytes(folder / "ab.bmp"), COMBINED);
        } else {
            EXPECT_EQ(text_of(folder / "ab.bmp"), test.old_text);
        }
        EXPECT_EQ(link_status_of(folder / "ab.bmp").st_mode & 07777, replaced_mode(test.mode));
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.path()))
            EXPECT_FALSE(is_temporary_output(entry.path())) << entry.path();
    }
}

// A path of folders each named step, longer than PATH_MAX, which no call
// takes whole.
std::string deep_path(const std::string& step) {
    std::string path;
    while (path.size() <= PATH_MAX) path += step + "/";
    return path;
}

// Makes the folders of deep_path one name at a time, from the working folder.
bool make_deep_folders(const std::string& step) {
    const WorkingFolderKept kept;
    for (std::size_t made = 0; made < deep_path(step).size(); made += step.size() + 1)
        if (mkdir(step.c_str(), 0755) != 0 || chdir(step.c_str()) != 0) return false;
    return true;
}

// Where the chain of two links breaks the deep path: each link is shorter
// than a link may be.
std::string first_half(const std::string& step) {
    const std::string deep = deep_path(step);
    return deep.substr(0, deep.size() / 2 / (step.size() + 1) * (step.size() + 1));
}

std::string second_half(const std::string& step) { return deep_path(step).substr(first_half(step).size()); }

// Takes the deep folders apart one name at a time.
void remove_deep_folders(const fs::path& under, const std::string& step) {
    const WorkingFolderKept kept;
    if (chdir(under.c_str()) != 0) return;
    int depth = 0;
    while (chdir(step.c_str()) == 0) ++depth;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) fs::remove(entry.path());
    for (; depth > 0; --depth)
        if (chdir("..") != 0 || rmdir(step.c_str()) != 0) return;
}

// A replaced output is a new file: the old file keeps its other name and
// its bytes, wherever the links lead, in the portable build too, where the
// kernel has no openat2, and at a depth whose path no call takes.
TEST(LinkedOutputs, AChainOfLinksIsReplacedWholeInTheFolderItLeadsTo) {
    SKIP_UNLESS(POSIX, POSIX_SHARED_OUTPUTS);
    const std::string step(100, 'd');
    const struct {
        const char* what;
        std::function<fs::path(const ScratchFolder&)> make;  // the file the chain leads to
        const char* strace_options;                          // "": run as it is
    } cases[] = {
        {"relative links through a linked folder",
         [](const ScratchFolder& f) {
             fs::create_directories(f / "deep/er");
             fs::create_directory_symlink("deep", f / "via");
             fs::create_symlink("via/er/../er/target.bmp", f / "one");
             fs::create_symlink("one", f / "ab.bmp");
             return f / "deep/er/target.bmp";
         },
         ""},
        {"an absolute link to a link in another folder",
         [](const ScratchFolder& f) {
             fs::create_directory(f / "other");
             fs::create_symlink("../target.bmp", f / "other/link");
             fs::create_symlink(f / "other/link", f / "ab.bmp");
             return f / "target.bmp";
         },
         ""},
        {"links walked where the kernel refuses openat2",
         [](const ScratchFolder& f) {
             fs::create_directory(f / "other");
             fs::create_symlink("other/target.bmp", f / "ab.bmp");
             return f / "other/target.bmp";
         },
         "-e inject=openat2:error=ENOSYS"},
        {"a chain whose last folder's path is longer than PATH_MAX",
         [&step](const ScratchFolder& f) {
             const WorkingFolderKept kept;
             EXPECT_EQ(chdir(f.path().c_str()), 0);
             EXPECT_TRUE(make_deep_folders(step));
             fs::create_symlink(second_half(step) + "target.bmp", first_half(step) + "link");
             fs::create_symlink(first_half(step) + "link", f / "ab.bmp");
             EXPECT_EQ(chdir(first_half(step).c_str()), 0);
             write_text(second_half(step) + "target.bmp", "old", 0640);
             EXPECT_EQ(link((second_half(step) + "target.bmp").c_str(), (second_half(step) + "other_name").c_str()), 0);
             return fs::path();
         },
         ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        if (*test.strace_options != '\0' && !strace_runs_here()) {
            std::cout << test.what << ": skipped, strace cannot run the command here\n";
            continue;
        }
        // Where "/" is mapped elsewhere, a walk from it finds no such file.
        if (std::string_view(test.what).find("absolute") != std::string_view::npos && absolute_names_are_mapped()) {
            std::cout << test.what << ": skipped, the emulator maps absolute names elsewhere\n";
            continue;
        }
        const ScratchFolder folder;
        write_file_bytes(folder / "a.bmp", FIRST);
        write_file_bytes(folder / "b.bmp", SECOND);
        const fs::path target = test.make(folder);
        if (!target.empty()) {
            write_text(target, "old", 0640);
            fs::create_hard_link(target, folder / "other_name");
        }
        const ShellResult result = run_shell("cd " + shell_quoted(folder.path()) + " && " +
                                             (*test.strace_options != '\0'
                                                  ? std::string("strace -f -qq -o /dev/null ") + test.strace_options +
                                                        " env " + NO_LEAK_CHECK + " "
                                                  : std::string()) +
                                             command_words() + " a b >/dev/null; echo status=$?");
        EXPECT_EQ(result.output, "status=0\n");
        EXPECT_TRUE(fs::is_symlink(folder / "ab.bmp"));
        if (!target.empty()) {
            EXPECT_EQ(read_file_bytes(target), COMBINED);
            EXPECT_EQ(link_status_of(target).st_mode & 07777, replaced_mode(0640));
            EXPECT_EQ(text_of(folder / "other_name"), "old") << "written in place, not replaced";
        } else {
            const WorkingFolderKept kept;
            ASSERT_EQ(chdir(folder.path().c_str()), 0);
            ASSERT_EQ(chdir(first_half(step).c_str()), 0);
            EXPECT_EQ(read_file_bytes(second_half(step) + "target.bmp"), COMBINED);
            EXPECT_EQ(text_of(second_half(step) + "other_name"), "old") << "written in place, not replaced";
        }
        if (target.empty()) remove_deep_folders(folder.path(), step);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path()))
            EXPECT_FALSE(is_temporary_output(entry.path())) << entry.path();
    }
}

// Stopped once it has read the link, the run finds another folder where
// the link leads: the file the kernel opened is not there, so that folder
// is not the one it is replaced in.
TEST(LinkedOutputs, AFolderChangedBehindTheLinksIsNotTheOneReplacedIn) {
    SKIP_UNLESS(POSIX, POSIX_SHARED_OUTPUTS);
    if (!strace_runs_here()) GTEST_SKIP() << "needs strace to stop the command as it walks the links";
    const ScratchFolder folder;
    write_file_bytes(folder / "a.bmp", FIRST);
    write_file_bytes(folder / "b.bmp", SECOND);
    fs::create_directory(folder / "dir");
    write_text(folder / "dir/real.bmp", "old", 0644);
    fs::create_symlink("dir/real.bmp", folder / "ab.bmp");
    StoppedAtCall run(folder.path(), "readlinkat", "");
    ASSERT_TRUE(run.stopped()) << "the run was never stopped";
    fs::rename(folder / "dir", folder / "moved");
    fs::create_directory(folder / "dir");
    write_text(folder / "dir/real.bmp", "OTHER", 0644);
    const auto [status, err] = run.finish();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, "");
    // The file the kernel opened has the image, and the other is untouched.
    EXPECT_EQ(read_file_bytes(folder / "moved/real.bmp"), COMBINED);
    EXPECT_EQ(text_of(folder / "dir/real.bmp"), "OTHER");
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path()))
        EXPECT_FALSE(is_temporary_output(entry.path())) << entry.path();
}

// A folder that lets a run make and rename names but refuses it the
// removal that follows, as strace refuses it here: the run says which name
// stays, and that name holds what it held, so that nothing is lost.
TEST(HiddenNames, ARemovalRefusedIsToldWithTheNameThatStays) {
    SKIP_UNLESS(POSIX, POSIX_SHARED_OUTPUTS);
    if (!strace_runs_here()) GTEST_SKIP() << "needs strace to refuse the command a removal";
    const ScratchFolder folder;
    write_file_bytes(folder / "a.bmp", FIRST);
    write_file_bytes(folder / "b.bmp", SECOND);
    write_text(folder / "ab.bmp", "old", 0644);
    const ShellResult result =
        run_shell("cd " + shell_quoted(folder.path()) + " && strace -f -qq -o /dev/null -e trace=unlinkat,rmdir " +
                  "-e inject=unlinkat,rmdir:error=EPERM:when=1 env " + NO_LEAK_CHECK + " " + command_words() +
                  " a b 2>&1 >/dev/null; echo status=$?");
    const std::regex told(
        R"(Error writing file ab\.bmp: (\.common_colours-[A-Za-z0-9]{8}(/image)?) stays beside the output: Operation not permitted\nstatus=1\n)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(result.output, match, told)) << result.output;
    // The output is new; what stays is the old file, or the empty folder
    // the new one was made in.
    EXPECT_EQ(read_file_bytes(folder / "ab.bmp"), COMBINED);
    const fs::path stays = folder / match[1].str();
    if (fs::is_directory(stays)) {
        EXPECT_TRUE(fs::is_empty(stays));
    } else {
        EXPECT_EQ(text_of(stays), "old");
    }
}

// Each hidden name left in folder, which the error line err must name.
void expect_every_name_left_told(const fs::path& folder, const std::string& err) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (is_temporary_output(entry.path())) {
            EXPECT_NE(err.find(entry.path().filename().string()), std::string::npos)
                << entry.path() << " is left and the run said only: " << err;
        }
    }
}

// A run that fails after it made a hidden name, wherever it fails: at any
// limit on open descriptors, or writing past the file size limit in a
// folder that then refuses the removals, as strace refuses them here.
TEST(HiddenNames, AFailedRunLeavesNoNameItDoesNotTell) {
    SKIP_UNLESS(POSIX, POSIX_SHARED_OUTPUTS);
    const struct {
        const char* what;
        std::string before;  // shell words before the command, which the shell's redirections leave alone
        bool needs_strace;
    } cases[] = {
        {"descriptors limited to 4", "ulimit -n 4; exec", false},
        {"descriptors limited to 5", "ulimit -n 5; exec", false},
        {"descriptors limited to 6", "ulimit -n 6; exec", false},
        {"descriptors limited to 7", "ulimit -n 7; exec", false},
        {"a write past the file size limit, its removals refused",
         "ulimit -f 1; exec strace -f -qq -o /dev/null -e trace=unlinkat,rmdir -e inject=unlinkat,rmdir:error=EPERM env " +
             std::string(NO_LEAK_CHECK),
         true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        if (test.needs_strace && !strace_runs_here()) {
            std::cout << test.what << ": skipped, strace cannot run the command here\n";
            continue;
        }
        const ScratchFolder folder;
        // Larger than the file size limit.
        write_file_bytes(folder / "a.bmp", reference_image());
        write_file_bytes(folder / "b.bmp", second_image(0));
        const ShellResult result = run_shell("cd " + shell_quoted(folder.path()) + " && (" + test.before + " " +
                                             command_words() + " a b) 2>&1 >/dev/null");
        expect_every_name_left_told(folder.path(), result.output);
    }
}

// How many looks (newfstatat) a run of the command on a b in folder makes
// before the first call of its that holds marker, counted on a run that
// fails nothing, as the command's own calls do not change from run to run;
// -1 where no call holds it. The folder is left as it was found, ab.bmp
// holding "old" and no other output, as it must be found, since what a run
// finds there changes its calls.
int looks_before(const fs::path& folder, const std::string& call, const std::string& marker) {
    run_shell("cd " + shell_quoted(folder) + " && strace -f -qq -o .trace -e trace=newfstatat," + call + " env " +
              NO_LEAK_CHECK + " " + command_words() + " a b >/dev/null 2>&1");
    write_text(folder / "ab.bmp", "old", 0644);
    fs::remove(folder / "a_clear.bmp");
    fs::remove(folder / "b_clear.bmp");
    std::istringstream lines(text_of(folder / ".trace"));
    fs::remove(folder / ".trace");
    // A name renamed onto itself only asks whether renaming is refused.
    const std::regex itself(R"(rename(at2?)?\((\d+), ("[^"]+"), \2, \3)");
    int looks = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(marker) != std::string::npos && !std::regex_search(line, itself)) return looks;
        if (line.find("newfstatat(") != std::string::npos) ++looks;
    }
    return -1;
}

// A look that fails where it decides what a name holds, as strace makes it
// fail here: no name is left that the run does not tell, and the old file
// is neither lost nor left under a hidden name untold.
TEST(HiddenNames, AFailedLookLeavesNoNameItDoesNotTell) {
    SKIP_UNLESS(POSIX, POSIX_SHARED_OUTPUTS);
    if (!strace_runs_here()) GTEST_SKIP() << "needs strace to make the command's looks fail";
    const struct {
        const char* what;
        const char* call;    // traced for the count
        const char* marker;  // the call after which the look fails
        const char* also;    // what else strace fails
        const char* reason;  // what the error line then says, if anything
        const char* none;    // why a build may not make that call
    } cases[] = {
        // The first exchange is of the name with itself, which asks whether
        // renaming is refused; the third undoes the second.
        {"the look after the exchange, and the exchange back", "renameat2", "RENAME_EXCHANGE",
         "-e inject=renameat2:error=EIO:when=3", "", "this build or file system renames after a look, with no exchange"},
        {"the look at the private folder just made", "mkdirat", "mkdirat(", "", "Input/output error",
         "this build or file system makes no private folder"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const ScratchFolder folder;
        write_file_bytes(folder / "a.bmp", FIRST);
        write_file_bytes(folder / "b.bmp", SECOND);
        write_text(folder / "ab.bmp", "old", 0644);
        const int looks = looks_before(folder.path(), test.call, test.marker);
        if (looks < 0) {
            std::cout << test.what << ": skipped, " << test.none << "\n";
            continue;
        }
        const ShellResult result = run_shell(
            "cd " + shell_quoted(folder.path()) + " && strace -f -qq -o /dev/null -e trace=newfstatat," + test.call +
            " -e inject=newfstatat:error=EIO:when=" + std::to_string(looks + 1) + " " + test.also + " env " +
            NO_LEAK_CHECK + " " + command_words() + " a b 2>&1 >/dev/null");
        expect_every_name_left_told(folder.path(), result.output);
        EXPECT_NE(result.output.find(test.reason), std::string::npos) << result.output;
        bool old_kept = text_of(folder / "ab.bmp") == "old";
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.path()))
            old_kept = old_kept || (is_temporary_output(entry.path()) && text_of(entry.path()) == "old");
        // Or else replaced, as the run meant to.
        EXPECT_TRUE(old_kept || read_file_bytes(folder / "ab.bmp") == COMBINED) << result.output;
    }
}

// Root that may give files away but not change other users' files: the
// output it took over for one user's file, and so gave away, takes back
// its maker's owner to take over another of theirs swapped in meanwhile,
// and ends with that file's owner and mode.
TEST(Capabilities, RootWithoutCapFownerTakesOverAnotherUsersFileSwappedIn) {
    SKIP_UNLESS(POSIX, POSIX_SHARED_OUTPUTS);
    if (!running_as_root() || !strace_runs_here() || !program_available("setpriv"))
        GTEST_SKIP() << "needs root, strace and setpriv to stop the command without CAP_FOWNER";
    const ScratchFolder folder;
    write_file_bytes(folder / "a.bmp", FIRST);
    write_file_bytes(folder / "b.bmp", SECOND);
    write_text(folder / "ab.bmp", "old", 0640);
    ASSERT_EQ(chown((folder / "ab.bmp").c_str(), OTHER_USER, OTHER_USER), 0);
    StoppedAtCall run(folder.path(), "fsync", "setpriv --bounding-set=-fowner");
    ASSERT_TRUE(run.stopped()) << "the run was never stopped";
    write_text(folder / "swapped", "swapped", 0604);
    ASSERT_EQ(chown((folder / "swapped").c_str(), OTHER_USER, OTHER_USER), 0);
    fs::rename(folder / "swapped", folder / "ab.bmp");
    const auto [status, err] = run.finish();
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(read_file_bytes(folder / "ab.bmp"), COMBINED);
    const struct stat output = link_status_of(folder / "ab.bmp");
    EXPECT_EQ(output.st_uid, OTHER_USER);
    EXPECT_EQ(output.st_mode & 07777, 0604u);
}

}  // namespace

