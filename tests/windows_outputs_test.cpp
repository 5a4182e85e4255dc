// How the Windows command treats the files its outputs are named after: a
// replaced file keeps its access list, attributes and creation time, every
// form of a name reaches the file it names, a device is written in place,
// a link to nothing gets its target, an output another process holds open
// for a moment is replaced, and an ordinary user writes what the system
// lets the user write, and only that.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform_skips.h"
#include "run_command.h"
#include "scratch_folder.h"
#include "system_reason.h"
#include "test_images.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const Bytes& FIRST = shared_pair().first;
const Bytes& SECOND = shared_pair().second;
const Bytes& FIRST_CLEAR = shared_pair().first_clear;
const Bytes OLD(100, 0x55);

// Holds a file open as a virus scanner does: others may read and write it,
// but not delete or replace it; or, as search indexers and other scanners
// do, delete it too.
struct HeldOpen {
    HANDLE handle;
    explicit HeldOpen(const fs::path& path, DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE)
        : handle(CreateFileW(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr)) {}
    ~HeldOpen() { release(); }
    void release() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
};

TEST(ReplacedOutputs, AnOutputHeldOpenForAMomentIsReplacedAndOneHeldLongerIsAnError) {
    // Released after the first pauses between tries, near the end of them
    // all (about a second), or never; by a holder that lets others write
    // it, or one that lets them only read it, which refuses every writer.
    const struct {
        int held_ms;
        DWORD sharing;
    } cases[] = {{100, FILE_SHARE_READ | FILE_SHARE_WRITE},
                 {800, FILE_SHARE_READ | FILE_SHARE_WRITE},
                 {0, FILE_SHARE_READ | FILE_SHARE_WRITE},
                 {300, FILE_SHARE_READ}};
    for (const auto& test : cases) {
        const int held_ms = test.held_ms;
        const bool held_long = held_ms == 0;
        SCOPED_TRACE((held_long ? "held for the whole run" : "held for " + std::to_string(held_ms) + " ms") +
                     (test.sharing == FILE_SHARE_READ ? ", sharing reading only" : ""));
        ScratchFolder folder;
        write_file_bytes(folder / "a.bmp", FIRST);
        write_file_bytes(folder / "b.bmp", SECOND);
        write_file_bytes(folder / "ab.bmp", Bytes(100, 0x55));
        HeldOpen held(folder / "ab.bmp", test.sharing);
        ASSERT_NE(held.handle, INVALID_HANDLE_VALUE);
        CommandOptions options;
        options.folder = folder.path();
        RunningCommand running = start_executable({"a", "b"}, options);
        if (!held_long) {
            // From the moment the new file exists, so that the hold covers
            // the attempt to replace the output.
            const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            bool seen = false;
            while (!seen && !executable_has_ended(running) && std::chrono::steady_clock::now() < bound) {
                std::error_code ignored;
                for (const fs::directory_entry& entry : fs::directory_iterator(folder.path(), ignored))
                    seen = seen || is_temporary_output(entry.path());
                if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // The file stays while the output is held, so it must be seen.
            EXPECT_TRUE(seen);
            std::this_thread::sleep_for(std::chrono::milliseconds(held_ms));
            held.release();
        }
        const CommandResult result = finish_executable(running);
        held.release();
        if (held_long) {
            EXPECT_EQ(result.status, 1);
            // In use, which is why it could not be replaced.
            EXPECT_EQ(result.err, writing_failure("ab.bmp", system_reason(EBUSY, WINDOWS_SHARING_VIOLATION)));
            EXPECT_EQ(read_file_bytes(folder / "ab.bmp"), Bytes(100, 0x55));
            EXPECT_EQ(folder.listing(), "a.bmp ab.bmp b.bmp");
        } else {
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(read_file_bytes(folder / "ab.bmp"), FIRST);
            EXPECT_EQ(folder.listing(), "a.bmp a_clear.bmp ab.bmp b.bmp b_clear.bmp");
        }
    }
}

// Windows replaces no file that is open, even where its holder shares its
// deletion: that it is in use is the reason, not a refusal of access.
TEST(ReplacedOutputs, AnOutputHeldByAHolderThatSharesItsDeletionIsInUse) {
    ScratchFolder folder;
    write_file_bytes(folder / "a.bmp", FIRST);
    write_file_bytes(folder / "b.bmp", SECOND);
    write_file_bytes(folder / "ab.bmp", Bytes(100, 0x55));
    const HeldOpen held(folder / "ab.bmp", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_NE(held.handle, INVALID_HANDLE_VALUE);
    CommandOptions options;
    options.folder = folder.path();
    const CommandResult result = run_executable({"a", "b"}, options);
    if (result.status == 0) GTEST_SKIP() << "this system replaces an open file whose holder shares its deletion";
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, writing_failure("ab.bmp", system_reason(EBUSY, WINDOWS_SHARING_VIOLATION)));
    EXPECT_EQ(read_file_bytes(folder / "ab.bmp"), Bytes(100, 0x55));
    EXPECT_EQ(folder.listing(), "a.bmp ab.bmp b.bmp");
}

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

// Wine runs Windows programs as a process of its host, whose files and
// links are the host's: a test reaches what Windows cannot make (a link as
// any user makes it, another user) through the host's shell.
bool under_wine() {
    const HMODULE system_library = GetModuleHandleW(L"ntdll.dll");
    return system_library != nullptr && GetProcAddress(system_library, "wine_get_version") != nullptr;
}

// The host's name of a Windows path.
std::string host_path(const fs::path& path) {
    using UnixName = char*(__cdecl*)(const wchar_t*);
    const auto unix_name =
        reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unix_name == nullptr) throw std::runtime_error("no wine_get_unix_file_name");
    char* const name = unix_name(fs::absolute(path).c_str());
    if (name == nullptr) throw std::runtime_error("no host name for " + path.string());
    std::string copy = name;
    HeapFree(GetProcessHeap(), 0, name);
    return copy;
}

std::string shell_word(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a command line of the host's shell and gives its status. Wine gives
// no handle to wait on for a host's process, so the shell writes its status
// into a file, under a name it takes only once the status is whole. The
// line holds no double quote: single quotes serve.
int host_shell(const std::string& line) {
    if (line.find('"') != std::string::npos) throw std::runtime_error("a double quote in a host's line: " + line);
    wchar_t name[MAX_PATH];
    if (GetTempFileNameW(L"Z:\\tmp", L"ccs", 0, name) == 0) throw std::runtime_error("no file for a status");
    const fs::path status = name;
    const fs::path written = status.wstring() + L".done";
    const std::string status_name = host_path(status);
    const std::string full = "{ " + line + "\n} </dev/null >/dev/null 2>&1; echo $? > " + shell_word(status_name) +
                             " && mv " + shell_word(status_name) + " " + shell_word(status_name + ".done");
    std::wstring command_line = L"/bin/sh -c \"";
    for (const char c : full) command_line += static_cast<wchar_t>(static_cast<unsigned char>(c));
    command_line += L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(L"Z:\\bin\\sh", command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        throw std::runtime_error("cannot start the host's shell");
    for (const HANDLE handle : {process.hThread, process.hProcess})
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
    std::error_code ignored;
    while (!fs::exists(written, ignored)) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the host's shell did not end: " + line);
        Sleep(5);
    }
    std::ifstream text(written);
    int code = -1;
    text >> code;
    text.close();
    fs::remove(written, ignored);
    return code;
}

// The host's link goes before the scratch folder, which cannot remove one
// under wine.
struct HostLink {
    fs::path path;
    ~HostLink() {
        if (!path.empty()) host_shell("rm -f " + shell_word(host_path(path)));
    }
};

TEST(WindowsOutputs, ALinkToNothingGetsItsTargetMadeAndStays) {
    PairWithOldOutput pair;
    fs::remove(pair.folder / "ab.bmp");
    HostLink link;
    if (under_wine()) {
        ASSERT_EQ(host_shell("ln -s made.bmp " + shell_word(host_path(pair.folder / "a_clear.bmp"))), 0);
        link.path = pair.folder / "a_clear.bmp";
    } else {
        std::error_code refused;
        fs::create_symlink("made.bmp", pair.folder / "a_clear.bmp", refused);
        if (refused) GTEST_SKIP() << NO_SYMBOLIC_LINKS;
    }
    const CommandResult result = run_in(pair.folder.path(), {"a", "b"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file_bytes(pair.folder / "made.bmp"), FIRST_CLEAR);
    if (under_wine()) {
        EXPECT_EQ(host_shell("test -L " + shell_word(host_path(pair.folder / "a_clear.bmp"))), 0);
    } else {
        EXPECT_TRUE(fs::is_symlink(pair.folder / "a_clear.bmp"));
    }
    EXPECT_EQ(pair.folder.listing(), "a.bmp a_clear.bmp ab.bmp b.bmp b_clear.bmp made.bmp");
}

// The names in a folder, sorted, as ScratchFolder::listing gives them.
std::string listing_of(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
}

// A small file system of the host's (tmpfs), mounted on an empty folder,
// to be filled but for about room bytes; unmounted first, before the
// folder it is in goes. Only root may mount one.
struct SmallFullDisk {
    std::string host_folder;
    bool mounted = false;
    explicit SmallFullDisk(const fs::path& folder) : host_folder(host_path(folder)) {
        mounted = host_shell("mount -t tmpfs -o size=512k tmpfs " + shell_word(host_folder)) == 0;
    }
    void fill(std::size_t room) const {
        const std::string filler = shell_word(host_folder + "/filler");
        if (host_shell("head -c $(( $(df -B1 --output=avail " + shell_word(host_folder) + " | tail -n 1) - " +
                       std::to_string(room) + " )) /dev/zero > " + filler) != 0)
            throw std::runtime_error("cannot fill " + host_folder);
    }
    ~SmallFullDisk() {
        if (mounted) host_shell("umount " + shell_word(host_folder));
    }
};

// Room on the disk for some 8 KiB, less than the new output needs: the
// combined image of a large first image and a second of its one colour is
// the first image.
constexpr std::size_t FULL_DISK_ROOM = 8192;
const Bytes LARGE_FIRST = bmp_filled(100, 100, Rgba{10, 200, 30, 0});
const Bytes ITS_COLOUR = bmp_filled(1, 1, Rgba{10, 200, 30, 0});

TEST(WindowsOutputs, AFullDiskFailsAReplacedOutputWithItsReasonAndKeepsTheOldOne) {
    if (!under_wine()) GTEST_SKIP() << "only wine's host can mount a small disk here";
    ASSERT_GT(LARGE_FIRST.size(), FULL_DISK_ROOM + 2 * 4096);
    ScratchFolder scratch;
    const fs::path folder = scratch / "disk";
    fs::create_directory(folder);
    const SmallFullDisk disk(folder);
    if (!disk.mounted) GTEST_SKIP() << "the host does not let this user mount a file system";
    write_file_bytes(folder / "a.bmp", LARGE_FIRST);
    write_file_bytes(folder / "ab.bmp", OLD);
    write_file_bytes(scratch / "b.bmp", ITS_COLOUR);
    disk.fill(FULL_DISK_ROOM);
    const CommandResult result = run_in(scratch.path(), {(folder / "a").string(), "b"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, writing_failure((folder / "a").string() + "b.bmp", system_reason(ENOSPC, WINDOWS_DISK_FULL)));
    EXPECT_EQ(read_file_bytes(folder / "ab.bmp"), OLD);
    EXPECT_EQ(listing_of(folder), "a.bmp ab.bmp filler");
}

// Wine runs as the host's user, root here, who may write any file: an
// ordinary user is the host's nobody, who runs wine in a prefix of its own
// (made at its first run) in a folder under the host's /tmp that nobody
// may reach. Each run starts nobody's wine from the host's shell; making
// the prefix takes some seconds.
class OrdinaryUser : public ::testing::Test {
protected:
    fs::path top;
    std::string host_top;

    void SetUp() override {
        if (!under_wine()) GTEST_SKIP() << "only wine's host can start the command as another user here";
        if (host_shell("test $(id -u) = 0 && command -v setpriv >/dev/null") != 0)
            GTEST_SKIP() << "only root, with setpriv, may start wine as the host's nobody";
        wchar_t name[MAX_PATH];
        if (GetTempFileNameW(L"Z:\\tmp", L"ccu", 0, name) == 0) GTEST_SKIP() << "the host's /tmp cannot be written";
        top = name;
        fs::remove(top);
        fs::create_directory(top);
        host_top = host_path(top);
        fs::copy_file(common_colours_executable(), top / "common_colours.exe");
        ASSERT_EQ(host_shell("chmod 755 " + shell_word(host_top) + " && mkdir " + shell_word(host_top + "/prefix") +
                             " && chown nobody " + shell_word(host_top + "/prefix")),
                  0);
        // Made before the runs, which would report its making.
        ASSERT_EQ(host_shell(as_nobody() + "wineboot -i && " + as_nobody() + "wineserver -w"), 0);
    }

    void TearDown() override {
        if (host_top.empty()) return;
        host_shell(as_nobody() + "wineserver -k; rm -rf " + shell_word(host_top));
    }

    std::string as_nobody() const {
        const std::string prefix = shell_word(host_top + "/prefix");
        return "setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=" + prefix + " WINEPREFIX=" + prefix +
               " WINEDEBUG=-all ";
    }

    // A folder of root's under top, with mode and owner as given.
    fs::path folder(const std::string& name, const std::string& owner, const char* mode) const {
        fs::create_directory(top / name);
        if (host_shell("chown " + owner + " " + shell_word(host_top + "/" + name) + " && chmod " + mode + " " +
                       shell_word(host_top + "/" + name)) != 0)
            throw std::runtime_error("cannot give " + name + " to " + owner);
        return top / name;
    }

    void give(const fs::path& file, const std::string& owner) const {
        if (host_shell("chown " + owner + " " + shell_word(host_path(file))) != 0)
            throw std::runtime_error("cannot give " + file.string() + " to " + owner);
    }

    // The command run by nobody in folder on the pair a and b.
    CommandResult run_as_nobody(const fs::path& in) const {
        const std::string err = host_top + "/err.txt";
        CommandResult result;
        result.status = host_shell("cd " + shell_word(host_path(in)) + " && " + as_nobody() + "wine " +
                                   shell_word(host_top + "/common_colours.exe") + " a b >/dev/null 2>" + shell_word(err));
        std::ifstream text(top / "err.txt");
        result.err.assign(std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>());
        return result;
    }
};

TEST_F(OrdinaryUser, AFileTheUserMayNotWriteIsRefusedInTheUsersOwnFolder) {
    const fs::path own = folder("own", "nobody", "755");
    write_file_bytes(own / "a.bmp", FIRST);
    write_file_bytes(own / "b.bmp", SECOND);
    write_file_bytes(own / "ab.bmp", OLD);  // root's, which nobody may only read
    give(own / "a.bmp", "nobody");
    give(own / "b.bmp", "nobody");
    const CommandResult result = run_as_nobody(own);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, writing_failure("ab.bmp", system_reason(EACCES, WINDOWS_ACCESS_DENIED)));
    EXPECT_EQ(read_file_bytes(own / "ab.bmp"), OLD);
    EXPECT_EQ(host_shell("test $(stat -c %u " + shell_word(host_path(own / "ab.bmp")) + ") = 0"), 0)
        << "ab.bmp is no longer root's";
    EXPECT_EQ(listing_of(own), "a.bmp ab.bmp b.bmp");
}

// Files nobody may write but not replace, written into themselves, longer
// and shorter than they were, keeping their owner: nobody's, in root's
// folder, where nobody may make no file; and root's, writable by all, in a
// sticky folder, where nobody may make a file but not rename it over
// another user's, which no holder explains.
TEST_F(OrdinaryUser, FilesTheUserMayWriteButNotReplaceAreWrittenInPlace) {
    const struct {
        const char* folder;
        const char* mode;
        const char* owner;
    } cases[] = {{"shared", "755", "nobody"}, {"sticky", "1777", "root"}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.folder);
        const fs::path in = folder(test.folder, "root", test.mode);
        write_file_bytes(in / "a.bmp", FIRST);
        write_file_bytes(in / "b.bmp", SECOND);
        write_file_bytes(in / "ab.bmp", OLD);
        write_file_bytes(in / "a_clear.bmp", Bytes(5000, 0x55));
        write_file_bytes(in / "b_clear.bmp", OLD);
        for (const char* output : {"ab.bmp", "a_clear.bmp", "b_clear.bmp"}) {
            give(in / output, test.owner);
            ASSERT_EQ(host_shell("chmod 666 " + shell_word(host_path(in / output))), 0);
        }
        const CommandResult result = run_as_nobody(in);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(read_file_bytes(in / "ab.bmp"), FIRST);
        EXPECT_EQ(read_file_bytes(in / "a_clear.bmp"), FIRST_CLEAR);
        EXPECT_EQ(read_file_bytes(in / "b_clear.bmp"), shared_pair().second_clear);
        EXPECT_EQ(listing_of(in), "a.bmp a_clear.bmp ab.bmp b.bmp b_clear.bmp");
        for (const char* output : {"ab.bmp", "a_clear.bmp", "b_clear.bmp"})
            EXPECT_EQ(host_shell("test $(stat -c %U " + shell_word(host_path(in / output)) + ") = " + test.owner), 0)
                << output << " is no longer " << test.owner << "'s";
    }
}

// A file nobody may write but not replace, in root's folder on a full
// disk, fails with the disk's reason before any old byte is overwritten.
TEST_F(OrdinaryUser, AFileWrittenInPlaceOnAFullDiskKeepsItsOldContent) {
    ASSERT_GT(LARGE_FIRST.size(), FULL_DISK_ROOM + 2 * 4096);
    const fs::path in = top / "disk";
    fs::create_directory(in);
    const SmallFullDisk disk(in);
    if (!disk.mounted) GTEST_SKIP() << "the host does not let this user mount a file system";
    ASSERT_EQ(host_shell("chmod 755 " + shell_word(host_path(in))), 0);
    write_file_bytes(in / "a.bmp", LARGE_FIRST);
    write_file_bytes(in / "b.bmp", ITS_COLOUR);
    write_file_bytes(in / "ab.bmp", OLD);
    give(in / "ab.bmp", "nobody");
    ASSERT_EQ(host_shell("chmod 666 " + shell_word(host_path(in / "ab.bmp"))), 0);
    disk.fill(FULL_DISK_ROOM);
    const CommandResult result = run_as_nobody(in);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, writing_failure("ab.bmp", system_reason(ENOSPC, WINDOWS_DISK_FULL)));
    EXPECT_EQ(read_file_bytes(in / "ab.bmp"), OLD);
    EXPECT_EQ(listing_of(in), "a.bmp ab.bmp b.bmp filler");
}

}  // namespace
