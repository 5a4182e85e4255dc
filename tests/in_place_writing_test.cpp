// Writing a regular file in place, step by step, through the table of
// system calls: the size limit is asked before anything changes, the space
// is reserved before the first new byte, the old tail is cut only after
// the last, the file is synced, the signals that end the run are held from
// the reservation to the sync, and a step that fails gives its own reason
// and leaves the old bytes where no new one was written.
#include <gtest/gtest.h>

#include "platform_skips.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "bmp_maker.h"
#include "platform/linux_calls.h"
#include "replaced_calls.h"
#include "scratch_folder.h"
#include "platform/system_calls_posix.h"
#include "write_in_place.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Calls = std::vector<std::string>;

// What the reservation is called here, if anything reserves space.
#if defined(COMMON_COLOURS_LINUX)
const Calls RESERVE = {"fallocate"};
#elif defined(_POSIX_ADVISORY_INFO) && _POSIX_ADVISORY_INFO > 0
const Calls RESERVE = {"posix_fallocate"};
#define RESERVES_BY_LENGTHENING 1
#else
const Calls RESERVE = {};
#endif

// The calls made, by name, in order; sigprocmask as "hold" or "release".
Calls calls;
// An error number each named call fails with instead of being made.
std::map<std::string, int> failing;
// What each write in turn does before the rest are made as asked: at most
// that many bytes written, or, where not above zero, 0 (nothing written)
// or minus the error number it fails with.
std::vector<long> write_script;
rlim_t size_limit = RLIM_INFINITY;

// Fails the call named name where the test asks for it.
bool fails(const char* name) {
    calls.push_back(name);
    const auto error = failing.find(name);
    if (error == failing.end()) return false;
    errno = error->second;
    return true;
}

int recorded_getrlimit(int resource, struct rlimit* limit) {
    if (fails("getrlimit")) return -1;
    const int result = real_system_calls().getrlimit(resource, limit);
    if (resource == RLIMIT_FSIZE) limit->rlim_cur = size_limit;
    return result;
}

int recorded_sigprocmask(int how, const sigset_t* set, sigset_t* old) {
    calls.push_back(how == SIG_BLOCK ? "hold" : how == SIG_SETMASK ? "release" : "sigprocmask");
    return real_system_calls().sigprocmask(how, set, old);
}

ssize_t recorded_write(int descriptor, const void* bytes, size_t count) {
    if (fails("write")) return -1;
    if (write_script.empty()) return real_system_calls().write(descriptor, bytes, count);
    const long step = write_script.front();
    write_script.erase(write_script.begin());
    if (step == 0) return 0;
    if (step < 0) {
        errno = static_cast<int>(-step);
        return -1;
    }
    return real_system_calls().write(descriptor, bytes, count < static_cast<size_t>(step) ? count : static_cast<size_t>(step));
}

off_t recorded_lseek(int descriptor, off_t offset, int whence) {
    return fails("lseek") ? -1 : real_system_calls().lseek(descriptor, offset, whence);
}
int recorded_ftruncate(int descriptor, off_t length) {
    return fails("ftruncate") ? -1 : real_system_calls().ftruncate(descriptor, length);
}
int recorded_fsync(int descriptor) { return fails("fsync") ? -1 : real_system_calls().fsync(descriptor); }

#ifdef COMMON_COLOURS_LINUX
int recorded_fallocate(int descriptor, int mode, off_t offset, off_t length) {
    return fails("fallocate") ? -1 : real_system_calls().fallocate(descriptor, mode, offset, length);
}
#elif defined(RESERVES_BY_LENGTHENING)
// As a C library's own posix_fallocate may, a failure leaves the file
// lengthened with zeros.
int recorded_posix_fallocate(int descriptor, off_t offset, off_t length) {
    const auto error = failing.find("posix_fallocate");
    calls.push_back("posix_fallocate");
    if (error == failing.end()) return real_system_calls().posix_fallocate(descriptor, offset, length);
    struct stat now {};
    if (fstat(descriptor, &now) == 0 && now.st_size < offset + length) {
        const int lengthened = ftruncate(descriptor, offset + length);
        static_cast<void>(lengthened);
    }
    return error->second;
}
#endif

// The table with every step of the write recorded, and a file holding old,
// open for writing as the kernel opens an output.
struct RecordedWrite {
    ReplacedCalls replaced;
    ScratchFolder scratch;
    std::filesystem::path path = scratch / "out.bmp";
    int descriptor = -1;
    struct stat existing {};

    explicit RecordedWrite(const Bytes& old) {
        write_file_bytes(path, old);
        descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        fstat(descriptor, &existing);
        calls.clear();
        failing.clear();
        write_script.clear();
        size_limit = RLIM_INFINITY;
        system_calls.getrlimit = recorded_getrlimit;
        system_calls.sigprocmask = recorded_sigprocmask;
        system_calls.write = recorded_write;
        system_calls.lseek = recorded_lseek;
        system_calls.ftruncate = recorded_ftruncate;
        system_calls.fsync = recorded_fsync;
#ifdef COMMON_COLOURS_LINUX
        system_calls.fallocate = recorded_fallocate;
#elif defined(RESERVES_BY_LENGTHENING)
        system_calls.posix_fallocate = recorded_posix_fallocate;
#endif
    }
    ~RecordedWrite() { close(descriptor); }
    RecordedWrite(const RecordedWrite&) = delete;
    RecordedWrite& operator=(const RecordedWrite&) = delete;

    int write(const Bytes& bytes) { return write_regular_file_in_place(descriptor, existing, bytes.data(), bytes.size()); }
    Bytes content() const { return read_file_bytes(path); }
};

Calls joined(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const Bytes OLD(300, 0x55);
const Bytes NEW(100, 0xaa);

TEST(WriteInPlace, TheTailIsCutAfterTheLastByteAndTheFileSyncedWithTheSignalsHeld) {
    SKIP_UNLESS(POSIX, NO_SIGNAL_MASK);
    RecordedWrite file(OLD);
    // Two short writes first: the rest follows them.
    write_script = {40, 30};
    ASSERT_EQ(file.write(NEW), 0);
    EXPECT_EQ(file.content(), NEW);
    EXPECT_EQ(calls, joined({{"getrlimit", "hold"}, RESERVE, {"lseek", "write", "write", "write", "ftruncate", "fsync", "release"}}));
}

TEST(WriteInPlace, AnImagePastTheFileSizeLimitChangesNothing) {
    SKIP_UNLESS(POSIX, NO_RESOURCE_LIMITS);
    // A file may reach the limit, not pass it.
    for (const rlim_t limit : {rlim_t{99}, rlim_t{100}}) {
        SCOPED_TRACE(limit);
        RecordedWrite file(OLD);
        size_limit = limit;
        const bool passes = limit < NEW.size();
        EXPECT_EQ(file.write(NEW), passes ? EFBIG : 0);
        EXPECT_EQ(file.content(), passes ? OLD : NEW);
        if (passes) {
            EXPECT_EQ(calls, Calls{"getrlimit"});
        }
    }
}

TEST(WriteInPlace, NoRoomForTheNewBytesLeavesTheOldOnesWhole) {
    SKIP_UNLESS(POSIX, NO_RESOURCE_LIMITS);
    if (RESERVE.empty()) GTEST_SKIP() << "this system reserves no space before a write";
    const std::string reserve = RESERVE.front();
    const struct {
        int error;
        int reported;  // 0: written without a reservation
    } cases[] = {{ENOSPC, ENOSPC}, {EDQUOT, EDQUOT}, {EFBIG, EFBIG}, {EOPNOTSUPP, 0}, {ENOSYS, 0}};
    // Longer than the old file, so that a reservation that lengthens it
    // must be taken back.
    const Bytes longer(700, 0xaa);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.error);
        RecordedWrite file(OLD);
        failing[reserve] = test.error;
        EXPECT_EQ(file.write(longer), test.reported);
        EXPECT_EQ(file.content(), test.reported != 0 ? OLD : longer);
        if (test.reported != 0) {
            EXPECT_EQ(std::count(calls.begin(), calls.end(), "write"), 0);
        }
        EXPECT_EQ(calls.back(), "release");
    }
}

TEST(WriteInPlace, AStepThatFailsGivesItsOwnReason) {
    SKIP_UNLESS(POSIX, NO_SIGNAL_MASK);
    const struct {
        const char* what;
        std::vector<long> writes;
        const char* failing_call;
        int error;
        int reported;
    } cases[] = {
        {"a write that fails midway", {40, -EIO}, nullptr, 0, EIO},
        {"a write that writes nothing midway", {40, 0}, nullptr, 0, ENOSPC},
        {"a full disk midway", {40, -ENOSPC}, nullptr, 0, ENOSPC},
        {"an interrupted write, made again", {-EINTR}, nullptr, 0, 0},
        {"the seek to the start", {}, "lseek", ESPIPE, ESPIPE},
        {"cutting the tail", {}, "ftruncate", EPERM, EPERM},
        {"the sync", {}, "fsync", EIO, EIO},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        RecordedWrite file(OLD);
        write_script = test.writes;
        if (test.failing_call != nullptr) failing[test.failing_call] = test.error;
        EXPECT_EQ(file.write(NEW), test.reported);
        if (test.reported == 0) {
            EXPECT_EQ(file.content(), NEW);
        }
        // Nothing after the step that failed, but letting the signals through.
        EXPECT_EQ(calls.back(), "release");
        if (test.reported != 0) {
            EXPECT_EQ(calls.end()[-2], test.failing_call != nullptr ? test.failing_call : "write");
        }
    }
}

}  // namespace
