// The standard streams, kept from being mistaken for files. A failed write
// to one gives its reason through last_error_number (platform/failure.h).
#pragma once

// A descriptor 0, 1 or 2 that the command was started without would be
// handed out again by the next open, and text meant for standard output
// would land in an image. Each missing one is filled with /dev/null, opened
// read-only so that writing to it still fails as writing to a closed stream.
void reserve_standard_streams();

// Standard output given a buffer of its own, whatever it is: Windows' C
// library leaves a stream on a character device (NUL, a console)
// unbuffered, and wine's then writes it a character or two at a time
// however large the write. The POSIX C libraries already buffer a file, a
// pipe or a device, and a terminal by lines. What it holds goes out at each
// flush and at exit, failures included. Called before anything is written.
void buffer_standard_output();
