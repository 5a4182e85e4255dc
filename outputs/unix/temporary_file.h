// The file an output is written into before it takes the output's name, so
// that no reader ever sees an output half-written. Where the system offers
// it, the file has no name at all until it is complete; otherwise it has a
// unique one beside the output, which a signal that ends the process
// removes.
#pragma once

#include <cerrno>
#include <string>

#include "failed_at.h"
#include "output_place.h"
#include "outputs/replace_file.h"

class TemporaryFile {
public:
    TemporaryFile() = default;
    // Removes the file unless it was committed.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates the empty file in the folder of place, which must outlive
    // this.
    int create(const OutputPlace& place);
    // As create, but always beside the output, never in a private folder:
    // for a sandbox that refuses moving files between folders.
    int create_beside(const OutputPlace& place);

    // Open for writing until commit.
    int descriptor() const { return descriptor_; }

    // Whether the file was made readable by its owner only, and still
    // needs the permissions that creating the output would have given:
    // only where no private folder could be made for it.
    bool is_private() const { return private_; }

    // Closes the file and renames it over the output, which it replaces
    // whole. On failure nothing is left.
    // Where the name holds another file than the kernel opened (another
    // run's output, say), that file is replaced only where the kernel lets
    // the user write it, and takes its permissions; else it stays, and
    // commit gives the kernel's reason. No lock, no second try. The folder
    // of a replaced file is synced at once; that of a new name is left to
    // sync_output_folders. docs/outputs.md (How it is built) tells the
    // steps.
    int commit();

    // Removes what create made, for a file that will not be committed, and
    // gives back error. Where a folder refuses the removal, outcome tells
    // the name that stays after error. Left to the destructor, a name that
    // stays would go untold.
    int give_up(int error);

    // The failure of step for error, the first hidden name that stays
    // beside the output with it.
    OutputFailure outcome(OutputStep step, int error) const;

private:
    // The error of removing the hidden name, which a folder that refuses
    // removals leaves; 0 where none is left.
    int discard();

    const OutputPlace* place_ = nullptr;
    int descriptor_ = -1;
    // What giving the output its name came to.
    enum class Step { named, replaced, no_way_to_link, failed };
    struct Naming {
        Step step;
        int error;
    };
    // temporary_file_naming.cpp: each with the signals held.
    Naming name_with_signals_held();
    Naming link_to_hidden_name();
    Naming take_new_name(bool may_replace);
    Naming replace_name(const struct stat* expected, bool may_take_new);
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
    int hidden_folder() const { return private_folder_ >= 0 ? private_folder_ : place_->folder; }
    int remove_private_folder();
    std::string shown_name() const;
    // Records name as left beside the output, for removal_error, unless
    // another was first: gives back removal_error.
    int hidden_name_left(const std::string& name, int removal_error);

    std::string name_;  // in hidden_folder(); empty while it has none
    int private_folder_ = -1;          // the folder of the named file, made for it; -1 for none
    std::string private_folder_name_;  // its name in the place's folder
    bool unnamed_ = false;
    bool private_ = false;
    NameLeft left_;                // the first hidden name that stays
    int failure_before_left_ = 0;  // the output's own failure, told before it
};
