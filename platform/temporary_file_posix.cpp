#include "temporary_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "file_permissions_posix.h"
#include "linux_calls.h"
#include "platform/termination_signals.h"
#include "unique_name.h"
#include "write_whole.h"

#if defined(COMMON_COLOURS_LINUX) && defined(O_TMPFILE)
#define COMMON_COLOURS_UNNAMED_FILES 1
#endif

namespace {

// The words of HIDDEN_NAME_LEFT: a line's room, made when the name stays.
char name_left_words[1024];

// The first name left is the one told: a private folder that stays after
// it holds it.
int hidden_name_left(const std::string& name, int removal_error) {
    if (name_left_words[0] == '\0')
        std::snprintf(name_left_words, sizeof name_left_words, "%s stays beside the output: %s", name.c_str(),
                      std::strerror(removal_error));
    return HIDDEN_NAME_LEFT;
}

// Another file has the unique name just made up: the next try takes another.
bool name_taken(int error) { return error == EEXIST; }

int sync_file(int descriptor) { return fsync(descriptor) == 0 ? 0 : last_error_number(); }

// A folder opened for reading, which fsync and flock need; -1 where this
// process may only search it.
int open_readable_folder(int folder) { return openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// EINVAL: a file system that cannot sync a folder.
int sync_folder(int readable) {
    return readable < 0 || fsync(readable) == 0 || errno == EINVAL ? 0 : last_error_number();
}

// The folders given a new name since they were last synced, each once.
struct FolderToSync {
    dev_t device;
    ino_t inode;
    int descriptor;
};
std::vector<FolderToSync> folders_to_sync;

// Takes readable, a folder opened for reading, to be synced by
// sync_output_folders.
void sync_folder_later(int readable) {
    struct stat status {};
    if (readable < 0) return;
    if (fstat(readable, &status) == 0) {
        bool known = false;
        for (const FolderToSync& folder : folders_to_sync)
            known = known || (folder.device == status.st_dev && folder.inode == status.st_ino);
        if (!known) {
            folders_to_sync.push_back({status.st_dev, status.st_ino, readable});
            return;
        }
    }
    close(readable);
}

// Runs of this command that name outputs in one folder take turns, so that
// the exchange of one and its undoing never fall between those of another:
// each then finds the other's output whole, and decides again once. Nobody
// else takes the turn, and the checks alone meet them. A turn held longer
// than any run holds it (a stopped run, or someone holding it on purpose)
// is not waited for: the checks still hold without it.
class FolderTurn {
public:
    explicit FolderTurn(int readable) : folder_(readable) {
        constexpr int TRIES = 2000;
        constexpr timespec PAUSE{0, 1000000};
        for (int attempt = 0; folder_ >= 0 && attempt < TRIES; ++attempt) {
            if (flock(folder_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            nanosleep(&PAUSE, nullptr);
        }
    }
    ~FolderTurn() {
        if (held_) flock(folder_, LOCK_UN);
    }
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;

private:
    int folder_;
    bool held_ = false;
};

// Gives a complete named file the name of a target that does not exist
// yet, never replacing one made meanwhile: EEXIST then. Where the system
// has no rename that refuses to replace, the name is looked at just before
// the rename.
int rename_to_new_name(int from_folder, const char* from, int folder, const char* to) {
#ifdef COMMON_COLOURS_LINUX
    if (rename_at2(from_folder, from, folder, to, RENAME_NOREPLACE) == 0) return 0;
    // File systems without the flag.
    if (errno != EINVAL) return last_error_number();
#endif
    struct stat there {};
    if (fstatat(folder, to, &there, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return last_error_number();
    return renameat(from_folder, from, folder, to) == 0 ? 0 : last_error_number();
}

#ifdef COMMON_COLOURS_UNNAMED_FILES

// What link_unnamed_file gives where the unnamed file cannot be linked at
// all: no /proc, a policy that refuses, or a /proc that names another file.
constexpr int NO_WAY_TO_LINK = ENOENT;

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
    if (errno != ENOENT) return last_error_number();
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    if (linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return errno == ENOENT ? NO_WAY_TO_LINK : last_error_number();
    struct stat file {}, named {};
    if (fstat(descriptor, &file) == 0 && fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_identity(file, named))
        return 0;
    // Another file of this user's, linked under a name just made up: that
    // name goes again, and the file keeps its own.
    if (unlinkat(folder, name.c_str(), 0) != 0) return last_error_number();
    return NO_WAY_TO_LINK;
}

#endif

}  // namespace

TemporaryFile::~TemporaryFile() { discard(); }

int TemporaryFile::create(const OutputPlace& target) {
    target_ = &target;
    name_left_words[0] = '\0';
    int error = EOPNOTSUPP;
#ifdef COMMON_COLOURS_UNNAMED_FILES
    // With no name, nobody else can open it, and a process killed at any
    // moment leaves nothing: it is made as ">" would make it, with the
    // umask or the folder's default ACL. Readable, in case its bytes must
    // go to a named file after all.
    descriptor_ = openat(target.folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (descriptor_ >= 0) {
        unnamed_ = true;
        error = 0;
    } else if (!unnamed_files_unsupported(errno)) {
        return last_error_number();
    }
#endif
    if (error != 0) error = create_named();
    if (error == 0 && fstat(descriptor_, &made_) != 0) error = last_error_number();
    return error == 0 ? 0 : give_up(error);
}

// Where no private folder may be made (a sandbox that allows files only).
static bool folders_refused(int error) { return error == EACCES || error == EPERM; }

// What create_named gives where the private folder it made is not the one
// it then opens: someone else's, put in its place.
constexpr int NOT_OUR_FOLDER = EPERM;

int TemporaryFile::create_named() {
    // Made with the mode ">" gives, inside a folder made for it that only
    // this user may enter: the system gives it the umask's permissions or
    // the folder's inherited ACL as it does for ">", on every system and
    // ACL model, and nobody else may open it before it is complete.
    int error = EEXIST;
    for (int attempt = 0; attempt < NAME_ATTEMPTS && name_taken(error); ++attempt) {
        std::string name = unique_name(std::string(".common_colours-"));
        const TerminationSignalsHeld held;
        error = mkdirat(target_->folder, name.c_str(), 0700) == 0 ? 0 : last_error_number();
        if (error == 0) {
            private_folder_name_ = std::move(name);
            remove_folder_on_termination_at(target_->folder, private_folder_name_.c_str());
        }
    }
    if (folders_refused(error)) return create_named_beside();
    if (error != 0) return error;
    // Until it is open, the folder made is known by its name alone, which
    // give_up removes.
    const int folder = openat(target_->folder, private_folder_name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return last_error_number();
    struct stat status {};
    if (fstat(folder, &status) != 0) {
        const int looked = last_error_number();
        close(folder);
        return looked;
    }
    if (status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
        close(folder);
        // Not the folder made: the name is someone else's now, and stays.
        const TerminationSignalsHeld held;
        remove_folder_on_termination_at(AT_FDCWD, nullptr);
        private_folder_name_.clear();
        return NOT_OUR_FOLDER;
    }
    const TerminationSignalsHeld held;
    private_folder_ = folder;
    descriptor_ = openat(private_folder_, "image", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor_ < 0) return last_error_number();
    name_ = "image";
    remove_on_termination_at(private_folder_, name_.c_str());
    return 0;
}

int TemporaryFile::create_named_beside() {
    // Beside the output, private until complete, since anyone who may
    // search the folder could open it by name.
    private_ = true;
    int error = EEXIST;
    for (int attempt = 0; attempt < NAME_ATTEMPTS && name_taken(error); ++attempt) {
        std::string name = unique_name(std::string(".common_colours-"));
        const TerminationSignalsHeld held;
        descriptor_ = openat(target_->folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        error = descriptor_ >= 0 ? 0 : last_error_number();
        if (error == 0) {
            name_ = std::move(name);
            remove_on_termination_at(target_->folder, name_.c_str());
        }
    }
    return error;
}

// The private folder, empty once the file has left it. A folder that
// refuses removals keeps it, and the run says so.
int TemporaryFile::remove_private_folder() {
    if (private_folder_name_.empty()) return 0;
    const TerminationSignalsHeld held;
    if (private_folder_ >= 0) close(private_folder_);
    private_folder_ = -1;
    const int error = unlinkat(target_->folder, private_folder_name_.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT
                          ? 0
                          : hidden_name_left(private_folder_name_, last_error_number());
    remove_folder_on_termination_at(AT_FDCWD, nullptr);
    private_folder_name_.clear();
    return error;
}

// The unnamed file under a unique hidden name beside the target, since
// linking cannot replace: the name the exchange, or the rename, takes it
// from. Called with the signals held.
int TemporaryFile::link_to_hidden_name() {
#ifdef COMMON_COLOURS_UNNAMED_FILES
    int error = EEXIST;
    std::string name;
    for (int attempt = 0; attempt < NAME_ATTEMPTS && name_taken(error); ++attempt) {
        name = unique_name(std::string(".common_colours-"));
        error = link_unnamed_file(descriptor_, target_->folder, name);
    }
    if (error != 0) return error;
    name_ = std::move(name);
    remove_on_termination_at(target_->folder, name_.c_str());
    return 0;
#else
    return EOPNOTSUPP;
#endif
}

void TemporaryFile::forget_name() {
    remove_on_termination_at(AT_FDCWD, nullptr);
    name_.clear();
}

// One try, with the signals held throughout, so that no signal finds the
// file under another name than the handler knows, nor the target moved
// out and not yet confirmed. The unnamed file is linked straight to a
// brand-new output's name, and under a hidden name otherwise.
TemporaryFile::Naming TemporaryFile::name_once(int readable_folder) {
    const FolderTurn turn(readable_folder);
    const TerminationSignalsHeld held;
    if (target_->kind == OutputKind::missing) {
        int error = 0;
#ifdef COMMON_COLOURS_UNNAMED_FILES
        // A hidden name given for a replacement decided on before goes as
        // the file takes the output's.
        if (unnamed_ && name_.empty()) {
            error = link_unnamed_file(descriptor_, target_->folder, target_->name);
            if (error == NO_WAY_TO_LINK) return {Step::no_way_to_link, error};
        } else
#endif
            error = rename_to_new_name(hidden_folder(), name_.c_str(), target_->folder, target_->name.c_str());
        // Someone made the name meanwhile: what they made is decided on.
        if (name_taken(error)) return {Step::changed, error};
        if (error != 0) return {Step::failed, error};
        forget_name();
        error = remove_private_folder();
        return {error == 0 ? Step::named : Step::failed, error};
    }
    if (name_.empty()) {
        const int error = link_to_hidden_name();
#ifdef COMMON_COLOURS_UNNAMED_FILES
        if (error == NO_WAY_TO_LINK) return {Step::no_way_to_link, error};
#endif
        if (error != 0) return {Step::failed, error};
    }
    return replace_target(readable_folder);
}

// Nothing but the very file the kernel opened for the target is replaced;
// a name that holds anything else is decided again.
TemporaryFile::Naming TemporaryFile::replace_target(int readable_folder) {
    const int from = hidden_folder(), folder = target_->folder;
    const char* hidden = name_.c_str();
    const char* output = target_->name.c_str();
#ifdef COMMON_COLOURS_LINUX
    if (rename_at2(from, hidden, folder, output, RENAME_EXCHANGE) == 0) {
        struct stat moved {};
        if (fstatat(from, hidden, &moved, AT_SYMLINK_NOFOLLOW) == 0 && same_identity(moved, target_->existing))
            return finish_replacing(readable_folder);
        // Undone: the name holds again what it held, and the hidden name
        // this file, unless someone changed the name in between too.
        if (rename_at2(from, hidden, folder, output, RENAME_EXCHANGE) != 0)
            return not_undone(readable_folder, last_error_number());
        struct stat back {};
        if (fstatat(from, hidden, &back, AT_SYMLINK_NOFOLLOW) == 0 && same_identity(back, made_))
            return {Step::changed, 0};
        return not_undone(readable_folder, OUTPUT_KEPT_CHANGING);
    }
    // The name has gone: decided again, as a new one.
    if (errno == ENOENT) return {Step::changed, 0};
    // File systems without the exchange take the look before the rename.
    if (errno != EINVAL) return {Step::failed, last_error_number()};
#endif
    struct stat there {};
    if (fstatat(folder, output, &there, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Naming{Step::changed, 0} : Naming{Step::failed, last_error_number()};
    if (!same_identity(there, target_->existing)) return {Step::changed, 0};
    if (renameat(from, hidden, folder, output) != 0) return {Step::failed, last_error_number()};
    forget_name();
    int error = remove_private_folder();
    if (error == 0) error = sync_folder(readable_folder);
    return {error == 0 ? Step::replaced : Step::failed, error};
}

// The old file, now under the hidden name, which it leaves.
TemporaryFile::Naming TemporaryFile::finish_replacing(int readable_folder) {
    const std::string left = shown_name();
    int error = unlinkat(hidden_folder(), name_.c_str(), 0) == 0 ? 0 : hidden_name_left(left, last_error_number());
    forget_name();
    if (error == 0) error = remove_private_folder();
    if (error == 0) error = sync_folder(readable_folder);
    return {error == 0 ? Step::replaced : Step::failed, error};
}

// An exchange that could not be undone whole, for error: the hidden name
// holds what the output's name held. Where the output's name holds this
// file and the hidden name the very file the kernel opened (the look after
// the exchange failed, not the file), the output is replaced after all.
// Anything else the hidden name holds is not this run's to remove: it
// stays, and the run says so.
TemporaryFile::Naming TemporaryFile::not_undone(int readable_folder, int error) {
    struct stat hidden {}, named {};
    if (fstatat(hidden_folder(), name_.c_str(), &hidden, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        forget_name();
        return {Step::failed, error};
    }
    // Still this file: discard removes it.
    if (same_identity(hidden, made_)) return {Step::failed, error};
    if (same_identity(hidden, target_->existing) &&
        fstatat(target_->folder, target_->name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_identity(named, made_))
        return finish_replacing(readable_folder);
    const std::string left = shown_name();
    forget_name();
    return {Step::failed, hidden_name_left(left, error)};
}

// As at the start of the run: the kernel opens the name as ">" opens it,
// and the file takes the permissions that what it finds there calls for.
int TemporaryFile::decide_again() {
    FoundOutputPlace again = find_output_place(target_->path);
    if (again.error != 0) return again.error;
    OutputPlace& place = again.place;
    if (place.kind == OutputKind::folder) return EISDIR;
    struct stat now {}, before {};
    if (place.kind == OutputKind::in_place || fstat(place.folder, &now) != 0 || fstat(target_->folder, &before) != 0 ||
        !same_identity(now, before))
        return OUTPUT_PLACE_MOVED;
    // Its maker's owner and group first, as a file made now has them: a
    // file given away for the output decided on before may no longer be
    // changed by a process that may give files away but not change other
    // users' files. Giving it back may be refused as giving it away was
    // (EPERM, or EINVAL in a user namespace): it then keeps what it has.
    struct stat file {};
    if (fstat(descriptor_, &file) == 0 && (file.st_uid != made_.st_uid || file.st_gid != made_.st_gid) &&
        fchown(descriptor_, made_.st_uid, made_.st_gid) != 0 && errno != EPERM && errno != EINVAL)
        return last_error_number();
    // Then what the file found there calls for, or the permissions of a
    // new file.
    const int error = place.kind == OutputKind::regular
                          ? take_over_permissions(descriptor_, place.descriptor, place.existing)
                          : give_creation_permissions(descriptor_, place.folder);
    if (error != 0) return error;
    if (const int synced = sync_file(descriptor_); synced != 0) return synced;
    // The hidden name stays where it is: the handler takes it from the
    // folder as now held.
    const TerminationSignalsHeld held;
    decided_again_ = std::move(place);
    target_ = &decided_again_;
    if (!name_.empty()) remove_on_termination_at(hidden_folder(), name_.c_str());
    if (private_folder_ >= 0) remove_folder_on_termination_at(target_->folder, private_folder_name_.c_str());
    return 0;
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
        if (read < 0) error = last_error_number();
        if (read <= 0) break;
        error = write_whole(descriptor_, buffer.data(), static_cast<std::size_t>(read));
        offset += read;
    }
    if (error == 0) error = copy_permissions(unnamed, descriptor_);
    if (error == 0) error = sync_file(descriptor_);
    struct stat named {};
    if (error == 0 && fstat(descriptor_, &named) != 0) error = last_error_number();
    made_.st_dev = named.st_dev;
    made_.st_ino = named.st_ino;
    close(unnamed);
    return error;
}

int TemporaryFile::commit() {
    // The bytes and permissions first: a power cut after the file has a
    // name must find them there.
    int error = sync_file(descriptor_);
    for (int decision = 1; error == 0; ++decision) {
        const int readable = open_readable_folder(target_->folder);
        const Naming naming = name_once(readable);
        if (naming.step == Step::named) {
            sync_folder_later(readable);
            close(descriptor_);
            descriptor_ = -1;
            return 0;
        }
        if (readable >= 0) close(readable);
        if (naming.step == Step::replaced) {
            close(descriptor_);
            descriptor_ = -1;
            return 0;
        }
        if (naming.step == Step::no_way_to_link) {
            error = copy_to_named();
            --decision;
        } else if (naming.step == Step::failed) {
            error = naming.error;
        } else if (decision == OUTPUT_DECISIONS) {
            error = OUTPUT_KEPT_CHANGING;
        } else {
            error = decide_again();
        }
    }
    return give_up(error);
}

// The reason the output failed, and then the hidden name it leaves, if
// that could not be removed.
int TemporaryFile::give_up(int error) {
    if (discard() == HIDDEN_NAME_LEFT && error != HIDDEN_NAME_LEFT) {
        const std::string left = name_left_words;
        std::snprintf(name_left_words, sizeof name_left_words, "%s, and %s", std::strerror(error), left.c_str());
        return HIDDEN_NAME_LEFT;
    }
    return error;
}

const char* hidden_name_left_text() { return name_left_words; }

// The hidden name as the user finds it beside the output.
std::string TemporaryFile::shown_name() const {
    return private_folder_ >= 0 ? private_folder_name_ + "/" + name_ : name_;
}

int TemporaryFile::discard() {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = -1;
    int error = 0;
    if (!name_.empty()) {
        const TerminationSignalsHeld held;
        // A folder that lets names be made but not removed (append-only, a
        // sandbox) keeps it: the handler can do no better, and forgets it.
        const std::string left = shown_name();
        error = unlinkat(hidden_folder(), name_.c_str(), 0) == 0 || errno == ENOENT
                    ? 0
                    : hidden_name_left(left, last_error_number());
        forget_name();
    }
    const int folder = remove_private_folder();
    return error != 0 ? error : folder;
}

int sync_output_folders() {
    int error = 0;
    for (const FolderToSync& folder : folders_to_sync) {
        if (const int synced = sync_folder(folder.descriptor); synced != 0 && error == 0) error = synced;
        close(folder.descriptor);
    }
    folders_to_sync.clear();
    return error;
}
