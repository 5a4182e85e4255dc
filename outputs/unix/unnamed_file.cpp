#include "unnamed_file.h"

#ifdef COMMON_COLOURS_UNNAMED_FILES

#include <sys/stat.h>
#include <unistd.h>

#include "output_place.h"
#include "platform/failure.h"
#include "platform/linux_calls.h"
#include "platform/system_calls_posix.h"

int link_unnamed_file(int descriptor, int folder, const std::string& name) {
    if (system_calls.linkat(descriptor, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT) return last_error_number();
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    if (system_calls.linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return errno == ENOENT ? NO_WAY_TO_LINK : last_error_number();
    struct stat file {}, named {};
    if (system_calls.fstat(descriptor, &file) == 0 &&
        system_calls.fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_identity(file, named))
        return 0;
    // Another file of this user's, linked under a name just made up: that
    // name goes again, and the file keeps its own.
    if (system_calls.unlinkat(folder, name.c_str(), 0) != 0) return last_error_number();
    return NO_WAY_TO_LINK;
}

#endif
