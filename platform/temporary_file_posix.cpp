#include "temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "file_permissions.h"
#include "linux_calls.h"
#include "platform/termination_signals.h"
#include "unique_name.h"
#include "write_whole.h"

#if defined(COMMON_COLOURS_LINUX) && defined(O_TMPFILE)
#define COMMON_COLOURS_UNNAMED_FILES 1
#endif

namespace {

// Another file has the unique name just made up: the next try takes another.
bool name_taken(int error) { return error == EEXIST; }

int sync_file(int descriptor) { return fsync(descriptor) == 0 ? 0 : current_error_number(); }

// The folders given a name since they were last synced, each once, open for
// reading, which fsync needs.
struct FolderToSync {
    dev_t device;
    ino_t inode;
    int descriptor;
};
std::vector<FolderToSync> folders_to_sync;

void sync_folder_later(int folder) {
    struct stat status {};
    if (fstat(folder, &status) != 0) return;
    for (const FolderToSync& known : folders_to_sync)
        if (known.device == status.st_dev && known.inode == status.st_ino) return;
    const int readable = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable >= 0) folders_to_sync.push_back({status.st_dev, status.st_ino, readable});
}

// Gives a complete named file the name of a target that does not exist
// yet, without replacing one made meanwhile where the system can refuse to.
int rename_to_new_name(int folder, const char* from, const char* to) {
#ifdef COMMON_COLOURS_LINUX
    if (rename_at2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return 0;
    // File systems without the flag.
    if (errno != EINVAL) return current_error_number();
#endif
    return renameat(folder, from, folder, to) == 0 ? 0 : current_error_number();
}

#ifdef COMMON_COLOURS_UNNAMED_FILES

// File systems without unnamed files, and kernels that predate them.
bool unnamed_files_unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Gives the unnamed file open as descriptor the name in folder; linking
// cannot replace anything, so a name that exists fails with EEXIST. Linking
// the descriptor itself trusts nothing, but only a process that may search
// any folder may do it. Linking through /proc works for every user, but
// what /proc names is only believed once the new name is seen to hold this
// very file: a /proc planted by a mount could name any other.
int link_unnamed_file(int descriptor, int folder, const std::string& name) {
    if (linkat(descriptor, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT) return current_error_number();
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    if (linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return current_error_number();
    struct stat file {}, named {};
    if (fstat(descriptor, &file) == 0 && fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(file, named))
        return 0;
    unlinkat(folder, name.c_str(), 0);
    return ENOENT;
}

#endif

}  // namespace

TemporaryFile::~TemporaryFile() { discard(); }

int TemporaryFile::create(const OutputPlace& target) {
    target_ = &target;
#ifdef COMMON_COLOURS_UNNAMED_FILES
    // With no name, nobody else can open it, and a process killed at any
    // moment leaves nothing: it is made as ">" would make it, with the
    // umask or the folder's default ACL. Readable, in case its bytes must
    // go to a named file after all.
    descriptor_ = openat(target.folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (descriptor_ >= 0) {
        unnamed_ = true;
        return 0;
    }
    if (!unnamed_files_unsupported(errno)) return current_error_number();
#endif
    return create_named();
}

int TemporaryFile::create_named() {
    // A named file is private until complete, since anyone who may search
    // the folder could open it by name.
    private_ = true;
    int error = EEXIST;
    for (int attempt = 0; attempt < NAME_ATTEMPTS && name_taken(error); ++attempt) {
        std::string name = unique_name(std::string(".common_colours-"));
        const TerminationSignalsHeld held;
        descriptor_ = openat(target_->folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        error = descriptor_ >= 0 ? 0 : current_error_number();
        if (error == 0) {
            name_ = std::move(name);
            remove_on_termination_at(target_->folder, name_.c_str());
        }
    }
    return error;
}

// Gives the unnamed file the target's name with the signals held from the
// first link to the last step, so that no signal ever finds it under
// another name and the handler need not know one: a brand-new output is
// linked straight to its name; a replaced one, since linking cannot
// replace, under a unique hidden name that is renamed over the target at
// once, or removed again. Only a link that fails for want of a way to link
// (no /proc, a policy) leaves the named-file way open: the outcome of
// anything else settles the commit.
TemporaryFile::Naming TemporaryFile::name_unnamed() {
#ifdef COMMON_COLOURS_UNNAMED_FILES
    const TerminationSignalsHeld held;
    if (target_->kind == OutputKind::missing) {
        // Someone who made the name meanwhile keeps theirs.
        const int error = link_unnamed_file(descriptor_, target_->folder, target_->name);
        return {error, error == 0 || name_taken(error)};
    }
    int error = EEXIST;
    std::string name;
    for (int attempt = 0; attempt < NAME_ATTEMPTS && name_taken(error); ++attempt) {
        name = unique_name(std::string(".common_colours-"));
        error = link_unnamed_file(descriptor_, target_->folder, name);
    }
    if (error != 0) return {error, name_taken(error)};
    error = replace_target_with(name);
    if (error != 0) unlinkat(target_->folder, name.c_str(), 0);
    return {error, true};
#else
    return {EOPNOTSUPP, false};
#endif
}

// Nothing but the very file the kernel opened for the target is replaced.
int TemporaryFile::replace_target_with(const std::string& name) const {
    struct stat there {};
    if (fstatat(target_->folder, target_->name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) return current_error_number();
    if (!same_file(there, target_->existing)) return EAGAIN;
    return renameat(target_->folder, name.c_str(), target_->folder, target_->name.c_str()) == 0 ? 0
                                                                                            : current_error_number();
}

// Where the unnamed file cannot be given a name (no /proc, or a policy that
// refuses), its bytes and permissions go to a named file instead.
int TemporaryFile::copy_to_named() {
    const int unnamed = descriptor_;
    descriptor_ = -1;
    unnamed_ = false;
    int error = create_named();
    std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
    for (off_t offset = 0; error == 0;) {
        const ssize_t read = pread(unnamed, buffer.data(), buffer.size(), offset);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) error = current_error_number();
        if (read <= 0) break;
        error = write_whole(descriptor_, buffer.data(), static_cast<std::size_t>(read));
        offset += read;
    }
    if (error == 0) error = copy_permissions(unnamed, descriptor_);
    if (error == 0) error = sync_file(descriptor_);
    close(unnamed);
    return error;
}

int TemporaryFile::commit() {
    // The bytes and permissions first: a power cut after the file has a
    // name must find them there.
    int error = sync_file(descriptor_);
    if (error == 0 && unnamed_) {
        const Naming naming = name_unnamed();
        if (naming.settled) {
            // Once the output has its name, its bytes are already on disk.
            close(descriptor_);
            descriptor_ = -1;
            if (naming.error != 0) return naming.error;
            sync_folder_later(target_->folder);
            return 0;
        }
        error = copy_to_named();
    }
    const int closed = close(descriptor_);
    descriptor_ = -1;
    if (error == 0 && closed != 0) error = current_error_number();
    if (error == 0) {
        const TerminationSignalsHeld held;
        error = target_->kind == OutputKind::missing
                    ? rename_to_new_name(target_->folder, name_.c_str(), target_->name.c_str())
                    : replace_target_with(name_);
        if (error == 0) {
            remove_on_termination_at(AT_FDCWD, nullptr);
            name_.clear();
        }
    }
    if (error != 0) {
        discard();
        return error;
    }
    sync_folder_later(target_->folder);
    return 0;
}

void TemporaryFile::discard() {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = -1;
    if (name_.empty()) return;
    const TerminationSignalsHeld held;
    unlinkat(target_->folder, name_.c_str(), 0);
    remove_on_termination_at(AT_FDCWD, nullptr);
    name_.clear();
}

int sync_named_folders() {
    int error = 0;
    for (const FolderToSync& folder : folders_to_sync) {
        // EINVAL: a file system that cannot sync a folder.
        if (fsync(folder.descriptor) != 0 && errno != EINVAL && error == 0) error = current_error_number();
        close(folder.descriptor);
    }
    folders_to_sync.clear();
    return error;
}
