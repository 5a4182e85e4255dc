// The bits a replaced output takes over from the old file: set where the
// new file's differ, and not asked again where they are the same already.
#include <gtest/gtest.h>

#include "platform_skips.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "outputs/replace_file.h"
#include "platform/system_calls_posix.h"
#include "posix_files.h"
#include "replaced_calls.h"
#include "scratch_folder.h"

namespace {

int modes_set = 0;

int counted_fchmod(int descriptor, mode_t mode) {
    ++modes_set;
    return real_system_calls().fchmod(descriptor, mode);
}

TEST(PermissionBits, SetOnlyWhereTheNewFileDiffersFromTheOld) {
    SKIP_UNLESS(POSIX, POSIX_CALL_TABLE);
    const std::vector<std::uint8_t> image = {'B', 'M', 'n', 'e', 'w'};
    // A new file is made 0644 under this umask, with no ACL from its folder.
    const mode_t umask_before = umask(022);
    const struct {
        mode_t old_mode;
        int modes_set;
    } cases[] = {
        {0604, 1},
#ifdef COMMON_COLOURS_LINUX
        {0644, 0},
#else
        // An ACL the C library set may have changed the bits: set always.
        {0644, 1},
#endif
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.old_mode);
        const ScratchFolder folder;
        write_text(folder / "out.bmp", "old", test.old_mode);
        OutputFailure failure;
        {
            const ReplacedCalls replaced;
            modes_set = 0;
            system_calls.fchmod = counted_fchmod;
            failure = replace_file(folder / "out.bmp", image.data(), image.size());
        }
        EXPECT_FALSE(failed(failure)) << std::strerror(failure.error);
        EXPECT_EQ(text_of(folder / "out.bmp"), std::string(image.begin(), image.end()));
        EXPECT_EQ(status_of(folder / "out.bmp").st_mode & 07777, test.old_mode);
        EXPECT_EQ(modes_set, test.modes_set);
        EXPECT_FALSE(failed(sync_output_folders()));
    }
    umask(umask_before);
}

}  // namespace
