// The manual page against the command: every line the command can write on
// standard error is explained under DIAGNOSTICS, in the order of its checks,
// nothing there is stale, and the page is clean roff.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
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
const fs::path PAGE = SOURCE_FOLDER / "man" / "common_colours.1.in";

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

// The page as installed names the release in its title line: the project's
// version, and the date of the latest entry of debian/changelog.
TEST(ManualPage, AsInstalledNamesTheVersionAndTheDateOfTheLatestRelease) {
    const std::string changelog = read_file_text(SOURCE_FOLDER / "debian" / "changelog");
    std::smatch trailer;
    ASSERT_TRUE(std::regex_search(changelog, trailer,
                                  std::regex("\n -- [^\n]*>  [A-Z][a-z]{2}, ([0-9]{1,2}) ([A-Z][a-z]{2}) ([0-9]{4}) ")))
        << changelog;
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const auto two_digits = [](std::size_t n) { std::string digits = std::to_string(n);
        return digits.size() < 2 ? "0" + digits : digits; };
    const std::string date = trailer[3].str() + "-" + two_digits(months.find(trailer[2].str()) / 3 + 1) + "-" +
                             two_digits(std::stoul(trailer[1].str()));

    const std::string installed = read_file_text(COMMON_COLOURS_MANUAL_PAGE);
    const std::string source = read_file_text(PAGE);
    EXPECT_EQ(installed.substr(0, installed.find('\n')),
              ".TH COMMON_COLOURS 1 " + date + " \"common_colours " COMMON_COLOURS_VERSION "\" \"User Commands\"");
    EXPECT_EQ(installed.substr(installed.find('\n')), source.substr(source.find('\n')));
}

// man and a packager's tools take a file named NAME.SECTION for a page: the
// template, whose title line holds placeholders, is not named so.
TEST(ManualPage, NoSourceFileNamedAsAPageHoldsPlaceholders) {
    const std::regex page_name(R"(.*\.[1-9][a-z]*)");
    const std::regex placeholder("@[A-Z_]+@");
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(SOURCE_FOLDER / "man")) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && std::regex_match(name, page_name)) {
            EXPECT_FALSE(std::regex_search(read_file_text(entry.path()), placeholder)) << entry.path();
        }
    }
}

TEST(ManualPage, RendersWithoutWarnings) {
    if (!program_available("groff")) GTEST_SKIP() << "groff is not installed";
    const ShellResult result = run_shell("groff -man -ww -z " + shell_quoted(fs::path(COMMON_COLOURS_MANUAL_PAGE)));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
}

}  // namespace
