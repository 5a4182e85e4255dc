// The standard streams, kept from being mistaken for files. A failed write
// to one gives its reason through last_error_number (platform/failure.h).
#pragma once

// A descriptor 0, 1 or 2 that the command was started without would be
// handed out again by the next open, and text meant for standard output
// would land in an image. Each missing one is filled with /dev/null, opened
// read-only so that writing to it still fails as writing to a closed stream.
void reserve_standard_streams();

// Gives standard output its buffer, before anything is written to it.
void buffer_standard_output();
