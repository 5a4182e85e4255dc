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
    int commit();

private:
    void discard();

    const OutputPlace* target_ = nullptr;
    int descriptor_ = -1;
#ifdef _WIN32
    std::wstring path_;  // empty once nothing is left to remove
#else
    std::string name_;  // in the target's folder; empty while it has none
    bool unnamed_ = false;
    bool private_ = false;
#endif
};
