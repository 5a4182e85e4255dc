// The file an output is written into before it takes the output's name, so
// that no reader ever sees an output half-written. Where the system offers
// it, the file has no name at all until it is complete; otherwise it has a
// unique one beside the output, which a signal that ends the process
// removes.
#pragma once

#include <cerrno>
#include <string>

#include "output_place.h"

#ifndef _WIN32
// How many times an output whose name someone else changed meanwhile is
// decided again before the run gives up on it.
constexpr int OUTPUT_DECISIONS = 16;

// What commit gives back when the output's name changed again each time it
// was decided again, or when what was undone could not be undone whole:
// "Resource temporarily unavailable", since another try may well succeed.
constexpr int OUTPUT_KEPT_CHANGING = EAGAIN;

// What commit gives back, never a system's error number, where a hidden name
// could not be removed and stays beside the output (a folder that refuses
// removals the run could not foresee); hidden_name_left_text() tells which,
// why, and why the output failed, if it did.
constexpr int HIDDEN_NAME_LEFT = 1 << 29;
const char* hidden_name_left_text();
#endif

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
    // needs the permissions that creating the output would have given:
    // only where no private folder could be made for it.
    bool is_private() const { return private_; }
#endif

    // Closes the file and renames it over the target, which it replaces
    // whole. On failure nothing is left.
#ifndef _WIN32
    // Nothing but the very file the kernel opened for the target is
    // replaced: where the name changed meanwhile, the output is decided
    // again, OUTPUT_DECISIONS times at most, and commit gives
    // OUTPUT_PLACE_MOVED where it then goes elsewhere. The folder of a
    // replaced file is synced at once; that of a new name is left to
    // sync_output_folders. HACKING.md (Replacing an output) tells the steps.
#endif
    int commit();

#ifndef _WIN32
    // Removes what create made, for a file that will not be committed, and
    // gives back error; or HIDDEN_NAME_LEFT where a folder refuses the
    // removal, with error told first. Left to the destructor, a name that
    // stays would go untold.
    int give_up(int error);
#endif

private:
#ifdef _WIN32
    void discard();
#else
    // The error of removing the hidden name, which a folder that refuses
    // removals leaves; 0 where none is left.
    int discard();
#endif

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
    // What one try at giving the output its name came to.
    enum class Step { named, replaced, changed, no_way_to_link, failed };
    struct Naming {
        Step step;
        int error;
    };
    Naming name_once(int readable_folder);
    Naming replace_target(int readable_folder);
    Naming finish_replacing(int readable_folder);
    Naming not_undone(int readable_folder, int error);
    int link_to_hidden_name();
    int decide_again();
    int create_named();
    int create_named_beside();
    int copy_to_named();
    void forget_name();
    int hidden_folder() const { return private_folder_ >= 0 ? private_folder_ : target_->folder; }
    int remove_private_folder();
    std::string shown_name() const;

    OutputPlace decided_again_;  // where target_ points once decided again
    std::string name_;  // in hidden_folder(); empty while it has none
    int private_folder_ = -1;          // the folder of the named file, made for it; -1 for none
    std::string private_folder_name_;  // its name in the target's folder
    struct stat made_ {};  // the file as made: its identity, and its maker's owner and group
    bool unnamed_ = false;
    bool private_ = false;
#endif
};

#ifndef _WIN32
// replace_file.h's sync_output_folders, defined here, beside the list it
// works through: syncs, once each, the folders in which commit gave names
// since the last call, so that the names too survive a power cut. A folder this process
// may not read cannot be synced, and is left as it is.
int sync_output_folders();
#endif
