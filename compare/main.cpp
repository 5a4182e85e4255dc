// common_colours FIRST SECOND: compares the colours of FIRST.bmp and
// SECOND.bmp and writes the images of what they share and what they do not.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <new>
#include <vector>

#include "bitmap/fatal.h"
#include "compare/command_messages.h"
#include "compare/run.h"
#include "platform/standard_streams.h"
#include "platform/termination_signals.h"

namespace {

// The help opens with the usage line.
constexpr const char* HELP_AFTER_USAGE =
    "       common_colours --help | -h | --version\n"
    "Compares the colours of FIRST.bmp and SECOND.bmp (24- or 32-bit BMP files).\n"
    "Two colours match when each channel lies in the same of 33 levels, (v + 1) >> 3.\n"
    "Prints \"Found R G B\" for each level triple both images share, then writes:\n"
    "  FIRSTSECOND.bmp   FIRST with every colour it does not share painted white\n"
    "  FIRST_clear.bmp   FIRST with every shared colour painted white\n"
    "  SECOND_clear.bmp  SECOND with every shared colour painted white\n";

// A failure to write ends the process, as every failure does. The stream's
// error flag is asked too: Windows' C library may report a failed write
// only there.
void print_on_standard_output(std::initializer_list<const char*> texts) {
    forget_last_error();
    bool written = true;
    for (const char* text : texts) written = written && std::fputs(text, stdout) >= 0;
    if (!written || std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
        fatal(command_failure_message(CommandFailure::cannot_write_standard_output), last_error_number());
}

bool is_option(const std::filesystem::path& argument, const char* option) {
    return argument.native() == std::filesystem::path(option).native();
}

// The arguments as typed, program name first.
int command(const std::vector<std::filesystem::path>& argv) {
    const std::size_t argc = argv.size();
    if (argc == 2 && (is_option(argv[1], "--help") || is_option(argv[1], "-h"))) {
        print_on_standard_output({command_failure_message(CommandFailure::usage).text, "\n", HELP_AFTER_USAGE});
        return EXIT_SUCCESS;
    }
    if (argc == 2 && is_option(argv[1], "--version")) {
        print_on_standard_output({"common_colours " COMMON_COLOURS_VERSION "\n"});
        return EXIT_SUCCESS;
    }
    if (argc < 3) fatal(command_failure_message(CommandFailure::usage));
    try {
        return run_common_colours(argv[1], argv[2]);
    } catch (const std::bad_alloc&) {
        fatal(command_failure_message(CommandFailure::out_of_memory));
    }
}

}  // namespace

// On Windows the names come as the wide strings they were typed in; the
// narrow ones would lose every character outside the code page.
#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
    reserve_standard_streams();
    buffer_standard_output();
    prepare_signals();
    return command(std::vector<std::filesystem::path>(argv, argv + argc));
}
