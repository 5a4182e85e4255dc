// Outputs in folders that refuse removing or moving files, as a sandbox
// (Landlock's REMOVE_FILE and REFER) or an append-only folder refuses them,
// faked through the table of system calls in the test's own process: the
// command writes where ">" writes, and a name it cannot remove is told.
#include <gtest/gtest.h>

#include "platform_skips.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "outputs/replace_file.h"
#include "platform/linux_calls.h"
#include "platform/system_calls_posix.h"
#include "posix_files.h"
#include "replaced_calls.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::uint8_t> IMAGE = {'B', 'M', 'n', 'e', 'w', ' ', 'i', 'm', 'a', 'g', 'e'};

std::string image_text() { return std::string(IMAGE.begin(), IMAGE.end()); }

// What the faked folder refuses.
enum class Refuses {
    removing_files,       // Landlock's REMOVE_FILE: every rename and removal of a file, EACCES
    moving_between,       // Landlock's REFER: a rename from one folder to another, EXDEV
    removing_and_replacing,  // chattr +a: a removal or a rename over a name, EPERM; a rename onto itself passes
};
Refuses refuses = Refuses::removing_files;

bool is_hidden(const char* name) { return std::strncmp(name, ".common_colours-", 16) == 0; }

int refuse(int error) {
    errno = error;
    return -1;
}

int renamed(int from_folder, const char* from, int to_folder, const char* to) {
    switch (refuses) {
    case Refuses::removing_files:
        return refuse(EACCES);
    case Refuses::moving_between:
        if (from_folder != to_folder) return refuse(EXDEV);
        break;
    case Refuses::removing_and_replacing:
        if (from_folder != to_folder || std::strcmp(from, to) != 0) {
            struct stat there {};
            if (real_system_calls().fstatat(to_folder, to, &there, AT_SYMLINK_NOFOLLOW) == 0 || is_hidden(from))
                return refuse(EPERM);
        }
        break;
    }
    return 1;
}

int renaming(int from_folder, const char* from, int to_folder, const char* to) {
    if (const int result = renamed(from_folder, from, to_folder, to); result <= 0) return result;
    return real_system_calls().renameat(from_folder, from, to_folder, to);
}

#ifdef COMMON_COLOURS_LINUX
int renaming_2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
    if (const int result = renamed(from_folder, from, to_folder, to); result <= 0) return result;
    return real_system_calls().rename_at2(from_folder, from, to_folder, to, flags);
}
#endif

int removing(int folder, const char* name, int flags) {
    if (refuses == Refuses::removing_files && (flags & AT_REMOVEDIR) == 0) return refuse(EACCES);
    if (refuses == Refuses::removing_and_replacing && is_hidden(name)) return refuse(EPERM);
    return real_system_calls().unlinkat(folder, name, flags);
}

// Where unnamed_files is false, as in the portable build or on a file
// system without them, the image is written in a private folder.
bool unnamed_files = true;

int opening(int folder, const char* name, int flags, mode_t mode) {
#ifdef O_TMPFILE
    if (!unnamed_files && (flags & O_TMPFILE) == O_TMPFILE) return refuse(EOPNOTSUPP);
#endif
    return real_system_calls().openat(folder, name, flags, mode);
}

struct Sandboxed {
    ReplacedCalls replaced;
    Sandboxed(Refuses refused, bool unnamed) {
        refuses = refused;
        unnamed_files = unnamed;
        system_calls.renameat = renaming;
#ifdef COMMON_COLOURS_LINUX
        system_calls.rename_at2 = renaming_2;
#endif
        system_calls.unlinkat = removing;
        system_calls.openat = opening;
    }
};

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
