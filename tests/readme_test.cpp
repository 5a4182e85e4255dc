// The README against the command: its table of errors lists every line the
// command can write on standard error, in the order of its checks, and no
// other, and in the order the manual page lists them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_maker.h"
#include "manual_page.h"
#include "message_tables.h"

namespace {

namespace fs = std::filesystem;

const fs::path README = fs::path(COMMON_COLOURS_SOURCE_DIR) / "README.md";
const fs::path PAGE = fs::path(COMMON_COLOURS_SOURCE_DIR) / "man" / "common_colours.1";

// The first cell of each row of the table under the heading, without its
// code marks; the header row and the rule under it are left out.
std::vector<std::string> first_cells(const std::string& markdown, const std::string& heading) {
    std::istringstream lines(markdown);
    std::string line;
    bool inside = false;
    std::vector<std::string> cells;
    while (std::getline(lines, line)) {
        if (line.starts_with("#")) inside = line == heading;
        if (!inside || !line.starts_with("| `")) continue;
        const std::size_t end = line.find("` |");
        if (end != std::string::npos) cells.push_back(line.substr(3, end - 3));
    }
    return cells;
}

std::vector<std::string> readme_messages() { return first_cells(read_file_text(README), "## Errors and exit status"); }

// The text of the message each line shows, so that "<reason>" in one
// document and "reason" in the other compare equal.
std::vector<std::string> message_texts(const std::vector<std::string>& lines) {
    std::vector<std::string> texts;
    for (const std::string& line : lines) {
        std::string text = "(no message) " + line;
        for (const std::vector<Message>& table : message_tables())
            for (const Message& message : table)
                if (shows(line, message)) text = message.text;
        texts.push_back(text);
    }
    return texts;
}

TEST(Readme, ListsEveryMessageInItsTableOfErrorsInCheckOrder) {
    expect_every_message_in_check_order(readme_messages(), "the table of errors in " + README.string());
}

// Where the command's own checks fall among those of reading and writing
// the images, which the tables of messages cannot say.
TEST(Readme, PutsTheCommandsChecksWhereTheRunMakesThem) {
    const std::vector<std::string> texts = message_texts(readme_messages());
    const struct {
        const char* earlier;
        const char* later;
    } orders[] = {
        {"Refusing to overwrite an input file", "Error opening file"},  // no input is opened before
        {"Refusing to overwrite standard output", "Error opening file"},
        {"Error writing standard output", "Error writing file"},        // no image is written before
    };
    for (const auto& order : orders) {
        const auto earlier = std::find(texts.begin(), texts.end(), order.earlier);
        const auto later = std::find(texts.begin(), texts.end(), order.later);
        ASSERT_TRUE(earlier != texts.end() && later != texts.end()) << order.earlier << ", " << order.later;
        EXPECT_LT(earlier, later) << '"' << order.earlier << "\" is checked before \"" << order.later << '"';
    }
}

TEST(Readme, ListsTheMessagesInTheOrderOfTheManualPage) {
    EXPECT_EQ(message_texts(readme_messages()), message_texts(manual_section(read_file_text(PAGE), "DIAGNOSTICS").tags));
}

}  // namespace
