// Whether a folder refuses replacing a file in it, told from what the
// system says of the folder and the file, faked through the table of
// system calls so that every case is tried by an ordinary user: the sticky
// rule with the owners of the folder and of the file, a folder the
// effective user may not write, a mount point, append-only and immutable
// folders; and a folder found writable once is asked no more in the run.
#include <gtest/gtest.h>

#include "platform_skips.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "outputs/replace_file.h"

#include "platform/linux_calls.h"
#include "output_place.h"
#include "posix_files.h"
#include "replace_refusal.h"
#include "replaced_calls.h"
#include "scratch_folder.h"
#include "platform/system_calls_posix.h"

namespace {

constexpr uid_t ROOT = 0, USER = 1000, OTHER = 2000;

// What the faked calls tell.
struct Told {
    const char* what;
    mode_t folder_mode = 0755;
    uid_t folder_owner = USER;
    uid_t file_owner = USER;
    uid_t user = USER;
    bool may_act_as_any_owner = false;  // CAP_FOWNER, where capabilities exist
    int access_error = 0;               // faccessat's, or 0
    bool mount_point = false;
    bool append_only = false;
    bool immutable = false;
    bool refused = false;
    // What the look that opened the output told of a mount over its name,
    // where it told anything.
    std::optional<bool> first_look_mount_point{};
};

Told told;
int folder_descriptor = -1, file_descriptor = -1;
int access_flags = -1;

int told_fstat(int descriptor, struct stat* status) {
    const int result = real_system_calls().fstat(descriptor, status);
    if (result == 0 && descriptor == folder_descriptor) {
        status->st_mode = S_IFDIR | told.folder_mode;
        status->st_uid = told.folder_owner;
        // Without statx a mount point shows only as another device.
        if (told.mount_point) ++status->st_dev;
#if defined(UF_APPEND) && defined(SF_APPEND) && defined(UF_IMMUTABLE) && defined(SF_IMMUTABLE)
        status->st_flags = (told.append_only ? UF_APPEND : 0) | (told.immutable ? UF_IMMUTABLE : 0);
#endif
    }
    return result;
}

int told_faccessat(int folder, const char* name, int mode, int flags) {
    static_cast<void>(folder);
    static_cast<void>(name);
    static_cast<void>(mode);
    access_flags = flags;
    if (told.access_error == 0) return 0;
    errno = told.access_error;
    return -1;
}

uid_t told_geteuid() { return told.user; }

#ifdef COMMON_COLOURS_LINUX
int told_capget(__user_cap_header_struct* header, __user_cap_data_struct* data) {
    const int result = real_system_calls().capget(header, data);
    data[CAP_TO_INDEX(CAP_FOWNER)].effective &= ~CAP_TO_MASK(CAP_FOWNER);
    if (told.may_act_as_any_owner) data[CAP_TO_INDEX(CAP_FOWNER)].effective |= CAP_TO_MASK(CAP_FOWNER);
    return result;
}
#endif

#if defined(COMMON_COLOURS_LINUX) && defined(STATX_ATTR_MOUNT_ROOT)
int told_statx(int descriptor, const char* name, int flags, unsigned mask, struct statx* status) {
    const int result = real_system_calls().statx(descriptor, name, flags, mask, status);
    if (result != 0) return result;
    if (descriptor == folder_descriptor) {
        status->stx_mode = static_cast<std::uint16_t>(S_IFDIR | told.folder_mode);
        status->stx_uid = told.folder_owner;
        status->stx_attributes_mask |= STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
        status->stx_attributes &= ~static_cast<std::uint64_t>(STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE);
        if (told.append_only) status->stx_attributes |= STATX_ATTR_APPEND;
        if (told.immutable) status->stx_attributes |= STATX_ATTR_IMMUTABLE;
    }
    if (descriptor == file_descriptor) {
        status->stx_attributes_mask |= STATX_ATTR_MOUNT_ROOT;
        status->stx_attributes &= ~static_cast<std::uint64_t>(STATX_ATTR_MOUNT_ROOT);
        if (told.mount_point) status->stx_attributes |= STATX_ATTR_MOUNT_ROOT;
    }
    return result;
}
#endif

bool refused_where(const Told& what) {
    const ScratchFolder scratch;
    std::ofstream(scratch / "out.bmp") << "old";
    OutputPlace place;
    place.kind = OutputKind::regular;
    place.name = "out.bmp";
    place.folder = open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    place.descriptor = open((scratch / "out.bmp").c_str(), O_WRONLY | O_CLOEXEC);
    fstat(place.descriptor, &place.existing);
    place.existing.st_uid = what.file_owner;
    place.mount_root = what.first_look_mount_point;

    const ReplacedCalls replaced;
    forget_writable_folder();
    told = what;
    folder_descriptor = place.folder;
    file_descriptor = place.descriptor;
    access_flags = -1;
    system_calls.fstat = told_fstat;
    system_calls.faccessat = told_faccessat;
    system_calls.geteuid = told_geteuid;
#ifdef COMMON_COLOURS_LINUX
    system_calls.capget = told_capget;
#endif
#if defined(COMMON_COLOURS_LINUX) && defined(STATX_ATTR_MOUNT_ROOT)
    system_calls.statx = told_statx;
#endif
    return replacing_is_refused(place);
}

TEST(ReplaceRefusal, TheFolderAndTheFileTellWhetherReplacingIsRefused) {
    SKIP_UNLESS(POSIX, POSIX_FOLDERS);
    // Root may act as any owner; on Linux only while it has CAP_FOWNER.
#ifdef COMMON_COLOURS_LINUX
    constexpr bool ROOT_HAS_CAPABILITIES = true;
#else
    constexpr bool ROOT_HAS_CAPABILITIES = false;
#endif
    std::vector<Told> cases = {
        {"the user's own folder"},
        {"another user's folder the user may write", 0777, OTHER, OTHER},
        {"another user's sticky folder and file", 01777, OTHER, OTHER, USER, false, 0, false, false, false, true},
        {"the user's sticky folder, another user's file", 01777, USER, OTHER},
        {"another user's sticky folder, the user's file", 01777, OTHER, USER},
        {"another user's sticky folder and file, as root", 01777, OTHER, OTHER, ROOT, true},
        {"a folder the effective user may not write", 0755, OTHER, USER, USER, false, EACCES, false, false, false, true},
        {"a folder on a read-only mount", 0755, USER, USER, USER, false, EROFS, false, false, false, true},
        {"an immutable folder, as faccessat tells it", 0755, USER, USER, USER, false, EPERM, false, false, false, true},
        {"a folder whose writing faccessat cannot tell", 0755, USER, USER, USER, false, EINVAL},
        {"a file mounted over its name", 0755, USER, USER, USER, false, 0, true, false, false, true},
        // The first look's word stands; the calls asked here would say otherwise.
        {.what = "a file the first look found mounted over its name", .refused = true, .first_look_mount_point = true},
        {.what = "a file the first look found not mounted over", .mount_point = true, .first_look_mount_point = false},
    };
    if (ROOT_HAS_CAPABILITIES)
        cases.push_back({"another user's sticky folder and file, as root without CAP_FOWNER", 01777, OTHER, OTHER, ROOT,
                         false, 0, false, false, false, true});
#if (defined(COMMON_COLOURS_LINUX) && defined(STATX_ATTR_MOUNT_ROOT)) || \
    (defined(UF_APPEND) && defined(SF_APPEND) && defined(UF_IMMUTABLE) && defined(SF_IMMUTABLE))
    cases.push_back({"an append-only folder", 0755, USER, USER, USER, false, 0, false, true, false, true});
    cases.push_back({"an immutable folder", 0755, USER, USER, USER, false, 0, false, false, true, true});
#endif
    for (const Told& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(refused_where(test), test.refused);
        // Asked for the effective user, as the kernel decides a rename.
        if (!test.refused || test.access_error != 0) {
            EXPECT_EQ(access_flags, AT_EACCESS);
        }
    }
}

// A folder the user may no longer write, though its mode and owner say
// nothing of it (an ACL taken away): the kernel refuses every name made in
// it, every rename and every removal, but a name renamed onto itself, which
// it lets be before it asks anything.
bool folder_refuses = false;
// Where false, as in the portable build, the image goes to a private folder.
bool unnamed_files = true;
int access_asked = 0;

int refused() {
    errno = EACCES;
    return -1;
}

int counted_faccessat(int folder, const char* name, int mode, int flags) {
    ++access_asked;
    return real_system_calls().faccessat(folder, name, mode, flags);
}

int refusing_openat(int folder, const char* name, int flags, mode_t mode) {
#ifdef O_TMPFILE
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    if (unnamed && !unnamed_files) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (unnamed && folder_refuses) return refused();
#endif
    struct stat there {};
    if (folder_refuses && (flags & O_CREAT) != 0 &&
        real_system_calls().fstatat(folder, name, &there, AT_SYMLINK_NOFOLLOW) != 0)
        return refused();
    return real_system_calls().openat(folder, name, flags, mode);
}

int refusing_linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
    return folder_refuses ? refused() : real_system_calls().linkat(from_folder, from, to_folder, to, flags);
}

int refusing_mkdirat(int folder, const char* name, mode_t mode) {
    return folder_refuses ? refused() : real_system_calls().mkdirat(folder, name, mode);
}

bool renaming_refused(int from_folder, const char* from, int to_folder, const char* to) {
    return folder_refuses && (from_folder != to_folder || std::strcmp(from, to) != 0);
}

int refusing_renameat(int from_folder, const char* from, int to_folder, const char* to) {
    if (renaming_refused(from_folder, from, to_folder, to)) return refused();
    return real_system_calls().renameat(from_folder, from, to_folder, to);
}

#ifdef COMMON_COLOURS_LINUX
int refusing_rename_at2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
    if (renaming_refused(from_folder, from, to_folder, to)) return refused();
    return real_system_calls().rename_at2(from_folder, from, to_folder, to, flags);
}
#endif

int refusing_unlinkat(int folder, const char* name, int flags) {
    return folder_refuses ? refused() : real_system_calls().unlinkat(folder, name, flags);
}

// The outputs of a run share a folder, asked once whether the user may
// write it. Should that change unseen before the next output, the kernel's
// refusal sends it to be written in place, and no name is made.
TEST(ReplaceRefusal, AFolderFoundWritableIsAskedOnceAndARefusalLaterMakesNoName) {
    SKIP_UNLESS(POSIX, POSIX_CALL_TABLE);
    namespace fs = std::filesystem;
    const std::vector<std::uint8_t> image = {'B', 'M', 'n', 'e', 'w'};
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed files" : "a private folder");
        const ScratchFolder folder;
        write_text(folder / "first.bmp", "old", 0644);
        write_text(folder / "second.bmp", "old", 0644);
        const ino_t second = status_of(folder / "second.bmp").st_ino;
        {
            const ReplacedCalls replaced;
            forget_writable_folder();
            folder_refuses = false;
            unnamed_files = unnamed;
            access_asked = 0;
            system_calls.faccessat = counted_faccessat;
            system_calls.openat = refusing_openat;
            system_calls.linkat = refusing_linkat;
            system_calls.mkdirat = refusing_mkdirat;
            system_calls.renameat = refusing_renameat;
#ifdef COMMON_COLOURS_LINUX
            system_calls.rename_at2 = refusing_rename_at2;
#endif
            system_calls.unlinkat = refusing_unlinkat;
            const OutputFailure first = replace_file(folder / "first.bmp", image.data(), image.size());
            EXPECT_FALSE(failed(first)) << std::strerror(first.error);
            folder_refuses = true;
            const OutputFailure last = replace_file(folder / "second.bmp", image.data(), image.size());
            EXPECT_FALSE(failed(last)) << std::strerror(last.error) << ' ' << last.left.name;
            EXPECT_EQ(access_asked, 1);
        }
        const std::string written(image.begin(), image.end());
        EXPECT_EQ(text_of(folder / "first.bmp"), written);
        EXPECT_EQ(text_of(folder / "second.bmp"), written);
        EXPECT_EQ(status_of(folder / "second.bmp").st_ino, second);
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.path()))
            EXPECT_FALSE(is_temporary_output(entry.path())) << entry.path();
        EXPECT_FALSE(failed(sync_output_folders()));
    }
}

}  // namespace
