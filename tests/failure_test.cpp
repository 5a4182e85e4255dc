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
        EXPECT_EQ(current_error_number(), test.expected) << test.errno_value;
    }
    errno = 0;
    EXPECT_NE(std::string(std::strerror(current_error_number())), std::strerror(0));
}

}  // namespace
