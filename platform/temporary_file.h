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
// What commit gives back, never a system's error number, where a hidden name
// could not be removed and stays beside the output (a folder that refuses
// removals the run could not foresee); hidden_name_left_text() tells which,
// why, and why the output failed, if it did.
constexpr int HIDDEN_NAME_LEFT = 1 << 29;
const char* hidden_name_left_text();
// The output's own error behind HIDDEN_NAME_LEFT, so that a refusal may
// still be written in place; 0 where the output was written.
int hidden_name_left_cause();
// HIDDEN_NAME_LEFT again, once the output behind it came to error after
// all: 0 where it was written in place.
int hidden_name_left_after(int error);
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
#ifndef _WIN32
    // As create, but always beside the output, never in a private folder:
    // for a sandbox that refuses moving files between folders.
    int create_beside(const OutputPlace& target);
#endif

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
    // Where the name holds another file than the kernel opened for the
    // target (another run's output, say), that file is replaced only where
    // the kernel lets the user write it, and takes its permissions; else
    // it stays, and commit gives the kernel's reason. No lock, no second
    // try. The folder of a replaced file is synced at once; that of a new
    // name is left to sync_output_folders. HACKING.md (Replacing an output)
    // tells the steps.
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
    // What giving the output its name came to.
    enum class Step { named, replaced, no_way_to_link, failed };
    struct Naming {
        Step step;
        int error;
    };
    // temporary_file_naming_posix.cpp: each with the signals held.
    Naming name_with_signals_held();
    Naming link_to_hidden_name();
    Naming take_new_name(bool may_replace);
    Naming replace_target(const struct stat* expected, bool may_take_new);
    Naming exchanged(const struct stat* expected);
    Naming undo_exchange(const struct stat* expected, int error);
    Naming not_undone(const struct stat* expected, int error);
    Naming finish_replacing();
    Naming rename_after_look(const struct stat* expected, bool may_take_new);
    Naming replaced(int error);
    Naming name_gone();
    int take_permissions_of(int folder, const char* name, const struct stat& seen);
    int give_back_to_maker();
    bool is_this_file(const struct stat& seen) const;

    int create_named();
    int create_named_beside();
    int copy_to_named();
    void forget_name();
    int hidden_folder() const { return private_folder_ >= 0 ? private_folder_ : target_->folder; }
    int remove_private_folder();
    std::string shown_name() const;
    // Tells name as left beside the output, for removal_error: gives
    // HIDDEN_NAME_LEFT.
    static int hidden_name_left(const std::string& name, int removal_error);

    std::string name_;  // in hidden_folder(); empty while it has none
    int private_folder_ = -1;          // the folder of the named file, made for it; -1 for none
    std::string private_folder_name_;  // its name in the target's folder
    bool unnamed_ = false;
    bool private_ = false;
#endif
};
