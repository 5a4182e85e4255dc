// Outputs as the kernel hands them over: its refusals of protected links,
// files and FIFOs and of links on a nosymfollow mount hold for the command
// as for ">"; a link to a pipe gets the image in place; every new file is
// synced before it takes a name, a replaced one's folder before the next
// output's file is made, and the folder of new names once after the last;
// an unnamed file that cannot be linked, or a planted /proc, still gives
// the right outputs; and root without CAP_FOWNER replaces another user's
// file.
#include <gtest/gtest.h>

#include "platform_skips.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "plain_run.h"
#include "own_mounts.h"
#include "posix_files.h"
#include "replaced_mode.h"
#include "run_command.h"
#include "scratch_folder.h"
#include "shell.h"
#include "special_files.h"
#include "system_reason.h"
#include "target_launcher.h"
#include "test_images.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const Bytes& FIRST = shared_pair().first;
const Bytes& SECOND = shared_pair().second;
const char* const OUTPUTS[] = {"ab.bmp", "a_clear.bmp", "b_clear.bmp"};
constexpr unsigned OTHER_USER = 2001, OTHER_GROUP = 3001;

// Whether the command writes each new file without a name first.
#if defined(__linux__) && !defined(COMMON_COLOURS_PORTABLE_POSIX)
constexpr bool UNNAMED_FILES = true;
#else
constexpr bool UNNAMED_FILES = false;
#endif

// A kernel setting under /proc/sys, changed for the life of a test and
// then brought back.
class SettingChanged {
public:
    SettingChanged(const char* name, const char* value) : path_(std::string("/proc/sys/") + name) {
        old_ = text_of(path_);
        std::ofstream(path_) << value;
        changed_ = text_of(path_) == std::string(value) + "\n";
    }
    ~SettingChanged() { std::ofstream(path_) << old_; }
    SettingChanged(const SettingChanged&) = delete;
    SettingChanged& operator=(const SettingChanged&) = delete;
    bool changed() const { return changed_; }

private:
    fs::path path_;
    std::string old_;
    bool changed_ = false;
};

// A folder anyone may write in and only owners remove from, as /tmp.
void make_shared(const fs::path& folder) { ASSERT_EQ(chmod(folder.c_str(), 01777), 0); }

TEST(KernelChecks, ProtectedLinksFilesAndFifosAreRefusedAsTheShellRefusesThem) {
    SKIP_UNLESS(POSIX, POSIX_OUTPUTS);
    if (!running_as_root()) GTEST_SKIP() << "only root may change the kernel's protections and own files as another user";
    SKIP_UNLESS(LINUX, LINUX_PROTECTIONS);
    const struct {
        const char* what;
        const char* setting;
        void (*plant)(const fs::path& shared, const fs::path& elsewhere);
    } cases[] = {
        {"another user's link to root's file", "fs/protected_symlinks",
         [](const fs::path& shared, const fs::path& elsewhere) {
             fs::create_symlink(elsewhere / "config", shared / "ab.bmp");
             ASSERT_EQ(lchown((shared / "ab.bmp").c_str(), OTHER_USER, OTHER_GROUP), 0);
         }},
        {"another user's file", "fs/protected_regular",
         [](const fs::path& shared, const fs::path&) {
             std::ofstream(shared / "ab.bmp") << "SECRET\n";
             ASSERT_EQ(chown((shared / "ab.bmp").c_str(), OTHER_USER, OTHER_GROUP), 0);
             ASSERT_EQ(chmod((shared / "ab.bmp").c_str(), 0666), 0);
         }},
        {"another user's FIFO", "fs/protected_fifos",
         [](const fs::path& shared, const fs::path&) {
             make_fifo(shared / "ab.bmp");
             ASSERT_EQ(chown((shared / "ab.bmp").c_str(), OTHER_USER, OTHER_GROUP), 0);
             ASSERT_EQ(chmod((shared / "ab.bmp").c_str(), 0666), 0);
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const ScratchFolder shared, elsewhere;
        make_shared(shared.path());
        put_pair(shared.path());
        std::ofstream(elsewhere / "config") << "SECRET\n";
        test.plant(shared.path(), elsewhere.path());
        // Held open for reading, so that a FIFO opened for writing never waits.
        const int reader = open((shared / "ab.bmp").c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
        const SettingChanged protection(test.setting, "1");
        if (!protection.changed()) GTEST_SKIP() << test.setting << " cannot be changed here";
        CommandOptions options;
        options.folder = shared.path();
        const CommandResult result = run_executable({"a", "b"}, options);
        if (reader >= 0) close(reader);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, writing_failure("ab.bmp", "Permission denied"));
        EXPECT_EQ(shared.listing(), "a.bmp ab.bmp b.bmp");
        EXPECT_EQ(text_of(elsewhere / "config"), "SECRET\n");
        if (fs::is_regular_file(fs::symlink_status(shared / "ab.bmp"))) {
            EXPECT_EQ(text_of(shared / "ab.bmp"), "SECRET\n");
        }
    }
}

TEST(KernelChecks, ALinkOnANosymfollowMountIsRefused) {
    SKIP_UNLESS(POSIX, POSIX_OUTPUTS);
    if (!own_mounts_possible()) GTEST_SKIP() << "needs root, Linux and unshare to mount a file system of its own";
    const ScratchFolder folder;
    put_pair(folder.path());
    const std::string mounted = shell_quoted((folder / "mounted").string());
    const ShellResult result = run_in_own_mounts(
        "mkdir " + mounted + " && mount -t tmpfs -o nosymfollow tmpfs " + mounted + " || exit 99; cd " + mounted +
        " && cp ../a.bmp ../b.bmp . && echo old > real.bmp && ln -s real.bmp ab.bmp && " + command_words() +
        " a b >/dev/null; echo status=$?; cat real.bmp; ls -A");
    if (result.status == 99) GTEST_SKIP() << "this kernel has no nosymfollow mounts";
    EXPECT_EQ(result.output, writing_failure("ab.bmp", std::strerror(ELOOP)) +
                                 "status=1\nold\na.bmp\nab.bmp\nb.bmp\nreal.bmp\n");
}

TEST(KernelChecks, ALinkToStandardOutputThatIsAPipeGetsTheImageAfterTheFoundLines) {
    SKIP_UNLESS(POSIX, POSIX_OUTPUTS);
    const ScratchFolder folder;
    put_pair(folder.path());
    fs::create_symlink("/dev/stdout", folder / "ab.bmp");
    const ShellResult result = run_shell("cd " + shell_quoted(folder.path()) + " && " + command_words() +
                                         " a b | cat > captured; echo $?");
    EXPECT_EQ(result.output, "0\n");
    const Bytes& image = plain_run().outputs.at("ab.bmp");
    EXPECT_EQ(text_of(folder / "captured"), plain_run().out + std::string(image.begin(), image.end()));
    EXPECT_EQ(fs::read_symlink(folder / "ab.bmp"), "/dev/stdout");
}

bool strace_runs() { return !under_emulator() && program_available("strace"); }

// The calls a run makes, as strace logs them, or empty where strace cannot
// run the command.
std::vector<std::string> traced_calls(const ScratchFolder& folder, const std::string& strace_options) {
    if (under_emulator() || !program_available("strace")) return {};
    const fs::path log = folder / "trace.log";
    const ShellResult result = run_shell("cd " + shell_quoted(folder.path()) + " && strace -f -qq -o " +
                                         shell_quoted(log) + " " + strace_options + " env " + NO_LEAK_CHECK + " " + command_words() +
                                         " a b >/dev/null 2>&1; echo $?");
    std::vector<std::string> lines;
    std::ifstream file(log);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    fs::remove(log);
    EXPECT_EQ(result.output, "0\n");
    return lines;
}

std::string result_of(const std::string& line) {
    const std::size_t equals = line.rfind(" = ");
    return equals == std::string::npos ? "" : line.substr(equals + 3, line.find(' ', equals + 3) - equals - 3);
}

// A replaced file's old blocks are free once it has gone, and the next
// output may be given them: its folder is synced before the next output's
// file is made, so that a power cut never finds the old name over blocks
// that hold the next output. New names free nothing, and share one sync
// of their folder after the last.
TEST(Durability, EachFileIsSyncedBeforeItsNameAndEachReplacingRenameIsSyncedBeforeTheNextFile) {
    SKIP_UNLESS(POSIX, POSIX_OUTPUTS);
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "outputs replaced" : "brand-new outputs");
        const ScratchFolder folder;
        put_pair(folder.path());
        if (replacing)
            for (const char* output : OUTPUTS) std::ofstream(folder / output) << "old";
        const std::vector<std::string> calls = traced_calls(
            folder, "-e trace=open,openat,fsync,fdatasync,link,linkat,rename,renameat,renameat2");
        if (calls.empty()) GTEST_SKIP() << "strace cannot watch the command here";
        // An unnamed file, or a named one, beside the output or in a private
        // folder made for it; not that folder itself.
        const std::regex new_file(R"(open(at)?\((?!.*O_DIRECTORY).*(O_TMPFILE|\.common_colours-|"image"))");
        const std::regex sync(R"((fsync|fdatasync)\((\d+)\)\s+= 0)");
        const std::regex named(R"((link|rename)(at2?)?\(.*"(ab|a_clear|b_clear)\.bmp".* = 0)");
        // A name renamed onto itself, which only asks whether renaming is
        // refused, names nothing.
        const std::regex itself(R"(rename(at2?)?\((\d+), ("[^"]+"), \2, \3)");
        std::string writing;
        bool synced = false, replaced_unsynced = false;
        int names = 0, folder_syncs = 0, renames = 0;
        for (const std::string& line : calls) {
            std::smatch match;
            if (std::regex_search(line, new_file)) {
                EXPECT_FALSE(replaced_unsynced) << "the next file was made before the folder was synced: " << line;
                writing = result_of(line);
                synced = false;
            } else if (std::regex_search(line, match, sync)) {
                if (match[2] == writing) {
                    synced = true;
                    continue;
                }
                ++folder_syncs;
                replaced_unsynced = false;
                if (!replacing) {
                    EXPECT_EQ(names, 3) << "a folder synced before its last name: " << line;
                }
            } else if (std::regex_search(line, named) && !std::regex_search(line, itself)) {
                ++names;
                EXPECT_TRUE(synced) << "named before its bytes were synced: " << line;
                if (line.find("rename") != std::string::npos) ++renames;
                replaced_unsynced = replacing;
            }
        }
        EXPECT_FALSE(replaced_unsynced) << "the last replaced output's folder was never synced";
        EXPECT_EQ(names, 3);
        EXPECT_EQ(folder_syncs, replacing ? 3 : 1);
        // A brand-new output takes its name straight away, with no rename.
        if (!replacing && UNNAMED_FILES) {
            EXPECT_EQ(renames, 0);
        }
        expect_plain_outputs(folder.path());
    }
}

TEST(Durability, AnUnnamedFileThatCannotBeLinkedGoesToANamedOne) {
    SKIP_UNLESS(POSIX, POSIX_OUTPUTS);
    if (!UNNAMED_FILES) GTEST_SKIP() << "only Linux's unnamed files are linked to a name";
    const ScratchFolder folder;
    put_pair(folder.path());
    std::ofstream(folder / "a_clear.bmp") << "old";
    if (traced_calls(folder, "-e trace=linkat -e inject=linkat:error=ENOENT").empty())
        GTEST_SKIP() << "strace cannot watch the command here";
    expect_plain_outputs(folder.path());
    EXPECT_EQ(folder.listing(), "a.bmp a_clear.bmp ab.bmp b.bmp b_clear.bmp");
}

// Runs the command on a b in folder, under a /proc of its own whose every
// descriptor names planted_target; prefix goes before the new mount
// namespace (setpriv, say). Gives the shell's output and the run's status.
ShellResult run_under_planted_proc(const fs::path& folder, const fs::path& planted_target, const std::string& prefix) {
    std::string links;
    for (int descriptor = 3; descriptor < 16; ++descriptor)
        links += "ln -s " + shell_quoted(planted_target.string()) + " /proc/self/fd/" + std::to_string(descriptor) +
                 " && ";
    return run_shell(prefix + "unshare -m --propagation private sh -c " +
                     shell_quoted("mount -t tmpfs tmpfs /proc && mkdir -p /proc/self/fd && " + links + "cd " +
                                  shell_quoted(folder.string()) + " && " + command_words() +
                                  " a b >/dev/null; echo status=$?") +
                     " 2>&1");
}

TEST(Trust, APlantedProcNeverLinksAnotherFile) {
    SKIP_UNLESS(POSIX, POSIX_OUTPUTS);
#ifdef COMMON_COLOURS_SANITIZED
    GTEST_SKIP() << "the sanitizers read their options and run their leak check through /proc";
#endif
    if (!own_mounts_possible() || !program_available("setpriv"))
        GTEST_SKIP() << "needs root, Linux, unshare and setpriv to mount a /proc of its own";
    const ScratchFolder folder;
    put_pair(folder.path());
    std::ofstream(folder / "a_clear.bmp") << "old";
    // A link, whose folder the command finds without /proc.
    std::ofstream(folder / "real.bmp") << "old";
    fs::create_symlink("real.bmp", folder / "b_clear.bmp");
    std::ofstream(folder / "unrelated") << "UNRELATED\n";
    // Without CAP_DAC_READ_SEARCH, an unnamed file is linked through /proc;
    // kernels since 6.10 link the descriptor itself for every user that
    // opened it, unless strace refuses that link, the first of each two.
    const std::string refused_link =
        strace_runs() ? std::string("strace -f -qq -o /dev/null -e trace=linkat -e inject=linkat:error=ENOENT:when=1+2 ")
                      : std::string();
    const ShellResult result = run_under_planted_proc(folder.path(), folder / "unrelated",
                                                      refused_link + "setpriv --bounding-set=-dac_read_search ");
    EXPECT_EQ(result.output, "status=0\n");
    expect_plain_outputs(folder.path());
    EXPECT_EQ(fs::read_symlink(folder / "b_clear.bmp"), "real.bmp");
    EXPECT_EQ(text_of(folder / "unrelated"), "UNRELATED\n");
    EXPECT_EQ(fs::hard_link_count(folder / "unrelated"), 1u);
    EXPECT_EQ(folder.listing(), "a.bmp a_clear.bmp ab.bmp b.bmp b_clear.bmp real.bmp unrelated");
}

TEST(Capabilities, RootWithoutCapFownerReplacesAnotherUsersFileAndKeepsItsOwner) {
    SKIP_UNLESS(POSIX, POSIX_OUTPUTS);
    if (!running_as_root() || under_emulator() || !program_available("setpriv"))
        GTEST_SKIP() << "needs root and setpriv to run the command without CAP_FOWNER";
    const ScratchFolder folder;
    put_pair(folder.path());
    const fs::path output = folder / "a_clear.bmp";
    std::ofstream(output) << "old";
    ASSERT_EQ(chown(output.c_str(), OTHER_USER, OTHER_GROUP), 0);
    ASSERT_EQ(chmod(output.c_str(), 0640), 0);
    const ShellResult result = run_shell("cd " + shell_quoted(folder.path()) + " && setpriv --bounding-set=-fowner " +
                                         command_words() + " a b >/dev/null 2>&1; echo $?");
    EXPECT_EQ(result.output, "0\n");
    expect_plain_outputs(folder.path());
    const struct stat status = status_of(output);
    EXPECT_EQ(status.st_uid, OTHER_USER);
    EXPECT_EQ(status.st_gid, OTHER_GROUP);
    EXPECT_EQ(status.st_mode & 07777, replaced_mode(0640));
}

}  // namespace

