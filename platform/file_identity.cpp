#include "platform/file_identity.h"

#ifdef _WIN32

#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/handle_windows.h"
#include "platform/file_names_windows.h"

namespace {

// A file system that keeps no number for its files (some SMB servers) gives
// 0, which names no file: two such files must never be taken for one.
std::optional<FileIdentity> known(std::uint64_t device, std::uint64_t low, std::uint64_t high) {
    if (low == 0 && high == 0) return std::nullopt;
    return FileIdentity{device, low, high};
}

std::optional<FileIdentity> identity_of(HANDLE file) {
    FILE_ID_INFO full{};
    if (GetFileInformationByHandleEx(file, FileIdInfo, &full, sizeof full)) {
        std::uint64_t halves[2];
        static_assert(sizeof halves == sizeof full.FileId.Identifier);
        std::memcpy(halves, full.FileId.Identifier, sizeof halves);
        return known(full.VolumeSerialNumber, halves[0], halves[1]);
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information)) return std::nullopt;
    return known(information.dwVolumeSerialNumber,
                 std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow, 0);
}

}  // namespace

// Windows' own stat gives no file number, so the file is opened, for no
// access at all, which needs no right to read it; a folder opens only with
// backup semantics. The full identity is 128 bits (ReFS's are); where the
// system cannot give it, the 64-bit file index is the identity.
std::optional<FileIdentity> file_identity(const std::filesystem::path& name) {
    const OpenHandle file{CreateFileW(name.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                      nullptr)};
    if (!file.is_open()) return std::nullopt;
    return identity_of(file.handle);
}

// The handle the C library's stream writes through. A handle opened for
// writing alone, as a shell's ">" opens it, may not be allowed to give the
// file's index: the file is then looked up again by its final name.
std::optional<FileIdentity> standard_output_file() {
    const auto output = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
    if (output == INVALID_HANDLE_VALUE || output == nullptr || GetFileType(output) != FILE_TYPE_DISK) return std::nullopt;
    if (const std::optional<FileIdentity> identity = identity_of(output)) return identity;
    std::wstring name(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(output, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    if (length == 0 || length >= name.size()) return std::nullopt;
    name.resize(length);
    return file_identity(name);
}

bool leads_to(const std::filesystem::path& name, const FileIdentity& file) {
    if (names_a_device(name)) return false;
    return file_identity(extended_name(name)) == file;
}

ComparedName compared_name(const std::filesystem::path& name) { return {&name}; }

// Windows compares its names by its own rules, prefixes, case and slashes
// included.
bool reach_the_same_file(ComparedName& a, ComparedName& b) {
    if (names_a_device(*a.name) || names_a_device(*b.name)) return false;
    const std::wstring a_name = extended_name(*a.name);
    const std::wstring b_name = extended_name(*b.name);
    const std::optional<FileIdentity> a_file = file_identity(a_name);
    const std::optional<FileIdentity> b_file = file_identity(b_name);
    if (a_file && b_file) return *a_file == *b_file;
    return CompareStringOrdinal(a_name.c_str(), -1, b_name.c_str(), -1, TRUE) == CSTR_EQUAL;
}

#else

#include <sys/stat.h>

#include <cstdio>
#include <system_error>

std::optional<FileIdentity> file_identity(const std::filesystem::path& name) {
    struct stat status {};
    if (stat(name.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::optional<FileIdentity> standard_output_file() {
    struct stat status {};
    if (fstat(fileno(stdout), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

bool leads_to(const std::filesystem::path& name, const FileIdentity& file) { return file_identity(name) == file; }

namespace {

// The folder a name's last part is looked up in, as the kernel walks the
// name: "sub/../a.bmp" is looked up in "sub/..", whatever "sub" leads to.
std::filesystem::path folder_of(const std::filesystem::path& name) {
    const std::filesystem::path folder = name.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

ComparedName compared_name(const std::filesystem::path& name) {
    ComparedName compared{&name, file_identity(name), std::nullopt};
    if (!compared.identity) compared.folder = file_identity(folder_of(name));
    return compared;
}

// Decided only on what the kernel finds: a name that leads to no file is
// never the file another name leads to, and two names of no file are one
// only where the kernel would make them in the same folder under the same
// last part. A name whose folder it cannot reach (a missing folder before
// "..") names nothing; writing it fails with the kernel's reason.
bool reach_the_same_file(ComparedName& a, ComparedName& b) {
    if (a.identity || b.identity) return a.identity && b.identity && *a.identity == *b.identity;
    return a.folder && b.folder && *a.folder == *b.folder && a.name->filename() == b.name->filename();
}

#endif
