// A fresh empty folder per test, removed afterwards.
#pragma once

#include <filesystem>
#include <string>

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Names of the entries in the folder, sorted, to see what a run left.
    std::string listing() const;

private:
    std::filesystem::path path_;
};

// Whether path names a temporary file the command writes an output into
// before the output takes its name.
inline bool is_temporary_output(const std::filesystem::path& path) {
    return path.filename().string().rfind(".common_colours-", 0) == 0;
}
