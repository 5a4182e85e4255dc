// A whole run in folders that refuse removing files, faked as
// faked_sandbox.h fakes them, in the test's own process: an output written
// with a hidden name left beside it stops nothing, so every output is
// written where ">" writes it, and each name that stays is told, empty.
#include <gtest/gtest.h>

#include "platform_skips.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "bmp_maker.h"
#include "compare/run.h"
#include "faked_sandbox.h"
#include "posix_files.h"
#include "scratch_folder.h"
#include "test_images.h"

namespace {

namespace fs = std::filesystem;

// The run composes its output names from its inputs', so it runs from
// within the folder, and the test's working folder comes back however it
// ends.
struct WorkingFolder {
    fs::path before = fs::current_path();
    explicit WorkingFolder(const fs::path& folder) { fs::current_path(folder); }
    ~WorkingFolder() { fs::current_path(before); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
};

TEST(SandboxedRun, EveryOutputIsWrittenAndEachNameThatStaysToldEmpty) {
    SKIP_UNLESS(POSIX, POSIX_CALL_TABLE);
    const SharedPair& pair = shared_pair();
    const struct {
        const char* output;
        const std::vector<std::uint8_t>& bytes;
    } outputs[] = {{"ab.bmp", pair.first}, {"a_clear.bmp", pair.first_clear}, {"b_clear.bmp", pair.second_clear}};
    const struct {
        const char* what;
        Refuses refuses;
        bool old_outputs;
        const char* left;  // what stays in each hidden folder, if anything
        int reason;
    } cases[] = {
        // A new output's image cannot leave its private folder.
        {"removals refused, new outputs", Refuses::removing_files, false, "/image", EACCES},
        // chattr +a, which the portable build cannot see beforehand: the
        // private folder stays once the rename over the old file is refused.
        {"an append-only folder, old outputs", Refuses::removing_and_replacing, true, "", EPERM},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const ScratchFolder folder;
        write_file_bytes(folder / "a.bmp", pair.first);
        write_file_bytes(folder / "b.bmp", pair.second);
        if (test.old_outputs)
            for (const auto& output : outputs) write_text(folder / output.output, "old", 0604);
        RunFailure failure{};
        std::string err;
        {
            const WorkingFolder working(folder.path());
            // Without unnamed files, as in the portable build.
            const Sandboxed sandbox(test.refuses, false);
            testing::internal::CaptureStderr();
            failure = try_run_common_colours("a", "b");
            err = testing::internal::GetCapturedStderr();
        }
        EXPECT_TRUE(failed(failure));
        EXPECT_TRUE(failure.told) << "the line would be written twice";
        for (const auto& output : outputs) EXPECT_EQ(read_file_bytes(folder / output.output), output.bytes) << output.output;

        // One line per output, in the order they were written, each naming
        // a hidden name that stays and holds nothing.
        const std::regex line("Error writing file ([a-z_]+\\.bmp): (\\.common_colours-[A-Za-z0-9]{8})" + std::string(test.left) +
                              " stays beside the output: " + std::strerror(test.reason) + "\n");
        std::vector<std::string> told_outputs;
        std::size_t hidden_told = 0;
        for (std::sregex_iterator at(err.begin(), err.end(), line), end; at != end; ++at) {
            told_outputs.push_back((*at)[1].str());
            const fs::path stays = folder / (*at)[2].str();
            if (*test.left != '\0') {
                EXPECT_EQ(fs::file_size(stays / "image"), 0u) << stays;
            } else {
                EXPECT_TRUE(fs::is_empty(stays)) << stays;
            }
            ++hidden_told;
        }
        EXPECT_EQ(told_outputs, (std::vector<std::string>{"ab.bmp", "a_clear.bmp", "b_clear.bmp"})) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;
        std::size_t hidden = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) hidden += is_temporary_output(entry.path());
        EXPECT_EQ(hidden, hidden_told) << folder.listing();
    }
}

}  // namespace
