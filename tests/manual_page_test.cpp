// The manual page against the command: every line the command can write on
// standard error is explained under DIAGNOSTICS, in the order of its checks,
// nothing there is stale, and the page is clean roff.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_maker.h"
#include "manual_page.h"
#include "message_tables.h"
#include "run_command.h"
#include "scratch_folder.h"
#include "shell.h"

namespace {

namespace fs = std::filesystem;

const fs::path SOURCE_FOLDER = COMMON_COLOURS_SOURCE_DIR;
const fs::path PAGE = SOURCE_FOLDER / "man" / "common_colours.1";

TEST(ManualPage, ExplainsEveryMessageUnderDiagnosticsInCheckOrder) {
    const ManualSection diagnostics = manual_section(read_file_text(PAGE), "DIAGNOSTICS");
    expect_every_message_in_check_order(diagnostics.tags, "the tags under DIAGNOSTICS in " + PAGE.string());
}

TEST(ManualPage, ShowsTheSynopsisThatHelpPrints) {
    const ScratchFolder folder;
    CommandOptions options;
    options.folder = folder.path();
    const CommandResult help = run_executable({"--help"}, options);
    ASSERT_EQ(help.status, 0);
    // The synopsis opens the help: "usage: " and then lines indented under it.
    std::istringstream lines(help.out);
    std::string line;
    std::string synopsis;
    while (std::getline(lines, line)) {
        if (synopsis.empty() && line.starts_with("usage: "))
            synopsis = line.substr(7);
        else if (!synopsis.empty() && line.starts_with(" "))
            synopsis.append(" ").append(line, line.find_first_not_of(' '));
        else
            break;
    }
    EXPECT_EQ(manual_section(read_file_text(PAGE), "SYNOPSIS").text, synopsis) << help.out;
}

TEST(ManualPage, RendersWithoutWarnings) {
    if (!program_available("groff")) GTEST_SKIP() << "groff is not installed";
    const ShellResult result = run_shell("groff -man -ww -z " + shell_quoted(PAGE));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
}

}  // namespace
