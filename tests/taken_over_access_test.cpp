// A replaced output gives nobody access the old file did not give, in
// every build: the folder's default ACL, which the new file inherits when
// it is made, adds nobody to it, whether the build carries the old file's
// ACL over or cannot reach ACLs at all.
#include <gtest/gtest.h>

#include "platform_skips.h"

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "posix_files.h"
#include "run_command.h"
#include "scratch_folder.h"
#include "shell.h"
#include "test_images.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* NAMED_USER = "65534";

// The rights getfacl shows as "rw-", as mode bits.
unsigned rights_of(const std::string& shown) {
    return (shown.size() > 0 && shown[0] == 'r' ? 4u : 0u) | (shown.size() > 1 && shown[1] == 'w' ? 2u : 0u) |
           (shown.size() > 2 && shown[2] == 'x' ? 1u : 0u);
}

// What the named user and the file's group may do with path, as its ACL
// says: an entry of its own limited by the mask, or the bits for others.
struct Effective {
    unsigned named_user = 0, group = 0;
};

Effective effective_rights(const fs::path& path) {
    const ShellResult shown = run_shell("getfacl --omit-header --numeric --absolute-names " + shell_quoted(path) + " 2>&1");
    EXPECT_EQ(shown.status, 0) << shown.output;
    unsigned named = 0, group = 0, mask = 7, others = 0;
    bool has_named = false;
    std::istringstream lines(shown.output);
    for (std::string line; std::getline(lines, line);) {
        const std::string entry = line.substr(0, line.find_first_of(" \t"));
        const std::string rights = entry.substr(entry.rfind(':') + 1);
        if (entry.rfind(std::string("user:") + NAMED_USER + ":", 0) == 0) {
            named = rights_of(rights);
            has_named = true;
        } else if (entry.rfind("group::", 0) == 0) {
            group = rights_of(rights);
        } else if (entry.rfind("mask::", 0) == 0) {
            mask = rights_of(rights);
        } else if (entry.rfind("other::", 0) == 0) {
            others = rights_of(rights);
        }
    }
    return {has_named ? named & mask : others, group & mask};
}

TEST(TakenOverAccess, TheFoldersDefaultAclAddsNobodyToAReplacedOutput) {
    SKIP_UNLESS(POSIX, NO_ACLS);
    if (!program_available("setfacl") || !program_available("getfacl")) GTEST_SKIP() << "setfacl and getfacl are missing";
    for (const mode_t old_mode : {mode_t{0640}, mode_t{0664}, mode_t{0604}}) {
        SCOPED_TRACE(old_mode);
        const ScratchFolder folder;
        write_file_bytes(folder / "a.bmp", shared_pair().first);
        write_file_bytes(folder / "b.bmp", shared_pair().second);
        write_file_bytes(folder / "ab.bmp", std::vector<std::uint8_t>(100, 0x55));
        change_mode(folder / "ab.bmp", old_mode);
        if (run_shell("setfacl -d -m u:" + std::string(NAMED_USER) + ":rw " + shell_quoted(folder.path()) + " 2>&1").status != 0)
            GTEST_SKIP() << "the scratch folder's file system has no ACLs";
        CommandOptions options;
        options.folder = folder.path();
        const CommandResult result = run_executable({"a", "b"}, options);
        ASSERT_EQ(result.status, 0) << result.err;
        // The combined image of the shared pair is the first image.
        ASSERT_EQ(read_file_bytes(folder / "ab.bmp"), shared_pair().first);
        // To the old file the named user was one of the others.
        const Effective rights = effective_rights(folder / "ab.bmp");
        EXPECT_EQ(rights.named_user & ~old_mode & 07u, 0u) << "the named user gained access";
        EXPECT_EQ(rights.group & ~(old_mode >> 3) & 07u, 0u) << "the group gained access";
        EXPECT_EQ(link_status_of(folder / "ab.bmp").st_mode & 0777 & ~old_mode, 0u);
#ifndef COMMON_COLOURS_PORTABLE_POSIX
        // Where the ACL is carried over, nothing is taken away either.
        EXPECT_EQ(link_status_of(folder / "ab.bmp").st_mode & 0777, old_mode);
        EXPECT_EQ(rights.group, (old_mode >> 3) & 07u);
#endif
    }
}

}  // namespace
