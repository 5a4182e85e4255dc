// A brand-new output gets what the shell's ">" gives it, the folder's
// default ACL included, in every build, and nobody else may open it before
// it is complete.
#include <gtest/gtest.h>

#include "platform_skips.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "run_command.h"
#include "scratch_folder.h"
#include "shell.h"
#include "target_launcher.h"
#include "test_images.h"

namespace {

namespace fs = std::filesystem;

// Runs the command on a fresh pair of images and compares the mode and ACL of its three outputs
// with those of shell.bmp, a file that the shell's ">" made in the same folder. The test does this
// under the umask alone and again with a default ACL on the folder. Where strace can be used, the
// run is also halted at its first fsync, so that the files it has made so far can be examined. The
// halted process has to be continued before the shell is waited for.
std::string command_words() {
    std::string words;
    for (const std::string& word : target_launcher()) words += shell_quoted(word) + " ";
    return words + shell_quoted(std::string(common_colours_executable()));
}

// The ACL of path as getfacl shows it, without the header naming the file.
std::string acl_of(const fs::path& path) {
    return run_shell("getfacl --omit-header --numeric --absolute-names " + shell_quoted(path) + " 2>&1").output;
}

mode_t mode_of(const fs::path& path) {
    struct stat status {};
    // lstat does not follow links, so a link left at an output name would show its own mode and
    // not its target's.
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST(NewOutputs, GetWhatTheShellGivesAndNobodyElseMayOpenThemBeforeTheyAreComplete) {
    SKIP_UNLESS(POSIX, NO_ACLS);
    if (!program_available("setfacl") || !program_available("getfacl")) GTEST_SKIP() << "setfacl and getfacl are missing";
    // Without strace, or under an emulator, stopped stays -1 and only the finished outputs are
    // compared.
    const bool watch = !under_emulator() && program_available("strace");
    for (const char* default_acl : {"", "u:65534:rw,g::r,o::-"}) {
        SCOPED_TRACE(*default_acl != '\0' ? std::string("default ACL ") + default_acl : "the umask alone");
        const ScratchFolder folder;
        write_file_bytes(folder / "a.bmp", shared_pair().first);
        write_file_bytes(folder / "b.bmp", shared_pair().second);
        // The empty ACL comes first and never reaches setfacl, so a file system without ACLs ends
        // the test only after the umask round is done.
        if (*default_acl != '\0' &&
            run_shell("setfacl -d -m " + std::string(default_acl) + " " + shell_quoted(folder.path()) + " 2>&1").status != 0)
            GTEST_SKIP() << "the scratch folder's file system has no ACLs";
        // The reference is made after setfacl, because a default ACL applies only to files created
        // later.
        ASSERT_EQ(run_shell("cd " + shell_quoted(folder.path()) + " && cat a.bmp > shell.bmp").status, 0);
        const fs::path log = folder / ".trace";
        // Stopped once the first output is complete and synced, before it
        // has its name: whatever the run has made then, nobody else may open.
        const std::string script = "cd " + shell_quoted(folder.path()) + " && " +
                                   (watch ? "strace -f -qq -o " + shell_quoted(log) +
                                                " -e trace=fsync -e inject=fsync:signal=SIGSTOP:when=1 env "
                                                "ASAN_OPTIONS=detect_leaks=0 "
                                          : std::string()) +
                                   command_words() + " a b >/dev/null 2>&1";
        // The script runs in a child because the parent has to read the trace while the run is
        // halted.
        const pid_t shell = fork();
        if (shell == 0) {
            execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails; 127 then fails the exit status check below.
            _exit(127);
        }
        int stopped = -1;
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (watch && stopped < 0 && std::chrono::steady_clock::now() < bound) {
            std::ifstream trace(log);
            // With -f and -o, strace starts each line with the process id, and stoi stops at the
            // first non-digit: "4242 --- stopped by SIGSTOP ---" gives 4242.
            for (std::string line; std::getline(trace, line);)
                if (line.find("--- stopped by SIGSTOP ---") != std::string::npos) stopped = std::stoi(line);
            if (stopped < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (stopped > 0) {
            EXPECT_FALSE(fs::exists(folder / "ab.bmp"));
            for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
                const std::string name = entry.path().filename().string();
                if (name == "a.bmp" || name == "b.bmp" || name == "shell.bmp" || name == ".trace") continue;
                // 0600 & 077 is 0, while 0644 & 077 leaves 044. With an ACL the group bits hold
                // its mask, so zero there also shuts out the named user 65534.
                EXPECT_EQ(mode_of(entry.path()) & 077, 0u) << name << " may be opened by others";
            }
            // Without this the halted process would never exit and waitpid would block.
            kill(stopped, SIGCONT);
        }
        int status = 0;
        waitpid(shell, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // Removed before the listing is compared; where strace did not run there is no log, and
        // remove just returns false.
        fs::remove(log);
        for (const char* output : {"ab.bmp", "a_clear.bmp", "b_clear.bmp"}) {
            EXPECT_EQ(mode_of(folder / output), mode_of(folder / "shell.bmp")) << output;
            EXPECT_EQ(acl_of(folder / output), acl_of(folder / "shell.bmp")) << output;
        }
        EXPECT_EQ(folder.listing(), "a.bmp a_clear.bmp ab.bmp b.bmp b_clear.bmp shell.bmp");
    }
}

}  // namespace

