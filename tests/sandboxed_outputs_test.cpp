// Outputs in folders that refuse removing or moving files, faked as
// faked_sandbox.h fakes them: the command writes where ">" writes, and a
// name it cannot remove is told.
#include <gtest/gtest.h>

#include "platform_skips.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "faked_sandbox.h"
#include "outputs/replace_file.h"
#include "posix_files.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::uint8_t> IMAGE = {'B', 'M', 'n', 'e', 'w', ' ', 'i', 'm', 'a', 'g', 'e'};

std::string image_text() { return std::string(IMAGE.begin(), IMAGE.end()); }

std::vector<fs::path> hidden_names(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (is_temporary_output(entry.path())) found.push_back(entry.path());
    return found;
}

// A folder that refuses removing files refuses the rename over the old
// one: the old file is written in place, as ">" writes it, before any
// hidden name is made that would stay. One that refuses moving files
// between folders has the image made again beside the output, which then
// replaces the old file whole; a new output is made either way.
TEST(SandboxedOutputs, WrittenWhereTheShellWritesWithNoNameLeft) {
    SKIP_UNLESS(POSIX, POSIX_CALL_TABLE);
    const struct {
        const char* what;
        Refuses refuses;
        bool old_output;
        bool replaced_whole;  // a new file, not the old one written in place
    } cases[] = {
        {"removals refused, an old output", Refuses::removing_files, true, false},
        {"moves between folders refused, an old output", Refuses::moving_between, true, true},
        {"moves between folders refused, a new output", Refuses::moving_between, false, true},
    };
    for (const auto& test : cases) {
        for (const bool unnamed : {true, false}) {
            SCOPED_TRACE(std::string(test.what) + (unnamed ? ", unnamed files" : ", a private folder"));
            const ScratchFolder folder;
            const fs::path output = folder / "out.bmp";
            if (test.old_output) write_text(output, "old", 0604);
            const ino_t old_file = test.old_output ? status_of(output).st_ino : 0;
            OutputFailure failure;
            {
                const Sandboxed sandbox(test.refuses, unnamed);
                failure = replace_file(output, IMAGE.data(), IMAGE.size());
            }
            EXPECT_FALSE(failed(failure)) << std::strerror(failure.error) << ' ' << failure.left.name;
            EXPECT_EQ(text_of(output), image_text());
            if (test.old_output) {
                EXPECT_EQ(status_of(output).st_ino != old_file, test.replaced_whole);
                EXPECT_EQ(status_of(output).st_mode & 0777, 0604u);
            }
            EXPECT_TRUE(hidden_names(folder.path()).empty());
            EXPECT_FALSE(failed(sync_output_folders()));
        }
    }
}

// A hidden name that a folder lets be made but not removed, where nothing
// could tell beforehand: in an append-only folder (chattr +a) that Linux
// cannot tell in the portable build, the rename over the old file is
// refused once the private folder is made, which then stays, empty; where
// removals are refused, a new output's image cannot leave its private
// folder. The output is written all the same, as ">" writes it, and the
// name that stays is told, and holds nothing.
TEST(SandboxedOutputs, ANameThatCannotBeRemovedIsToldEmptyAndTheOutputWritten) {
    SKIP_UNLESS(POSIX, POSIX_CALL_TABLE);
    const struct {
        const char* what;
        Refuses refuses;
        bool old_output;
        const char* left;  // what stays in the hidden folder, if anything
        int reason;
    } cases[] = {
        {"an append-only folder, an old output", Refuses::removing_and_replacing, true, nullptr, EPERM},
        {"removals refused, a new output", Refuses::removing_files, false, "image", EACCES},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const ScratchFolder folder;
        const fs::path output = folder / "out.bmp";
        if (test.old_output) write_text(output, "old", 0604);
        const ino_t old_file = test.old_output ? status_of(output).st_ino : 0;
        OutputFailure failure;
        {
            const Sandboxed sandbox(test.refuses, false);
            failure = replace_file(output, IMAGE.data(), IMAGE.size());
        }
        ASSERT_TRUE(failed(failure));
        // The output was written: only the name fails it.
        EXPECT_EQ(failure.error, 0) << std::strerror(failure.error);
        EXPECT_EQ(text_of(output), image_text());
        if (test.old_output) {
            EXPECT_EQ(status_of(output).st_ino, old_file);
        }
        const std::vector<fs::path> left = hidden_names(folder.path());
        ASSERT_EQ(left.size(), 1u);
        ASSERT_TRUE(fs::is_directory(left[0])) << left[0];
        std::string told = left[0].filename().string();
        if (test.left == nullptr) {
            EXPECT_TRUE(fs::is_empty(left[0]));
        } else {
            EXPECT_EQ(fs::file_size(left[0] / test.left), 0u);
            told += std::string("/") + test.left;
        }
        EXPECT_EQ(failure.left.name, told);
        EXPECT_EQ(failure.left.error, test.reason);
        EXPECT_FALSE(failed(sync_output_folders()));
    }
}

}  // namespace
