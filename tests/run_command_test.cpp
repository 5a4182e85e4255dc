// The harness that starts the command says why when it cannot.
#include <gtest/gtest.h>

#include "run_command.h"
#include "scratch_folder.h"
#include "target_launcher.h"

namespace {

TEST(RunCommand, SaysWhyAProgramCannotStart) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows' CreateProcessW fails in the test's own process, which throws";
#else
    if (under_emulator()) GTEST_SKIP() << "the emulator starts, and it is the one that fails to open the program";
    const ScratchFolder folder;
    CommandOptions options;
    options.folder = folder.path();
    options.program = folder / "missing";
    const CommandResult result = run_executable({}, options);
    EXPECT_EQ(result.status, 127);
    EXPECT_EQ(result.err, "run_command: cannot start " + (folder / "missing").string() + ": No such file or directory\n");
#endif
}

}  // namespace
