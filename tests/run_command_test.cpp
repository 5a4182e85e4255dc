// The harness that starts the command says why when it cannot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform_skips.h"
#include "run_command.h"
#include "scratch_folder.h"
#include "target_launcher.h"

namespace {

TEST(RunCommand, SaysWhyAProgramCannotStart) {
    if (under_emulator()) GTEST_SKIP() << "the emulator starts, and it is the one that fails to open the program";
    const ScratchFolder folder;
    CommandOptions options;
    options.folder = folder.path();
    // Nothing is written into the folder, so this path names no file, while the working folder
    // itself exists: only the program can be the cause of the failure.
    options.program = folder / "missing";
#ifdef _WIN32
    // CreateProcessW fails in the test's own process.
    try {
        run_executable({}, options);
        FAIL() << "a missing program started";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "run_command: cannot start " + options.program.string() + ": Windows error 2");  // ERROR_FILE_NOT_FOUND
    }
#else
    // Here the failure comes back as a result and not as an exception: status 127, as a shell
    // gives for a command it cannot find, with the reason as a whole line on standard error.
    const CommandResult result = run_executable({}, options);
    EXPECT_EQ(result.status, 127);
    EXPECT_EQ(result.err, "run_command: cannot start " + options.program.string() + ": No such file or directory\n");
#endif
}

// A test's links lead out of its folder, to /dev/null or another test's
// files: removing the folder changes nothing they lead to, and still
// removes a subfolder the test took every right away from.
TEST(ScratchFolder, RemovesItselfAndNothingItsLinksLeadTo) {
    SKIP_UNLESS(POSIX, NO_SYMBOLIC_LINKS);
    namespace fs = std::filesystem;
    const ScratchFolder outside;
    const fs::perms file_mode = fs::perms::owner_read;
    const fs::perms folder_mode = fs::perms::owner_read | fs::perms::owner_exec;
    { std::ofstream(outside / "file") << "kept"; }
    fs::create_directory(outside / "folder");
    fs::permissions(outside / "file", file_mode);
    fs::permissions(outside / "folder", folder_mode);
    fs::path removed;
    {
        const ScratchFolder folder;
        removed = folder.path();
        fs::create_symlink(outside / "file", folder / "file link");
        fs::create_directory_symlink(outside / "folder", folder / "folder link");
        fs::create_directories(folder / "shut" / "inner");
        fs::permissions(folder / "shut", fs::perms::none);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(removed)));
    EXPECT_EQ(fs::symlink_status(outside / "file").permissions(), file_mode);
    EXPECT_EQ(fs::symlink_status(outside / "folder").permissions(), folder_mode);
}

}  // namespace
