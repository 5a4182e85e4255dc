// Installing and packaging the build from a test, without touching what a
// user's own `cmake --install` or `cpack` in the build folder writes there:
// each run of the build's install script writes its install manifest
// (install_manifest.txt, or install_manifest_COMPONENT.txt) into the build
// folder, and a test must not overwrite the user's.
#pragma once

#include <filesystem>
#include <string>

// The build folder's top install script, copied into folder with its
// manifest written into folder instead; it still installs the build's own
// files. Run it with `cmake -DCMAKE_INSTALL_PREFIX=... -P SCRIPT`.
std::filesystem::path copy_install_script(const std::filesystem::path& build_folder,
                                          const std::filesystem::path& folder);

// The build folder's CPack configuration, copied into folder with every
// project to install taken from the install script that copy_install_script
// leaves there. Run it with `cpack --config CONFIG -B ...`.
std::filesystem::path copy_package_config(const std::filesystem::path& build_folder,
                                          const std::filesystem::path& folder);

// Every install manifest in the build folder, by name, with its content
// and time of change, to show that a test left them alone.
std::string install_manifests_of(const std::filesystem::path& build_folder);
