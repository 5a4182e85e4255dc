// The temporary file's life: made unnamed where the system can, else
// named (named_temporary_file.cpp); named by temporary_file_naming.cpp; and
// removed with whatever it made, unless it took the output's name.
#include "temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "output_syncs.h"
#include "platform/linux_calls.h"
#include "platform/system_calls_posix.h"
#include "platform/termination_signals.h"
#include "unnamed_file.h"

// The first name left is the one told: a private folder that stays after
// it holds it.
int TemporaryFile::hidden_name_left(const std::string& name, int removal_error) {
    if (left_.name.empty()) left_ = {name, removal_error};
    return removal_error;
}

namespace {

// A sandbox that refuses removing names in the folder (Landlock's
// REMOVE_FILE) refuses the rename over the old file too, but only once a
// hidden name is made, which it then keeps: the name renamed onto itself
// meets the same checks and changes nothing. EACCES or EPERM where
// refused.
int renaming_refused(const OutputPlace& place) {
    const char* name = place.name.c_str();
#ifdef COMMON_COLOURS_LINUX
    if (system_calls.rename_at2(place.folder, name, place.folder, name, RENAME_EXCHANGE) == 0) return 0;
#else
    if (system_calls.renameat(place.folder, name, place.folder, name) == 0) return 0;
#endif
    return errno == EACCES || errno == EPERM ? last_error_number() : 0;
}

}  // namespace

TemporaryFile::~TemporaryFile() { discard(); }

int TemporaryFile::create(const OutputPlace& place) {
    place_ = &place;
    if (place.kind == OutputKind::regular) {
        if (const int refused = renaming_refused(place); refused != 0) return refused;
    }
    int error = EOPNOTSUPP;
#ifdef COMMON_COLOURS_UNNAMED_FILES
    // With no name, nobody else can open it, and a process killed at any
    // moment leaves nothing: it is made as ">" would make it, with the
    // umask or the folder's default ACL. Readable, in case its bytes must
    // go to a named file after all.
    descriptor_ = system_calls.openat(place.folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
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
// the old file moved out and not yet settled: a failure removes what was
// made before the signals come through.
TemporaryFile::Naming TemporaryFile::name_with_signals_held() {
    const TerminationSignalsHeld held;
    Naming naming = place_->kind == OutputKind::missing ? take_new_name(true) : replace_name(&place_->existing, true);
    if (naming.step == Step::failed) naming.error = give_up(naming.error);
    return naming;
}

// The reason the output failed, told before the hidden name it then leaves,
// if that could not be removed; a reason that is itself a name left is
// told by that name alone.
int TemporaryFile::give_up(int error) {
    const bool left_before = !left_.name.empty();
    discard();
    if (!left_before && !left_.name.empty()) failure_before_left_ = error;
    return error;
}

OutputFailure TemporaryFile::outcome(OutputStep step, int error) const {
    if (left_.name.empty()) return failed_at(step, error);
    return {step, failure_before_left_, left_};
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
