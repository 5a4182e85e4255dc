// An output whose name others change while it is written, in the test's own
// process, through the table of system calls: another file put on the name
// just before the exchange (or, where there is none, the look before the
// rename) is asked about once, and replaced where the user may write it,
// kept whole where not; a name removed or made meanwhile is taken as it is
// then; and nothing waits on a lock of the folder.
#include <gtest/gtest.h>

#include "platform_skips.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux_calls.h"
#include "outputs/replace_file.h"
#include "posix_files.h"
#include "replaced_calls.h"
#include "replaced_mode.h"
#include "scratch_folder.h"
#include "platform/system_calls_posix.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::uint8_t> IMAGE = {'B', 'M', 'n', 'e', 'w', ' ', 'i', 'm', 'a', 'g', 'e'};

// Where the output's name is decided: the exchange, or, on a file system or
// system without it, the look just before the rename.
enum class Naming { exchange, look };

// What someone else does to the output's name, and when: once the run has
// synced its file, before it names it, or just before each (or only the
// first) exchange or look.
enum class When { before_naming, at_first_naming, at_each_naming };

// The run's one test at a time, which the replaced calls below serve.
struct Scene {
    fs::path folder;
    Naming naming = Naming::exchange;
    When when = When::at_first_naming;
    std::function<void(int)> change;  // given how many changes came before
    bool refuse_writes = false;       // once synced, every open for writing fails with EACCES
    bool synced = false;
    int changes = 0;
    int namings = 0;  // exchanges, or looks at the output's name once synced
};
Scene* scene = nullptr;

void change_now() { scene->change(scene->changes++); }

void at_naming() {
    ++scene->namings;
    if (scene->when == When::at_each_naming || (scene->when == When::at_first_naming && scene->namings == 1)) change_now();
}

int syncing(int descriptor) {
    if (!scene->synced && scene->when == When::before_naming) change_now();
    scene->synced = true;
    return real_system_calls().fsync(descriptor);
}

int looking(int folder, const char* name, struct stat* status, int flags) {
    if (scene->naming == Naming::look && scene->synced && folder != AT_FDCWD && flags == AT_SYMLINK_NOFOLLOW &&
        std::strcmp(name, "out.bmp") == 0)
        at_naming();
    return real_system_calls().fstatat(folder, name, status, flags);
}

int opening(int folder, const char* name, int flags, mode_t mode) {
    if (scene->refuse_writes && scene->synced && (flags & O_ACCMODE) == O_WRONLY) {
        errno = EACCES;
        return -1;
    }
    return real_system_calls().openat(folder, name, flags, mode);
}

#ifdef COMMON_COLOURS_LINUX
int renaming(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
    // A name exchanged with itself only asks whether renaming is refused.
    const bool itself = from_folder == to_folder && std::strcmp(from, to) == 0;
    if ((flags & RENAME_EXCHANGE) != 0 && !itself) {
        // A file system without the exchange.
        if (scene->naming == Naming::look) {
            errno = EINVAL;
            return -1;
        }
        at_naming();
    }
    return real_system_calls().rename_at2(from_folder, from, to_folder, to, flags);
}
#endif

std::vector<Naming> namings_here() {
#ifdef COMMON_COLOURS_LINUX
    return {Naming::exchange, Naming::look};
#else
    return {Naming::look};
#endif
}

// The calls of one test replaced, for the scene it plays.
struct Played {
    ReplacedCalls replaced;
    explicit Played(Scene& played) {
        scene = &played;
        system_calls.fsync = syncing;
        system_calls.fstatat = looking;
        system_calls.openat = opening;
#ifdef COMMON_COLOURS_LINUX
        system_calls.rename_at2 = renaming;
#endif
    }
    ~Played() { scene = nullptr; }
};

mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Puts a file of text and mode on the output's name, as another run renames
// its output there, with a second name, "kept" and the number, so that it
// can be seen not to have been written into.
void put_on_the_name(const fs::path& folder, const std::string& text, mode_t mode, int number) {
    const fs::path made = folder / ("made" + std::to_string(number));
    write_text(made, text + std::to_string(number), mode);
    fs::create_hard_link(made, folder / ("kept" + std::to_string(number)));
    fs::rename(made, folder / "out.bmp");
}

void expect_no_hidden_names(const fs::path& folder) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        EXPECT_FALSE(is_temporary_output(entry.path())) << entry.path();
}

std::string image_text() { return std::string(IMAGE.begin(), IMAGE.end()); }

// Every change replaced by this run, with the permissions of what the name
// held when the run asked; each run names its output once, however often
// the name is changed, so that runs sharing an output at any parallelism
// all finish, and all succeed.
TEST(ChangedNames, WhatTheNameHoldsMeanwhileIsReplacedWithItsPermissionsOnce) {
    SKIP_UNLESS(POSIX, POSIX_CALL_TABLE);
    const struct {
        const char* what;
        bool old_output;  // out.bmp exists when the run starts
        When when;
        std::function<void(const fs::path&, int)> change;
        mode_t mode;  // out.bmp's mode after the run
    } cases[] = {
        {"another run's output put on the name before each naming", true, When::at_each_naming,
         [](const fs::path& folder, int number) { put_on_the_name(folder, "another run ", 0602, number); }, 0602},
        {"the old output removed", true, When::before_naming,
         [](const fs::path& folder, int) { fs::remove(folder / "out.bmp"); }, new_file_mode()},
        {"a new output made by another run", false, When::before_naming,
         [](const fs::path& folder, int number) { put_on_the_name(folder, "another run ", 0604, number); }, 0604},
    };
    for (const Naming naming : namings_here()) {
        for (const auto& test : cases) {
            SCOPED_TRACE(std::string(test.what) + (naming == Naming::exchange ? ", by exchange" : ", by look"));
            const ScratchFolder folder;
            if (test.old_output) write_text(folder / "out.bmp", "old", 0606);
            Scene played;
            played.naming = naming;
            played.when = test.when;
            played.change = [&](int number) { test.change(folder.path(), number); };
            OutputFailure failure;
            {
                const Played calls(played);
                failure = replace_file(folder / "out.bmp", IMAGE.data(), IMAGE.size());
            }
            EXPECT_FALSE(failed(failure)) << std::strerror(failure.error);
            EXPECT_EQ(text_of(folder / "out.bmp"), image_text());
            EXPECT_EQ(link_status_of(folder / "out.bmp").st_mode & 07777, replaced_mode(test.mode));
            // Named once: a name changed before each naming is changed once.
            EXPECT_EQ(played.changes, 1);
            if (fs::exists(folder / "kept0")) {
                EXPECT_EQ(text_of(folder / "kept0"), "another run 0");
            }
            expect_no_hidden_names(folder.path());
            EXPECT_FALSE(failed(sync_output_folders()));
        }
    }
}

// What is put on the name that the user may not write, or that ">" would
// not write as a file (a link, whose target ">" would write, or a folder),
// stays there exactly as it was, and the run fails with its reason.
TEST(ChangedNames, WhatMayNotBeReplacedStaysAndTheRunFailsWithItsReason) {
    SKIP_UNLESS(POSIX, POSIX_CALL_TABLE);
    // A file put there keeps a second name, kept0, to be known by.
    const auto the_file_put_there = [](const fs::path& f) {
        const struct stat kept = link_status_of(f / "kept0"), named = link_status_of(f / "out.bmp");
        EXPECT_TRUE(kept.st_ino == named.st_ino && kept.st_dev == named.st_dev) << "not the file put there";
        EXPECT_EQ(named.st_mode, kept.st_mode);
        EXPECT_EQ(text_of(f / "out.bmp"), "theirs 0");
    };
    const struct {
        const char* what;
        bool needs_an_ordinary_user;
        bool refuse_writes;  // the open for writing refused, as a policy may
        std::function<void(const fs::path&)> put;
        std::function<void(const fs::path&)> still_there;
        int error;
    } cases[] = {
        {"a file of mode 0444", true, false, [](const fs::path& f) { put_on_the_name(f, "theirs ", 0444, 0); },
         the_file_put_there, EACCES},
        {"a file whose open for writing is refused", false, true,
         [](const fs::path& f) { put_on_the_name(f, "theirs ", 0644, 0); }, the_file_put_there, EACCES},
        {"a link to a file the user may write", false, false,
         [](const fs::path& f) {
             write_text(f / "target", "target", 0644);
             fs::create_symlink("target", f / "link");
             fs::rename(f / "link", f / "out.bmp");
         },
         [](const fs::path& f) {
             EXPECT_EQ(fs::read_symlink(f / "out.bmp"), "target");
             EXPECT_EQ(text_of(f / "target"), "target");
         },
         EAGAIN},
        {"a folder in place of the file", false, false,
         [](const fs::path& f) {
             fs::create_directory(f / "made");
             fs::remove(f / "out.bmp");
             fs::rename(f / "made", f / "out.bmp");
         },
         [](const fs::path& f) {
             EXPECT_TRUE(fs::is_directory(f / "out.bmp"));
             EXPECT_TRUE(fs::is_empty(f / "out.bmp"));
         },
         EISDIR},
    };
    for (const Naming naming : namings_here()) {
        for (const auto& test : cases) {
            SCOPED_TRACE(std::string(test.what) + (naming == Naming::exchange ? ", by exchange" : ", by look"));
            if (test.needs_an_ordinary_user && running_as_root()) {
                std::cout << test.what << ": skipped, root may write it\n";
                continue;
            }
            const ScratchFolder folder;
            write_text(folder / "out.bmp", "old", 0644);
            Scene played;
            played.naming = naming;
            played.refuse_writes = test.refuse_writes;
            played.change = [&](int) { test.put(folder.path()); };
            OutputFailure failure;
            {
                const Played calls(played);
                failure = replace_file(folder / "out.bmp", IMAGE.data(), IMAGE.size());
            }
            EXPECT_EQ(failure.error, test.error) << std::strerror(failure.error);
            EXPECT_EQ(failure.step, OutputStep::naming);
            EXPECT_EQ(failure.left.name, "");
            ASSERT_EQ(played.changes, 1);
            test.still_there(folder.path());
            expect_no_hidden_names(folder.path());
        }
    }
}

// Anyone who may read a folder may lock it: a run neither waits for the
// lock nor fails for it, however many outputs it writes there (a wait of
// any length each would make this test outlast its time limit).
TEST(ChangedNames, NoLockOnTheFolderHoldsARunBack) {
    SKIP_UNLESS(POSIX, POSIX_CALL_TABLE);
    const ScratchFolder folder;
    const int locked = open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(locked, 0);
    ASSERT_EQ(flock(locked, LOCK_EX | LOCK_NB), 0);
    for (int output = 0; output < 64; ++output) {
        const fs::path path = folder / ("out" + std::to_string(output) + ".bmp");
        if (output % 2 == 1) write_text(path, "old", 0644);
        ASSERT_FALSE(failed(replace_file(path, IMAGE.data(), IMAGE.size()))) << path;
        ASSERT_EQ(text_of(path), image_text());
    }
    EXPECT_FALSE(failed(sync_output_folders()));
    close(locked);
    expect_no_hidden_names(folder.path());
}

}  // namespace
