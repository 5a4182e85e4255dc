// The reason a failure carries: a system call may fail and leave errno at 0,
// and no line may then end in the text of 0, "Success".
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/failure.h"

namespace {

TEST(CurrentErrorNumber, IsErrnoOrEioWhereErrnoIsZero) {
    const struct {
        int errno_value;
        int expected;
    } cases[] = {{0, EIO}, {ENOENT, ENOENT}, {EIO, EIO}};
    for (const auto& test : cases) {
        errno = test.errno_value;
        EXPECT_EQ(error_number_of_errno(), test.expected) << test.errno_value;
    }
    // Copied at once: the C library may hand out one buffer for every text.
    const std::string text_of_zero = std::strerror(0);
    errno = 0;
    const std::string text = std::strerror(error_number_of_errno());
    EXPECT_NE(text, text_of_zero);
}

}  // namespace
