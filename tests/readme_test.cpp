// The README against the command: its table of errors lists every line the
// command can write on standard error, in the order of its checks, and no
// other, and in the order the manual page lists them. The README and the
// documents it links link only to files and headings that exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_maker.h"
#include "manual_page.h"
#include "message_tables.h"

namespace {

namespace fs = std::filesystem;

const fs::path README = fs::path(COMMON_COLOURS_SOURCE_DIR) / "README.md";
const fs::path PAGE = fs::path(COMMON_COLOURS_SOURCE_DIR) / "man" / "common_colours.1.in";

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

// The quick start's build runs CMake's default generator here, make, and
// the compiler: a system installed without recommended packages gets
// neither with cmake.
TEST(Readme, NamesEveryPackageTheQuickStartBuildsWith) {
    const std::string text = read_file_text(README);
    const std::string::size_type start = text.find("`apt-get install cmake");
    ASSERT_NE(start, std::string::npos);
    std::istringstream words(text.substr(start + 1, text.find('`', start + 1) - start - 1));
    const std::vector<std::string> packages{std::istream_iterator<std::string>(words), {}};
    for (const char* needed : {"cmake", "make", "g++"})
        EXPECT_NE(std::find(packages.begin(), packages.end(), needed), packages.end()) << needed;
}

// A heading's anchor as GitHub makes it: lower case, spaces to hyphens,
// punctuation other than hyphens and underscores dropped.
std::string anchor_of(const std::string& heading) {
    std::string anchor;
    for (const char c : heading.substr(heading.find_first_not_of('#') + 1)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == ' ')
            anchor += '-';
        else if (std::isalnum(byte) || c == '-' || c == '_' || byte >= 0x80)
            anchor += static_cast<char>(std::tolower(byte));
    }
    return anchor;
}

// The lines of a Markdown file outside its fenced code blocks.
std::vector<std::string> prose_lines(const fs::path& file) {
    std::istringstream lines(read_file_text(file));
    std::string line;
    bool fenced = false;
    std::vector<std::string> prose;
    while (std::getline(lines, line)) {
        if (line.starts_with("```"))
            fenced = !fenced;
        else if (!fenced)
            prose.push_back(line);
    }
    return prose;
}

std::set<std::string> anchors_of(const fs::path& file) {
    std::set<std::string> anchors;
    for (const std::string& line : prose_lines(file))
        if (line.starts_with("#")) anchors.insert(anchor_of(line));
    return anchors;
}

TEST(Readme, LinksOnlyToFilesAndHeadingsThatExist) {
    const fs::path source = COMMON_COLOURS_SOURCE_DIR;
    std::vector<fs::path> documents = {README, source / "HACKING.md", source / "bench" / "README.md"};
    for (const fs::directory_entry& entry : fs::directory_iterator(source / "docs"))
        if (entry.path().extension() == ".md") documents.push_back(entry.path());
    const std::regex link(R"(\]\(([^)#]*)(#([^)]*))?\))");
    for (const fs::path& document : documents) {
        for (const std::string& line : prose_lines(document)) {
            for (std::sregex_iterator found(line.begin(), line.end(), link), end; found != end; ++found) {
                const std::string target = (*found)[1];
                if (target.find("://") != std::string::npos) continue;
                const fs::path file = target.empty() ? document : document.parent_path() / target;
                SCOPED_TRACE(document.string() + ": " + found->str());
                ASSERT_TRUE(fs::exists(file));
                if ((*found)[2].matched) {
                    EXPECT_TRUE(anchors_of(file).contains((*found)[3].str()));
                }
            }
        }
    }
}

}  // namespace
