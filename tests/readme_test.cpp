// The README against the command: its table of errors lists every line the
// command can write on standard error, in the order of its checks, and no
// other.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_maker.h"
#include "message_tables.h"

namespace {

namespace fs = std::filesystem;

const fs::path README = fs::path(COMMON_COLOURS_SOURCE_DIR) / "README.md";

std::string text_of(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = read_file_bytes(path);
    return {bytes.begin(), bytes.end()};
}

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

TEST(Readme, ListsEveryMessageInItsTableOfErrorsInCheckOrder) {
    expect_every_message_in_check_order(first_cells(text_of(README), "## Errors and exit status"),
                                        "the table of errors in " + README.string());
}

}  // namespace
