#include "install_scripts.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

namespace {

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Text for a CMake quoted argument, with no character taken as syntax.
std::string cmake_escaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '"' || c == '\\' || c == '$') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace

std::filesystem::path copy_install_script(const std::filesystem::path& build_folder,
                                          const std::filesystem::path& folder) {
    std::string script = read_text(build_folder / "cmake_install.cmake");
    // CMake writes the manifest's path as the build folder and the name.
    const std::string manifest = "file(WRITE \"" + build_folder.generic_string() + "/${CMAKE_INSTALL_MANIFEST}\"";
    const std::size_t at = script.find(manifest);
    if (at == std::string::npos || script.find(manifest, at + 1) != std::string::npos)
        throw std::runtime_error("the install script does not write its manifest as expected: " +
                                 (build_folder / "cmake_install.cmake").string());
    script.replace(at, manifest.size(),
                   "file(WRITE \"" + cmake_escaped(folder.generic_string()) + "/${CMAKE_INSTALL_MANIFEST}\"");
    const std::filesystem::path copy = folder / "cmake_install.cmake";
    write_text(copy, script);
    return copy;
}

std::filesystem::path copy_package_config(const std::filesystem::path& build_folder,
                                          const std::filesystem::path& folder) {
    copy_install_script(build_folder, folder);
    // The build is complete before the tests run. With the Makefiles
    // generator CPack would first build the "preinstall" target in the
    // folder of each project, here the copy's, which is no build folder;
    // Ninja's has no such step.
    const std::string config = read_text(build_folder / "CPackConfig.cmake") +
                               "\nstring(REPLACE \"" + cmake_escaped(build_folder.generic_string()) + ";\" \"" +
                               cmake_escaped(folder.generic_string()) + ";\" CPACK_INSTALL_CMAKE_PROJECTS \"${CPACK_INSTALL_CMAKE_PROJECTS}\")\n"
                               "set(CPACK_CMAKE_GENERATOR Ninja)\n";
    const std::filesystem::path copy = folder / "CPackConfig.cmake";
    write_text(copy, config);
    return copy;
}

std::string install_manifests_of(const std::filesystem::path& build_folder) {
    std::map<std::string, std::string> manifests;
    for (const auto& entry : std::filesystem::directory_iterator(build_folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("install_manifest"))
            // libc++ counts file times in a 128-bit integer, which std::to_string has no form for.
            manifests[name] = std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                 entry.last_write_time().time_since_epoch())
                                                 .count()) +
                              "\n" + read_text(entry.path());
    }
    std::string listed;
    for (const auto& [name, content] : manifests) listed += name + ": " + content + "\n";
    return listed;
}
