#include "shell.h"

#include <cstdio>
#include <stdexcept>

#ifdef _WIN32

// The tools these tests run (cmake, cpack, dpkg-deb, groff) are programs of
// the machine that built the tests, which a Windows process cannot start:
// every such test skips.
ShellResult run_shell(const std::string& command) {
    throw std::runtime_error("no POSIX shell on Windows for: " + command);
}

bool program_available(const std::string&) { return false; }

#else

#include <sys/wait.h>

ShellResult run_shell(const std::string& command) {
    const std::string whole = "exec 2>&1 </dev/null; " + command;
    std::FILE* pipe = popen(whole.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot start a shell for: " + command);
    ShellResult result;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, count);
    const int wait_status = pclose(pipe);
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return result;
}

bool program_available(const std::string& program) {
    return run_shell("command -v " + shell_quoted(program) + " >/dev/null").status == 0;
}

#endif

std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
