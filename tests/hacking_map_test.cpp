// HACKING.md's map of the tests against tests/ itself: every file it names
// exists, every suite of a row is defined in that row's files, every suite a
// file defines is in that file's rows, and every test file is in the map.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_maker.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = COMMON_COLOURS_SOURCE_DIR;
const std::string MAP_HEADING = "## Where each behaviour is tested";

struct MapRow {
    std::string line;
    std::vector<std::string> files;
    std::vector<std::string> suites;
};

// The names in code marks in one cell of a table row.
std::vector<std::string> marked_names(const std::string& cell) {
    std::vector<std::string> names;
    const std::regex marked("`([^`]+)`");
    for (std::sregex_iterator found(cell.begin(), cell.end(), marked), end; found != end; ++found)
        names.push_back((*found)[1]);
    return names;
}

// The rows of the table under the heading: behaviour | files | suites.
std::vector<MapRow> map_rows(const std::string& markdown, const std::string& heading) {
    std::istringstream lines(markdown);
    std::string line;
    bool inside = false;
    bool header_seen = false;
    std::vector<MapRow> rows;
    while (std::getline(lines, line)) {
        if (line.starts_with("#")) inside = line == heading;
        if (!inside || !line.starts_with("|")) continue;
        if (!header_seen) {
            header_seen = true;
            continue;
        }
        if (line.starts_with("|-") || line.starts_with("| -")) continue;
        std::vector<std::string> cells;
        std::size_t start = 1;
        for (std::size_t bar; (bar = line.find(" |", start)) != std::string::npos; start = bar + 2)
            cells.push_back(line.substr(start, bar - start));
        if (cells.size() != 3) {
            ADD_FAILURE() << "a row of the map that is not behaviour | files | suites: " << line;
            continue;
        }
        rows.push_back({line, marked_names(cells[1]), marked_names(cells[2])});
    }
    return rows;
}

// The suites a GoogleTest source defines: the first argument of each
// TEST, TEST_F and TEST_P that starts a line (not one quoted in a string).
std::set<std::string> suites_defined_in(const std::string& source) {
    std::set<std::string> suites;
    const std::regex defined(R"((^|\n)TEST(_F|_P)?\s*\(\s*(\w+)\s*,)");
    for (std::sregex_iterator found(source.begin(), source.end(), defined), end; found != end; ++found)
        suites.insert((*found)[3]);
    return suites;
}

struct MapFaults {
    std::vector<std::string> missing_files;
    std::vector<std::string> undefined_suites;
    std::vector<std::string> unlisted_suites;
    std::vector<std::string> unmapped_files;
};

MapFaults faults_of(const std::vector<MapRow>& rows, const fs::path& tests) {
    MapFaults faults;
    std::map<std::string, std::set<std::string>> suites_of_file;
    for (const MapRow& row : rows) {
        std::set<std::string> defined;
        for (const std::string& file : row.files) {
            if (!fs::is_regular_file(tests / file)) {
                faults.missing_files.push_back(file);
                continue;
            }
            const std::set<std::string> in_file = suites_defined_in(read_file_text(tests / file));
            defined.insert(in_file.begin(), in_file.end());
            suites_of_file[file].insert(row.suites.begin(), row.suites.end());
        }
        for (const std::string& suite : row.suites)
            if (!defined.contains(suite)) faults.undefined_suites.push_back(suite + " in: " + row.line);
    }
    for (const auto& [file, listed] : suites_of_file)
        for (const std::string& suite : suites_defined_in(read_file_text(tests / file)))
            if (!listed.contains(suite)) faults.unlisted_suites.push_back(suite + " of " + file);
    for (const fs::directory_entry& entry : fs::directory_iterator(tests)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with("_test.cpp") && !suites_of_file.contains(name)) faults.unmapped_files.push_back(name);
    }
    return faults;
}

void write_text(const fs::path& file, const std::string& text) {
    write_file_bytes(file, std::vector<std::uint8_t>(text.begin(), text.end()));
}

TEST(HackingMap, NamesEveryTestFileAndSuiteWhereTheyAre) {
    const std::vector<MapRow> rows = map_rows(read_file_text(SOURCE / "HACKING.md"), MAP_HEADING);
    ASSERT_FALSE(rows.empty()) << "no table under " << MAP_HEADING;
    const MapFaults faults = faults_of(rows, SOURCE / "tests");
    EXPECT_EQ(faults.missing_files, std::vector<std::string>{}) << "named in the map, not in tests/";
    EXPECT_EQ(faults.undefined_suites, std::vector<std::string>{}) << "no TEST of the suite in its row's files";
    EXPECT_EQ(faults.unlisted_suites, std::vector<std::string>{}) << "defined in a file, not in its row";
    EXPECT_EQ(faults.unmapped_files, std::vector<std::string>{}) << "a test file the map leaves out";
}

// The check against a small tree of its own, wrong in each of its four ways.
TEST(HackingMap, TheCheckFindsEachKindOfFault) {
    const ScratchFolder scratch;
    const fs::path& tests = scratch.path();
    write_text(tests / "a_test.cpp", "TEST(Alpha, One) {}\nTEST_F(Beta,\n    Two) {}\n");
    write_text(tests / "b_test.cpp", "TEST_P(Gamma, Three) {}\n");
    write_text(tests / "left_out_test.cpp", "TEST(Delta, Four) {}\n");
    const std::string map = MAP_HEADING + "\n\n| Behaviour | File | Suites |\n|---|---|---|\n"
                            "| a | `a_test.cpp` | `Alpha`, `Omega` |\n"
                            "| b | `b_test.cpp`, `gone_test.cpp` | `Gamma` |\n"
                            "## After the map\n\n| x | `left_out_test.cpp` | `Delta` |\n";
    const MapFaults faults = faults_of(map_rows(map, MAP_HEADING), tests);
    EXPECT_EQ(faults.missing_files, std::vector<std::string>{"gone_test.cpp"});
    ASSERT_EQ(faults.undefined_suites.size(), 1U);
    EXPECT_TRUE(faults.undefined_suites[0].starts_with("Omega in: "));
    EXPECT_EQ(faults.unlisted_suites, std::vector<std::string>{"Beta of a_test.cpp"});
    EXPECT_EQ(faults.unmapped_files, std::vector<std::string>{"left_out_test.cpp"});
}

}  // namespace
