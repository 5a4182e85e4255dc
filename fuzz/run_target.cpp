// Fuzz target: the whole run of the command (the survey, the Found lines,
// the combined image and the two clear images) on two fuzzed files in a
// scratch folder. A run with a file the header checks reject must fail with
// their rules' answer for the first such file, having printed and written
// nothing. Otherwise every output must be its input with only whole pixels
// painted white, a 32-bit pixel keeping its fourth byte; each pixel of the
// first image must keep its colour in exactly one of the combined image and
// the first clear image; and what is painted and printed must be what the
// level triples of the two files call for.
#ifdef _WIN32
#include <io.h>
#else
#include <stdlib.h>
#include <unistd.h>
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "bmp_header.h"
#include "compare/run.h"
#include "compare/run_files.h"
#include "fuzz_check.h"
#include "fuzz_pair.h"
#include "header_oracle.h"
#include "unique_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The folder one fuzzing process works in, removed when it ends normally.
// Standard output, which carries the Found lines, is a file in it.
struct Scratch {
    fs::path folder;
    fs::path first_name;
    fs::path second_name;
    RunFiles files;
    fs::path found_lines;

    Scratch() {
        // Memory-backed where there is such a folder: each run writes three
        // files. TMPDIR, where it is set, says where instead, so that a
        // caller can remove what libFuzzer's end leaves, and only that.
        const char* chosen = std::getenv("TMPDIR");
        const bool shared_memory = (chosen == nullptr || *chosen == '\0') && fs::is_directory("/dev/shm");
        const fs::path base = shared_memory ? fs::path("/dev/shm") : fs::temp_directory_path();
#ifdef _WIN32
        folder = make_unique_folder(base, "common_colours_fuzz_");
#else
        std::string name = (base / "common_colours_fuzz_XXXXXX").string();
        FUZZ_CHECK(mkdtemp(name.data()) != nullptr, "a scratch folder is made");
        folder = name;
#endif
        // Absolute names, so that the run does not depend on the working
        // folder, in which libFuzzer keeps what it finds.
        first_name = folder / "a";
        second_name = folder / "b";
        files = run_files(first_name, second_name);
        // The combined image is named by the two names joined, so it lies in
        // a folder named after both.
        fs::create_directories(fs::path(files.combined_output).parent_path());
        found_lines = folder / "found.txt";
#ifdef _WIN32
        // In binary, so that the lines are compared as the run printed them.
        FUZZ_CHECK(_wfreopen(found_lines.c_str(), L"wb", stdout) != nullptr, "standard output goes to a file");
#else
        FUZZ_CHECK(std::freopen(found_lines.c_str(), "w", stdout) != nullptr, "standard output goes to a file");
#endif
    }

    ~Scratch() {
        // Windows removes no file that is still open, and standard output
        // is open on found.txt until the process ends.
        std::fflush(stdout);
#ifdef _WIN32
        std::freopen("NUL", "wb", stdout);
#endif
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

const Scratch& scratch() {
    static const Scratch made;
    return made;
}

void write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    FUZZ_CHECK(out.good(), "an input is written to the scratch folder");
}

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    FUZZ_CHECK(in.good(), "an output of the run exists");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Image {
    Bytes bytes;
    BitmapHeader header;
};

// Visits the stored pixels in the command's scan order, x outer, y inner,
// with the offset of each in the file.
template <typename Visit>
void for_each_stored_pixel(const Image& image, Visit visit) {
    const BitmapHeader& header = image.header;
    if (header.width == 0 || header.height == 0) return;
    for (std::uint32_t x = 0; x < header.width; ++x)
        for (std::uint32_t y = 0; y < header.height; ++y) visit(stored_pixel_at(header, x, y));
}

// The level triple of the pixel stored at offset, as one index.
std::size_t triple_at(const Bytes& bytes, std::size_t offset) {
    auto level = [](std::uint8_t value) { return (std::size_t{value} + 1) >> 3; };
    return (level(bytes[offset + 2]) * 33 + level(bytes[offset + 1])) * 33 + level(bytes[offset]);
}

bool is_white(const std::uint8_t* pixel) { return pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255; }

enum class Fate { kept, painted, white };  // white: white before, so kept and painted look alike

// Checks that output is input with only whole pixels painted white and
// returns what became of each pixel, in scan order.
std::vector<Fate> fates(const Image& input, const Bytes& output, const char* which) {
    FUZZ_CHECK(output.size() == input.bytes.size(), which);
    std::vector<bool> colour_byte(input.bytes.size(), false);
    std::vector<Fate> result;
    for_each_stored_pixel(input, [&](std::size_t at) {
        for (std::size_t i = 0; i < 3; ++i) colour_byte[at + i] = true;
        const std::uint8_t* before = input.bytes.data() + at;
        const std::uint8_t* after = output.data() + at;
        const bool kept = before[0] == after[0] && before[1] == after[1] && before[2] == after[2];
        FUZZ_CHECK(kept || is_white(after), which);
        result.push_back(is_white(before) ? Fate::white : kept ? Fate::kept : Fate::painted);
    });
    // The fourth byte of a 32-bit pixel is no colour byte: it must stay too.
    for (std::size_t i = 0; i < output.size(); ++i) FUZZ_CHECK(colour_byte[i] || output[i] == input.bytes[i], which);
    return result;
}

// Painted pixels are those whose triple is shared (a clear image) or not
// shared (the combined image); pure white pixels look alike either way.
void check_painted(const Image& input, const std::vector<Fate>& fate, const std::vector<bool>& shared, bool paint_shared,
                   const char* which) {
    std::size_t i = 0;
    for_each_stored_pixel(input, [&](std::size_t at) {
        if (fate[i] != Fate::white) FUZZ_CHECK((fate[i] == Fate::painted) == (shared[triple_at(input.bytes, at)] == paint_shared), which);
        ++i;
    });
}

std::string read_found_lines() {
    const Bytes bytes = read_file(scratch().found_lines);
    return {bytes.begin(), bytes.end()};
}

// Only the inputs, standard output and the outputs, if the run wrote them.
void check_no_stray_files(const Scratch& s, bool outputs_written) {
    std::set<fs::path> expected = {s.files.first_input, s.files.second_input, s.found_lines, s.folder / "a"};
    if (outputs_written) expected.insert({s.files.first_clear_output, s.files.second_clear_output});
    for (const fs::directory_entry& entry : fs::directory_iterator(s.folder))
        FUZZ_CHECK(expected.count(entry.path()) == 1, "no temporary file or unmade output is left beside the outputs");
    const fs::path combined_folder = fs::path(s.files.combined_output).parent_path();
    for (const fs::directory_entry& entry : fs::directory_iterator(combined_folder))
        FUZZ_CHECK(outputs_written && entry.path() == s.files.combined_output,
                   "no temporary file or unmade output is left beside the combined image");
}

// Reads the header of an image the checks accept, for the expectations of the run.
bool accepted(Image& image) {
    if (expected_rejection(image.bytes.data(), image.bytes.size()) != BitmapFailureKind::none) return false;
    const CheckedHeader checked = bitmap_read_header(image.bytes.data(), image.bytes.size());
    FUZZ_CHECK(!failed(checked.failure), "the header checks accept what their rules accept");
    image.header = checked.header;
    return true;
}

void check_failed_run(const RunFailure& failure, const Image& rejected) {
    FUZZ_CHECK(failure.what == RunFailureWhat(expected_rejection(rejected.bytes.data(), rejected.bytes.size())) &&
                   failure.error_number == 0,
               "the run fails with the header checks' answer for the first rejected file");
    FUZZ_CHECK(read_found_lines().empty(), "a run that fails on an input prints no Found line");
    check_no_stray_files(scratch(), false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzPair pair = fuzz_pair_split(data, size);
    Image first{{pair.first.begin(), pair.first.end()}, {}};
    Image second{{pair.second.begin(), pair.second.end()}, {}};
    // The run loads the first image before the second; a rejected one ends
    // it. The pixels of an image it loads must fit in the memory allowed.
    const bool first_accepted = accepted(first);
    if (first_accepted && !fuzz_pixels_fit(first.header)) return 0;
    const bool second_accepted = first_accepted && accepted(second);
    if (second_accepted && !fuzz_pixels_fit(second.header)) return 0;

    const Scratch& s = scratch();
    write_file(s.files.first_input, pair.first);
    write_file(s.files.second_input, pair.second);
    std::error_code ignored;
    for (const fs::path* output : {&s.files.combined_output, &s.files.first_clear_output, &s.files.second_clear_output})
        fs::remove(*output, ignored);
    std::fflush(stdout);
#ifdef _WIN32
    FUZZ_CHECK(_chsize_s(_fileno(stdout), 0) == 0, "standard output is emptied");
#else
    FUZZ_CHECK(ftruncate(fileno(stdout), 0) == 0, "standard output is emptied");
#endif
    std::rewind(stdout);

    const RunFailure failure = try_run_common_colours(s.first_name.c_str(), s.second_name.c_str());
    std::fflush(stdout);
    if (!first_accepted || !second_accepted) {
        check_failed_run(failure, first_accepted ? second : first);
        return 0;
    }
    FUZZ_CHECK(!failed(failure), "the run succeeds");

    // What the run must have found, worked out from the stored bytes.
    std::vector<bool> in_first(33 * 33 * 33, false), shared(33 * 33 * 33, false);
    for_each_stored_pixel(first, [&](std::size_t at) { in_first[triple_at(first.bytes, at)] = true; });
    std::string found;
    for_each_stored_pixel(second, [&](std::size_t at) {
        const std::size_t triple = triple_at(second.bytes, at);
        if (!in_first[triple] || shared[triple]) return;
        shared[triple] = true;
        const std::uint8_t* pixel = second.bytes.data() + at;
        found += "Found " + std::to_string(pixel[2]) + " " + std::to_string(pixel[1]) + " " + std::to_string(pixel[0]) + "\n";
    });
    FUZZ_CHECK(read_found_lines() == found, "one Found line per shared triple, from its first pixel in the second image");

    const std::vector<Fate> combined = fates(first, read_file(s.files.combined_output), "the combined image paints only whole pixels white");
    const std::vector<Fate> first_clear = fates(first, read_file(s.files.first_clear_output), "the first clear image paints only whole pixels white");
    const std::vector<Fate> second_clear = fates(second, read_file(s.files.second_clear_output), "the second clear image paints only whole pixels white");
    for (std::size_t i = 0; i < combined.size(); ++i)
        if (combined[i] != Fate::white)
            FUZZ_CHECK((combined[i] == Fate::kept) != (first_clear[i] == Fate::kept),
                       "a pixel of the first image keeps its colour in exactly one of the combined and its clear image");
    check_painted(first, combined, shared, false, "the combined image paints the unshared pixels");
    check_painted(first, first_clear, shared, true, "the first clear image paints the shared pixels");
    check_painted(second, second_clear, shared, true, "the second clear image paints the shared pixels");
    check_no_stray_files(s, true);
    return 0;
}
