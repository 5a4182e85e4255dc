#include "output_syncs.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "outputs/replace_file.h"
#include "platform/failure.h"
#include "platform/system_calls_posix.h"

namespace {

// EINVAL: a file system that cannot sync a folder.
int sync_readable_folder(int readable) {
    return system_calls.fsync(readable) == 0 || errno == EINVAL ? 0 : last_error_number();
}

// The folders given a new name since they were last synced, each once.
struct FolderToSync {
    dev_t device;
    ino_t inode;
    int descriptor;
};
std::vector<FolderToSync> folders_to_sync;

}  // namespace

int sync_file(int descriptor) { return system_calls.fsync(descriptor) == 0 ? 0 : last_error_number(); }

int sync_folder(int folder) {
    if (system_calls.fsync(folder) == 0 || errno == EINVAL) return 0;
    // Open only for searching: fsync needs it open for reading.
    if (errno != EBADF) return last_error_number();
    const int readable = system_calls.openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (readable < 0) return 0;
    const int error = sync_readable_folder(readable);
    system_calls.close(readable);
    return error;
}

void sync_folder_later(int folder) {
    struct stat status {};
    if (system_calls.fstat(folder, &status) != 0) return;
    for (const FolderToSync& known : folders_to_sync)
        if (known.device == status.st_dev && known.inode == status.st_ino) return;
    const int kept = system_calls.duplicate(folder);
    if (kept >= 0) folders_to_sync.push_back({status.st_dev, status.st_ino, kept});
}

OutputFailure sync_output_folders() {
    int error = 0;
    for (const FolderToSync& folder : folders_to_sync) {
        if (const int synced = sync_folder(folder.descriptor); synced != 0 && error == 0) error = synced;
        system_calls.close(folder.descriptor);
    }
    folders_to_sync.clear();
    return {error == 0 ? OutputStep::none : OutputStep::syncing_folders, error, {}};
}
