// The harness that starts the command says why when it cannot.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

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

}  // namespace
