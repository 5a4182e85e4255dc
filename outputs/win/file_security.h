// What a new file takes over from the file it replaces on Windows, where
// access is an access list (DACL) rather than permission bits.
#pragma once

#include <windows.h>

#include <string>

// The access of the old file, read before the new file is made, so that
// the new one is made with it and nobody may ever open it who could not
// open the old one.
class OldFileAccess {
public:
    OldFileAccess() = default;
    ~OldFileAccess();
    OldFileAccess(const OldFileAccess&) = delete;
    OldFileAccess& operator=(const OldFileAccess&) = delete;

    // Reads the DACL, owner and group of the file at old_path. Returns 0,
    // or the error number of the step that failed: a DACL that cannot be
    // read fails, rather than give the new file wider access.
    int read(const std::wstring& old_path);

    // For CreateFileW: the old DACL, protected or inheriting as it was
    // there.
    SECURITY_ATTRIBUTES* for_new_file() { return &attributes_; }

    // Gives new_file the old owner and group where the process may set
    // them; otherwise it stays the user's, as the shell's ">" makes it.
    void give_owner(HANDLE new_file) const;

private:
    PSECURITY_DESCRIPTOR old_ = nullptr;
    PSID owner_ = nullptr;
    PSID group_ = nullptr;
    SECURITY_DESCRIPTOR new_{};
    SECURITY_ATTRIBUTES attributes_{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

// The attributes of a file whose content replaces that of a file with
// old_attributes: its Hidden, System and Not-content-indexed, and Archive
// always, as any write marks a file for the next backup.
DWORD attributes_of_new_content(DWORD old_attributes);

// Gives new_file the attributes attributes_of_new_content keeps of the old
// file and its creation time, where the system allows: neither is a matter
// of access, so a failure leaves the new file's own.
void take_over_attributes(HANDLE new_file, const std::wstring& old_path);
