// The standard streams: kept from being mistaken for files, and the reason
// when writing to one fails, in words that say what a user can do about it.
#pragma once

// A descriptor 0, 1 or 2 that the command was started without would be
// handed out again by the next open, and text meant for standard output
// would land in an image. Each missing one is filled with /dev/null, opened
// read-only so that writing to it still fails as writing to a closed stream.
void reserve_standard_streams();

// Forgets the reason of any earlier failure, just before a write.
void forget_write_error();

// The error number of the write since forget_write_error() that failed;
// never 0, whose text is "Success".
int last_write_error();
