// `cmake --install` puts the command and its manual page under a prefix,
// and nothing else, and the installed command does its whole job.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_maker.h"
#include "install_scripts.h"
#include "platform_skips.h"
#include "run_command.h"
#include "scratch_folder.h"
#include "shell.h"

namespace {

namespace fs = std::filesystem;

const fs::path SOURCE_FOLDER = COMMON_COLOURS_SOURCE_DIR;
const fs::path BUILD_FOLDER = COMMON_COLOURS_BUILD_DIR;

class Install : public ::testing::Test {
public:
    ScratchFolder scratch;
    // A space in the prefix, as in many a home folder.
    const fs::path prefix = scratch / "the prefix";
    std::string manifests_before;

    void SetUp() override {
        SKIP_UNLESS(POSIX, NO_BUILD_MACHINE_PROGRAMS);
        manifests_before = install_manifests_of(BUILD_FOLDER);
        // What `cmake --install BUILD --prefix PREFIX` runs, but with its
        // manifest written here instead of over the user's own.
        const fs::path script = copy_install_script(BUILD_FOLDER, scratch.path());
        const ShellResult installed =
            run_shell(shell_quoted(std::string(COMMON_COLOURS_CMAKE)) + " -DCMAKE_INSTALL_PREFIX=" +
                      shell_quoted(prefix) + " -P " + shell_quoted(script));
        ASSERT_EQ(installed.status, 0) << installed.output;
    }

    // The sample pair, copied into a new folder of the scratch folder.
    fs::path sample_pair(const std::string& folder) const {
        const fs::path copy = scratch / folder;
        fs::create_directory(copy);
        for (const char* name : {"sky.bmp", "sea.bmp"}) fs::copy_file(SOURCE_FOLDER / "examples" / name, copy / name);
        return copy;
    }
};

std::vector<std::string> files_under(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory()) files.push_back(entry.path().lexically_relative(folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

TEST_F(Install, PutsOnlyTheCommandAndItsManualPageUnderThePrefix) {
    EXPECT_EQ(files_under(prefix), (std::vector<std::string>{"bin/common_colours", "share/man/man1/common_colours.1"}));
    // The manifest lists what was installed, for the user who uninstalls it.
    const std::vector<std::uint8_t> manifest = read_file_bytes(scratch / "install_manifest.txt");
    EXPECT_EQ(std::string(manifest.begin(), manifest.end()),
              (prefix / "bin/common_colours").string() + "\n" + (prefix / "share/man/man1/common_colours.1").string());
    EXPECT_EQ(read_file_bytes(prefix / "share/man/man1/common_colours.1"), read_file_bytes(COMMON_COLOURS_MANUAL_PAGE));
    const fs::perms command = fs::status(prefix / "bin/common_colours").permissions();
    EXPECT_NE(command & fs::perms::others_exec, fs::perms::none);
}

TEST_F(Install, LeavesTheInstallManifestsOfTheBuildFolderAlone) {
    EXPECT_EQ(install_manifests_of(BUILD_FOLDER), manifests_before);
}

TEST_F(Install, TheInstalledCommandComparesTheSamplePairAsTheBuiltOneDoes) {
    const fs::path installed_run = sample_pair("installed");
    CommandOptions options;
    options.folder = installed_run;
    options.program = prefix / "bin/common_colours";
    const CommandResult result = run_executable({"sky", "sea"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "Found 20 80 180\n"
              "Found 40 120 210\n"
              "Found 80 160 230\n"
              "Found 120 185 240\n"
              "Found 255 255 255\n");
    EXPECT_EQ(files_under(installed_run),
              (std::vector<std::string>{"sea.bmp", "sea_clear.bmp", "sky.bmp", "sky_clear.bmp", "skysea.bmp"}));

    const fs::path built_run = sample_pair("built");
    options.folder = built_run;
    options.program.clear();
    ASSERT_EQ(run_executable({"sky", "sea"}, options).status, 0);
    for (const char* output : {"skysea.bmp", "sky_clear.bmp", "sea_clear.bmp"})
        EXPECT_EQ(read_file_bytes(installed_run / output), read_file_bytes(built_run / output)) << output;
}

// The Debian package's autopkgtest holds the installed command to the
// outputs it expects of the sample pair; they must be the command's.
TEST_F(Install, TheAutopkgtestExpectsWhatTheCommandMakesOfTheSamplePair) {
    const fs::path run = sample_pair("run");
    const fs::path expected = SOURCE_FOLDER / "debian/tests/expected";
    CommandOptions options;
    options.folder = run;
    options.program = prefix / "bin/common_colours";
    const CommandResult result = run_executable({"sky", "sea"}, options);
    ASSERT_EQ(result.status, 0);
    const std::vector<std::uint8_t> found = read_file_bytes(expected / "found.txt");
    EXPECT_EQ(result.out, std::string(found.begin(), found.end()));
    for (const char* output : {"skysea.bmp", "sky_clear.bmp", "sea_clear.bmp"})
        EXPECT_EQ(read_file_bytes(run / output), read_file_bytes(expected / output)) << output;
}

}  // namespace
