// Where find_output_place sends an output, case by case, without starting
// the command: what the kernel opens, what is replaced whole and in which
// folder, what is written in place, and what is refused with which reason.
#include <gtest/gtest.h>

#include "platform_skips.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/linux_calls.h"
#include "output_place.h"
#include "posix_files.h"
#include "scratch_folder.h"
#include "target_launcher.h"

namespace {

namespace fs = std::filesystem;

// A link to a regular file is replaced whole in the folder that reading its
// chain one link at a time finds, in every build. Where "/" is mapped into
// another folder (qemu-user given the target's system root), a walk from
// the root finds no such file there, and the file is written in place.
const OutputKind LINKED_FILE = absolute_names_are_mapped() ? OutputKind::in_place : OutputKind::regular;

void write_text(const fs::path& path, const char* text) {
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0) << path;
    ASSERT_EQ(write(file, text, std::strlen(text)), static_cast<ssize_t>(std::strlen(text)));
    close(file);
}

TEST(OutputPlace, TheKernelFollowsTheLinksAndTheFolderIsWhereTheFileIs) {
    SKIP_UNLESS(POSIX, POSIX_OUTPUT_PLACE);
    const struct {
        const char* what;
        std::function<void(const ScratchFolder&)> make;
        int error;
        OutputKind kind;
        const char* folder;  // where the file replaced whole was found; "" for none
        const char* name;    // its name there
    } cases[] = {
        {"a name not made yet", [](const ScratchFolder&) {}, 0, OutputKind::missing, ".", "out.bmp"},
        {"a regular file", [](const ScratchFolder& f) { write_text(f / "out.bmp", "old"); }, 0, OutputKind::regular, ".",
         "out.bmp"},
        {"a link to a file in another folder",
         [](const ScratchFolder& f) {
             fs::create_directory(f / "other");
             write_text(f / "other/target.bmp", "old");
             fs::create_symlink("other/target.bmp", f / "out.bmp");
         },
         0, LINKED_FILE, "other", "target.bmp"},
        {"a chain of links through a linked folder",
         [](const ScratchFolder& f) {
             fs::create_directories(f / "deep/er");
             write_text(f / "deep/er/target.bmp", "old");
             fs::create_directory_symlink("deep", f / "via");
             fs::create_symlink("via/er/target.bmp", f / "one");
             fs::create_symlink("one", f / "out.bmp");
         },
         0, LINKED_FILE, "deep/er", "target.bmp"},
        {"a link to a name not made yet: the kernel makes it",
         [](const ScratchFolder& f) {
             fs::create_directory(f / "other");
             fs::create_symlink("other/new.bmp", f / "out.bmp");
         },
         0, LINKED_FILE, "other", "new.bmp"},
        {"a link to itself", [](const ScratchFolder& f) { fs::create_symlink("out.bmp", f / "out.bmp"); }, ELOOP,
         OutputKind::missing, "", ""},
        {"a link into a missing folder",
         [](const ScratchFolder& f) { fs::create_symlink("nowhere/new.bmp", f / "out.bmp"); }, ENOENT,
         OutputKind::missing, "", ""},
        {"a folder", [](const ScratchFolder& f) { fs::create_directory(f / "out.bmp"); }, 0, OutputKind::folder, "", ""},
        {"a link to a folder",
         [](const ScratchFolder& f) {
             fs::create_directory(f / "other");
             fs::create_directory_symlink("other", f / "out.bmp");
         },
         0, OutputKind::folder, "", ""},
        {"a link to a device", [](const ScratchFolder& f) { fs::create_symlink("/dev/null", f / "out.bmp"); }, 0,
         OutputKind::in_place, "", ""},
        {"a file that may not be written",
         [](const ScratchFolder& f) {
             write_text(f / "out.bmp", "old");
             chmod((f / "out.bmp").c_str(), 0444);
         },
         running_as_root() ? 0 : EACCES, running_as_root() ? OutputKind::regular : OutputKind::missing,
         running_as_root() ? "." : "", running_as_root() ? "out.bmp" : ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const ScratchFolder folder;
        test.make(folder);
        const FoundOutputPlace found = find_output_place(folder / "out.bmp");
        EXPECT_EQ(found.error, test.error) << std::strerror(found.error);
        if (found.error != 0) {
            EXPECT_EQ(found.place.descriptor, -1);
            continue;
        }
        EXPECT_EQ(found.place.kind, test.kind);
        if (found.place.kind == OutputKind::regular && *test.folder != '\0') {
            struct stat held {};
            ASSERT_EQ(fstat(found.place.folder, &held), 0);
            const struct stat expected = status_of(folder / test.folder);
            EXPECT_TRUE(held.st_dev == expected.st_dev && held.st_ino == expected.st_ino) << test.folder;
            EXPECT_EQ(found.place.name, test.name);
            // The very file the kernel opened is the one the name holds.
            const struct stat there = status_of(folder / test.folder / test.name);
            EXPECT_TRUE(there.st_dev == found.place.existing.st_dev && there.st_ino == found.place.existing.st_ino);
        }
        if (found.place.kind == OutputKind::missing) {
            EXPECT_EQ(found.place.name, test.name);
        }
        if (found.place.kind == OutputKind::in_place || found.place.kind == OutputKind::regular) {
            EXPECT_GE(found.place.descriptor, 0);
        }
    }
}

// A link to /dev/stdout or /proc/self/fd/N names "pipe:[N]" or
// "socket:[N]" when read. The pipe the kernel opens is written as it is; a
// socket the kernel does not open, for ">" either.
TEST(OutputPlace, ALinkToAPipeIsWrittenInPlaceAndOneToASocketFailsAsTheKernelFails) {
    SKIP_UNLESS(POSIX, NO_LINKS_TO_PIPES);
#ifndef COMMON_COLOURS_LINUX
    GTEST_SKIP() << "only Linux's /proc/self/fd names a pipe or a socket";
#else
    for (const bool socket_pair : {false, true}) {
        SCOPED_TRACE(socket_pair ? "a socket" : "a pipe");
        int ends[2] = {-1, -1};
        ASSERT_EQ(socket_pair ? socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : pipe(ends), 0);
        const ScratchFolder folder;
        fs::create_symlink("/proc/self/fd/" + std::to_string(ends[1]), folder / "out.bmp");
        const FoundOutputPlace found = find_output_place(folder / "out.bmp");
        if (socket_pair) {
            EXPECT_EQ(found.error, ENXIO);
        } else {
            EXPECT_EQ(found.error, 0);
            EXPECT_EQ(found.place.kind, OutputKind::in_place);
            EXPECT_TRUE(S_ISFIFO(found.place.existing.st_mode));
        }
        close(ends[0]);
        close(ends[1]);
    }
#endif
}

}  // namespace
