// The named forms of the temporary file: in a private folder made for it
// beside the output, or, where no folder may be made, beside the output
// itself; and the copy into one of an unnamed file that cannot be linked.
#include "temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "file_permissions.h"
#include "output_syncs.h"
#include "platform/failure.h"
#include "platform/system_calls_posix.h"
#include "platform/termination_signals.h"
#include "unique_name.h"
#include "write_whole.h"

namespace {

// Another file has the unique name just made up: the next try takes another.
bool name_taken(int error) { return error == EEXIST; }

}  // namespace

namespace {

// Where no private folder may be made (a sandbox that allows files only).
bool folders_refused(int error) { return error == EACCES || error == EPERM; }

// What create_named gives where the private folder it made is not the one
// it then opens: someone else's, put in its place.
constexpr int NOT_OUR_FOLDER = EPERM;

}  // namespace

int TemporaryFile::create_named() {
    // Made with the mode ">" gives, inside a folder made for it that only
    // this user may enter: the system gives it the umask's permissions or
    // the folder's inherited ACL as it does for ">", on every system and
    // ACL model, and nobody else may open it before it is complete.
    int error = EEXIST;
    for (int attempt = 0; attempt < NAME_ATTEMPTS && name_taken(error); ++attempt) {
        std::string name = unique_name(std::string(".common_colours-"));
        const TerminationSignalsHeld held;
        error = system_calls.mkdirat(place_->folder, name.c_str(), 0700) == 0 ? 0 : last_error_number();
        if (error == 0) {
            private_folder_name_ = std::move(name);
            remove_folder_on_termination_at(place_->folder, private_folder_name_.c_str());
        }
    }
    if (folders_refused(error)) return create_named_beside();
    if (error != 0) return error;
    // Until it is open, the folder made is known by its name alone, which
    // give_up removes.
    const int folder = system_calls.openat(place_->folder, private_folder_name_.c_str(),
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

int TemporaryFile::create_beside(const OutputPlace& place) {
    place_ = &place;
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
        descriptor_ = system_calls.openat(place_->folder, name.c_str(),
                                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        error = descriptor_ >= 0 ? 0 : last_error_number();
        if (error == 0) {
            name_ = std::move(name);
            remove_on_termination_at(place_->folder, name_.c_str());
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
        system_calls.unlinkat(place_->folder, private_folder_name_.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT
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
