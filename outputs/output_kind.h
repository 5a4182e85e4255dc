// What an output's name leads to, which decides how it is written; each
// system's OutputPlace (unix/ and win/ output_place.h) holds one.
#pragma once

enum class OutputKind {
    missing,   // nothing there yet: a new file is made
    regular,   // a regular file, which a new file replaces
    in_place,  // a device, FIFO or socket, written as it is (on POSIX also a regular
               // file whose folder cannot be known for certain)
    folder,    // a folder, which cannot be written
};
