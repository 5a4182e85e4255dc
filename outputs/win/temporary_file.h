// The file an output is written into before it takes the output's name, so
// that no reader ever sees an output half-written: a unique name beside the
// output, marked for deletion until it is renamed over it.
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

    // Creates the empty file in the folder of place, which must outlive
    // this.
    int create(const OutputPlace& place);

    // Open for writing until commit.
    int descriptor() const { return descriptor_; }

    // Closes the file and renames it over the output, which it replaces
    // whole. On failure nothing is left.
    int commit();

private:
    void discard();

    const OutputPlace* place_ = nullptr;
    int descriptor_ = -1;
    std::wstring path_;  // empty once nothing is left to remove
    // Marked for deletion, so that the system removes it when its handle
    // closes, however the process ends: from its creation (delete on
    // close) where the system can take that mark off again, else from just
    // after it (a pending deletion).
    enum class Mark { none, on_close, pending };
    Mark mark_ = Mark::none;
    bool marked_on_close_ = false;  // made with the mark that comes off again
    bool mark_for_deletion(bool deleted);
    unsigned long rename_over_output() const;
};
