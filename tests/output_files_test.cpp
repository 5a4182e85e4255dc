// What a run does to the files its outputs are named after: a regular file
// is replaced by a new one that inherits no special bits; anything else,
// such as a device or a FIFO, is written in place and stays what it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/sysmacros.h>  // makedev, which the BSDs and macOS declare in <sys/types.h>
#endif
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform_skips.h"
#include "posix_files.h"
#include "replaced_mode.h"
#include "run_command.h"
#include "scratch_folder.h"
#include "special_files.h"
#include "system_reason.h"
#include "test_images.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Each test puts something at an output's name, runs the command on the images a and b, and then
// checks the exit status, the messages and what stands at that name afterwards. The OutputFiles
// fixture supplies a new folder holding both inputs, and its run() starts the command there. Some
// cases depend on the user: root makes its own device nodes and gives a file to another owner,
// while other users work with the system's devices and their own ids, and those tests report a
// skip after their checks.
const Bytes& FIRST = shared_pair().first;
const Bytes& SECOND = shared_pair().second;
// The combined output is expected to equal the first input byte for byte, hence the same reference
// as FIRST.
const Bytes& COMBINED = shared_pair().first;
const Bytes& FIRST_CLEAR = shared_pair().first_clear;
const Bytes& SECOND_CLEAR = shared_pair().second_clear;
const std::string FOUND = "Found 11 21 29\n";

// Everything that comes through the FIFO until its writer closes it.
std::future<Bytes> read_fifo_whole(const fs::path& path) {
    // Opening a FIFO for reading blocks until a writer opens it, so this needs a thread of its
    // own. The path is captured by copy because the thread may outlive the caller's argument.
    return std::async(std::launch::async, [path] {
        const int descriptor = open(path.c_str(), O_RDONLY);
        Bytes bytes;
        std::uint8_t buffer[4096];
        ssize_t count = 0;
        // read returns 0 once the last writer has closed the FIFO. If the open failed, the loop is
        // skipped and the empty result fails the caller's comparison.
        while (descriptor >= 0 && (count = read(descriptor, buffer, sizeof buffer)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + count);
        if (descriptor >= 0) close(descriptor);
        return bytes;
    });
}

class OutputFiles : public ::testing::Test {
public:
    ScratchFolder folder;

    void SetUp() override {
        write_file_bytes(folder / "a.bmp", FIRST);
        write_file_bytes(folder / "b.bmp", SECOND);
    }

    CommandResult run() const {
        CommandOptions options;
        options.folder = folder.path();
        return run_executable({"a", "b"}, options);
    }

    // A character device of the given numbers inside the scratch folder,
    // where only root may make one; elsewhere the system's own, which a
    // user cannot replace anyway.
    fs::path character_device(const std::string& name, unsigned major_number, unsigned minor_number,
                              const char* system_path) const {
        if (!running_as_root()) return system_path;
        const fs::path path = folder / name;
        if (mknod(path.c_str(), S_IFCHR | 0666, makedev(major_number, minor_number)) != 0)
            throw std::runtime_error("mknod failed");
        return path;
    }
};

TEST_F(OutputFiles, AFifoIsWrittenInPlaceAndStaysAFifo) {
    SKIP_UNLESS(POSIX, NO_FIFOS);
    // One output a FIFO itself, one a link to a FIFO.
    make_fifo(folder / "ab.bmp");
    make_fifo(folder / "pipe");
    // The relative target is resolved from the link's own folder, so it reaches the FIFO made just
    // above.
    fs::create_symlink("pipe", folder / "b_clear.bmp");
    // Both readers start before the run, because opening a FIFO for writing waits for a reader and
    // the command would otherwise hang.
    std::future<Bytes> combined = read_fifo_whole(folder / "ab.bmp");
    std::future<Bytes> second_clear = read_fifo_whole(folder / "pipe");

    const CommandResult result = run();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, FOUND);
    // get() waits until the writer has closed the FIFO, so the whole output is compared.
    EXPECT_EQ(combined.get(), COMBINED);
    EXPECT_EQ(second_clear.get(), SECOND_CLEAR);
    EXPECT_TRUE(S_ISFIFO(status_of(folder / "ab.bmp").st_mode));
    EXPECT_TRUE(S_ISFIFO(status_of(folder / "pipe").st_mode));
    EXPECT_TRUE(fs::is_symlink(folder / "b_clear.bmp"));
    EXPECT_EQ(folder.listing(), "a.bmp a_clear.bmp ab.bmp b.bmp b_clear.bmp pipe");
}

TEST_F(OutputFiles, ALinkToADeviceWritesIntoTheDeviceAndLeavesItThere) {
    SKIP_UNLESS(POSIX, NO_DEVICES);
    SKIP_UNLESS(LINUX, NO_LINUX_DEVICES);
    const struct {
        const char* output;
        unsigned major_number, minor_number;
        const char* system_path;
        int status;
        std::string err;
    } cases[] = {
        {"a_clear.bmp", 1, 3, "/dev/null", 0, ""},
        {"b_clear.bmp", 1, 7, "/dev/full", 1, writing_failure("b_clear.bmp", "No space left on device")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.system_path);
        const fs::path device = character_device(fs::path(test.system_path).filename().string(), test.major_number,
                                                  test.minor_number, test.system_path);
        const struct stat before = status_of(device);
        fs::remove(folder / test.output);
        fs::create_symlink(device, folder / test.output);

        const CommandResult result = run();
        EXPECT_EQ(result.status, test.status);
        EXPECT_EQ(result.err, test.err);
        const struct stat after = status_of(device);
        EXPECT_TRUE(S_ISCHR(after.st_mode));
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_TRUE(fs::is_symlink(folder / test.output));
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.path()))
            EXPECT_FALSE(is_temporary_output(entry.path())) << entry.path();
    }
    if (!running_as_root()) GTEST_SKIP() << "the devices were the system's own: only root may make devices of its own";
}

TEST_F(OutputFiles, ASocketIsNeitherReplacedNorRemoved) {
    SKIP_UNLESS(POSIX, NO_SOCKET_FILES);
    make_socket(folder / "ab.bmp");

    const CommandResult result = run();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, writing_failure("ab.bmp", "No such device or address"));
    EXPECT_TRUE(S_ISSOCK(status_of(folder / "ab.bmp").st_mode));
    EXPECT_EQ(folder.listing(), "a.bmp ab.bmp b.bmp");
}

TEST_F(OutputFiles, AReplacedFileKeepsItsPermissionsButNoSpecialBits) {
    SKIP_UNLESS(POSIX, NO_MODE_BITS);
    const struct {
        mode_t before, after;
    } cases[] = {{04755, 0755}, {02750, 0750}, {01640, 0640}, {06777, 0777}, {0600, 0600}};
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.before));
        for (const char* output : {"ab.bmp", "a_clear.bmp", "b_clear.bmp"}) {
            fs::remove(folder / output);
            write_file_bytes(folder / output, Bytes(100, 0x55));
            ASSERT_EQ(chmod((folder / output).c_str(), test.before), 0);
        }
        const CommandResult result = run();
        EXPECT_EQ(result.status, 0);
        for (const char* output : {"ab.bmp", "a_clear.bmp", "b_clear.bmp"})
            EXPECT_EQ(status_of(folder / output).st_mode & 07777, replaced_mode(test.after)) << output;
        EXPECT_EQ(read_file_bytes(folder / "ab.bmp"), COMBINED);
    }
}

TEST_F(OutputFiles, AReplacedFileIsANewFileWithTheOldOwner) {
    SKIP_UNLESS(POSIX, NO_MODE_BITS);
    write_file_bytes(folder / "a_clear.bmp", Bytes(100, 0x55));
    // The second name holds on to the old file. Had the command written in place, the new bytes
    // would show under other_name too.
    fs::create_hard_link(folder / "a_clear.bmp", folder / "other_name");
    const bool root = running_as_root();
    const uid_t owner = root ? 65534 : geteuid();  // nobody
    const gid_t group = root ? 65534 : getegid();
    if (root) {
        ASSERT_EQ(chown((folder / "a_clear.bmp").c_str(), owner, group), 0);
    }

    const CommandResult result = run();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file_bytes(folder / "a_clear.bmp"), FIRST_CLEAR);
    EXPECT_EQ(read_file_bytes(folder / "other_name"), Bytes(100, 0x55));
    const struct stat replaced = status_of(folder / "a_clear.bmp");
    // Files that root creates belong to root, so in that case the replacement must have been given
    // the old owner explicitly.
    EXPECT_EQ(replaced.st_uid, owner);
    EXPECT_EQ(replaced.st_gid, group);
    // A new file, owned by whoever runs the command.
    EXPECT_EQ(status_of(folder / "ab.bmp").st_uid, geteuid());
    if (!root) GTEST_SKIP() << "only root may give a file to another owner";
}

}  // namespace

