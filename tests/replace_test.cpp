// How a run replaces its outputs: the group and ACL of the old file, links
// followed as the shell's ">" follows them, and any depth of working folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform_skips.h"
#include "posix_files.h"
#include "replaced_mode.h"
#include "run_command.h"
#include "scratch_folder.h"
#include "system_reason.h"
#include "test_images.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const Bytes& FIRST = shared_pair().first;
const Bytes& SECOND = shared_pair().second;
const Bytes& FIRST_CLEAR = shared_pair().first_clear;

}  // namespace

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "shell.h"
#include "target_launcher.h"

namespace {

constexpr unsigned OLD_OWNER = 2001, OLD_GROUP = 3001, USER = 2002, USERS = 3002;

// A scratch folder with the pair, where another user may work too.
struct PairFolder {
    ScratchFolder folder;
    PairFolder() {
        change_mode(folder.path(), 0777);
        for (const auto& [name, bytes] : {std::pair{"a.bmp", &FIRST}, std::pair{"b.bmp", &SECOND}}) {
            write_file_bytes(folder / name, *bytes);
            change_mode(folder / name, 0644);
        }
    }
    CommandResult run(std::optional<RunAs> run_as = std::nullopt,
                      const std::vector<std::string>& arguments = {"a", "b"}) const {
        CommandOptions options;
        options.folder = folder.path();
        options.run_as = std::move(run_as);
        return run_executable(arguments, options);
    }
};

// The command line that runs the command on the target, for the shell.
std::string command_words() {
    std::string words;
    for (const std::string& word : target_launcher()) words += shell_quoted(word) + " ";
    return words + shell_quoted(std::string(common_colours_executable()));
}

TEST(ReplacedOutputs, KeepTheGroupWherePossibleAndNeverWidenItsAccess) {
    SKIP_UNLESS(POSIX, NO_MODE_BITS);
    if (!running_as_root()) GTEST_SKIP() << "only root may start the command as another user of other groups";
    if (const std::string missing = why_cannot_start_as(RunAs{USER, USERS, {USERS}}); !missing.empty()) GTEST_SKIP() << missing;
    const struct {
        const char* who;
        std::optional<RunAs> run_as;
        mode_t old_mode;
        uid_t owner;
        gid_t group;
        mode_t mode;
    } cases[] = {
        // The old file's group stays, so its members keep what they had.
        {"a member of the old group", RunAs{USER, USERS, {USERS, OLD_GROUP}}, 0660, USER, OLD_GROUP, 0660},
        // The new group's members were others to the old file: -w- at most.
        {"not a member of the old group", RunAs{USER, USERS, {USERS}}, 0672, USER, USERS, 0622},
        {"root", std::nullopt, 0672, OLD_OWNER, OLD_GROUP, 0672},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.who);
        const PairFolder pair;
        const fs::path old_file = pair.folder / "a_clear.bmp";
        write_file_bytes(old_file, Bytes(100, 0x55));
        ASSERT_EQ(chown(old_file.c_str(), OLD_OWNER, OLD_GROUP), 0);
        change_mode(old_file, test.old_mode);

        const CommandResult result = pair.run(test.run_as);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(read_file_bytes(old_file), FIRST_CLEAR);
        const struct stat replaced = link_status_of(old_file);
        EXPECT_EQ(replaced.st_uid, test.owner);
        EXPECT_EQ(replaced.st_gid, test.group);
        EXPECT_EQ(replaced.st_mode & 07777, replaced_mode(test.mode));
    }
}

TEST(ReplacedOutputs, AnOwnerUnmappedInAUserNamespaceIsKeptAsFarAsAllowed) {
    SKIP_UNLESS(POSIX, NO_MODE_BITS);
    if (!running_as_root()) GTEST_SKIP() << "only root may give the old file to an owner the namespace does not map";
    if (run_shell("unshare --user --map-root-user true").status != 0)
        GTEST_SKIP() << "unshare cannot make a user namespace here";
    const PairFolder pair;
    const fs::path old_file = pair.folder / "a_clear.bmp";
    write_file_bytes(old_file, Bytes(100, 0x55));
    ASSERT_EQ(chown(old_file.c_str(), OLD_OWNER, OLD_GROUP), 0);
    change_mode(old_file, 0672);

    const ShellResult result = run_shell("cd " + shell_quoted(pair.folder.path()) +
                                         " && unshare --user --map-root-user " + command_words() + " a b");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "Found 11 21 29\n");
    EXPECT_EQ(read_file_bytes(old_file), FIRST_CLEAR);
    // Neither owner nor group could be kept, so the group bits are clipped.
    EXPECT_EQ(link_status_of(old_file).st_mode & 07777, 0622u);
}

// The ACL of path as getfacl shows it, without the header naming the file
// and its owner.
std::string acl_of(const fs::path& path) {
    const ShellResult result = run_shell("getfacl --omit-header --numeric --absolute-names " + shell_quoted(path));
    if (result.status != 0) throw std::runtime_error("getfacl failed: " + result.output);
    return result.output;
}

bool set_acl(const std::string& options, const fs::path& path) {
    return run_shell("setfacl " + options + " " + shell_quoted(path) + " 2>&1").status == 0;
}

TEST(ReplacedOutputs, KeepTheirAccessAclAndNewOnesGetWhatTheShellGives) {
    SKIP_UNLESS(POSIX, NO_ACLS);
#ifdef COMMON_COLOURS_PORTABLE_POSIX
    GTEST_SKIP() << "the portable build reaches ACLs through no call: Linux's extended attributes are left out";
#endif
    if (!program_available("setfacl") || !program_available("getfacl")) GTEST_SKIP() << "setfacl and getfacl are missing";
    const PairFolder pair;
    const ScratchFolder& folder = pair.folder;
    // A replaced file whose mask lets more through than its group entry
    // gives: the group must not gain the mask's rights.
    write_file_bytes(folder / "ab.bmp", Bytes(100, 0x55));
    if (!set_acl("-m u:" + std::to_string(OLD_OWNER) + ":rw-,g::r--,m::rw-,o::---", folder / "ab.bmp"))
        GTEST_SKIP() << "the scratch folder's file system has no ACLs";
    const std::string old_acl = acl_of(folder / "ab.bmp");
    // A replaced file with none keeps none, whatever the folder's default.
    write_file_bytes(folder / "b_clear.bmp", Bytes(100, 0x55));
    change_mode(folder / "b_clear.bmp", 0640);
    ASSERT_TRUE(set_acl("-d -m u:" + std::to_string(OLD_OWNER) + ":rwx,g::r-x,m::rwx,o::r--", folder.path()));
    // A new file gets what ">" gives it in the same folder.
    ASSERT_EQ(run_shell("cd " + shell_quoted(folder.path()) + " && cat a.bmp > shell.bmp").status, 0);

    const CommandResult result = pair.run();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(acl_of(folder / "ab.bmp"), old_acl);
    EXPECT_EQ(acl_of(folder / "b_clear.bmp"), "user::rw-\ngroup::r--\nother::---\n\n");
    EXPECT_EQ(acl_of(folder / "a_clear.bmp"), acl_of(folder / "shell.bmp"));
    EXPECT_EQ(link_status_of(folder / "a_clear.bmp").st_mode, link_status_of(folder / "shell.bmp").st_mode);
}

TEST(ReplacedOutputs, ALinkIsFollowedAsTheShellFollowsIt) {
    SKIP_UNLESS(POSIX, NO_SYMBOLIC_LINKS);
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::pair<const char*, const char*>> links;  // name, target
        std::vector<const char*> folders;
        bool locked;  // the last folder may not be searched
        int status;
        std::string err;
        std::string created;  // where the first image's clear output lands
    } cases[] = {
        {"a link to a file yet to be made", {"a", "b"}, {{"a_clear.bmp", "elsewhere/new.bmp"}}, {"elsewhere"}, false,
         0, "", "elsewhere/new.bmp"},
        {"a relative link counts from its own folder", {"sub/a", "b"}, {{"sub/a_clear.bmp", "new.bmp"}}, {"sub"},
         false, 0, "", "sub/new.bmp"},
        {"a chain of links",
         {"a", "b"},
         {{"a_clear.bmp", "one"}, {"one", "two/three"}, {"two/three", "../new.bmp"}},
         {"two"},
         false, 0, "", "new.bmp"},
        {"a link into a missing folder", {"a", "b"}, {{"a_clear.bmp", "nowhere/new.bmp"}}, {}, false, 1,
         writing_failure("a_clear.bmp", "No such file or directory"), ""},
        {"a link to itself", {"a", "b"}, {{"a_clear.bmp", "a_clear.bmp"}}, {}, false, 1,
         writing_failure("a_clear.bmp", std::strerror(ELOOP)), ""},  // musl words it otherwise
        {"a link into a folder that may not be searched", {"a", "b"}, {{"a_clear.bmp", "locked/new.bmp"}},
         {"locked"}, true, 1, writing_failure("a_clear.bmp", "Permission denied"), ""},
    };
    if (const std::string missing = running_as_root() ? why_cannot_start_as(RunAs{USER, USERS, {USERS}}) : "";
        !missing.empty())
        GTEST_SKIP() << missing;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const PairFolder pair;
        const ScratchFolder& folder = pair.folder;
        for (const char* name : test.folders) fs::create_directory(folder / name);
        if (test.locked) change_mode(folder / test.folders.back(), 0666);
        fs::create_directory(folder / "sub");
        write_file_bytes(folder / "sub/a.bmp", FIRST);
        for (const auto& [name, target] : test.links) fs::create_symlink(target, folder / name);

        // Root may search any folder: a lock shows only to another user.
        const CommandResult result = pair.run(
            running_as_root() && test.locked ? std::optional<RunAs>(RunAs{USER, USERS, {USERS}}) : std::nullopt,
            test.arguments);
        EXPECT_EQ(result.status, test.status);
        EXPECT_EQ(result.err, test.err);
        for (const auto& [name, target] : test.links) EXPECT_EQ(fs::read_symlink(folder / name), target) << name;
        if (!test.created.empty()) {
            ASSERT_TRUE(fs::is_regular_file(folder / test.created)) << test.created;
            EXPECT_EQ(read_file_bytes(folder / test.created), FIRST_CLEAR);
        }
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path()))
            EXPECT_FALSE(is_temporary_output(entry.path())) << entry.path();
    }
}

TEST(ReplacedOutputs, AreReplacedInAWorkingFolderDeeperThanPathMax) {
    SKIP_UNLESS(POSIX, NO_DEEP_WORKING_FOLDERS);
    const ScratchFolder folder;
    const std::string step(200, 'd');
    std::size_t depth = 0;
    {
        const WorkingFolderKept kept;
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
        // Made one step at a time, since no single path may reach so far.
        for (std::size_t length = folder.path().string().size(); length <= PATH_MAX; length += step.size() + 1) {
            ASSERT_EQ(mkdir(step.c_str(), 0700), 0);
            ASSERT_EQ(chdir(step.c_str()), 0);
            ++depth;
        }
        write_file_bytes("a.bmp", FIRST);
        write_file_bytes("b.bmp", SECOND);
        CommandOptions options;
        options.folder = ".";
        for (const char* run : {"first run, making the outputs", "second run, replacing them"}) {
            SCOPED_TRACE(run);
            const CommandResult result = run_executable({"a", "b"}, options);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(read_file_bytes("a_clear.bmp"), FIRST_CLEAR);
        }
        // Taken apart the same way, since removing by path cannot reach.
        for (const char* name : {"a.bmp", "b.bmp", "ab.bmp", "a_clear.bmp", "b_clear.bmp"}) unlink(name);
        for (; depth > 0; --depth)
            if (chdir("..") != 0 || rmdir(step.c_str()) != 0) break;
    }
    EXPECT_EQ(depth, 0u);
}

}  // namespace

