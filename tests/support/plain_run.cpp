/*
 * Runs the command once on the shared pair in a scratch folder, keeps its standard output and
 * files in memory, and compares the files of other folders with them byte for byte.
 */
#include "plain_run.h"

#include <gtest/gtest.h>

#include "bmp_maker.h"
#include "run_command.h"
#include "scratch_folder.h"
#include "test_images.h"

namespace {

const char* const OUTPUTS[] = {"ab.bmp", "a_clear.bmp", "b_clear.bmp"};

}  // namespace

void put_pair(const std::filesystem::path& folder) {
    write_file_bytes(folder / "a.bmp", shared_pair().first);
    write_file_bytes(folder / "b.bmp", shared_pair().second);
}

const PlainRun& plain_run() {
    // The initialiser runs on the first call only, so later comparisons start no further command.
    static const PlainRun run = [] {
        const ScratchFolder folder;
        put_pair(folder.path());
        CommandOptions options;
        options.folder = folder.path();
        PlainRun made;
        made.out = run_executable({"a", "b"}, options).out;
        for (const char* output : OUTPUTS) made.outputs[output] = read_file_bytes(folder / output);
        return made;
    }();
    return run;
}

void expect_plain_outputs(const std::filesystem::path& folder) {
    // at() finds every name, since plain_run() fills its map from this same list.
    for (const char* output : OUTPUTS) EXPECT_EQ(read_file_bytes(folder / output), plain_run().outputs.at(output)) << output;
}
