// How a complete temporary file takes the output's name, without a lock
// or a second try: where another run, or anyone, put another file on the
// name meanwhile, the kernel is asked once whether the user may write that
// file, as ">" would write it at that moment; if so the new file replaces
// it, with its permissions, and if not it stays and the run fails with the
// kernel's reason. Every step here runs with the signals held.
#include "temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_permissions.h"
#include "output_syncs.h"
#include "platform/linux_calls.h"
#include "platform/system_calls_posix.h"
#include "unique_name.h"
#include "unnamed_file.h"

namespace {

// What the name held meanwhile that no run of the command puts there: a
// link, a device, a FIFO or a socket. The change is undone, and ">" would
// write what it now holds, so another try may well succeed.
constexpr int NOT_A_FILE_NOW = EAGAIN;

bool name_taken(int error) { return error == EEXIST; }

// Gives a complete named file a name that holds nothing yet, never
// replacing a file made there meanwhile: EEXIST then. Where the system
// has no rename that refuses to replace, the name is looked at just before
// the rename.
int rename_to_new_name(int from_folder, const char* from, int folder, const char* to) {
#ifdef COMMON_COLOURS_LINUX
    if (system_calls.rename_at2(from_folder, from, folder, to, RENAME_NOREPLACE) == 0) return 0;
    // File systems without the flag.
    if (errno != EINVAL) return last_error_number();
#endif
    struct stat there {};
    if (system_calls.fstatat(folder, to, &there, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return last_error_number();
    return system_calls.renameat(from_folder, from, folder, to) == 0 ? 0 : last_error_number();
}

}  // namespace

// The unnamed file under a unique hidden name beside the output, since
// linking cannot replace: the name the exchange, or the rename, takes it
// from. The signals are held until that name has gone again, so the
// handler never needs to know it.
TemporaryFile::Naming TemporaryFile::link_to_hidden_name() {
#ifdef COMMON_COLOURS_UNNAMED_FILES
    int error = EEXIST;
    std::string name;
    for (int attempt = 0; attempt < NAME_ATTEMPTS && name_taken(error); ++attempt) {
        name = unique_name(std::string(".common_colours-"));
        error = link_unnamed_file(descriptor_, place_->folder, name);
    }
    if (error == NO_WAY_TO_LINK) return {Step::no_way_to_link, error};
    if (error != 0) return {Step::failed, error};
    name_ = std::move(name);
    return {Step::named, 0};
#else
    return {Step::failed, EOPNOTSUPP};
#endif
}

// A name that does not exist yet: the unnamed file is linked straight to
// it, a named one renamed to it, never over a file made meanwhile. Where
// one was (another run's output, say), it is replaced as any other file.
TemporaryFile::Naming TemporaryFile::take_new_name(bool may_replace) {
    int error = 0;
#ifdef COMMON_COLOURS_UNNAMED_FILES
    if (unnamed_ && name_.empty()) {
        error = link_unnamed_file(descriptor_, place_->folder, place_->name);
        if (error == NO_WAY_TO_LINK) return {Step::no_way_to_link, error};
    } else
#endif
        error = rename_to_new_name(hidden_folder(), name_.c_str(), place_->folder, place_->name.c_str());
    if (name_taken(error) && may_replace) return replace_name(nullptr, false);
    if (error != 0) return {Step::failed, error};
    forget_name();
    error = remove_private_folder();
    if (error != 0) return {Step::failed, error};
    sync_folder_later(place_->folder);
    return {Step::named, 0};
}

// Replaces the name's file: without a look where it holds expected, the
// file the kernel opened for it; otherwise only once the kernel lets the
// user write what it holds. A name that has gone takes the file as a new
// name, where may_take_new allows.
TemporaryFile::Naming TemporaryFile::replace_name(const struct stat* expected, bool may_take_new) {
    if (name_.empty()) {
        const Naming linked = link_to_hidden_name();
        if (linked.step != Step::named) return linked;
    }
#ifdef COMMON_COLOURS_LINUX
    if (system_calls.rename_at2(hidden_folder(), name_.c_str(), place_->folder, place_->name.c_str(),
                                RENAME_EXCHANGE) == 0)
        return exchanged(expected);
    if (errno == ENOENT && may_take_new) return name_gone();
    // File systems without the exchange take the look before the rename.
    if (errno != EINVAL) return {Step::failed, last_error_number()};
#endif
    return rename_after_look(expected, may_take_new);
}

#ifdef COMMON_COLOURS_LINUX

// The hidden name now holds what the output's name held.
TemporaryFile::Naming TemporaryFile::exchanged(const struct stat* expected) {
    struct stat moved {};
    if (system_calls.fstatat(hidden_folder(), name_.c_str(), &moved, AT_SYMLINK_NOFOLLOW) != 0)
        return undo_exchange(expected, last_error_number());
    if (expected == nullptr || !same_identity(moved, *expected)) {
        const int error = take_permissions_of(hidden_folder(), name_.c_str(), moved);
        if (error != 0) return undo_exchange(expected, error);
    }
    return finish_replacing();
}

// The name holds again what it held, and the hidden name this file, unless
// someone changed the name in between too.
TemporaryFile::Naming TemporaryFile::undo_exchange(const struct stat* expected, int error) {
    if (system_calls.rename_at2(hidden_folder(), name_.c_str(), place_->folder, place_->name.c_str(),
                                RENAME_EXCHANGE) != 0)
        return not_undone(expected, error);
    struct stat back {};
    if (system_calls.fstatat(hidden_folder(), name_.c_str(), &back, AT_SYMLINK_NOFOLLOW) == 0 && is_this_file(back))
        return {Step::failed, error};
    return not_undone(expected, error);
}

// An exchange that could not be undone whole, for error: the hidden name
// holds what the output's name held. Where the output's name holds this
// file and the hidden name the very file the kernel opened (the look after
// the exchange failed, not the file), the output is replaced after all.
// Anything else the hidden name holds is not this run's to remove: it
// stays, and the run says so.
TemporaryFile::Naming TemporaryFile::not_undone(const struct stat* expected, int error) {
    struct stat hidden {}, named {};
    if (system_calls.fstatat(hidden_folder(), name_.c_str(), &hidden, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        forget_name();
        return {Step::failed, error};
    }
    // Still this file: discard removes it.
    if (is_this_file(hidden)) return {Step::failed, error};
    if (expected != nullptr && same_identity(hidden, *expected) &&
        system_calls.fstatat(place_->folder, place_->name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        is_this_file(named))
        return finish_replacing();
    const std::string left = shown_name();
    forget_name();
    return {Step::failed, hidden_name_left(left, error)};
}

// The old file, now under the hidden name, which it leaves.
TemporaryFile::Naming TemporaryFile::finish_replacing() {
    const std::string left = shown_name();
    int error = system_calls.unlinkat(hidden_folder(), name_.c_str(), 0) == 0 ? 0 : hidden_name_left(left, last_error_number());
    forget_name();
    return replaced(error);
}

#endif

// Where the system cannot exchange, the name is looked at just before the
// rename, which leaves a moment in which a change goes unseen.
TemporaryFile::Naming TemporaryFile::rename_after_look(const struct stat* expected, bool may_take_new) {
    struct stat there {};
    if (system_calls.fstatat(place_->folder, place_->name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT && may_take_new) return name_gone();
        return {Step::failed, last_error_number()};
    }
    if (expected == nullptr || !same_identity(there, *expected)) {
        if (const int error = take_permissions_of(place_->folder, place_->name.c_str(), there); error != 0)
            return {Step::failed, error};
    }
    if (system_calls.renameat(hidden_folder(), name_.c_str(), place_->folder, place_->name.c_str()) != 0)
        return {Step::failed, last_error_number()};
    forget_name();
    return replaced(0);
}

// The private folder goes, and the folder of the name is synced at once:
// the old file's blocks are free, and the next output may be given them.
TemporaryFile::Naming TemporaryFile::replaced(int error) {
    if (error == 0) error = remove_private_folder();
    if (error == 0) error = sync_folder(place_->folder);
    return {error == 0 ? Step::replaced : Step::failed, error};
}

// The name has gone meanwhile: the file takes it as a new one, with what a
// new file gets, as ">" would make it now.
TemporaryFile::Naming TemporaryFile::name_gone() {
    int error = give_back_to_maker();
    if (error == 0) error = give_creation_permissions(descriptor_, place_->folder);
    if (error == 0) error = sync_file(descriptor_);
    if (error != 0) return {Step::failed, error};
    return take_new_name(false);
}

// Asks the kernel whether the user may write the file seen as name in
// folder, as ">" would open it now; where so, this file takes the
// permissions of what it opened, as a replacement of it. What the name
// holds by then may be yet another run's file: that is the one decided on.
int TemporaryFile::take_permissions_of(int folder, const char* name, const struct stat& seen) {
    if (S_ISDIR(seen.st_mode)) return EISDIR;
    if (!S_ISREG(seen.st_mode)) return NOT_A_FILE_NOW;
    const int file = system_calls.openat(folder, name, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (file < 0) return found_a_link(errno) || errno == ENXIO ? NOT_A_FILE_NOW : last_error_number();
    struct stat opened {};
    int error = system_calls.fstat(file, &opened) != 0 ? last_error_number() : 0;
    if (error == 0 && !S_ISREG(opened.st_mode)) error = NOT_A_FILE_NOW;
    if (error == 0) error = give_back_to_maker();
    if (error == 0) error = take_over_permissions(descriptor_, file, opened);
    system_calls.close(file);
    return error == 0 ? sync_file(descriptor_) : error;
}

// Its maker's owner and group, as a file made now has them (the folder's
// group in a set-group-ID folder): a file given away for the file the
// kernel opened may no longer be changed by a process that may give files
// away but not change other users' files. Giving it back may be refused as
// giving it away was (EPERM, or EINVAL in a user namespace): it then keeps
// what it has.
int TemporaryFile::give_back_to_maker() {
    struct stat file {}, folder {};
    if (system_calls.fstat(descriptor_, &file) != 0 || system_calls.fstat(place_->folder, &folder) != 0)
        return last_error_number();
    const uid_t owner = geteuid();
    const gid_t group = (folder.st_mode & S_ISGID) != 0 ? folder.st_gid : getegid();
    if ((file.st_uid != owner || file.st_gid != group) && system_calls.fchown(descriptor_, owner, group) != 0 &&
        errno != EPERM && errno != EINVAL)
        return last_error_number();
    return 0;
}

// Whether seen is the file this one is: its identity is asked only on the
// paths that need it.
bool TemporaryFile::is_this_file(const struct stat& seen) const {
    struct stat file {};
    return system_calls.fstat(descriptor_, &file) == 0 && same_identity(file, seen);
}
