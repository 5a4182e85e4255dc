// The manual page against the command: every line the command can write on
// standard error is explained under DIAGNOSTICS, nothing there is stale, and
// the page is clean roff.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_maker.h"
#include "manual_page.h"
#include "program_messages.h"
#include "run_command.h"
#include "scratch_folder.h"
#include "shell.h"

namespace {

namespace fs = std::filesystem;

const fs::path SOURCE_FOLDER = COMMON_COLOURS_SOURCE_DIR;
const fs::path PAGE = SOURCE_FOLDER / "man" / "common_colours.1";

std::string text_of(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = read_file_bytes(path);
    return {bytes.begin(), bytes.end()};
}

void write_text(const fs::path& path, const std::string& text) { write_file_bytes(path, {text.begin(), text.end()}); }

// Every source file of the command: its entry point and both libraries.
std::vector<fs::path> command_sources() {
    std::vector<fs::path> sources;
    for (const char* folder : {"bitmap", "compare"})
        for (const auto& entry : fs::directory_iterator(SOURCE_FOLDER / folder))
            if (entry.path().extension() == ".cpp" || entry.path().extension() == ".h") sources.push_back(entry.path());
    std::sort(sources.begin(), sources.end());
    return sources;
}

std::string shown(const ProgramMessage& message) { return message.with_reason ? message.text + ": " : message.text; }

std::vector<std::string> shown_texts(const ProgramMessages& found) {
    std::vector<std::string> texts;
    for (const ProgramMessage& message : found.messages) texts.push_back(shown(message));
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST(ManualPage, ExplainsEveryMessageTheCommandCanWrite) {
    const ProgramMessages found = program_messages(command_sources());
    for (const std::string& place : found.unreadable)
        ADD_FAILURE() << place << ": a message this test cannot read; give it as a literal or a constant";
    ASSERT_FALSE(found.messages.empty()) << "no message found in the sources under " << SOURCE_FOLDER;

    const ManualSection diagnostics = manual_section(text_of(PAGE), "DIAGNOSTICS");
    for (const ProgramMessage& message : found.messages)
        EXPECT_NE(diagnostics.text.find(shown(message)), std::string::npos)
            << '"' << shown(message) << "\" (" << message.origin << ") is not under DIAGNOSTICS in " << PAGE;
}

TEST(ManualPage, ListsUnderDiagnosticsOnlyMessagesTheCommandWrites) {
    const ProgramMessages found = program_messages(command_sources());
    const ManualSection diagnostics = manual_section(text_of(PAGE), "DIAGNOSTICS");
    ASSERT_FALSE(diagnostics.tags.empty()) << PAGE << " has no tagged paragraphs under DIAGNOSTICS";
    for (const std::string& tag : diagnostics.tags) {
        const bool written = std::any_of(found.messages.begin(), found.messages.end(), [&](const ProgramMessage& m) {
            return m.with_reason ? tag.starts_with(shown(m)) : tag == m.text;
        });
        EXPECT_TRUE(written) << '"' << tag << "\" is under DIAGNOSTICS, but the command never writes it";
    }
}

// The reader of the sources must miss no form in which a message is given,
// or the first test would pass over an undocumented one.
TEST(ProgramMessages, ReadsEachFormInWhichAMessageIsGiven) {
    const ScratchFolder folder;
    write_text(folder / "forms.cpp", R"source(
        // fatal("in a comment, not a message");
        constexpr const char* NAMED = "A named message";
        constexpr char ARRAY[] = "A message in an array";
        const char* check(int x) {
            if (x == 0) return "First " "returned";
            if (x == 1) return R"(Second returned)";
            return nullptr;
        }
        [[noreturn]] void fatal(const char* message);
        void fatal_with_error(const char* message, int error) { std::fprintf(stderr, "%s: %d\n", message, error); }
        void run(int x) {
            fatal("A literal message");
            fatal_with_error("A message with a reason", errno);
            fatal(NAMED);
            fatal(ARRAY);
            if (const char* rejection = check(x)) fatal(rejection);
            std::fprintf(stderr, "%s\n", "Written directly");
            std::fprintf(stderr, "Written as its own format\n");
        }
    )source");
    const ProgramMessages found = program_messages({folder / "forms.cpp"});
    EXPECT_EQ(found.unreadable, std::vector<std::string>{});
    const std::vector<std::string> expected = {"A literal message", "A message in an array",
                                               "A message with a reason: ", "A named message", "First returned",
                                               "Second returned", "Written as its own format", "Written directly"};
    EXPECT_EQ(shown_texts(found), expected);
}

TEST(ProgramMessages, ReportsEveryPlaceItCannotFollow) {
    const ScratchFolder folder;
    const struct {
        const char* source;
        const char* why;
    } cases[] = {
        {"void f(const char* m) { fatal(m); }", "a parameter"},
        {"void f() { fatal(pick() ? \"a\" : \"b\"); }", "an expression"},
        {"void f() { const char* m = table[1]; fatal(m); }", "an element of a table"},
        {"void f(std::string s) { std::string m = \"text \" + s; fatal(m.c_str()); }", "a composed text"},
        {"void f(const char* s) { const char* m = \"text\" + s; fatal(m); }", "a literal and more"},
        {"const char* g(); void f() { const char* m = g(); fatal(m); }", "a function defined nowhere"},
        {"const char* g(int x) { return names[x]; } void f() { const char* m = g(1); fatal(m); }",
         "a function that returns something else"},
        {"void f(const char* m) { std::fprintf(stderr, \"%s (%s)\\n\", m, m); }", "another format"},
        {"void f() { std::cerr << \"text\"; }", "another stream"},
        {"void f() { perror(\"text\"); }", "perror"},
    };
    for (const auto& test : cases) {
        write_text(folder / "form.cpp", test.source);
        EXPECT_FALSE(program_messages({folder / "form.cpp"}).unreadable.empty()) << test.why;
    }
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
    EXPECT_EQ(manual_section(text_of(PAGE), "SYNOPSIS").text, synopsis) << help.out;
}

TEST(ManualPage, RendersWithoutWarnings) {
    if (!program_available("groff")) GTEST_SKIP() << "groff is not installed";
    const ShellResult result = run_shell("groff -man -ww -z " + shell_quoted(PAGE));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
}

}  // namespace
