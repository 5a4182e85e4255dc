#include "outputs/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "failed_at.h"
#include "file_permissions.h"
#include "platform/failure.h"
#include "platform/system_calls_posix.h"
#include "platform/termination_signals.h"
#include "replace_refusal.h"
#include "temporary_file.h"
#include "write_in_place.h"
#include "write_whole.h"

namespace {

// A device, FIFO or socket, which the kernel opened already, is written as
// it is; it has nothing to sync.
int write_special_file(const OutputPlace& place, const std::uint8_t* bytes, std::size_t size) {
    errno = 0;
    const int descriptor = system_calls.duplicate(place.descriptor);
    if (descriptor < 0) return last_error_number();
    int error = write_whole(descriptor, bytes, size);
    errno = 0;
    if (system_calls.close(descriptor) != 0 && error == 0) error = last_error_number();
    return error;
}

int write_into_the_opened_file(const OutputPlace& place, const std::uint8_t* bytes, std::size_t size) {
    if (S_ISREG(place.existing.st_mode))
        return write_regular_file_in_place(place.descriptor, place.existing, bytes, size);
    return write_special_file(place, bytes, size);
}

int give_permissions(const TemporaryFile& temporary, const OutputPlace& place) {
    if (place.kind == OutputKind::regular)
        return take_over_permissions(temporary.descriptor(), place.descriptor, place.existing);
    return temporary.is_private() ? give_creation_permissions(temporary.descriptor(), place.folder) : 0;
}

// The kernel checked the write access when it opened the file.
OutputFailure replace_whole(const OutputPlace& place, const std::uint8_t* bytes, std::size_t size,
                            bool beside = false) {
    TemporaryFile temporary;
    if (const int error = beside ? temporary.create_beside(place) : temporary.create(place); error != 0)
        return temporary.outcome(OutputStep::writing, error);
    if (const int error = write_whole(temporary.descriptor(), bytes, size); error != 0)
        return temporary.outcome(OutputStep::writing, temporary.give_up(error));
    // Only now, so that nobody else may open the file before it is complete.
    if (const int error = give_permissions(temporary, place); error != 0)
        return temporary.outcome(OutputStep::writing, temporary.give_up(error));
    OutputFailure failure = temporary.outcome(OutputStep::naming, temporary.commit());
    // Names move within one folder only, so this is a sandbox that refuses
    // moving files between folders (Landlock's REFER), out of the private
    // folder: the file is made again beside the output.
    if (failure.error == EXDEV && failure.left.name.empty() && !beside) return replace_whole(place, bytes, size, true);
    return failure;
}

// The target that opening the output through a dangling link made, removed
// again unless the output is written: by a signal from the start, by the
// end of the scope after a failure. Where its folder is not known it stays.
class MadeTarget {
public:
    explicit MadeTarget(const OutputPlace& place) : place_(place.made_by_opening && place.folder >= 0 ? &place : nullptr) {
        if (place_ == nullptr) return;
        const TerminationSignalsHeld held;
        remove_made_file_on_termination_at(place_->folder, place_->name.c_str(), place_->existing);
    }
    ~MadeTarget() {
        if (place_ == nullptr) return;
        const TerminationSignalsHeld held;
        struct stat there {};
        if (system_calls.fstatat(place_->folder, place_->name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            same_identity(there, place_->existing))
            system_calls.unlinkat(place_->folder, place_->name.c_str(), 0);
        forget();
    }
    MadeTarget(const MadeTarget&) = delete;
    MadeTarget& operator=(const MadeTarget&) = delete;

    // Keeps the target where error (given back) says its output is written.
    // Written in place, the target is still the output: a signal held since
    // the write must not find it recorded when it comes, so the caller
    // still holds them here.
    OutputFailure keep_if_written(OutputFailure failure) {
        if (!failed(failure) && place_ != nullptr) {
            const TerminationSignalsHeld held;
            forget();
        }
        return failure;
    }

private:
    void forget() {
        remove_made_file_on_termination_at(AT_FDCWD, nullptr, place_->existing);
        place_ = nullptr;
    }

    const OutputPlace* place_;
};

// A regular file written in place with the signals held until the made
// target, if it is one, is no longer recorded for removal.
OutputFailure write_regular_in_place(MadeTarget& made, const OutputPlace& place, const std::uint8_t* bytes,
                                     std::size_t size) {
    const TerminationSignalsHeld held;
    return made.keep_if_written(
        failed_at(OutputStep::writing, write_regular_file_in_place(place.descriptor, place.existing, bytes, size)));
}

// Whether the output's name still holds the file the kernel opened for it.
// A refusal that came after someone put another file on the name is the
// outcome: writing in place then would write into a file that is no longer
// the output.
bool still_the_output(const OutputPlace& place) {
    struct stat there {};
    return system_calls.fstatat(place.folder, place.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           same_identity(there, place.existing);
}

// A new output where the folder lets names be made but refuses removing
// them (a sandbox), as the hidden name that stays showed: made as ">"
// makes it, and written in place, with the signals held from its making.
int make_in_place(const OutputPlace& place, const std::uint8_t* bytes, std::size_t size) {
    const TerminationSignalsHeld held;
    const int descriptor = system_calls.openat(place.folder, place.name.c_str(),
                                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (descriptor < 0) return last_error_number();
    struct stat made {};
    int error = system_calls.fstat(descriptor, &made) == 0 ? 0 : last_error_number();
    if (error == 0) error = write_regular_file_in_place(descriptor, made, bytes, size);
    system_calls.close(descriptor);
    return error;
}

// What writing in place came to, after a try that left a hidden name: that
// name is told even once the output is written.
OutputFailure after_name_left(OutputFailure written, const OutputFailure& tried) {
    if (tried.left.name.empty()) return written;
    return {failed(written) ? written.step : tried.step, written.error, tried.left};
}

// The file the place names, written as it is: a device, FIFO or socket.
OutputFailure write_in_place(const OutputPlace& place, const std::uint8_t* bytes, std::size_t size) {
    return failed_at(OutputStep::writing, write_into_the_opened_file(place, bytes, size));
}

// A regular file is written in place where its folder refuses replacing it,
// whether the system tells beforehand, so that no name is ever made, or
// only by refusing; a brand-new output has nothing to write in place.
OutputFailure write_new_file(const OutputPlace& place, const std::uint8_t* bytes, std::size_t size) {
    MadeTarget made(place);
    const bool existing = place.kind == OutputKind::regular;
    if (existing && replacing_is_refused(place)) return write_regular_in_place(made, place, bytes, size);
    OutputFailure failure = replace_whole(place, bytes, size);
    // A hidden name that the refusal left (an append-only folder keeps the
    // private folder) is told even once the output is written.
    if (existing && is_refusal_to_replace(failure.error) && still_the_output(place))
        return after_name_left(write_regular_in_place(made, place, bytes, size), failure);
    if (place.kind == OutputKind::missing && !failure.left.name.empty() && is_refusal_to_replace(failure.error))
        return after_name_left(failed_at(OutputStep::writing, make_in_place(place, bytes, size)), failure);
    return made.keep_if_written(std::move(failure));
}

}  // namespace

// Where the name leads decides how the output is written.
OutputFailure replace_file(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size) {
    const FoundOutputPlace found = find_output_place(path);
    if (found.error != 0) return failed_at(OutputStep::opening, found.error);
    const OutputPlace& place = found.place;
    switch (place.kind) {
        case OutputKind::missing:
        case OutputKind::regular:
            return write_new_file(place, bytes, size);
        case OutputKind::folder:
            return failed_at(OutputStep::opening, EISDIR);
        case OutputKind::in_place:
            break;
    }
    return write_in_place(place, bytes, size);
}

// sync_output_folders is output_syncs.cpp's: commit keeps the list of
// folders.
