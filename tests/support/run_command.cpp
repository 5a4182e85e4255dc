#include "run_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The captured streams live outside the working folder, so that they never
// show among the files a run leaves.
std::filesystem::path capture_path(const char* stream) {
    return std::filesystem::temp_directory_path() /
           ("common_colours_" + std::to_string(getpid()) + "_" + stream + ".txt");
}

void redirect(int descriptor, const std::string& path) {
    const int opened = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (opened < 0) _exit(126);
    dup2(opened, descriptor);
    close(opened);
}

}  // namespace

const char* common_colours_executable() { return COMMON_COLOURS_EXECUTABLE; }

CommandResult run_executable(const std::vector<std::string>& arguments, const CommandOptions& options) {
    const std::filesystem::path out_path = capture_path("out");
    const std::filesystem::path err_path = capture_path("err");
    std::vector<char*> argv;
    std::string program = options.program.empty() ? common_colours_executable() : options.program.string();
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        if (chdir(options.folder.c_str()) != 0) _exit(126);
        redirect(STDERR_FILENO, err_path);
        if (options.close_standard_output)
            close(STDOUT_FILENO);
        else
            redirect(STDOUT_FILENO, options.standard_output.value_or(out_path.string()));
        if (options.address_space_limit) {
            const rlimit limit{*options.address_space_limit, *options.address_space_limit};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (options.file_size_limit) {
            // Ignored, the signal of a write past the limit lets the write
            // fail with EFBIG instead of killing the command.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{*options.file_size_limit, *options.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int wait_status = 0;
    waitpid(child, &wait_status, 0);

    CommandResult result;
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    if (!options.standard_output && !options.close_standard_output) result.out = slurp(out_path);
    result.err = slurp(err_path);
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return result;
}
