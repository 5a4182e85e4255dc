// `cpack -G DEB` makes a Debian package that holds the command, its manual
// page, its copyright file and its changelog, described as Debian expects.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_maker.h"
#include "install_scripts.h"
#include "scratch_folder.h"
#include "shell.h"
#include "target_launcher.h"

namespace {

namespace fs = std::filesystem;

// Debian's name for the processor this test is compiled for, as the
// compiler tells it.
#if defined(__x86_64__) && !defined(__ILP32__)
constexpr const char* DEBIAN_ARCHITECTURE = "amd64";
#elif defined(__i386__)
constexpr const char* DEBIAN_ARCHITECTURE = "i386";
#elif defined(__aarch64__)
constexpr const char* DEBIAN_ARCHITECTURE = "arm64";
#elif defined(__arm__) && defined(__ARM_PCS_VFP)
constexpr const char* DEBIAN_ARCHITECTURE = "armhf";
#elif defined(__arm__)
constexpr const char* DEBIAN_ARCHITECTURE = "armel";
#elif defined(__riscv) && __riscv_xlen == 64
constexpr const char* DEBIAN_ARCHITECTURE = "riscv64";
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
constexpr const char* DEBIAN_ARCHITECTURE = "ppc64el";
#elif defined(__s390x__)
constexpr const char* DEBIAN_ARCHITECTURE = "s390x";
#else
constexpr const char* DEBIAN_ARCHITECTURE = "";  // another: only its having one is checked
#endif

const fs::path SOURCE_FOLDER = COMMON_COLOURS_SOURCE_DIR;
const fs::path BUILD_FOLDER = COMMON_COLOURS_BUILD_DIR;

// What cpack made, in a folder of its own that lives as long as the suite.
struct BuiltPackage {
    ScratchFolder folder;
    fs::path package;
    std::string manifests_before, manifests_after;  // those of the build folder
    std::string failure;  // why there is no package, where there is none
};

std::unique_ptr<BuiltPackage> build_package() {
    auto built = std::make_unique<BuiltPackage>();
    // The configuration of `cpack -G DEB` in the build folder, with the
    // install manifests written in the scratch folder instead of over the
    // user's own.
    const fs::path config = copy_package_config(BUILD_FOLDER, built->folder.path());
    built->manifests_before = install_manifests_of(BUILD_FOLDER);
    const ShellResult made = run_shell(shell_quoted(std::string(COMMON_COLOURS_CPACK)) + " -G DEB --config " +
                                       shell_quoted(config) + " -B " + shell_quoted(built->folder.path()));
    built->manifests_after = install_manifests_of(BUILD_FOLDER);
    if (made.status != 0) {
        built->failure = "cpack failed: " + made.output;
        return built;
    }
    for (const auto& entry : fs::directory_iterator(built->folder.path()))
        if (entry.path().extension() == ".deb") {
            if (!built->package.empty()) built->failure = "more than one package: " + built->folder.listing();
            built->package = entry.path();
        }
    if (built->package.empty()) built->failure = "no package made: " + made.output;
    return built;
}

class DebianPackage : public ::testing::Test {
public:
    ScratchFolder scratch;
    fs::path package;

    // cpack takes seconds, most of the suite's time: the four tests look at
    // one package.
    static void SetUpTestSuite() {
        if (program_available("dpkg-deb")) built = build_package();
    }

    static void TearDownTestSuite() { built.reset(); }

    void SetUp() override {
        if (!program_available("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not installed";
        ASSERT_NE(built, nullptr);
        ASSERT_TRUE(built->failure.empty()) << built->failure;
        package = built->package;
    }

    static const BuiltPackage& made() { return *built; }

    std::string dpkg_deb(const std::string& arguments) const {
        const ShellResult result = run_shell("dpkg-deb " + arguments);
        EXPECT_EQ(result.status, 0) << arguments << ": " << result.output;
        return result.output;
    }

private:
    static inline std::unique_ptr<BuiltPackage> built;
};

// Each entry of `dpkg-deb -c` as its mode and owner, by path.
std::map<std::string, std::string> contents(const std::string& listing) {
    std::map<std::string, std::string> entries;
    std::istringstream lines(listing);
    std::string mode, owner, size, date, time, path;
    while (lines >> mode >> owner >> size >> date >> time >> path) entries[path] = mode + " " + owner;
    return entries;
}

TEST_F(DebianPackage, LeavesTheInstallManifestsOfTheBuildFolderAlone) {
    EXPECT_EQ(made().manifests_after, made().manifests_before);
}

TEST_F(DebianPackage, IsNamedAsDebianNamesPackages) {
    const std::regex usual_form("common-colours_" + std::regex_replace(COMMON_COLOURS_VERSION, std::regex("\\."), "\\.") +
                                "~cpack_[a-z0-9]+\\.deb");
    EXPECT_TRUE(std::regex_match(package.filename().string(), usual_form)) << package.filename();
}

TEST_F(DebianPackage, HoldsTheCommandItsManualPageAndItsOwnDocumentationOnly) {
    const std::map<std::string, std::string> expected = {
        {"./usr/", "drwxr-xr-x root/root"},
        {"./usr/bin/", "drwxr-xr-x root/root"},
        {"./usr/bin/common_colours", "-rwxr-xr-x root/root"},
        {"./usr/share/", "drwxr-xr-x root/root"},
        {"./usr/share/doc/", "drwxr-xr-x root/root"},
        {"./usr/share/doc/common-colours/", "drwxr-xr-x root/root"},
        {"./usr/share/doc/common-colours/changelog.gz", "-rw-r--r-- root/root"},
        {"./usr/share/doc/common-colours/copyright", "-rw-r--r-- root/root"},
        {"./usr/share/man/", "drwxr-xr-x root/root"},
        {"./usr/share/man/man1/", "drwxr-xr-x root/root"},
        {"./usr/share/man/man1/common_colours.1.gz", "-rw-r--r-- root/root"},
    };
    EXPECT_EQ(contents(dpkg_deb("-c " + shell_quoted(package))), expected);
}

TEST_F(DebianPackage, DescribesItselfAsDebianAsks) {
    const std::string control = dpkg_deb("-I " + shell_quoted(package) + " control");
    const auto field = [&](const std::string& name) {
        std::smatch match;
        return std::regex_search(control, match, std::regex("(^|\n)" + name + ": ([^\n]*)")) ? match[2].str()
                                                                                             : std::string();
    };
    EXPECT_EQ(field("Package"), "common-colours");
    // A native package's, without a revision, marked as CPack's: the
    // source package's is another build of the same version.
    EXPECT_EQ(field("Version"), COMMON_COLOURS_VERSION "~cpack");
    EXPECT_EQ(field("Section"), "graphics");
    EXPECT_EQ(field("Priority"), "optional");
    // That of the machine the command is built for, not of the one it is built on.
    if (*DEBIAN_ARCHITECTURE != '\0')
        EXPECT_EQ(field("Architecture"), DEBIAN_ARCHITECTURE);
    else
        EXPECT_TRUE(std::regex_match(field("Architecture"), std::regex("[a-z0-9-]+"))) << field("Architecture");
    EXPECT_TRUE(std::regex_match(field("Maintainer"), std::regex(".+ <[^ @]+@[^ @]+>"))) << field("Maintainer");
    EXPECT_TRUE(std::regex_search(field("Depends"), std::regex("(^|, )libc6( |,|$)"))) << field("Depends");
    // The C++ runtime is a dependency only where the command does not carry
    // it in itself (COMMON_COLOURS_STATIC_RUNTIME).
    EXPECT_EQ(std::regex_search(field("Depends"), std::regex("(^|, )libstdc\\+\\+6( |,|$)")), !COMMON_COLOURS_RUNTIME_LINKED_IN)
        << field("Depends");
    EXPECT_EQ(field("Description"), "Compare the colours of two BMP images");
    // The long description follows, each of its lines indented by a space.
    EXPECT_TRUE(std::regex_search(control, std::regex("\nDescription: [^\n]+\n( [^\n]+\n){2,}"))) << control;
}

TEST_F(DebianPackage, ItsCommandRunsItsManualPageIsThePageAndItsChangelogEndsWithThisVersion) {
    const fs::path unpacked = scratch / "unpacked";
    dpkg_deb("-x " + shell_quoted(package) + " " + shell_quoted(unpacked));
    std::string launcher;
    for (const std::string& word : target_launcher()) launcher += shell_quoted(word) + " ";
    const ShellResult version = run_shell(launcher + shell_quoted(unpacked / "usr/bin/common_colours") + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "common_colours " COMMON_COLOURS_VERSION "\n");

    const ShellResult page = run_shell("gzip -dc " + shell_quoted(unpacked / "usr/share/man/man1/common_colours.1.gz"));
    EXPECT_EQ(page.status, 0);
    const std::vector<std::uint8_t> source = read_file_bytes(COMMON_COLOURS_MANUAL_PAGE);
    EXPECT_EQ(page.output, std::string(source.begin(), source.end()));

    // A new version needs its entry in debian/changelog.
    const ShellResult changelog =
        run_shell("gzip -dc " + shell_quoted(unpacked / "usr/share/doc/common-colours/changelog.gz"));
    EXPECT_EQ(changelog.status, 0);
    const std::string version_field = dpkg_deb("-f " + shell_quoted(package) + " Version");
    const std::string latest_entry = changelog.output.substr(0, changelog.output.find('\n'));
    EXPECT_TRUE(latest_entry.starts_with("common-colours (" + version_field.substr(0, version_field.find("~cpack")) + ")"))
        << latest_entry;
}

TEST_F(DebianPackage, ItsCopyrightFileCarriesTheLicence) {
    const fs::path unpacked = scratch / "unpacked";
    dpkg_deb("-x " + shell_quoted(package) + " " + shell_quoted(unpacked));
    const std::vector<std::uint8_t> bytes = read_file_bytes(unpacked / "usr/share/doc/common-colours/copyright");
    const std::string copyright(bytes.begin(), bytes.end());
    EXPECT_TRUE(copyright.starts_with("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    EXPECT_NE(copyright.find("\nFiles: *\nCopyright: 2026 the common_colours authors\nLicense: MIT\n"), std::string::npos)
        << copyright;

    // The licence's text, as the copyright format folds it: each line
    // indented by a space, and an empty line written as " .".
    const std::vector<std::uint8_t> licence_bytes = read_file_bytes(SOURCE_FOLDER / "LICENSE");
    const std::string licence(licence_bytes.begin(), licence_bytes.end());
    ASSERT_NE(licence.find("Copyright (c) 2026 the common_colours authors\n"), std::string::npos);
    std::istringstream terms(licence.substr(licence.find("Permission is hereby granted")));
    std::string folded = "\nLicense: MIT\n";
    for (std::string line; std::getline(terms, line);) folded += line.empty() ? " .\n" : " " + line + "\n";
    EXPECT_TRUE(copyright.ends_with(folded)) << copyright;
}

// Every package docs/building.md makes for other machines is CPack's, and
// so named with its version: a reader looks for the file it names.
TEST(DebianPackageNames, AreCPacksForOtherMachinesInTheBuildingDocument) {
    const std::string text = read_file_text(SOURCE_FOLDER / "docs" / "building.md");
    const std::string::size_type start = text.find("\n## Other machines\n");
    ASSERT_NE(start, std::string::npos);
    const std::string section = text.substr(start, text.find("\n## ", start + 1) - start);
    const std::regex package_name("common-colours_[^ `_]*_[^ `]*\\.deb");
    int names = 0;
    for (std::sregex_iterator name(section.begin(), section.end(), package_name), end; name != end; ++name, ++names)
        EXPECT_NE(name->str().find("~cpack_"), std::string::npos) << name->str();
    EXPECT_GT(names, 0);
}

// The flags debian/rules builds with, as debhelper's cmake build gives them
// to the compiler: CXXFLAGS, then CPPFLAGS. environment is what a builder
// sets before dpkg-buildpackage.
std::string debian_compile_flags(const std::string& environment) {
    const ShellResult flags = run_shell(
        "cd " + shell_quoted(SOURCE_FOLDER) + " && env -i PATH=\"$PATH\" " + environment +
        " make -s -f debian/rules --eval 'shown-flags: ; @echo $$(dpkg-buildflags --get CXXFLAGS)"
        " $$(dpkg-buildflags --get CPPFLAGS)' shown-flags");
    EXPECT_EQ(flags.status, 0) << flags.output;
    return flags.output;
}

// A level of fortification a builder asks for, in any of the flags, is the
// one the compiler sees, given once: not followed by dpkg's own level, nor
// beside it, which the compiler warns of on every file.
TEST(DebianSourcePackage, BuildsWithTheFortificationTheBuilderAsksFor) {
    if (!program_available("make") || !program_available("dpkg-buildflags"))
        GTEST_SKIP() << "needs make and dpkg-buildflags (dpkg-dev)";
    const std::regex fortification("-D_FORTIFY_SOURCE=[0-9]+");
    const struct {
        const char* environment;
        const char* level;
    } cases[] = {
        {"", "-D_FORTIFY_SOURCE=2"},
        {"DEB_CPPFLAGS_APPEND=-D_FORTIFY_SOURCE=3", "-D_FORTIFY_SOURCE=3"},
        {"DEB_CXXFLAGS_APPEND=-D_FORTIFY_SOURCE=3", "-D_FORTIFY_SOURCE=3"},
        {"DEB_CFLAGS_APPEND=-D_FORTIFY_SOURCE=1 DEB_CXXFLAGS_APPEND=-D_FORTIFY_SOURCE=1", "-D_FORTIFY_SOURCE=1"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.environment);
        const std::string flags = debian_compile_flags(test.environment);
        std::vector<std::string> levels;
        for (std::sregex_iterator level(flags.begin(), flags.end(), fortification), end; level != end; ++level)
            levels.push_back(level->str());
        EXPECT_EQ(levels, std::vector<std::string>{test.level}) << flags;
    }
}

// The source archive is the Debian source package's alone: the build makes
// no other, and so has no package_source target, whose CPack archive took
// the whole tree, build folders and all.
TEST(SourceArchive, IsTheDebianSourcePackagesAlone) {
    EXPECT_FALSE(fs::exists(BUILD_FOLDER / "CPackSourceConfig.cmake"));
    if (!fs::exists(BUILD_FOLDER / "Makefile") || !program_available("make"))
        GTEST_SKIP() << "the build's targets are listed here only where make builds it";
    const ShellResult targets = run_shell("make -s -C " + shell_quoted(BUILD_FOLDER) + " help");
    ASSERT_EQ(targets.status, 0) << targets.output;
    EXPECT_NE(targets.output.find("... package\n"), std::string::npos) << targets.output;
    EXPECT_EQ(targets.output.find("package_source"), std::string::npos) << targets.output;
}

}  // namespace
