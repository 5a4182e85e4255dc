// What a new file takes over from the file it replaces on Windows, where
// access is an access list (DACL) rather than permission bits.
#pragma once

#include <windows.h>

#include <string>

// Gives the file open as new_file the DACL of the file at old_path, as
// protected or inheriting as it was there, and its owner and group where
// the process may set them. new_file needs WRITE_DAC. Returns 0, or the
// error number of the step that failed: a DACL that cannot be read or
// given fails, so that nobody gains access the old file did not give.
int take_over_access(HANDLE new_file, const std::wstring& old_path);

// Gives new_file the attributes of the old file that the shell's ">" keeps
// (Hidden, System, Archive, Not content indexed) and its creation time,
// where the system allows: neither is a matter of access, so a failure
// leaves the new file's own.
void take_over_attributes(HANDLE new_file, const std::wstring& old_path);
