// Choosing, once and at run time, among the forms of an inner loop that some
// processors run faster. A fast path lists its forms as records that carry a
// name: the plain loop first, which runs everywhere and defines what the
// others must do, then ever faster ones, each with whether this processor
// has what it needs. One build thus runs on every machine of its
// architecture and takes the fastest form the machine offers, and the tests
// can hold every form the machine runs to the plain one.
//
// A build configured with COMMON_COLOURS_PLAIN_ONLY lists the plain forms
// alone, so that the whole command, and every test, runs them even on a
// processor that has the faster ones.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/processor_features.h"

template <typename Variant>
struct FastPathOption {
    Variant variant;
    bool runs_here;
};

#ifdef COMMON_COLOURS_PLAIN_ONLY
inline constexpr bool PLAIN_FORMS_ONLY = true;
#else
inline constexpr bool PLAIN_FORMS_ONLY = false;
#endif

// The variants this processor runs, in the order given, the plain one first.
template <typename Variant>
std::vector<Variant> runnable_variants(std::initializer_list<FastPathOption<Variant>> options) {
    std::vector<Variant> runnable;
    for (const FastPathOption<Variant>& option : options) {
        if (option.runs_here) runnable.push_back(option.variant);
        if (PLAIN_FORMS_ONLY) break;
    }
    return runnable;
}

// The variant to run: the last of the runnable ones, which is the fastest.
template <typename Variant>
const Variant& fastest_variant(const std::vector<Variant>& runnable) {
    return runnable.back();
}
