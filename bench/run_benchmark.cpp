// Times common_colours against the floor of its file work on large image
// pairs, interleaved run by run so that both see the same machine, and
// reports medians, their ratio, peak resident memory and megapixels per
// second; then time per megapixel over a range of sizes.
//
//   run_benchmark [--runs N] [--width W --height H] [--no-scaling] [--folder DIR | --disk]
//                 [--command PATH] [--against PATH]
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
#include <stdlib.h>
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
};

Sample run_once(const char* program, const fs::path& folder) {
    std::fflush(stdout);  // or the child would write out our pending lines again
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
        execl(program, program, "first", "second", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "run_benchmark: %s failed\n", program);
        std::exit(1);
    }
    return {seconds, static_cast<double>(usage.ru_maxrss) / 1024.0};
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

double file_mib(std::uint32_t width, std::uint32_t height, int bits) {
    const double row = static_cast<double>((std::uint64_t{width} * static_cast<std::uint64_t>(bits) + 31) / 32 * 4);
    return (54 + row * height) / (1 << 20);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 7;
    std::uint32_t width = 4000, height = 3000;
    bool scaling = true;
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
        else if (option == "--folder" && i + 1 < argc) parent = argv[++i];
        else if (option == "--disk") parent = "/var/tmp";
        else if (option == "--command" && i + 1 < argc) command = fs::absolute(argv[++i]).string();
        else if (option == "--against" && i + 1 < argc) against = fs::absolute(argv[++i]).string();
        else {
            std::fprintf(stderr, "usage: run_benchmark [--runs N] [--width W --height H] [--no-scaling] [--folder DIR | --disk] [--command PATH] [--against PATH]\n");
            return 1;
        }
    }

    std::string name = (parent / "common_colours_bench_XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) return 1;
    const fs::path folder = name;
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
