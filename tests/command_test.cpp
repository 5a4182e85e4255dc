// The command as its users run it: arguments, Found lines, the three images,
// and one line on standard error for every failure.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cctype>
#include <cstring>
#include <stdexcept>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform_skips.h"
#ifndef _WIN32
#include "posix_files.h"
#endif
#include "run_command.h"
#include "scratch_folder.h"
#include "special_files.h"
#include "system_reason.h"
#include "target_launcher.h"
#include "test_images.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Starts the built command in a scratch folder and compares its exit status, its two output
// streams, the names of the files left and their bytes. A test writes NAME.bmp files through the
// Command fixture, runs the command with the names, and reads the results back. Failures are rows
// of a table: CommandFailure calls a row's setup, runs its arguments and compares what is left.
// The expected images rest on one rule, that two colours are the same when (value + 1) >> 3 agrees
// in each channel.
constexpr Rgba WHITE{255, 255, 255};
// An input is reported as perror reports it, by the C library's words, on
// Windows too.
const std::string NO_SUCH_FILE = "Error opening file: " + std::string(std::strerror(ENOENT)) + "\n";

// The members are public because the setups in the failure tables are free functions that get a
// const Command&; for the same reason write is const.
class Command : public ::testing::Test {
public:
    ScratchFolder folder;

    void write(const std::string& name, const Bytes& bytes) const { write_file_bytes(folder / name, bytes); }
    Bytes read(const std::string& name) const { return read_file_bytes(folder / name); }

    // The options come by value, so setting the folder leaves the caller's copy alone. A folder
    // given in them is replaced by the fixture's.
    CommandResult run(const std::vector<std::string>& arguments, CommandOptions options = {}) const {
        options.folder = folder.path();
        return run_executable(arguments, options);
    }
};

TEST_F(Command, AnswersItsArguments) {
    const std::string usage = "usage: common_colours FIRST SECOND\n";
    // The options count only when they stand alone. Of two arguments both are image names, so
    // --help with --version looks for the file --help.bmp and reports it missing.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out_start;
        std::string err;
    } cases[] = {
        {{}, 1, "", usage},
        {{"one"}, 1, "", usage},
        {{"--help"}, 0, usage, ""},
        {{"-h"}, 0, usage, ""},
        {{"--version"}, 0, "common_colours " COMMON_COLOURS_VERSION "\n", ""},
        {{"--help", "--version"}, 1, "", NO_SUCH_FILE},
    };
    for (const auto& test : cases) {
        const CommandResult result = run(test.arguments);
        const std::string called = "called with " + std::to_string(test.arguments.size()) + " arguments";
        EXPECT_EQ(result.status, test.status) << called;
        // Only the start is compared, since the help goes on after its usage line.
        EXPECT_EQ(result.out.substr(0, test.out_start.size()), test.out_start) << called;
        // An empty start matches any output, so the runs that must print nothing need this second
        // comparison.
        if (test.out_start.empty()) {
            EXPECT_EQ(result.out, "") << called;
        }
        EXPECT_EQ(result.err, test.err) << called;
        EXPECT_EQ(folder.listing(), "") << called;
    }
}

TEST_F(Command, HelpNamesTheThreeOutputs) {
    const CommandResult result = run({"--help"});
    for (const char* name : {"FIRSTSECOND.bmp", "FIRST_clear.bmp", "SECOND_clear.bmp"})
        EXPECT_NE(result.out.find(name), std::string::npos) << name;
}

// A 24-bit first image and a 32-bit second image with a gap before its
// pixels, odd row padding and bytes after the last row.
struct Pair {
    BmpLayout first_layout;
    std::vector<Rgba> first;
    BmpLayout second_layout;
    std::vector<Rgba> second;
};

// Three level triples are shared, two of them by colours that are near but not equal: {200, 100,
// 50} and {201, 98, 52} both have levels 25, 12 and 6. {10, 20, 30}, {12, 22, 26} and {9, 17, 29}
// all have 1, 2 and 3. White is the third.
Pair mixed_pair() {
    Pair pair;
    pair.first_layout.width = 3;
    pair.first_layout.rows = 2;
    // Rows of 9 pixel bytes get 3 of these, which must reach both images made from the first one.
    pair.first_layout.padding_byte = 0xC3;
    //             shared         shared (level)   own            own          white, shared  shared
    pair.first = {{10, 20, 30}, {200, 100, 50}, {0, 0, 0}, {90, 90, 90}, {255, 255, 255}, {12, 22, 26}};
    pair.second_layout.width = 2;
    pair.second_layout.rows = 3;
    pair.second_layout.bits_per_pixel = 32;
    pair.second_layout.gap = 5;
    pair.second_layout.trailing = {0xDE, 0xAD};
    // The alphas differ from pixel to pixel, so a fourth byte that is overwritten or moved shows
    // in b_clear.bmp.
    pair.second = {{40, 40, 40, 7}, {255, 255, 255, 8}, {9, 17, 29, 9}, {201, 98, 52, 10}, {10, 20, 30, 11}, {41, 41, 41, 12}};
    return pair;
}

// An image painted white where paint_it says, bytes the command must write.
Bytes painted(const BmpLayout& layout, std::vector<Rgba> pixels, const std::function<bool(const Rgba&)>& paint_it) {
    // Only the three colour channels turn white: {40, 40, 40, 7} would become {255, 255, 255, 7}.
    // Header, gap, padding and trailing bytes come from the layout again, so the comparison covers
    // them too.
    for (Rgba& pixel : pixels)
        if (paint_it(pixel)) pixel = {255, 255, 255, pixel.alpha};
    return make_bmp(layout, pixels);
}

// Works out the expected answer on its own from both pixel lists, so it holds for a pixel of
// either image.
bool shared(const Rgba& pixel) {
    // Level 0 holds the values 0 to 6, level 1 holds 7 to 14, and so on in steps of eight. 255 has
    // level 32 to itself, because the sum is an int and 255 + 1 does not wrap to 0.
    auto level = [](int value) { return (value + 1) >> 3; };
    const Pair pair = mixed_pair();
    auto same = [&](const Rgba& a, const Rgba& b) {
        return level(a.red) == level(b.red) && level(a.green) == level(b.green) && level(a.blue) == level(b.blue);
    };
    bool in_first = false, in_second = false;
    for (const Rgba& other : pair.first) in_first |= same(pixel, other);
    for (const Rgba& other : pair.second) in_second |= same(pixel, other);
    return in_first && in_second;
}

TEST_F(Command, PrintsTheSharedColoursAndWritesTheThreeImages) {
    const Pair pair = mixed_pair();
    write("a.bmp", make_bmp(pair.first_layout, pair.first));
    write("b.bmp", make_bmp(pair.second_layout, pair.second));

    // The third argument must have no effect. Column 0 of the second image has {40, 40, 40}, {9,
    // 17, 29} and {10, 20, 30}: the first is not shared, and the last repeats the triple just
    // printed, so only 9 17 29 appears. A triple is printed once, in the second image's values
    // where it is first met.
    const CommandResult result = run({"a", "b", "ignored"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // The second image down its columns: (0,0) (0,1) (0,2), then (1,0) ...
    EXPECT_EQ(result.out, "Found 9 17 29\nFound 255 255 255\nFound 201 98 52\n");
    EXPECT_EQ(folder.listing(), "a.bmp a_clear.bmp ab.bmp b.bmp b_clear.bmp");

    // The combined image and the first clear image are opposites: what one paints white, the other
    // keeps.
    EXPECT_EQ(read("ab.bmp"), painted(pair.first_layout, pair.first, [](const Rgba& p) { return !shared(p); }));
    EXPECT_EQ(read("a_clear.bmp"), painted(pair.first_layout, pair.first, shared));
    EXPECT_EQ(read("b_clear.bmp"), painted(pair.second_layout, pair.second, shared));
}

TEST_F(Command, DisjointImagesGiveAWhiteCombinedImageAndUnchangedClearImages) {
    // The channels here have levels 0, 6 and 12, while 200 has level 25, so no triple can match.
    const Bytes first = bmp_of(2, 2, {{1, 1, 1}, {50, 50, 50}, {100, 0, 0}, {0, 100, 0}});
    const Bytes second = bmp_filled(3, 1, {200, 200, 200}, 32);
    write("a.bmp", first);
    write("b.bmp", second);

    const CommandResult result = run({"a", "b"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    // The combined image takes its size and depth from the first image, not from the second.
    EXPECT_EQ(read("ab.bmp"), bmp_filled(2, 2, WHITE));
    EXPECT_EQ(read("a_clear.bmp"), first);
    EXPECT_EQ(read("b_clear.bmp"), second);
}

TEST_F(Command, ASecondImageWithEveryTripleOfTheFirstKeepsTheWholeFirstImage) {
    const std::vector<Rgba> colours = {{1, 1, 1}, {50, 50, 50}, {100, 0, 0}, {0, 100, 0}};
    const Bytes first = bmp_of(2, 2, colours);
    write("a.bmp", first);
    // {2, 2, 2} has the levels of {0, 0, 0} and so adds no line. {50, 52, 49} differs from {50,
    // 50, 50}, yet all these values have level 6.
    write("b.bmp", bmp_of(5, 1, {{0, 0, 0}, {100, 0, 0}, {2, 2, 2}, {0, 100, 0}, {50, 52, 49}}, 32));

    const CommandResult result = run({"a", "b"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Found 0 0 0\nFound 100 0 0\nFound 0 100 0\nFound 50 52 49\n");
    EXPECT_EQ(read("ab.bmp"), first);
    EXPECT_EQ(read("a_clear.bmp"), bmp_filled(2, 2, WHITE));
}

TEST_F(Command, EqualNamesKeepTheImageAndClearItWhite) {
    BmpLayout layout;
    layout.width = 3;
    layout.rows = 2;
    layout.bits_per_pixel = 32;
    // Six different triples, so six lines are due. {1, 2, 3} and {5, 6, 7} differ only in blue: 3
    // has level 0, and 7 has level 1.
    const std::vector<Rgba> pixels = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}, {17, 18, 19, 20}, {21, 22, 23, 24}};
    const Bytes image = make_bmp(layout, pixels);
    write("a.bmp", image);

    const CommandResult result = run({"a", "a"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Found 1 2 3\nFound 13 14 15\nFound 5 6 7\nFound 17 18 19\nFound 9 10 11\nFound 21 22 23\n");
    EXPECT_EQ(folder.listing(), "a.bmp a_clear.bmp aa.bmp");
    // Equal to the last byte, so the alphas pass through as well.
    EXPECT_EQ(read("aa.bmp"), image);
    EXPECT_EQ(read("a_clear.bmp"), painted(layout, pixels, [](const Rgba&) { return true; }));
}

TEST_F(Command, OutputsThatFallOnOneFileLeaveTheLaterImage) {
    // "a" and "_clear" make "a_clear.bmp" twice: first the combined image,
    // then the clear image of a.
    const Bytes first = bmp_of(2, 1, {{1, 1, 1}, {200, 0, 0}});
    write("a.bmp", first);
    write("_clear.bmp", bmp_of(1, 1, {{1, 1, 1}}, 32));

    const CommandResult result = run({"a", "_clear"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Found 1 1 1\n");
    EXPECT_EQ(folder.listing(), "_clear.bmp _clear_clear.bmp a.bmp a_clear.bmp");
    // The combined image would be the reverse, {1, 1, 1} beside white, so these bytes tell which
    // of the two was written last.
    EXPECT_EQ(read("a_clear.bmp"), bmp_of(2, 1, {WHITE, {200, 0, 0}}));
}

TEST_F(Command, TakesNamesOfAnyLengthAndCharacterAsTheyAre) {
    // The percent signs would be taken as conversions if the name were ever used as a printf
    // format.
    const std::string first = "%s%n%d a first image whose name is far longer than eight bytes";
    const std::string second = "second";
    write(first + ".bmp", bmp_filled(1, 1, {7, 7, 7}));
    write(second + ".bmp", bmp_filled(1, 1, {8, 8, 8}));

    const CommandResult result = run({first, second});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // 7 and 8 both have level 1, so the pixel is shared, and the line shows the second image's
    // value.
    EXPECT_EQ(result.out, "Found 8 8 8\n");
    EXPECT_TRUE(fs::exists(folder / (first + second + ".bmp")));
    EXPECT_TRUE(fs::exists(folder / (first + "_clear.bmp")));
    EXPECT_TRUE(fs::exists(folder / "second_clear.bmp"));
}

TEST_F(Command, ATopDownImageKeepsItsStorageOrder) {
    BmpLayout layout;
    layout.width = 1;
    layout.rows = 2;
    layout.top_down = true;
    const Bytes image = make_bmp(layout, {{100, 0, 0}, {0, 100, 0}});
    write("a.bmp", image);
    write("b.bmp", image);

    const CommandResult result = run({"a", "b"});
    EXPECT_EQ(result.status, 0);
    // The rows are taken in the order they are stored; turning the image over would print the
    // second line first.
    EXPECT_EQ(result.out, "Found 100 0 0\nFound 0 100 0\n");
    EXPECT_EQ(read("ab.bmp"), image);
}

TEST_F(Command, ReadsTheOldCoreHeaderAndWritesItBackAsItWas) {
    BmpLayout layout = bmp_layout(3, 2);
    layout.info_header_size = 12;
    layout.padding_byte = 0x5A;
    const std::vector<Rgba> pixels = {{10, 20, 30}, {200, 0, 0}, {0, 0, 0}, {90, 90, 90}, {0, 200, 0}, {12, 22, 26}};
    const Bytes first = make_bmp(layout, pixels);
    write("a.bmp", first);
    // {0, 201, 0} has the levels of {0, 200, 0}, and {11, 21, 29} those of both {10, 20, 30} and
    // {12, 22, 26}. These three pixels are the shared ones that in_second names.
    write("b.bmp", bmp_of(2, 1, {{0, 201, 0}, {11, 21, 29}}, 32));

    const CommandResult result = run({"a", "b"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "Found 0 201 0\nFound 11 21 29\n");
    auto in_second = [](const Rgba& p) { return p == Rgba{0, 200, 0} || p == Rgba{10, 20, 30} || p == Rgba{12, 22, 26}; };
    EXPECT_EQ(read("ab.bmp"), painted(layout, pixels, [&](const Rgba& p) { return !in_second(p); }));
    EXPECT_EQ(read("a_clear.bmp"), painted(layout, pixels, in_second));
}

TEST_F(Command, ImagesWithoutPixelsFinishAtOnceAndPassThroughUnchanged) {
    // One side is 0 and the other as large as the field allows; 0x80000001 is the same row count
    // stored from the top. Looping over the large side before noticing that there are no pixels
    // would take billions of steps.
    const struct {
        std::uint32_t width, stored_height;
    } claims[] = {{0, 0x7FFFFFFF}, {0x7FFFFFFF, 0}, {0, 0x80000001}};
    for (const auto& claim : claims) {
        // The bytes of the one pixel stay in the file behind the header. They now count as
        // trailing bytes and must be copied.
        const Bytes empty = with_field(with_field(bmp_filled(1, 1, {0, 0, 0}), 18, claim.width), 22, claim.stored_height);
        write("a.bmp", empty);
        write("b.bmp", empty);
        const CommandResult result = run({"a", "b"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(read("ab.bmp"), empty);
        EXPECT_EQ(read("a_clear.bmp"), empty);
    }
}

// What a failed run leaves: its line on standard error, status 1, the
// Found lines printed before it, and only the files written before it.
struct FailureCase {
    const char* name;
    // May skip the test instead of preparing it, which the test body asks about after the call.
    std::function<void(const Command&)> setup;
    std::vector<std::string> arguments;
    std::string err;
    std::string out;
    std::string listing;
};

// The tests below count on every pixel of both images having one and the same triple. So there is
// a single Found line, the combined image equals SHARED_A, and the clear images are all white: 2 x
// 2 at 24 bits for the first, 1 x 3 at 32 bits for the second.
const Bytes& SHARED_A = shared_pair().first;
const Bytes& SHARED_B = shared_pair().second;


void write_pair(const Command& c) {
    c.write("a.bmp", SHARED_A);
    c.write("b.bmp", SHARED_B);
}

#ifdef _WIN32

// Windows has no device whose every write fails for want of room; wine
// reaches Linux's /dev/full through its drive Z:, the root folder, and the
// write fails there as on a full disk.
std::optional<std::string> full_device() {
    const HMODULE system_library = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and Windows' own does not, so its address tells the two
    // apart without starting anything.
    if (system_library == nullptr || GetProcAddress(system_library, "wine_get_version") == nullptr) return std::nullopt;
    return "Z:\\dev\\full";
}

#else

std::optional<std::string> full_device() {
    if (!ON_LINUX) return std::nullopt;
    return "/dev/full";
}

#endif

// Skips the test where symbolic links cannot be made.
void make_symlink(const fs::path& target, const fs::path& link) {
    // A skip leaves only this function, and the caller goes on. A caller with more to do must ask
    // IsSkipped, as the failure test does.
    SKIP_UNLESS(POSIX, NO_SYMBOLIC_LINKS);
    fs::create_symlink(target, link);
}

void make_directory_symlink(const fs::path& target, const fs::path& link) {
    SKIP_UNLESS(POSIX, NO_SYMBOLIC_LINKS);
    fs::create_directory_symlink(target, link);
}

// gtest finds this by its argument's type and names a case with it; without it, it would print the
// bytes of the struct.
void PrintTo(const FailureCase& test, std::ostream* out) { *out << test.name; }

// Command brings the folder and run, and the second base brings GetParam, so one test body can
// serve both tables.
class CommandFailure : public Command, public ::testing::WithParamInterface<FailureCase> {};

// gtest takes only letters, digits and underscores in these names, and they must differ within a
// suite: "second input 16-bit" becomes second_input_16_bit. Two case names that differ only in
// punctuation would clash.
std::string case_name(const ::testing::TestParamInfo<FailureCase>& info) {
    std::string name = info.param.name;
    // The cast below matters because isalnum is undefined for negative values, which a plain char
    // can hold.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

TEST_P(CommandFailure, EndsWithOneLineAndLeavesWhatWasDone) {
    const FailureCase& test = GetParam();
    test.setup(*this);
    // The skip inside setup ended only setup. Without this line the command would run on a folder
    // that was never finished.
    if (IsSkipped()) return;
    const CommandResult result = run(test.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, test.err);
    EXPECT_EQ(result.out, test.out);
    // The whole listing is compared, so a temporary file left behind fails the case just as a
    // missing or extra image does.
    EXPECT_EQ(folder.listing(), test.listing);
}

// Expected where an image cannot be written, because the lines are printed before the first image.
// Runs refused earlier print nothing.
const std::string FOUND = "Found 11 21 29\n";

// These cases all expect no output and nothing in the folder but the inputs: both images are
// accepted before a line is printed or an image written.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CommandFailure,
    ::testing::Values(
        FailureCase{"first input missing", [](const Command& c) { c.write("b.bmp", SHARED_B); }, {"a", "b"}, NO_SUCH_FILE, "", "b.bmp"},
        FailureCase{"second input missing", [](const Command& c) { c.write("a.bmp", SHARED_A); }, {"a", "b"}, NO_SUCH_FILE, "", "a.bmp"},
        FailureCase{"first input not a BMP",
                    [](const Command& c) {
                        write_pair(c);
                        // The later write replaces the good a.bmp of write_pair. The first letter
                        // is the low byte, which the file stores first.
                        c.write("a.bmp", with_field(SHARED_A, 0, 'b' | 'm' << 8, 2));
                    },
                    {"a", "b"}, "Invalid file type\n", "", "a.bmp b.bmp"},
        FailureCase{"second input 16-bit",
                    [](const Command& c) {
                        write_pair(c);
                        c.write("b.bmp", with_field(SHARED_B, 28, 16, 2));
                    },
                    {"a", "b"}, "Invalid file depth\n", "", "a.bmp b.bmp"},
        FailureCase{"first input shorter than its header",
                    [](const Command& c) {
                        write_pair(c);
                        // The signature is there, but the file ends before the depth at byte 28.
                        c.write("a.bmp", Bytes(SHARED_A.begin(), SHARED_A.begin() + 20));
                    },
                    {"a", "b"}, "Truncated file\n", "", "a.bmp b.bmp"},
        FailureCase{"second input's pixels cut short",
                    [](const Command& c) {
                        write_pair(c);
                        // The second image has 32-bit rows, which carry no padding, so even one
                        // byte less cuts into a pixel.
                        c.write("b.bmp", Bytes(SHARED_B.begin(), SHARED_B.end() - 1));
                    },
                    {"a", "b"}, "Truncated file\n", "", "a.bmp b.bmp"},
        FailureCase{"first input of negative width",
                    [](const Command& c) {
                        write_pair(c);
                        // As a signed number this is -2.
                        c.write("a.bmp", with_field(SHARED_A, 18, 0xFFFFFFFEu));
                    },
                    {"a", "b"}, "Invalid image size\n", "", "a.bmp b.bmp"},
        FailureCase{"first input a folder",
                    [](const Command& c) {
                        c.write("b.bmp", SHARED_B);
                        fs::create_directory(c.folder / "a.bmp");
                    },
                    {"a", "b"}, "There was a problem reading the file\n", "", "a.bmp b.bmp"},
        FailureCase{"first input empty",
                    [](const Command& c) {
                        write_pair(c);
                        // An empty file is a readable one without a signature, so the complaint is
                        // about its type, not about reading.
                        c.write("a.bmp", {});
                    },
                    {"a", "b"}, "Invalid file type\n", "", "a.bmp b.bmp"},
        FailureCase{"first input a FIFO without a writer",
                    [](const Command& c) {
                        c.write("b.bmp", SHARED_B);
                        // Opening a FIFO to read normally waits for a writer, and none will come:
                        // a command that did so would hang here instead of failing.
                        make_fifo(c.folder / "a.bmp");
                    },
                    {"a", "b"}, "There was a problem reading the file\n", "", "a.bmp b.bmp"},
        FailureCase{"second input a link to a device",
                    [](const Command& c) {
                        c.write("a.bmp", SHARED_A);
                        SKIP_UNLESS(POSIX, NO_DEVICES);
                        // /dev/zero has no end, so reading it until the end of the file would
                        // never finish.
                        make_symlink("/dev/zero", c.folder / "b.bmp");
                    },
                    {"a", "b"}, "There was a problem reading the file\n", "", "a.bmp b.bmp"},
        FailureCase{"first input a socket",
                    [](const Command& c) {
                        c.write("b.bmp", SHARED_B);
                        // A socket cannot be opened like a file, yet it must get the line of a
                        // reading problem, as the folder and the FIFO do.
                        make_socket(c.folder / "a.bmp");
                    },
                    {"a", "b"}, "There was a problem reading the file\n", "", "a.bmp b.bmp"},
        FailureCase{"second input's pixels inside its header",
                    [](const Command& c) {
                        write_pair(c);
                        // Byte 30 is just behind the fields that are read but still inside the
                        // info header, which ends at 54.
                        c.write("b.bmp", with_field(SHARED_B, 10, 30));
                    },
                    {"a", "b"}, "Invalid pixel offset\n", "", "a.bmp b.bmp"},
        FailureCase{"first input's pixel offset at 0",
                    [](const Command& c) {
                        write_pair(c);
                        c.write("a.bmp", with_field(SHARED_A, 10, 0));
                    },
                    {"a", "b"}, "Invalid pixel offset\n", "", "a.bmp b.bmp"},
        FailureCase{"first input of 4 GiB",
                    [](const Command& c) {
                        write_pair(c);
                        // The header and the rows stay valid and zeros are added behind them, so
                        // only the length of 2^32 bytes can be the reason to refuse it.
                        fs::resize_file(c.folder / "a.bmp", std::uintmax_t{1} << 32);
                    },
                    {"a", "b"}, "There was a problem reading the file\n", "", "a.bmp b.bmp"},
        FailureCase{"first input of 4 GiB that is not a BMP",
                    [](const Command& c) {
                        write_pair(c);
                        c.write("a.bmp", {'P', 'K', 3, 4});
                        // As long as the file of the case before but with another verdict: the
                        // signature is judged before the length.
                        fs::resize_file(c.folder / "a.bmp", std::uintmax_t{1} << 32);
                    },
                    {"a", "b"}, "Invalid file type\n", "", "a.bmp b.bmp"}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    Outputs, CommandFailure,
    ::testing::Values(
        FailureCase{"empty second name: the combined image would be the first input",
                    [](const Command& c) {
                        c.write("a.bmp", SHARED_A);
                        c.write(".bmp", SHARED_B);
                    },
                    {"a", ""}, "Refusing to overwrite an input file\n", "", ".bmp a.bmp"},
        FailureCase{"empty first name: the combined image would be the second input",
                    [](const Command& c) {
                        c.write(".bmp", SHARED_A);
                        c.write("b.bmp", SHARED_B);
                    },
                    {"", "b"}, "Refusing to overwrite an input file\n", "", ".bmp b.bmp"},
        FailureCase{"a clear image would be the second input",
                    [](const Command& c) {
                        c.write("a.bmp", SHARED_A);
                        c.write("a_clear.bmp", SHARED_B);
                    },
                    {"a", "a_clear"}, "Refusing to overwrite an input file\n", "", "a.bmp a_clear.bmp"},
        FailureCase{"an output is a link to an input",
                    [](const Command& c) {
                        write_pair(c);
                        make_symlink("b.bmp", c.folder / "a_clear.bmp");
                    },
                    {"a", "b"}, "Refusing to overwrite an input file\n", "", "a.bmp a_clear.bmp b.bmp"},
        FailureCase{"an output is a hard link to an input",
                    [](const Command& c) {
                        write_pair(c);
                        fs::create_hard_link(c.folder / "a.bmp", c.folder / "b_clear.bmp");
                    },
                    {"a", "b"}, "Refusing to overwrite an input file\n", "", "a.bmp b.bmp b_clear.bmp"},
        FailureCase{"an output names an input through a linked folder",
                    [](const Command& c) {
                        c.write("a.bmp", SHARED_A);
                        c.write("a_clear.bmp", SHARED_B);
                        make_directory_symlink(".", c.folder / "same");
                    },
                    {"a", "same/a_clear"}, "Refusing to overwrite an input file\n", "", "a.bmp a_clear.bmp same"},
        FailureCase{"an output names an input through another folder",
                    [](const Command& c) {
                        write_pair(c);
                        fs::create_directory(c.folder / "sub");
                    },
                    {"a", "sub/../a_clear"}, "Refusing to overwrite an input file\n", "", "a.bmp b.bmp sub"},
        // The kernel finds no "nowhere", so these names lead nowhere: the
        // first input is not found. Windows folds ".." before it looks, so
        // there the combined image is the second input.
        FailureCase{"names through a folder that does not exist",
                    write_pair, {"nowhere/../", "b"},
                    ON_WINDOWS ? "Refusing to overwrite an input file\n" : NO_SUCH_FILE, "", "a.bmp b.bmp"},
        FailureCase{"the combined image's folder is missing",
                    [](const Command& c) {
                        c.write("a.bmp", SHARED_A);
                        fs::create_directory(c.folder / "x");
                        c.write("x/b.bmp", SHARED_B);
                    },
                    {"a", "x/b"}, writing_failure("ax/b.bmp", system_reason(ENOENT, WINDOWS_PATH_NOT_FOUND)), FOUND, "a.bmp x"},
        // The name goes into the line as it is, never as a format.
        FailureCase{"the combined image's folder is missing, its name a format",
                    [](const Command& c) {
                        c.write("%s%n.bmp", SHARED_A);
                        fs::create_directory(c.folder / "x");
                        c.write("x/b.bmp", SHARED_B);
                    },
                    {"%s%n", "x/b"}, writing_failure("%s%nx/b.bmp", system_reason(ENOENT, WINDOWS_PATH_NOT_FOUND)), FOUND,
                    "%s%n.bmp x"},
        FailureCase{"the combined image's name is a folder",
                    [](const Command& c) {
                        write_pair(c);
                        fs::create_directory(c.folder / "ab.bmp");
                    },
                    {"a", "b"}, writing_failure("ab.bmp", "Is a directory"), FOUND, "a.bmp ab.bmp b.bmp"},
        FailureCase{"the second clear image's name is a folder",
                    [](const Command& c) {
                        write_pair(c);
                        fs::create_directory(c.folder / "b_clear.bmp");
                    },
                    {"a", "b"}, writing_failure("b_clear.bmp", "Is a directory"), FOUND, "a.bmp a_clear.bmp ab.bmp b.bmp b_clear.bmp"}),
    case_name);

// Where standard output is a regular file, an output that reaches it would
// replace it behind the stream, and the Found lines would go with the old
// file, which no name leads to any more: the run refuses before it writes
// anything. A device, as a pipe or a terminal, is written in place, after
// the lines.
TEST(CommandStandardOutput, AnOutputThatIsTheFileOfStandardOutputIsRefused) {
    const std::string refused = "Refusing to overwrite standard output\n";
    const struct {
        const char* what;
        const char* standard_output;  // in the folder, or a system path
        std::function<void(const fs::path&)> reach;
        bool posix_only;
        int status;
        std::string err;
        std::string listing;
    } cases[] = {
        {"the combined image's own name", "ab.bmp", [](const fs::path&) {}, false, 1, refused, "a.bmp ab.bmp b.bmp"},
        {"a hard link to it", "log.txt",
         [](const fs::path& folder) { fs::create_hard_link(folder / "log.txt", folder / "a_clear.bmp"); }, false, 1,
         refused, "a.bmp a_clear.bmp b.bmp log.txt"},
        {"a link to /dev/stdout", "log.txt",
         [](const fs::path& folder) { fs::create_symlink("/dev/stdout", folder / "b_clear.bmp"); }, true, 1, refused,
         "a.bmp b.bmp b_clear.bmp log.txt"},
        {"a device, written in place", "/dev/null",
         [](const fs::path& folder) { fs::create_symlink("/dev/null", folder / "b_clear.bmp"); }, true, 0, "",
         "a.bmp a_clear.bmp ab.bmp b.bmp b_clear.bmp"},
    };
    std::string skipped;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        if (test.posix_only && ON_WINDOWS) {
            skipped += std::string(" ") + test.what + ": " + NO_DEVICES + ";";
            continue;
        }
        const ScratchFolder folder;
        write_file_bytes(folder / "a.bmp", SHARED_A);
        write_file_bytes(folder / "b.bmp", SHARED_B);
        const bool in_folder = std::string(test.standard_output).find('/') == std::string::npos;
        const fs::path standard_output = in_folder ? folder / test.standard_output : fs::path(test.standard_output);
        if (in_folder) write_file_bytes(standard_output, {});
        test.reach(folder.path());
        CommandOptions options;
        options.folder = folder.path();
        options.standard_output = standard_output.string();
        const CommandResult result = run_executable({"a", "b"}, options);
        EXPECT_EQ(result.status, test.status);
        EXPECT_EQ(result.err, test.err);
        EXPECT_EQ(folder.listing(), test.listing);
        // Nothing was written: not even the Found lines.
        if (in_folder) {
            EXPECT_EQ(read_file_bytes(standard_output), Bytes());
        }
        // The clean-up follows no link out of the folder.
        std::error_code ignored;
        fs::remove(folder / "b_clear.bmp", ignored);
    }
    if (!skipped.empty()) std::cout << "not tried:" << skipped << "\n";
}

TEST_F(Command, EndsEachFoundLineAsTheSystemsTextStreamsDo) {
    write_pair(*this);
    CommandOptions options;
    // Standard output goes straight to a file, which is read back as bytes, so the line end is
    // seen just as the command wrote it.
    options.standard_output = (folder / "found.txt").string();
    const CommandResult result = run({"a", "b"}, options);
    EXPECT_EQ(result.status, 0);
    const Bytes found = read("found.txt");
    const std::string line_end = ON_WINDOWS ? "\r\n" : "\n";
    EXPECT_EQ(std::string(found.begin(), found.end()), "Found 11 21 29" + line_end);
}

TEST_F(Command, AnOutputThatOnlyLooksLikeAnInputIsWritten) {
    // lnk/.. is deep, the folder of the link's target, not this folder: the
    // first clear image deep/a_clear.bmp is not the second input a_clear.bmp.
    SKIP_UNLESS(POSIX, NO_SYMBOLIC_LINKS);
    fs::create_directories(folder / "deep" / "inner");
    fs::create_directory_symlink("deep/inner", folder / "lnk");
    // Shortening lnk/../a_clear.bmp as text gives a_clear.bmp, the second input, and would refuse
    // this run without cause. The path has to be resolved through the link.
    write("deep/a.bmp", SHARED_A);
    write("a_clear.bmp", SHARED_B);
    const CommandResult result = run({"lnk/../a", "a_clear"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, FOUND);
    EXPECT_EQ(read("a_clear.bmp"), SHARED_B);
    // The name is lnk/../a followed by a_clear, so the combined image also lands in deep.
    EXPECT_EQ(read("deep/aa_clear.bmp"), SHARED_A);
    EXPECT_EQ(read("deep/a_clear.bmp"), bmp_filled(2, 2, WHITE));
    EXPECT_EQ(read("a_clear_clear.bmp"), bmp_filled(1, 3, WHITE, 32));
}

TEST_F(Command, AnOutputThroughAMissingFolderFailsWithTheKernelsReason) {
    // From sub/deeper, ../../ref../../o2.bmp folds to ../../o2.bmp, the
    // second input, as a name; the kernel finds no folder "ref.." and makes
    // no file. Windows folds ".." by name before it looks: there it is the
    // input.
    fs::create_directories(folder / "sub" / "deeper");
    write("ref.bmp", SHARED_A);
    write("o2.bmp", SHARED_B);
    CommandOptions options;
    options.folder = folder / "sub" / "deeper";
    const CommandResult result = run_executable({"../../ref", "../../o2"}, options);
    EXPECT_EQ(result.status, 1);
    if (ON_WINDOWS) {
        EXPECT_EQ(result.err, "Refusing to overwrite an input file\n");
        EXPECT_EQ(result.out, "");
    } else {
        EXPECT_EQ(result.err, writing_failure("../../ref../../o2.bmp", system_reason(ENOENT, WINDOWS_PATH_NOT_FOUND)));
        EXPECT_EQ(result.out, FOUND);
    }
    EXPECT_EQ(read("o2.bmp"), SHARED_B);
    EXPECT_EQ(folder.listing(), "o2.bmp ref.bmp sub");
    EXPECT_TRUE(fs::is_empty(folder / "sub" / "deeper"));
}

TEST_F(Command, ReplacesExistingOutputsWholeAndKeepsTheirModes) {
    SKIP_UNLESS(POSIX, NO_MODE_BITS);
    write_pair(*this);
    // Much longer than the new images of 70 and 66 bytes, so a leftover tail would show.
    for (const char* name : {"ab.bmp", "a_clear.bmp", "b_clear.bmp"}) write(name, Bytes(5000, 0x55));
    // Mode 0600, which a newly created file would not get under the usual umask of 022, so finding
    // it afterwards means it was carried over.
    const fs::perms own_mode = fs::perms::owner_read | fs::perms::owner_write;
    fs::permissions(folder / "a_clear.bmp", own_mode);
    const CommandResult result = run({"a", "b"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, FOUND);
    EXPECT_EQ(read("ab.bmp"), SHARED_A);
    EXPECT_EQ(read("a_clear.bmp"), bmp_filled(2, 2, WHITE));
    EXPECT_EQ(read("b_clear.bmp"), bmp_filled(1, 3, WHITE, 32));
    EXPECT_EQ(fs::status(folder / "a_clear.bmp").permissions(), own_mode);
    EXPECT_EQ(folder.listing(), "a.bmp a_clear.bmp ab.bmp b.bmp b_clear.bmp");
}

TEST_F(Command, AnOutputThatMayNotBeWrittenIsKept) {
#ifndef _WIN32
    if (running_as_root()) GTEST_SKIP() << "root may write any file";
#endif
    write_pair(*this);
    const Bytes previous(10, 0x55);
    write("a_clear.bmp", previous);
    fs::permissions(folder / "a_clear.bmp", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const CommandResult result = run({"a", "b"});
    fs::permissions(folder / "a_clear.bmp", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, writing_failure("a_clear.bmp", system_reason(EACCES, WINDOWS_ACCESS_DENIED)));
    EXPECT_EQ(read("a_clear.bmp"), previous);
    EXPECT_EQ(folder.listing(), "a.bmp a_clear.bmp ab.bmp b.bmp");
}

TEST_F(Command, AnOutputNamingAnInputInOtherCaseIsRefusedWhereNamesIgnoreCase) {
    SKIP_UNLESS(WINDOWS, CASE_SENSITIVE_NAMES);
    write("a.bmp", SHARED_A);
    // The first clear image is a_clear.bmp, the same file as this input where case does not count.
    write("A_CLEAR.bmp", SHARED_B);
    const CommandResult result = run({"a", "A_CLEAR"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Refusing to overwrite an input file\n");
    EXPECT_EQ(folder.listing(), "A_CLEAR.bmp a.bmp");
}

TEST_F(Command, AWriteCutShortKeepsTheFileItWouldHaveReplaced) {
    SKIP_UNLESS(POSIX, NO_RESOURCE_LIMITS);
    write("a.bmp", bmp_filled(8, 8, {10, 20, 30}));  // 54 + 8 * 24 bytes
    write("b.bmp", SHARED_B);
    const Bytes previous(10, 0x55);
    write("ab.bmp", previous);
    CommandOptions options;
    options.file_size_limit = 128;
    const CommandResult result = run({"a", "b"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, writing_failure("ab.bmp", "File too large"));
    EXPECT_EQ(result.out, FOUND);
    EXPECT_EQ(read("ab.bmp"), previous);
    EXPECT_EQ(folder.listing(), "a.bmp ab.bmp b.bmp");
}

TEST_F(Command, AFullStandardOutputFailsTheRunBeforeAnyImage) {
    const std::optional<std::string> full = full_device();
    if (!full) GTEST_SKIP() << (ON_WINDOWS ? NO_FULL_DEVICE : NO_DEV_FULL);
    write("a.bmp", SHARED_A);
    write("b.bmp", SHARED_B);
    CommandOptions options;
    // The few bytes of a Found line fit in the stream's buffer, so the error may show only when it
    // is flushed. The command has to flush and look at the result before it writes an image.
    options.standard_output = *full;
    const CommandResult result = run({"a", "b"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error writing standard output: " + system_reason(ENOSPC, WINDOWS_DISK_FULL) + "\n");
    EXPECT_EQ(folder.listing(), "a.bmp b.bmp");
}

TEST_F(Command, HelpAndVersionThatCannotBeWrittenFail) {
    const std::optional<std::string> full = full_device();
    if (!full) GTEST_SKIP() << (ON_WINDOWS ? NO_FULL_DEVICE : NO_DEV_FULL);
    CommandOptions options;
    options.standard_output = *full;
    // Both texts are short enough to sit in the buffer until the end, so a run that does not flush
    // and check would report success.
    for (const char* option : {"--help", "--version"}) {
        const CommandResult result = run({option}, options);
        EXPECT_EQ(result.status, 1) << option;
        EXPECT_EQ(result.err, "Error writing standard output: " + system_reason(ENOSPC, WINDOWS_DISK_FULL) + "\n")
            << option;
    }
}

TEST_F(Command, AReaderThatWentAwayFailsTheRunInsteadOfKillingIt) {
    write("a.bmp", SHARED_A);
    write("b.bmp", SHARED_B);
    CommandOptions options;
    // Writing to a pipe without a reader raises SIGPIPE, which by default kills the process
    // without a word. Status 1 and a line of its own mean that the command gets the error instead.
    options.broken_pipe_standard_output = true;
    const CommandResult result = run({"a", "b"}, options);
    EXPECT_EQ(result.status, 1);
    // Windows' pipe is "being closed" once its reader has gone.
    EXPECT_EQ(result.err, "Error writing standard output: " + system_reason(EPIPE, WINDOWS_NO_DATA) + "\n");
    EXPECT_EQ(folder.listing(), "a.bmp b.bmp");
}

// On Windows a process started without standard output has none at all,
// and fails as on Linux.
TEST_F(Command, AClosedStandardOutputFailsTheRunAndCatchesNoImage) {
    write("a.bmp", SHARED_A);
    write("b.bmp", SHARED_B);
    CommandOptions options;
    // On POSIX a file that is opened takes the lowest free descriptor, here the 1 of standard
    // output. The Found lines could then land inside a BMP file, so the inputs are compared as
    // well.
    options.close_standard_output = true;
    const CommandResult result = run({"a", "b"}, options);
    EXPECT_EQ(result.status, 1);
    // On Windows too the C library, not the system, finds the stream unbound.
    EXPECT_EQ(result.err, "Error writing standard output: Bad file descriptor\n");
    EXPECT_EQ(folder.listing(), "a.bmp b.bmp");
    EXPECT_EQ(read("a.bmp"), SHARED_A);
    EXPECT_EQ(read("b.bmp"), SHARED_B);
}

TEST_F(Command, RunsOutOfMemoryWithOneLine) {
#if defined(COMMON_COLOURS_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
    SKIP_UNLESS(POSIX, NO_RESOURCE_LIMITS);
    SKIP_UNLESS(LINUX, NO_ADDRESS_SPACE_LIMIT);
    if (under_emulator()) GTEST_SKIP() << "the emulator ignores the address space limit";
    // 64 MiB of file and as much again of pixels, under a 96 MiB limit.
    write("a.bmp", bmp_filled(4096, 4096, {1, 2, 3}, 32));
    write("b.bmp", SHARED_B);
    CommandOptions options;
    // The file's 4096 * 4096 * 4 bytes fit under this limit, but the pixels beside them do not, so
    // it is the second large block that fails.
    options.address_space_limit = 96ul << 20;
    const CommandResult result = run({"a", "b"}, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Out of memory\n");
    EXPECT_EQ(folder.listing(), "a.bmp b.bmp");
}

TEST_F(Command, ALargeFileThatIsNoBmpIsRefusedWithoutReadingIt) {
#if defined(COMMON_COLOURS_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
    SKIP_UNLESS(POSIX, NO_RESOURCE_LIMITS);
    if (under_emulator()) GTEST_SKIP() << "the emulator ignores the address space limit";
    // Sparse files of 3 GiB under a limit of 32 MiB: the one whose header
    // is accepted shows that reading either whole would run out of memory.
    const struct {
        const char* name;
        Bytes first_bytes;
        std::string err;
    } cases[] = {
        {"no BMP", {'P', 'K', 3, 4}, "Invalid file type\n"},
        {"a BMP of 2 x 2 pixels and 3 GiB after them", SHARED_A, "Out of memory\n"},
    };
    write("b.bmp", SHARED_B);
    for (const auto& test : cases) {
        write("a.bmp", test.first_bytes);
        // 3 GiB is below the 4 GiB at which the command refuses a BMP for its length, so the
        // accepted header really leads to an attempt to hold the file in memory.
        fs::resize_file(folder / "a.bmp", std::uintmax_t{3} << 30);
        CommandOptions options;
        // Small enough that the first case can pass only if the signature is judged before memory
        // is taken for the whole file.
        options.address_space_limit = 32ul << 20;
        const CommandResult result = run({"a", "b"}, options);
        EXPECT_EQ(result.status, 1) << test.name;
        EXPECT_EQ(result.err, test.err) << test.name;
        EXPECT_EQ(folder.listing(), "a.bmp b.bmp") << test.name;
    }
}

TEST_F(Command, AnImageOf400MBFitsA32BitWindowsProcess) {
    SKIP_UNLESS(WINDOWS, ONLY_32_BIT_WINDOWS_HELD_TO_2_GIB);
    if (sizeof(void*) > 4) GTEST_SKIP() << ONLY_32_BIT_WINDOWS_HELD_TO_2_GIB;
    // A valid 32-bit image of 10000 x 10000 black pixels, in a sparse file:
    // it and its clone take 1.6 GB at once. It is the second image, so that
    // only its clear image is as large.
    const Bytes header = with_field(with_field(bmp_filled(1, 1, {0, 0, 0}, 32), 18, 10000), 22, 10000);
    // Only the header is written; resizing adds the pixel bytes as zeros, which are the black
    // pixels.
    write("b.bmp", Bytes(header.begin(), header.begin() + 54));
    const std::uintmax_t size = 54 + std::uintmax_t{10000} * 10000 * 4;
    fs::resize_file(folder / "b.bmp", size);
    write("a.bmp", bmp_filled(1, 1, {0, 0, 0}));
    const CommandResult result = run({"a", "b"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "Found 0 0 0\n");
    // Only the length is compared, 400000054 bytes, so this test never loads the large result.
    EXPECT_EQ(fs::file_size(folder / "b_clear.bmp"), size);
}

TEST_F(Command, AnImageLargerThanTheAddressSpaceRunsOutOfMemory) {
    if (sizeof(void*) > 4) GTEST_SKIP() << "a 64-bit process has room for an image of 3 GiB";
    // A valid 24-bit image of 1024 x 1048576 pixels: 3 GiB of pixel rows,
    // whose sizes would wrap in 32 bits. The file is sparse.
    const Bytes header = with_field(with_field(bmp_filled(1, 1, {1, 2, 3}), 18, 1024), 22, 1u << 20);
    write("a.bmp", Bytes(header.begin(), header.begin() + 54));
    // The header is again followed by nothing but added zeros. Four bytes for each of the 1024 *
    // 1048576 pixels make 2^32, which is 0 in 32 bits: an unchecked size would ask for almost no
    // memory and then write past it, instead of ending with the line below.
    fs::resize_file(folder / "a.bmp", 54 + (std::uintmax_t{3} << 30));
    write("b.bmp", SHARED_B);
    const CommandResult result = run({"a", "b"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Out of memory\n");
    EXPECT_EQ(folder.listing(), "a.bmp b.bmp");
}

}  // namespace
