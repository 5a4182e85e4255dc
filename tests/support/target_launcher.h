// Starting programs of the build's target on the machine that runs the
// tests: directly, or through the emulator of a cross build, since the
// kernel may have no handler of its own for the target's programs.
#pragma once

#include <string>
#include <vector>

// The words to put before a program of the target and its arguments: none
// in a native build.
const std::vector<std::string>& target_launcher();

// Whether the tests run under an emulator, which may not do all that the
// target's kernel would.
inline bool under_emulator() { return !target_launcher().empty(); }

// Whether "/" names another folder than the root that ".." reaches from the
// working folder: qemu-user given the target's system root maps every
// absolute name into it, "/" too, where a name there exists.
bool absolute_names_are_mapped();

// Standard error of a program started through target_launcher(), without
// the lines the emulator writes of its own: qemu-user reports a signal that
// ends the program with a core file (SIGQUIT) where the kernel would not.
std::string without_launcher_reports(const std::string& error_output);
