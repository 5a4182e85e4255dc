// The standard streams, kept from being mistaken for files. A failed write
// to one gives its reason through last_error_number (platform/failure.h).
#pragma once

// A descriptor 0, 1 or 2 that the command was started without would be
// handed out again by the next open, and text meant for standard output
// would land in an image. Each missing one is filled with /dev/null, opened
// read-only so that writing to it still fails as writing to a closed stream.
void reserve_standard_streams();

// Standard output given a buffer of its own, whatever it is, before
// anything is written to it: Windows' C library leaves a stream on a
// character device (NUL, a console) unbuffered, and wine's then writes it a
// character or two at a time; on POSIX a buffer larger than the C library's
// needs no look at the file's block size, and a terminal is still written
// line by line. What it holds goes out at each flush and at exit, failures
// included.
void buffer_standard_output();
