// The file an output is written into before it takes the output's name, so
// that no reader ever sees an output half-written. Where the system offers
// it, the file has no name at all until it is complete; otherwise it has a
// unique one beside the output, which a signal that ends the process
// removes.
#pragma once

#include <string>

#include "output_place.h"

class TemporaryFile {
public:
    TemporaryFile() = default;
    // Removes the file unless it was committed.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates the empty file in the folder of target, which must outlive
    // this.
    int create(const OutputPlace& target);

    // Open for writing until commit.
    int descriptor() const { return descriptor_; }

#ifndef _WIN32
    // Whether the file was made readable by its owner only, and still
    // needs the permissions that creating the output would have given.
    bool is_private() const { return private_; }
#endif

    // Closes the file and renames it over the target, which it replaces
    // whole. On failure nothing is left.
#ifndef _WIN32
    // The bytes and the permissions reach the disk before the file takes
    // any name. A target that does not exist yet takes the file's name
    // directly, with no rename step; a target that is replaced is first
    // confirmed to be the very file the kernel opened for it. The folder is
    // left to sync_named_folders.
#endif
    int commit();

private:
    void discard();

    const OutputPlace* target_ = nullptr;
    int descriptor_ = -1;
#ifdef _WIN32
    std::wstring path_;  // empty once nothing is left to remove
    // Marked for deletion, so that the system removes it when its handle
    // closes, however the process ends: from its creation (delete on
    // close) where the system can take that mark off again, else from just
    // after it (a pending deletion).
    enum class Mark { none, on_close, pending };
    Mark mark_ = Mark::none;
    bool marked_on_close_ = false;  // made with the mark that comes off again
    bool mark_for_deletion(bool deleted);
    unsigned long rename_over_target() const;
#else
    // What giving the unnamed file its name came to: settled unless the
    // named-file way is still to be tried.
    struct Naming {
        int error;
        bool settled;
    };
    Naming name_unnamed();
    int replace_target_with(const std::string& name) const;
    int create_named();
    int copy_to_named();

    std::string name_;  // in the target's folder; empty while it has none
    bool unnamed_ = false;
    bool private_ = false;
#endif
};

#ifndef _WIN32
// Syncs, once each, the folders in which commit gave names since the last
// call, so that the names too survive a power cut. A folder this process
// may not read cannot be synced, and is left as it is.
int sync_named_folders();
#endif
