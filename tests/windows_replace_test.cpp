// Replacing an output on Windows, held to its promises in the test's own
// process through the table of system calls: a rename refused because
// another process holds the output for a moment is tried again for about a
// second and never turned into writing in place; one refused for longer
// gives its reason, or, refused with nobody holding the file, writes the
// file into itself; and a read-only file moved onto the name between two
// tries is looked at before the next one and kept.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/error_codes_windows.h"
#include "outputs/replace_file.h"
#include "scratch_folder.h"
#include "platform/system_calls_windows.h"
#include "test_images.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int ALWAYS = -1;
// The pauses between tries, all of them: about a second.
constexpr DWORD WHOLE_WAIT_MS = 1000;

// Renames refused with code, the first refusals of them (or all), and the
// pauses asked for, which take no time here.
struct Refusals {
    DWORD code = ERROR_SUCCESS;
    int left = 0;
    int refused = 0;
    DWORD slept_ms = 0;
};
Refusals refusals;

bool is_rename(FILE_INFO_BY_HANDLE_CLASS kind) {
    return kind == FileRenameInfo || kind == static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);  // FileRenameInfoEx
}

BOOL WINAPI refusing_set_information(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size) {
    if (is_rename(kind)) {
        if (refusals.left != 0) {
            if (refusals.left > 0) --refusals.left;
            ++refusals.refused;
            SetLastError(refusals.code);
            return FALSE;
        }
    }
    return real_system_calls().SetFileInformationByHandle(file, kind, information, size);
}

VOID WINAPI counted_sleep(DWORD ms) { refusals.slept_ms += ms; }

// The table with the refusing rename, put back as it was at the end.
struct RefusedRenames {
    explicit RefusedRenames(DWORD code, int count) {
        refusals = Refusals{code, count, 0, 0};
        system_calls.SetFileInformationByHandle = refusing_set_information;
        system_calls.Sleep = counted_sleep;
    }
    ~RefusedRenames() { system_calls = real_system_calls(); }
    RefusedRenames(const RefusedRenames&) = delete;
    RefusedRenames& operator=(const RefusedRenames&) = delete;
};

// The file's index on its volume: a replaced file has a new one, a file
// written into itself keeps its own.
ULONGLONG file_index(const fs::path& path) {
    const HANDLE file =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &information);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!known) throw std::runtime_error("no index for " + path.string());
    return (ULONGLONG{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
}

TEST(WindowsReplace, ARefusedRenameIsWaitedForAndGivesWayAsItsCauseShows) {
    const Bytes old_bytes(100, 0x55);
    const Bytes new_bytes(300, 0x66);
    const struct {
        const char* name;
        DWORD code;
        int refused;
        int error;      // what replace_file gives
        bool replaced;  // by a new file, not written into itself
        int tries;      // at the rename, refused
        DWORD slept_ms;
    } cases[] = {
        // A holder that refuses others its deletion, for three tries.
        {"a sharing violation for a moment", ERROR_SHARING_VIOLATION, 3, 0, true, 3, 10 + 20 + 40},
        // A holder that shares it, or another run's look at the file: wine
        // refuses to replace any open file so.
        {"access denied for a moment", ERROR_ACCESS_DENIED, 2, 0, true, 2, 10 + 20},
        {"a sharing violation that outlives the wait", ERROR_SHARING_VIOLATION, ALWAYS,
         windows_error_number(ERROR_SHARING_VIOLATION), false, 8, WHOLE_WAIT_MS},
        // Nobody holds the file: the folder refuses the rename, as a sticky
        // one does under wine, and the file is written into itself.
        {"access denied that outlives the wait", ERROR_ACCESS_DENIED, ALWAYS, 0, false, 8, WHOLE_WAIT_MS},
        // Any other refusal is given at once.
        {"a refusal of another kind", ERROR_NOT_SAME_DEVICE, ALWAYS, windows_error_number(ERROR_NOT_SAME_DEVICE), false,
         1, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScratchFolder folder;
        const fs::path output = folder / "out.bmp";
        write_file_bytes(output, old_bytes);
        const ULONGLONG old_index = file_index(output);
        OutputFailure failure;
        {
            const RefusedRenames refused(test.code, test.refused);
            failure = replace_file(output, new_bytes.data(), new_bytes.size());
        }
        EXPECT_EQ(failure.error, test.error);
        EXPECT_EQ(refusals.refused, test.tries);
        EXPECT_EQ(refusals.slept_ms, test.slept_ms);
        const bool written = test.error == 0;
        EXPECT_EQ(read_file_bytes(output), written ? new_bytes : old_bytes);
        if (written) {
            EXPECT_EQ(file_index(output) != old_index, test.replaced);
        }
        EXPECT_EQ(folder.listing(), "out.bmp");
    }
}

// The files that the first rename's entry moves before it refuses: the old
// output away, and a read-only file onto the output's name.
struct MovedMeanwhile {
    fs::path output;
    fs::path moved;
    fs::path read_only;
    int renames = 0;
    bool moved_both = false;
};
MovedMeanwhile meanwhile;

BOOL WINAPI moving_then_refusing(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size) {
    if (is_rename(kind)) {
        if (++meanwhile.renames == 1) {
            meanwhile.moved_both = MoveFileExW(meanwhile.output.c_str(), meanwhile.moved.c_str(), 0) &&
                                   MoveFileExW(meanwhile.read_only.c_str(), meanwhile.output.c_str(), 0);
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
    }
    return real_system_calls().SetFileInformationByHandle(file, kind, information, size);
}

// A read-only file moved onto the output's name while the run waits out a
// refused rename is what the next rename would replace: the look before
// that rename sees it, and it stays, as does the old file moved away.
TEST(WindowsReplace, AReadOnlyFileMovedOntoTheNameWhileARenameIsRefusedIsKept) {
    ScratchFolder folder;
    const Bytes old_bytes(100, 0x55);
    const Bytes kept(60, 0x77);
    write_file_bytes(folder / "out.bmp", old_bytes);
    write_file_bytes(folder / "read-only", kept);
    ASSERT_TRUE(SetFileAttributesW((folder / "read-only").c_str(), FILE_ATTRIBUTE_READONLY));
    meanwhile = MovedMeanwhile{folder / "out.bmp", folder / "moved", folder / "read-only"};
    const Bytes new_bytes(300, 0x66);
    OutputFailure failure;
    {
        // Pauses that take no time, and the table put back at the end.
        const RefusedRenames pauses(ERROR_SUCCESS, 0);
        system_calls.SetFileInformationByHandle = moving_then_refusing;
        failure = replace_file(folder / "out.bmp", new_bytes.data(), new_bytes.size());
    }
    for (const char* name : {"out.bmp", "read-only"})
        SetFileAttributesW((folder / name).c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(meanwhile.moved_both);
    EXPECT_TRUE(failed(failure));
    EXPECT_EQ(failure.error, windows_error_number(ERROR_ACCESS_DENIED));
    EXPECT_EQ(meanwhile.renames, 1);  // none over the read-only file
    EXPECT_EQ(read_file_bytes(folder / "out.bmp"), kept);
    EXPECT_EQ(read_file_bytes(folder / "moved"), old_bytes);
    EXPECT_EQ(folder.listing(), "moved out.bmp");
}

}  // namespace
