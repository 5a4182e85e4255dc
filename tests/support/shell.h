// Running the tools around the command (cmake, cpack, dpkg-deb, groff) as
// a user types them at a shell.
#pragma once

#include <filesystem>
#include <string>

struct ShellResult {
    int status = -1;     // exit status, or 128 + signal
    std::string output;  // standard output and standard error, interleaved
};

ShellResult run_shell(const std::string& command);

// text quoted for the shell, whatever it holds.
std::string shell_quoted(const std::string& text);
inline std::string shell_quoted(const std::filesystem::path& path) { return shell_quoted(path.string()); }

// Whether the shell finds program on the search path.
bool program_available(const std::string& program);
