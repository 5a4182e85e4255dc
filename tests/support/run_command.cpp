#include "run_command.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#ifdef _WIN32

#include <windows.h>

namespace {

// Read as text, as a Windows user's program reads what another one wrote to
// a text stream: each "\r\n" is a line end. Only a test of the line ends
// themselves reads the bytes.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path capture_path(const char* stream) {
    return std::filesystem::temp_directory_path() /
           ("common_colours_" + std::to_string(GetCurrentProcessId()) + "_" + stream + ".txt");
}

std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring converted(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(), length);
    return converted;
}

// One argument quoted so that the child's CommandLineToArgvW gives it back
// exactly: backslashes double only before a quote or the closing quote.
std::wstring quoted(const std::wstring& argument) {
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        result += c;
    }
    result.append(backslashes * 2, L'\\');
    return result + L"\"";
}

HANDLE inheritable_file(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path.string());
    return file;
}

}  // namespace

const char* common_colours_executable() { return COMMON_COLOURS_EXECUTABLE; }

RunningCommand start_executable(const std::vector<std::string>& arguments, const CommandOptions& options) {
    if (options.address_space_limit || options.file_size_limit || options.ignored_signal != 0 || options.run_as)
        throw std::runtime_error("Windows cannot start a process so; the test should have skipped");
    RunningCommand running;
    running.out_path = capture_path("out");
    running.err_path = capture_path("err");
    running.capture_out =
        !options.standard_output && !options.close_standard_output && !options.broken_pipe_standard_output;

    const std::filesystem::path program =
        options.program.empty() ? std::filesystem::path(common_colours_executable()) : options.program;
    std::wstring command_line = quoted(program.wstring());
    for (const std::string& argument : arguments) command_line += L" " + quoted(wide(argument));

    const HANDLE input = inheritable_file("NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE error = inheritable_file(running.err_path, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE output = INVALID_HANDLE_VALUE;
    if (options.broken_pipe_standard_output) {
        // Its reader closed before the command starts: every write fails.
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE reader = INVALID_HANDLE_VALUE;
        if (!CreatePipe(&reader, &output, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
        CloseHandle(reader);
    } else if (!options.close_standard_output)
        output = inheritable_file(options.standard_output ? std::filesystem::path(wide(*options.standard_output))
                                                          : running.out_path,
                                  GENERIC_WRITE, CREATE_ALWAYS);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        options.folder.c_str(), &startup, &process);
    const DWORD start_error = started ? 0 : GetLastError();
    for (const HANDLE handle : {input, output, error})
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (!started)
        throw std::runtime_error("run_command: cannot start " + program.string() + ": Windows error " +
                                 std::to_string(start_error));
    CloseHandle(process.hThread);
    running.process_id = static_cast<int>(process.dwProcessId);
    running.process = process.hProcess;
    return running;
}

bool executable_has_ended(RunningCommand& running) {
    DWORD code = 0;
    if (!running.wait_status && WaitForSingleObject(running.process, 0) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(running.process, &code))
        running.wait_status = static_cast<int>(code);
    return running.wait_status.has_value();
}

void kill_executable(const RunningCommand& running) {
    TerminateProcess(running.process, KILLED_STATUS);
}

CommandResult finish_executable(const RunningCommand& running) {
    DWORD code = 0;
    WaitForSingleObject(running.process, INFINITE);
    GetExitCodeProcess(running.process, &code);
    CloseHandle(running.process);

    CommandResult result;
    result.status = static_cast<int>(code);
    if (running.capture_out) result.out = slurp(running.out_path);
    result.err = slurp(running.err_path);
    std::filesystem::remove(running.out_path);
    std::filesystem::remove(running.err_path);
    return result;
}

#else

#include <fcntl.h>
#include <errno.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "scratch_folder.h"
#include "shell.h"
#include "target_launcher.h"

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

// A step of starting the command failed in the child: say which and why on
// the test's own standard error, where the test's output shows it, and on
// the command's captured one, where an expectation on it shows it, then end
// with the status a shell gives a command it cannot start.
[[noreturn]] void child_failed(int test_error, const std::string& step, int status) {
    const int error_number = errno;
    const std::string line = "run_command: " + step + ": " + std::strerror(error_number) + "\n";
    for (const int descriptor : {test_error, static_cast<int>(STDERR_FILENO)})
        if (descriptor >= 0 && write(descriptor, line.data(), line.size()) < 0) continue;
    _exit(status);
}

void redirect(int descriptor, const std::string& path, int test_error) {
    const int opened = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (opened < 0) child_failed(test_error, "cannot open " + path, 126);
    dup2(opened, descriptor);
    close(opened);
}

}  // namespace

// The command under test, copied once into a folder that everyone may
// search: the build folder may lie under a folder that only its owner may
// search (a home folder, a clone under mktemp -d), where another user could
// not start it.
const std::filesystem::path& command_for_other_users() {
    static const ScratchFolder folder;
    static const std::filesystem::path copy = [] {
        constexpr auto searchable_by_all = static_cast<std::filesystem::perms>(0755);
        const std::filesystem::path path = folder / "common_colours";
        std::filesystem::permissions(folder.path(), searchable_by_all);
        std::filesystem::copy_file(common_colours_executable(), path);
        std::filesystem::permissions(path, searchable_by_all);
        return path;
    }();
    return copy;
}

std::string command_words(bool other_user) {
    std::string words;
    for (const std::string& word : target_launcher()) words += shell_quoted(word) + " ";
    return words + shell_quoted(other_user ? command_for_other_users().string() : std::string(common_colours_executable()));
}

namespace {

// In a child process: takes on the user and groups, which only root may.
bool become(const RunAs& run_as) {
    const std::vector<gid_t> groups(run_as.groups.begin(), run_as.groups.end());
#ifdef __linux__
    const std::size_t count = groups.size();
#else
    const int count = static_cast<int>(groups.size());  // macOS and the BSDs count in an int
#endif
    return setgroups(count, groups.data()) == 0 && setgid(run_as.group) == 0 && setuid(run_as.user) == 0;
}

}  // namespace

const char* common_colours_executable() { return COMMON_COLOURS_EXECUTABLE; }

std::string why_cannot_start_as(const RunAs& run_as) {
    const std::filesystem::path& program = command_for_other_users();
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        if (!become(run_as)) _exit(255);
        // Read as well as run: an emulator reads the program it runs.
        _exit(access(program.c_str(), R_OK | X_OK) == 0 ? 0 : errno);
    }
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) return "";
    const int code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    const std::string who = "user " + std::to_string(run_as.user);
    if (code == 255 || code < 0) return "cannot become " + who;
    return who + " may not start the command's copy " + program.string() + ": " + std::strerror(code);
}

RunningCommand start_executable(const std::vector<std::string>& arguments, const CommandOptions& options) {
    RunningCommand running;
    running.out_path = capture_path("out");
    running.err_path = capture_path("err");
    running.capture_out = !options.standard_output && !options.close_standard_output && !options.broken_pipe_standard_output;
    std::vector<std::string> words = target_launcher();
    if (!options.program.empty())
        words.push_back(options.program.string());
    else
        words.push_back(options.run_as ? command_for_other_users().string() : common_colours_executable());
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // A pipe whose reader is gone before the child exists: the parent closes
    // the read end before fork, so no process holds it when the command
    // writes, whichever of the two runs first. The write end is close-on-exec
    // until the child makes it standard output, so no other child inherits it.
    int pipe_ends[2] = {-1, -1};
    if (options.broken_pipe_standard_output) {
        if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
        close(pipe_ends[0]);
        if (fcntl(pipe_ends[1], F_SETFD, FD_CLOEXEC) != 0) {
            close(pipe_ends[1]);
            throw std::runtime_error("fcntl on the pipe failed");
        }
    }
    const std::string started = "cannot start " + words.front();
    const std::string entered = "cannot enter " + options.folder.string();
    const std::string became = options.run_as ? "cannot become user " + std::to_string(options.run_as->user) : "";
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // Until the redirection, standard error is still the test's own.
        const int test_error = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        redirect(STDERR_FILENO, running.err_path, -1);
        if (chdir(options.folder.c_str()) != 0) child_failed(test_error, entered, 126);
        if (options.close_standard_output) {
            close(STDOUT_FILENO);
        } else if (options.broken_pipe_standard_output) {
            // dup2 leaves the new standard output open across exec.
            if (dup2(pipe_ends[1], STDOUT_FILENO) < 0) child_failed(test_error, "cannot redirect to the pipe", 126);
            close(pipe_ends[1]);
        } else {
            redirect(STDOUT_FILENO, options.standard_output.value_or(running.out_path.string()), test_error);
        }
#ifdef RLIMIT_AS  // not on every BSD; the tests that set it skip there
        if (options.address_space_limit) {
            const rlimit limit{*options.address_space_limit, *options.address_space_limit};
            setrlimit(RLIMIT_AS, &limit);
        }
#endif
        if (options.file_size_limit) {
            const rlimit limit{*options.file_size_limit, *options.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The command starts as a shell would start it: every signal at its
        // default action (but the one a test ignores) and none blocked, and
        // no core file from SIGQUIT or SIGXCPU. Only ignoring passes on
        // through exec; numbers no signal has just fail.
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) signal(signal_number, SIG_DFL);
        if (options.ignored_signal != 0) signal(options.ignored_signal, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        if (options.run_as && !become(*options.run_as)) child_failed(test_error, became, 126);
        execv(argv[0], argv.data());
        child_failed(test_error, started, 127);
    }
    if (options.broken_pipe_standard_output) close(pipe_ends[1]);
    running.process_id = child;
    return running;
}

bool executable_has_ended(RunningCommand& running) {
    int wait_status = 0;
    if (!running.wait_status && waitpid(running.process_id, &wait_status, WNOHANG) == running.process_id)
        running.wait_status = wait_status;
    return running.wait_status.has_value();
}

void kill_executable(const RunningCommand& running) { kill(running.process_id, SIGKILL); }

CommandResult finish_executable(const RunningCommand& running) {
    int wait_status = running.wait_status.value_or(0);
    if (!running.wait_status) waitpid(running.process_id, &wait_status, 0);

    CommandResult result;
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    if (running.capture_out) result.out = slurp(running.out_path);
    result.err = without_launcher_reports(slurp(running.err_path));
    std::filesystem::remove(running.out_path);
    std::filesystem::remove(running.err_path);
    return result;
}

#endif

CommandResult run_executable(const std::vector<std::string>& arguments, const CommandOptions& options) {
    return finish_executable(start_executable(arguments, options));
}

CommandResult run_executable_killed_after(const std::vector<std::string>& arguments, const CommandOptions& options,
                                          std::chrono::microseconds after) {
    RunningCommand running = start_executable(arguments, options);
    const auto deadline = std::chrono::steady_clock::now() + after;
    while (!executable_has_ended(running) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            deadline - std::chrono::steady_clock::now(), std::chrono::milliseconds(1)));
    if (!executable_has_ended(running)) kill_executable(running);
    return finish_executable(running);
}
