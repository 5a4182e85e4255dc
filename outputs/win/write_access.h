// Whether the user may write the file that has an output's name now, asked
// of the system as ">" asks it, by opening the file for writing.
#pragma once

#include <windows.h>

#include <string>

// Returns 0 where the user may write the file at path at this moment, or
// where there is no file to protect; otherwise Windows' reason, as an error
// number. Another process that holds the file without sharing writing
// only delays a writer (its refusal comes after the access check), and a
// file whose deletion is pending is going: neither is a refusal. A
// read-only file is refused as Windows refuses to open it for writing
// (wine lets root open one).
int may_write_now(const std::wstring& path);

// Whether the access denied that the last call failed with stands for a
// file whose deletion is pending, which Windows reports so too.
bool refused_as_delete_pending();
