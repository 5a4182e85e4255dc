// The signals sent from outside whose default action ends a process: the
// ones the command must end by, removing its temporary file first. POSIX
// only; Windows has no such signals.
#pragma once

#ifndef _WIN32

#include <signal.h>

#include <string>
#include <vector>

struct Interruption {
    int signal_number;
    std::string name;
};

inline std::vector<Interruption> every_ending_signal() {
    std::vector<Interruption> all = {
        {SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"},
        {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"}, {SIGPROF, "SIGPROF"},
        {SIGXCPU, "SIGXCPU"}, {SIGVTALRM, "SIGVTALRM"},
#ifdef __linux__
        {SIGPOLL, "SIGPOLL"}, {SIGPWR, "SIGPWR"},
#endif
#ifdef SIGSTKFLT
        {SIGSTKFLT, "SIGSTKFLT"},
#endif
    };
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        all.push_back({signal_number, "SIGRTMIN+" + std::to_string(signal_number - SIGRTMIN)});
#endif
    return all;
}

#endif
