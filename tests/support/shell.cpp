#include "shell.h"

#include <sys/wait.h>

#include <cstdio>
#include <stdexcept>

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

std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool program_available(const std::string& program) {
    return run_shell("command -v " + shell_quoted(program) + " >/dev/null").status == 0;
}
