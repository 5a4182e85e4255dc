// Replaces entries of the system-call table for one test, in the test's own
// process, and puts the system's own calls back however the test ends.
#pragma once

#include "platform/system_calls_posix.h"

struct ReplacedCalls {
    ReplacedCalls() = default;
    ~ReplacedCalls() { system_calls = real_system_calls(); }
    ReplacedCalls(const ReplacedCalls&) = delete;
    ReplacedCalls& operator=(const ReplacedCalls&) = delete;
};
