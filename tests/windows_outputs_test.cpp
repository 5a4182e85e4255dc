// How the Windows command treats the files its outputs are named after: a
// replaced file keeps its access list, attributes and creation time, every
// form of a name reaches the file it names, and a device is written in
// place.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_command.h"
#include "scratch_folder.h"
#include "test_images.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const Bytes& FIRST = shared_pair().first;
const Bytes& SECOND = shared_pair().second;
const Bytes& FIRST_CLEAR = shared_pair().first_clear;
const Bytes OLD(100, 0x55);

CommandResult run_in(const fs::path& folder, const std::vector<std::string>& arguments) {
    CommandOptions options;
    options.folder = folder;
    return run_executable(arguments, options);
}

std::string sid_text(PSID sid) {
    LPSTR text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) throw std::runtime_error("ConvertSidToStringSid failed");
    std::string copy = text;
    LocalFree(text);
    return copy;
}

std::string user_sid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) throw std::runtime_error("OpenProcessToken failed");
    alignas(TOKEN_USER) unsigned char buffer[256];
    DWORD size = 0;
    const bool got = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    if (!got) throw std::runtime_error("GetTokenInformation failed");
    return sid_text(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
}

// The DACL of the file, as SDDL.
std::string dacl_of(const fs::path& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        throw std::runtime_error("GetNamedSecurityInfo failed: " + path.string());
    LPSTR text = nullptr;
    const bool converted =
        ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &text, nullptr);
    LocalFree(descriptor);
    if (!converted) throw std::runtime_error("ConvertSecurityDescriptorToStringSecurityDescriptor failed");
    std::string copy = text;
    LocalFree(text);
    return copy;
}

// Makes the file with the DACL given in SDDL, as wine keeps it: wine
// shows a DACL given later only as far as the file's mode bits can widen.
void make_file_with_dacl(const fs::path& path, const std::string& sddl, const Bytes& bytes) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        throw std::runtime_error("bad SDDL " + sddl);
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    LocalFree(descriptor);
    DWORD written = 0;
    const bool made = file != INVALID_HANDLE_VALUE &&
                      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!made) throw std::runtime_error("cannot make " + path.string());
}

FILE_BASIC_INFO basic_information(const fs::path& path) {
    const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    FILE_BASIC_INFO information{};
    const bool got = file != INVALID_HANDLE_VALUE &&
                     GetFileInformationByHandleEx(file, FileBasicInfo, &information, sizeof information);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!got) throw std::runtime_error("no basic information: " + path.string());
    return information;
}

void give_creation_time(const fs::path& path, LONGLONG time) {
    const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
    FILE_BASIC_INFO information{};
    information.CreationTime.QuadPart = time;
    const bool given =
        file != INVALID_HANDLE_VALUE && SetFileInformationByHandle(file, FileBasicInfo, &information, sizeof information);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!given) throw std::runtime_error("cannot set the creation time: " + path.string());
}

// A pair in a scratch folder, and an old output beside it.
struct PairWithOldOutput {
    ScratchFolder folder;
    PairWithOldOutput() {
        write_file_bytes(folder / "a.bmp", FIRST);
        write_file_bytes(folder / "b.bmp", SECOND);
        write_file_bytes(folder / "ab.bmp", OLD);
    }
};

TEST(WindowsOutputs, AReplacedFileKeepsItsAccessListAndANewOneGetsTheFoldersOwn) {
    ScratchFolder folder;
    write_file_bytes(folder / "a.bmp", FIRST);
    write_file_bytes(folder / "b.bmp", SECOND);
    // Nobody but its owner and the system may open it.
    make_file_with_dacl(folder / "ab.bmp", "D:P(A;;FA;;;SY)(A;;FA;;;" + user_sid() + ")", OLD);
    const std::string kept = dacl_of(folder / "ab.bmp");
    // What a new file gets in this folder, as ">" makes it.
    write_file_bytes(folder / "fresh", {});
    const std::string inherited = dacl_of(folder / "fresh");
    fs::remove(folder / "fresh");
    if (kept == inherited) GTEST_SKIP() << "the scratch folder's files keep no access list of their own";

    const CommandResult result = run_in(folder.path(), {"a", "b"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file_bytes(folder / "ab.bmp"), FIRST);
    EXPECT_EQ(dacl_of(folder / "ab.bmp"), kept);
    EXPECT_EQ(dacl_of(folder / "a_clear.bmp"), inherited);
}

TEST(WindowsOutputs, AReplacedFileKeepsItsAttributesAndCreationTime) {
    PairWithOldOutput pair;
    constexpr LONGLONG YEAR_2001 = 126227808000000000;  // 2001-01-01 in 100 ns since 1601
    give_creation_time(pair.folder / "ab.bmp", YEAR_2001);
    // Wine keeps no creation time: Linux has none to set.
    const bool creation_time_kept = basic_information(pair.folder / "ab.bmp").CreationTime.QuadPart == YEAR_2001;
    ASSERT_TRUE(SetFileAttributesW((pair.folder / "ab.bmp").c_str(),
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
    const CommandResult result = run_in(pair.folder.path(), {"a", "b"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file_bytes(pair.folder / "ab.bmp"), FIRST);
    const FILE_BASIC_INFO replaced = basic_information(pair.folder / "ab.bmp");
    constexpr DWORD KEPT = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    EXPECT_EQ(replaced.FileAttributes & KEPT, KEPT);
    if (creation_time_kept) {
        EXPECT_EQ(replaced.CreationTime.QuadPart, YEAR_2001);
    }
    // A new output is made as new.
    const FILE_BASIC_INFO made = basic_information(pair.folder / "a_clear.bmp");
    EXPECT_EQ(made.FileAttributes & KEPT, 0u);
    EXPECT_GT(made.CreationTime.QuadPart, YEAR_2001);
}

// The scratch folder's name as each form of it writes it.
struct NameForm {
    const char* name;
    std::string (*first)(const fs::path& folder);  // the first base name
};

std::string absolute_name(const fs::path& folder) { return fs::absolute(folder).string(); }

const NameForm NAME_FORMS[] = {
    {"\\\\?\\ prefix", [](const fs::path& folder) { return "\\\\?\\" + absolute_name(folder) + "\\a"; }},
    {"\\\\.\\ prefix", [](const fs::path& folder) { return "\\\\.\\" + absolute_name(folder) + "\\a"; }},
    {"forward slashes",
     [](const fs::path& folder) {
         std::string name = absolute_name(folder) + "/a";
         for (char& c : name)
             if (c == '\\') c = '/';
         return name;
     }},
    {"the drive's own folder", [](const fs::path& folder) { return absolute_name(folder).substr(0, 2) + "a"; }},
};

TEST(WindowsOutputs, EveryFormOfANameReachesItsFile) {
    for (const NameForm& form : NAME_FORMS) {
        SCOPED_TRACE(form.name);
        PairWithOldOutput pair;
        const CommandResult result = run_in(pair.folder.path(), {form.first(pair.folder.path()), "b"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(read_file_bytes(pair.folder / "ab.bmp"), FIRST);
        EXPECT_EQ(read_file_bytes(pair.folder / "a_clear.bmp"), FIRST_CLEAR);
        EXPECT_EQ(pair.folder.listing(), "a.bmp a_clear.bmp ab.bmp b.bmp b_clear.bmp");
    }
}

// Folders one in another under a scratch folder, beyond MAX_PATH, which the
// scratch folder cannot remove: they go first.
struct DeepFolder {
    std::wstring top;
    std::wstring path;
    explicit DeepFolder(const fs::path& under) : top(L"\\\\?\\" + fs::absolute(under).wstring()), path(top) {
        while (path.size() < MAX_PATH + 40) {
            path += L"\\" + std::wstring(50, L'd');
            if (!CreateDirectoryW(path.c_str(), nullptr)) throw std::runtime_error("cannot make a deep folder");
        }
    }
    ~DeepFolder() {
        for (; path.size() > top.size(); path.resize(path.rfind(L'\\'))) {
            WIN32_FIND_DATAW entry;
            const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
            if (search != INVALID_HANDLE_VALUE) {
                do DeleteFileW((path + L"\\" + entry.cFileName).c_str());
                while (FindNextFileW(search, &entry));
                FindClose(search);
            }
            RemoveDirectoryW(path.c_str());
        }
    }
};

TEST(WindowsOutputs, OutputsAreWrittenBeyondMaxPath) {
    ScratchFolder scratch;
    const DeepFolder deep(scratch.path());
    const fs::path folder = deep.path;
    write_file_bytes(folder / "a.bmp", FIRST);
    write_file_bytes(folder / "ab.bmp", OLD);
    write_file_bytes(scratch / "b.bmp", SECOND);
    const CommandResult result = run_in(scratch.path(), {folder.string() + "\\a", "b"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file_bytes(folder / "ab.bmp"), FIRST);
    EXPECT_TRUE(fs::exists(folder / "a_clear.bmp"));
}

TEST(WindowsOutputs, NamesThatReachAnInputAreRefusedInEveryForm) {
    ScratchFolder folder;
    write_file_bytes(folder / "a.bmp", FIRST);
    write_file_bytes(folder / "b_clear.bmp", SECOND);
    const std::string absolute = absolute_name(folder.path());
    const std::vector<std::vector<std::string>> pairs = {
        {"a", "\\\\?\\" + absolute + "\\A_CLEAR"},  // a missing input that is a_clear.bmp
        {"\\\\?\\" + absolute + "\\B", "b_clear"},  // b_clear.bmp, the input, is also B_clear.bmp
        {absolute + "/B", "b_clear"},
    };
    for (const std::vector<std::string>& arguments : pairs) {
        SCOPED_TRACE(arguments[0] + " " + arguments[1]);
        const CommandResult result = run_in(folder.path(), arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Refusing to overwrite an input file\n");
        EXPECT_EQ(folder.listing(), "a.bmp b_clear.bmp");
    }
}

TEST(WindowsOutputs, AnOutputNamedAfterADeviceIsWrittenInPlace) {
    ScratchFolder folder;
    write_file_bytes(folder / "NU.bmp", FIRST);
    write_file_bytes(folder / "L.bmp", SECOND);
    // NU + L is NUL.bmp, which is the device NUL.
    const CommandResult result = run_in(folder.path(), {"NU", "L"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(folder.listing(), "L.bmp L_clear.bmp NU.bmp NU_clear.bmp");
}

TEST(WindowsOutputs, AnInputNamedAfterADeviceIsNoFileToRead) {
    ScratchFolder folder;
    write_file_bytes(folder / "b.bmp", SECOND);
    for (const char* device : {"NUL", "nul.txt", "con.x", "Aux"}) {
        SCOPED_TRACE(device);
        const CommandResult result = run_in(folder.path(), {device, "b"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "There was a problem reading the file\n");
        EXPECT_EQ(folder.listing(), "b.bmp");
    }
}

}  // namespace
