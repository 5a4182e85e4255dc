// Choosing, once and at run time, among the implementations of an inner
// loop that some processors run faster. A fast path lists its
// implementations as records that carry a name: the plain one first, which
// runs everywhere and defines what the others must do, then ever faster
// ones, each with whether this processor has what it needs. One build thus
// runs on every machine of its architecture and takes the fastest
// implementation the machine offers, and the tests can hold every
// implementation the machine runs to the plain one.
//
// A build configured with COMMON_COLOURS_PLAIN_ONLY lists the plain
// implementations alone, so that the whole command, and every test, runs
// them even on a processor that has the faster ones.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/processor_features.h"

template <typename Implementation>
struct FastPathEntry {
    Implementation implementation;
    bool runs_here;
};

#ifdef COMMON_COLOURS_PLAIN_ONLY
inline constexpr bool PLAIN_IMPLEMENTATIONS_ONLY = true;
#else
inline constexpr bool PLAIN_IMPLEMENTATIONS_ONLY = false;
#endif

// The implementations this processor runs, in the order given, the plain
// one first.
template <typename Implementation>
std::vector<Implementation> runnable_implementations(std::initializer_list<FastPathEntry<Implementation>> entries) {
    std::vector<Implementation> runnable;
    for (const FastPathEntry<Implementation>& entry : entries) {
        if (entry.runs_here) runnable.push_back(entry.implementation);
        if (PLAIN_IMPLEMENTATIONS_ONLY) break;
    }
    return runnable;
}

// The implementation to run: the last of the runnable ones, which is the
// fastest.
template <typename Implementation>
const Implementation& fastest_implementation(const std::vector<Implementation>& runnable) {
    return runnable.back();
}
