// Times common_colours against the floor of its file work on large image
// pairs, interleaved run by run so that both see the same machine, and
// reports medians, their ratio, peak resident memory and megapixels per
// second; then time per megapixel over a range of sizes.
//
//   run_benchmark [--runs N] [--width W --height H] [--no-scaling] [--folder DIR | --disk]
//                 [--command PATH] [--against PATH]
//   run_benchmark --small [--runs N] [--folder DIR | --disk] [--command PATH] [--against PATH]
//
// --small times the command on small pairs (64 x 64 and 256 x 256, a 24-bit
// first image and a 32-bit second) against plain_colours, the plainest
// program that does the same work, where starting the process and opening
// files outweigh the pixels: CPU time, wall time, system calls and minor
// page faults, 100 runs by turns unless --runs says otherwise.
//
// --command times another build of common_colours, such as an older one,
// in place of the one built beside the benchmark. --against times the
// command against another program in place of the floor, such as the build
// of the commit before a change, so that the two run by turns and their
// ratio measures the change alone.
// The images live in a new folder under DIR: by default /dev/shm where the
// machine has it, else the system's temporary folder. A folder in memory
// keeps the disk's writeback of earlier runs, which comes at random
// moments, out of the figures of both the floor and the command. --disk
// puts them under /var/tmp, on the disk, where the syncs of the outputs
// wait for the disk itself.
#include <signal.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "image_pair.h"

namespace fs = std::filesystem;

namespace {

struct Sample {
    double seconds;
    double peak_mib;
    double cpu_seconds;  // user and system time of the child
    double minor_faults;
};

double seconds_of(const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; }

// The status of a child that the system does not let this process trace,
// as in a container that forbids ptrace.
constexpr int CANNOT_BE_TRACED = 125;

// Starts program on first and second in folder, its output thrown away;
// with traced, stopped for a tracer before it starts the program.
pid_t start_run(const char* program, const fs::path& folder, bool traced) {
    std::fflush(stdout);  // or the child would write out our pending lines again
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
        if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(CANNOT_BE_TRACED);
        if (traced && raise(SIGSTOP) != 0) _exit(126);
        execl(program, program, "first", "second", static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

void check_succeeded(const char* program, int status) {
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "run_benchmark: %s failed\n", program);
        std::exit(1);
    }
}

Sample run_once(const char* program, const fs::path& folder) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = start_run(program, folder, false);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    check_succeeded(program, status);
    return {seconds, static_cast<double>(usage.ru_maxrss) / 1024.0,
            seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime), static_cast<double>(usage.ru_minflt)};
}

// The system calls of one run of program, counted as strace -c counts them:
// from the execve that starts it, the final exit_group left out. The child
// stops at the entry to each call and again at its return, and execve
// returns only once the tracer has been told of the new program. -1 where
// the system does not let this process trace another.
long count_system_calls(const char* program, const fs::path& folder) {
    const pid_t child = start_run(program, folder, true);
    int status = 0;
    waitpid(child, &status, 0);  // stopped before execl
    if (WIFEXITED(status) && WEXITSTATUS(status) == CANNOT_BE_TRACED) return -1;
    ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
    long stops = 0;
    bool started = false;
    int signal_to_pass = 0;
    for (;;) {
        ptrace(PTRACE_SYSCALL, child, nullptr, signal_to_pass);
        signal_to_pass = 0;
        if (waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            if (started) ++stops;
        } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
            started = true;
        } else if (WSTOPSIG(status) != SIGTRAP) {
            signal_to_pass = WSTOPSIG(status);
        }
    }
    check_succeeded(program, status);
    // execve's return, an entry and a return for each later call, and the
    // entry of exit_group: two stops for each call strace counts.
    return stops / 2;
}

// The value below which a share of the sorted values lies, interpolated.
double quantile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const double position = share * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(position);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (position - static_cast<double>(below));
}

double median(const std::vector<double>& values) { return quantile(values, 0.5); }

// How far the middle half of the values spreads, as a share of their median.
double spread(const std::vector<double>& values) {
    return (quantile(values, 0.75) - quantile(values, 0.25)) / median(values);
}

struct Comparison {
    double floor_seconds, command_seconds, floor_mib, command_mib;
    double floor_best, command_best;  // the least time of each
    double floor_spread, command_spread;
    double ratio_low, ratio_median, ratio_high;  // quartiles of the ratios of the runs taken by turns
};

const char* floor_program = FILE_FLOOR_EXECUTABLE;

// After one warm-up each, the floor and the command by turns, the order
// swapped from one run to the next: A B B A A B ... Whichever program runs
// second pays for the memory the first has just given back, which on some
// machines costs it several per cent, so a fixed order would favour one.
Comparison compare(const char* program, const fs::path& folder, int runs) {
    run_once(floor_program, folder);
    run_once(program, folder);
    std::vector<double> floor_times, command_times, floor_peaks, command_peaks, ratios;
    for (int run = 0; run < runs; ++run) {
        Sample floor{}, command{};
        if (run % 2 == 0) {
            floor = run_once(floor_program, folder);
            command = run_once(program, folder);
        } else {
            command = run_once(program, folder);
            floor = run_once(floor_program, folder);
        }
        floor_times.push_back(floor.seconds);
        command_times.push_back(command.seconds);
        floor_peaks.push_back(floor.peak_mib);
        command_peaks.push_back(command.peak_mib);
        ratios.push_back(command.seconds / floor.seconds);
    }
    return {median(floor_times),
            median(command_times),
            *std::max_element(floor_peaks.begin(), floor_peaks.end()),
            *std::max_element(command_peaks.begin(), command_peaks.end()),
            *std::min_element(floor_times.begin(), floor_times.end()),
            *std::min_element(command_times.begin(), command_times.end()),
            spread(floor_times),
            spread(command_times),
            quantile(ratios, 0.25),
            median(ratios),
            quantile(ratios, 0.75)};
}

// The small pairs: each program runs by turns with the other, after a
// warm-up, and one more traced run of each counts its system calls.
void compare_small_pairs(const char* command, const char* plain, const fs::path& folder, int runs) {
    std::printf("| image | measure | plain program | command | ratio | run-by-run ratios (quartiles, median between) |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const std::uint32_t side : {64u, 256u}) {
        write_image_pair(folder, side, side, 24, 32);
        run_once(plain, folder);
        run_once(command, folder);
        std::vector<double> plain_cpu, command_cpu, plain_wall, command_wall, plain_faults, command_faults, cpu_ratios,
            wall_ratios;
        for (int run = 0; run < runs; ++run) {
            Sample first{}, second{};
            if (run % 2 == 0) {
                first = run_once(plain, folder);
                second = run_once(command, folder);
            } else {
                second = run_once(command, folder);
                first = run_once(plain, folder);
            }
            plain_cpu.push_back(first.cpu_seconds * 1e3);
            command_cpu.push_back(second.cpu_seconds * 1e3);
            plain_wall.push_back(first.seconds * 1e3);
            command_wall.push_back(second.seconds * 1e3);
            plain_faults.push_back(first.minor_faults);
            command_faults.push_back(second.minor_faults);
            if (first.cpu_seconds > 0) cpu_ratios.push_back(second.cpu_seconds / first.cpu_seconds);
            wall_ratios.push_back(second.seconds / first.seconds);
        }
        const double plain_calls = static_cast<double>(count_system_calls(plain, folder));
        const double command_calls = static_cast<double>(count_system_calls(command, folder));
        const auto row = [side](const char* measure, const char* format, double a, double b,
                                const std::vector<double>* ratios) {
            std::printf("| %u x %u | %s | ", side, side, measure);
            std::printf(format, a);
            std::printf(" | ");
            std::printf(format, b);
            std::printf(" | %.2f |", b / a);
            if (ratios != nullptr && !ratios->empty())
                std::printf(" %.2f %.2f %.2f |", quantile(*ratios, 0.25), median(*ratios), quantile(*ratios, 0.75));
            else
                std::printf(" |");
            std::printf("\n");
        };
        row("CPU ms", "%.3f", median(plain_cpu), median(command_cpu), &cpu_ratios);
        row("wall ms", "%.3f", median(plain_wall), median(command_wall), &wall_ratios);
        if (plain_calls >= 0 && command_calls >= 0)
            row("system calls", "%.0f", plain_calls, command_calls, nullptr);
        else
            std::printf("| %u x %u | system calls | not counted: no tracing allowed here | | | |\n", side, side);
        row("minor page faults", "%.0f", median(plain_faults), median(command_faults), nullptr);
        std::fflush(stdout);
    }
}

double file_mib(std::uint32_t width, std::uint32_t height, int bits) {
    const double row = static_cast<double>((std::uint64_t{width} * static_cast<std::uint64_t>(bits) + 31) / 32 * 4);
    return (54 + row * height) / (1 << 20);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 0;
    std::uint32_t width = 4000, height = 3000;
    bool scaling = true;
    bool small = false;
    std::error_code no_shm;
    fs::path parent = fs::is_directory("/dev/shm", no_shm) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string command = COMMON_COLOURS_EXECUTABLE;
    std::string against;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
        else if (option == "--width" && i + 1 < argc) width = static_cast<std::uint32_t>(std::atol(argv[++i]));
        else if (option == "--height" && i + 1 < argc) height = static_cast<std::uint32_t>(std::atol(argv[++i]));
        else if (option == "--no-scaling") scaling = false;
        else if (option == "--small") small = true;
        else if (option == "--folder" && i + 1 < argc) parent = argv[++i];
        else if (option == "--disk") parent = "/var/tmp";
        else if (option == "--command" && i + 1 < argc) command = fs::absolute(argv[++i]).string();
        else if (option == "--against" && i + 1 < argc) against = fs::absolute(argv[++i]).string();
        else {
            std::fprintf(stderr,
                         "usage: run_benchmark [--runs N] [--width W --height H] [--no-scaling] [--folder DIR | --disk] [--command PATH] [--against PATH]\n"
                         "       run_benchmark --small [--runs N] [--folder DIR | --disk] [--command PATH] [--against PATH]\n");
            return 1;
        }
    }

    std::string name = (parent / "common_colours_bench_XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) return 1;
    const fs::path folder = name;
    if (small) {
        if (runs == 0) runs = 100;
        const char* plain = against.empty() ? PLAIN_COLOURS_EXECUTABLE : against.c_str();
        std::printf("%u cores online; images in %s; %d runs by turns, in alternating order, after a warm-up; medians; "
                    "the command is %s, against %s; system calls counted in one more run of each\n\n",
                    static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)), parent.c_str(), runs, command.c_str(), plain);
        compare_small_pairs(command.c_str(), plain, folder, runs);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        return 0;
    }
    if (runs == 0) runs = 7;
    if (!against.empty()) floor_program = against.c_str();
    std::printf("%u cores online; images in %s; %d runs by turns, in alternating order, after a warm-up; medians; %s\n"
                "spread: interquartile range of each program's times over their median; run-by-run ratios: their "
                "quartiles, the median between; best ratio: the command's least time over the floor's, which other work on the "
                "machine disturbs least\n\n",
                static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)), parent.c_str(), runs,
                against.empty() ? "the floor is the file work alone" : ("the floor is " + against).c_str());

    std::printf("| image | file MiB | floor ms | command ms | ratio | run-by-run ratios | best ratio | floor spread | command spread | floor peak MiB | command peak MiB | budget MiB | MP/s |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const int bits : {24, 32}) {
        write_image_pair(folder, width, height, static_cast<std::uint16_t>(bits), static_cast<std::uint16_t>(bits));
        const Comparison result = compare(command.c_str(), folder, runs);
        const double megapixels = static_cast<double>(width) * height / 1e6;
        const double budget = 2 * (file_mib(width, height, bits) + 4.0 * width * height / (1 << 20)) + 8;
        std::printf("| %u x %u, %d-bit | %.1f | %.1f | %.1f | %.3f | %.3f %.3f %.3f | %.3f | %.0f %% | %.0f %% | %.1f | %.1f | %.1f | %.0f |\n",
                    width, height, bits, file_mib(width, height, bits), result.floor_seconds * 1e3,
                    result.command_seconds * 1e3, result.command_seconds / result.floor_seconds, result.ratio_low,
                    result.ratio_median, result.ratio_high, result.command_best / result.floor_best, result.floor_spread * 100, result.command_spread * 100, result.floor_mib,
                    result.command_mib, budget, megapixels / result.command_seconds);
        std::fflush(stdout);
    }

    if (scaling) {
        std::printf("\n| image | command ms | ms per megapixel | floor ms per megapixel |\n|---|---|---|---|\n");
        const std::uint32_t sizes[][2] = {{1000, 750}, {2000, 1500}, {4000, 3000}, {8000, 6000}};
        for (const int bits : {24, 32})
            for (const auto& size : sizes) {
                write_image_pair(folder, size[0], size[1], static_cast<std::uint16_t>(bits), static_cast<std::uint16_t>(bits));
                const Comparison result = compare(command.c_str(), folder, runs);
                const double megapixels = static_cast<double>(size[0]) * size[1] / 1e6;
                std::printf("| %u x %u, %d-bit | %.1f | %.2f | %.2f |\n", size[0], size[1], bits,
                            result.command_seconds * 1e3, result.command_seconds * 1e3 / megapixels,
                            result.floor_seconds * 1e3 / megapixels);
                std::fflush(stdout);
            }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
