// What a failed output tells, in the test's own process through the table
// of system calls: the step that failed, the system's reason, and a hidden
// name that a folder kept from being removed, with the reason it stays.
#include <gtest/gtest.h>

#include "platform_skips.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "outputs/replace_file.h"
#include "platform/system_calls_posix.h"
#include "replaced_calls.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::uint8_t> IMAGE = {'B', 'M', 'n', 'e', 'w'};

int write_error = 0;  // what every write fails with; 0 for none

// No unnamed files, so that every output has a hidden name to leave.
int named_files_only(int folder, const char* name, int flags, mode_t mode) {
#ifdef O_TMPFILE
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
#endif
    return real_system_calls().openat(folder, name, flags, mode);
}
ssize_t failing_write(int descriptor, const void* bytes, size_t count) {
    if (write_error == 0) return real_system_calls().write(descriptor, bytes, count);
    errno = write_error;
    return -1;
}
// A folder that lets names be made but not removed.
int refused_removal(int, const char*, int) {
    errno = EPERM;
    return -1;
}

TEST(OutputFailure, TellsTheStepTheReasonAndTheNameThatStays) {
    SKIP_UNLESS(POSIX, POSIX_CALL_TABLE);
    const struct {
        const char* what;
        int write_error;
        OutputStep step;
        int error;
        const char* name_left;  // a pattern
        bool written;
    } cases[] = {
        // The private folder stays after the file left it for its name:
        // the output is whole, yet the run must fail for the name.
        {"a folder kept after the output was named", 0, OutputStep::naming, 0, R"(\.common_colours-[A-Za-z0-9]{8})",
         true},
        // The reason comes first; the name, in the folder or beside the
        // output, comes after it.
        {"a failed write whose file stays", ENOSPC, OutputStep::writing, ENOSPC,
         R"(\.common_colours-[A-Za-z0-9]{8}(/image)?)", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const ScratchFolder folder;
        OutputFailure failure;
        {
            const ReplacedCalls replaced;
            write_error = test.write_error;
            system_calls.openat = named_files_only;
            system_calls.write = failing_write;
            system_calls.unlinkat = refused_removal;
            failure = replace_file(folder / "out.bmp", IMAGE.data(), IMAGE.size());
        }
        EXPECT_EQ(failure.step, test.step);
        EXPECT_EQ(failure.error, test.error);
        EXPECT_TRUE(std::regex_match(failure.left.name, std::regex(test.name_left))) << failure.left.name;
        EXPECT_EQ(failure.left.error, EPERM);
        EXPECT_EQ(fs::exists(folder / "out.bmp"), test.written);
    }
}

TEST(OutputFailure, AWriteThatFailsWhereRemovalsSucceedLeavesNoName) {
    SKIP_UNLESS(POSIX, POSIX_CALL_TABLE);
    const ScratchFolder folder;
    OutputFailure failure;
    {
        const ReplacedCalls replaced;
        write_error = EFBIG;
        system_calls.openat = named_files_only;
        system_calls.write = failing_write;
        failure = replace_file(folder / "out.bmp", IMAGE.data(), IMAGE.size());
    }
    EXPECT_EQ(failure.step, OutputStep::writing);
    EXPECT_EQ(failure.error, EFBIG);
    EXPECT_EQ(failure.left.name, "");
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

}  // namespace
