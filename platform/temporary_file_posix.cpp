#include "temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "file_permissions_posix.h"
#include "linux_calls.h"
#include "output_syncs_posix.h"
#include "platform/termination_signals.h"
#include "system_calls_posix.h"
#include "unique_name.h"
#include "write_whole.h"

#if defined(COMMON_COLOURS_LINUX) && defined(O_TMPFILE)
#define COMMON_COLOURS_UNNAMED_FILES 1
#endif

namespace {

// The words of HIDDEN_NAME_LEFT: a line's room, made when the name stays,
// and the output's own error before them, if it failed.
char name_left_words[1024];
int name_left_cause = 0;
std::string told_words;

// Another file has the unique name just made up: the next try takes another.
bool name_taken(int error) { return error == EEXIST; }

// A sandbox that refuses removing names in the folder (Landlock's
// REMOVE_FILE) refuses the rename over the old file too, but only once a
// hidden name is made, which it then keeps: the name renamed onto itself
// meets the same checks and changes nothing. EACCES or EPERM where
// refused.
int renaming_refused(const OutputPlace& target) {
    const char* name = target.name.c_str();
#ifdef COMMON_COLOURS_LINUX
    if (system_calls.rename_at2(target.folder, name, target.folder, name, RENAME_EXCHANGE) == 0) return 0;
#else
    if (system_calls.renameat(target.folder, name, target.folder, name) == 0) return 0;
#endif
    return errno == EACCES || errno == EPERM ? last_error_number() : 0;
}

#ifdef COMMON_COLOURS_UNNAMED_FILES

// File systems without unnamed files, and kernels that predate them.
bool unnamed_files_unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

#endif

}  // namespace

// The first name left is the one told: a private folder that stays after
// it holds it.
int TemporaryFile::hidden_name_left(const std::string& name, int removal_error) {
    if (name_left_words[0] == '\0')
        std::snprintf(name_left_words, sizeof name_left_words, "%s stays beside the output: %s", name.c_str(),
                      std::strerror(removal_error));
    return HIDDEN_NAME_LEFT;
}

TemporaryFile::~TemporaryFile() { discard(); }

int TemporaryFile::create(const OutputPlace& target) {
    target_ = &target;
    name_left_words[0] = '\0';
    name_left_cause = 0;
    if (target.kind == OutputKind::regular) {
        if (const int refused = renaming_refused(target); refused != 0) return refused;
    }
    int error = EOPNOTSUPP;
#ifdef COMMON_COLOURS_UNNAMED_FILES
    // With no name, nobody else can open it, and a process killed at any
    // moment leaves nothing: it is made as ">" would make it, with the
    // umask or the folder's default ACL. Readable, in case its bytes must
    // go to a named file after all.
    descriptor_ = system_calls.openat(target.folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (descriptor_ >= 0) {
        unnamed_ = true;
        error = 0;
    } else if (!unnamed_files_unsupported(errno)) {
        return last_error_number();
    }
#endif
    if (error != 0) error = create_named();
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
        error = system_calls.mkdirat(target_->folder, name.c_str(), 0700) == 0 ? 0 : last_error_number();
        if (error == 0) {
            private_folder_name_ = std::move(name);
            remove_folder_on_termination_at(target_->folder, private_folder_name_.c_str());
        }
    }
    if (folders_refused(error)) return create_named_beside();
    if (error != 0) return error;
    // Until it is open, the folder made is known by its name alone, which
    // give_up removes.
    const int folder = system_calls.openat(target_->folder, private_folder_name_.c_str(),
                                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (folder < 0) return last_error_number();
    struct stat status {};
    if (system_calls.fstat(folder, &status) != 0) {
        const int looked = last_error_number();
        system_calls.close(folder);
        return looked;
    }
    if (status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
        system_calls.close(folder);
        // Not the folder made: the name is someone else's now, and stays.
        const TerminationSignalsHeld held;
        remove_folder_on_termination_at(AT_FDCWD, nullptr);
        private_folder_name_.clear();
        return NOT_OUR_FOLDER;
    }
    const TerminationSignalsHeld held;
    private_folder_ = folder;
    descriptor_ = system_calls.openat(private_folder_, "image", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor_ < 0) return last_error_number();
    name_ = "image";
    remove_on_termination_at(private_folder_, name_.c_str());
    return 0;
}

int TemporaryFile::create_beside(const OutputPlace& target) {
    target_ = &target;
    name_left_words[0] = '\0';
    name_left_cause = 0;
    const int error = create_named_beside();
    return error == 0 ? 0 : give_up(error);
}

int TemporaryFile::create_named_beside() {
    // Beside the output, private until complete, since anyone who may
    // search the folder could open it by name.
    private_ = true;
    int error = EEXIST;
    for (int attempt = 0; attempt < NAME_ATTEMPTS && name_taken(error); ++attempt) {
        std::string name = unique_name(std::string(".common_colours-"));
        const TerminationSignalsHeld held;
        descriptor_ = system_calls.openat(target_->folder, name.c_str(),
                                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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
    if (private_folder_ >= 0) system_calls.close(private_folder_);
    private_folder_ = -1;
    const int error =
        system_calls.unlinkat(target_->folder, private_folder_name_.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT
            ? 0
            : hidden_name_left(private_folder_name_, last_error_number());
    remove_folder_on_termination_at(AT_FDCWD, nullptr);
    private_folder_name_.clear();
    return error;
}

void TemporaryFile::forget_name() {
    remove_on_termination_at(AT_FDCWD, nullptr);
    name_.clear();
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
        const ssize_t read = system_calls.pread(unnamed, buffer.data(), buffer.size(), offset);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) error = last_error_number();
        if (read <= 0) break;
        error = write_whole(descriptor_, buffer.data(), static_cast<std::size_t>(read));
        offset += read;
    }
    if (error == 0) error = copy_permissions(unnamed, descriptor_);
    if (error == 0) error = sync_file(descriptor_);
    system_calls.close(unnamed);
    return error;
}

int TemporaryFile::commit() {
    // The bytes and permissions first: a power cut after the file has a
    // name must find them there.
    if (const int error = sync_file(descriptor_); error != 0) return give_up(error);
    Naming naming = name_with_signals_held();
    if (naming.step == Step::no_way_to_link) {
        if (const int error = copy_to_named(); error != 0) return give_up(error);
        // A named file always has a way.
        naming = name_with_signals_held();
    }
    if (naming.step == Step::failed) return naming.error;
    system_calls.close(descriptor_);
    descriptor_ = -1;
    return 0;
}

// No signal finds the file under another name than the handler knows, nor
// the target moved out and not yet settled: a failure removes what was
// made before the signals come through.
TemporaryFile::Naming TemporaryFile::name_with_signals_held() {
    const TerminationSignalsHeld held;
    Naming naming = target_->kind == OutputKind::missing ? take_new_name(true) : replace_target(&target_->existing, true);
    if (naming.step == Step::failed) naming.error = give_up(naming.error);
    return naming;
}

// The reason the output failed, and then the hidden name it leaves, if
// that could not be removed.
int TemporaryFile::give_up(int error) {
    if (discard() == HIDDEN_NAME_LEFT && error != HIDDEN_NAME_LEFT) {
        name_left_cause = error;
        return HIDDEN_NAME_LEFT;
    }
    return error;
}

const char* hidden_name_left_text() {
    if (name_left_cause == 0) return name_left_words;
    told_words = std::string(std::strerror(name_left_cause)) + ", and " + name_left_words;
    return told_words.c_str();
}

int hidden_name_left_cause() { return name_left_cause; }

int hidden_name_left_after(int error) {
    name_left_cause = error;
    return HIDDEN_NAME_LEFT;
}

// The hidden name as the user finds it beside the output.
std::string TemporaryFile::shown_name() const {
    return private_folder_ >= 0 ? private_folder_name_ + "/" + name_ : name_;
}

int TemporaryFile::discard() {
    int error = 0;
    if (!name_.empty()) {
        const TerminationSignalsHeld held;
        // A folder that lets names be made but not removed (append-only, a
        // sandbox) keeps it: the handler can do no better, and forgets it.
        const std::string left = shown_name();
        error = system_calls.unlinkat(hidden_folder(), name_.c_str(), 0) == 0 || errno == ENOENT
                    ? 0
                    : hidden_name_left(left, last_error_number());
        forget_name();
        // The name this file keeps holds nothing, where it is this run's
        // alone.
        struct stat file {};
        if (error != 0 && descriptor_ >= 0 && system_calls.fstat(descriptor_, &file) == 0 && file.st_nlink == 1) {
            const int ignored = system_calls.ftruncate(descriptor_, 0);
            static_cast<void>(ignored);
        }
    }
    if (descriptor_ >= 0) system_calls.close(descriptor_);
    descriptor_ = -1;
    const int folder = remove_private_folder();
    return error != 0 ? error : folder;
}
