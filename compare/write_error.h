// Why a write through the C library failed, in words that say what a user
// can do about it.
#pragma once

// Forgets the reason of any earlier failure, just before a write.
void forget_write_error();

// The error number of the write since forget_write_error() that failed;
// never 0, whose text is "Success".
int last_write_error();
