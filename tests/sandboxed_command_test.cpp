// The command confined by Landlock, through tests/support/sandboxed.cpp,
// where only the real kernel's decisions show the behaviour: removing
// files refused, or moving them between folders, the outputs are written
// where ">" writes them, whole, and no hidden name is left that is not
// told.
#include <gtest/gtest.h>

#include "platform_skips.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "posix_files.h"
#include "run_command.h"
#include "scratch_folder.h"
#include "shell.h"
#include "target_launcher.h"
#include "test_images.h"

namespace {

namespace fs = std::filesystem;

constexpr int NO_SANDBOX = 125;

// Whether the command writes each new file without a name first.
#if defined(__linux__) && !defined(COMMON_COLOURS_PORTABLE_POSIX)
constexpr bool UNNAMED_FILES = true;
#else
constexpr bool UNNAMED_FILES = false;
#endif

std::string sandboxed_words(const std::string& rights) {
    std::string words;
    for (const std::string& word : target_launcher()) words += shell_quoted(word) + " ";
    return words + shell_quoted(std::string(COMMON_COLOURS_SANDBOXED)) + " " + rights + " env " + NO_LEAK_CHECK +
           " " + shell_quoted(std::string(common_colours_executable()));
}

TEST(SandboxedCommand, OutputsAreWrittenWhereRemovingOrMovingFilesIsRefused) {
    SKIP_UNLESS(LINUX, LINUX_SANDBOXES);
    const SharedPair& pair = shared_pair();
    const struct {
        const char* output;
        const std::vector<std::uint8_t>& bytes;
    } outputs[] = {{"ab.bmp", pair.first}, {"a_clear.bmp", pair.first_clear}, {"b_clear.bmp", pair.second_clear}};
    for (const char* rights : {"remove-file", "refer", "remove-file,refer"}) {
        for (const bool old_outputs : {false, true}) {
            SCOPED_TRACE(std::string(rights) + (old_outputs ? ", old outputs" : ", new outputs"));
            const ScratchFolder folder;
            write_file_bytes(folder / "a.bmp", pair.first);
            write_file_bytes(folder / "b.bmp", pair.second);
            if (old_outputs)
                for (const auto& output : outputs) write_text(folder / output.output, "old", 0604);
            const ShellResult result =
                run_shell("cd " + shell_quoted(folder.path()) + " && " + sandboxed_words(rights) + " a b 2>&1 >/dev/null");
            if (result.status == NO_SANDBOX) GTEST_SKIP() << result.output;
            if (!UNNAMED_FILES && !old_outputs && std::string(rights).find("remove-file") != std::string::npos) {
                // A new output's image, made in a private folder, cannot
                // leave it: each output is made as ">" makes it, and each
                // image's name stays, empty, and told as its output is done.
                const std::string told = R"(Error writing file ([a-z_]+\.bmp): (\.common_colours-[A-Za-z0-9]{8}/image))"
                                         R"( stays beside the output: Permission denied\n)";
                std::smatch match;
                ASSERT_TRUE(std::regex_match(result.output, match, std::regex(told + told + told))) << result.output;
                EXPECT_EQ(result.status, 1);
                for (std::size_t i = 0; i < 3; ++i) {
                    EXPECT_EQ(match[2 * i + 1].str(), outputs[i].output);
                    EXPECT_EQ(read_file_bytes(folder / outputs[i].output), outputs[i].bytes) << outputs[i].output;
                    EXPECT_EQ(fs::file_size(folder / match[2 * i + 2].str()), 0u);
                }
                continue;
            }
            EXPECT_EQ(result.status, 0) << result.output;
            EXPECT_EQ(result.output, "");
            for (const auto& output : outputs) {
                EXPECT_EQ(read_file_bytes(folder / output.output), output.bytes) << output.output;
                if (old_outputs) {
                    EXPECT_EQ(status_of(folder / output.output).st_mode & 0777, 0604u) << output.output;
                }
            }
            for (const fs::directory_entry& entry : fs::directory_iterator(folder.path()))
                EXPECT_FALSE(is_temporary_output(entry.path())) << entry.path();
        }
    }
}

}  // namespace
