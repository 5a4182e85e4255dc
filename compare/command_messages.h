// The failures of the command itself, and the line that says each; those of
// reading and writing images are the library's (bitmap_failure.h).
#pragma once

#include <array>
#include <cstddef>

#include "message.h"

// Numbered in the order the command checks for them.
enum class CommandFailure {
    none,
    usage,                          // fewer than two names
    output_is_an_input,
    cannot_write_standard_output,   // error_number says why
    out_of_memory,
};

struct CommandMessage {
    CommandFailure failure;
    Message message;
};

inline constexpr std::array<CommandMessage, 4> COMMAND_MESSAGES = {{
    {CommandFailure::usage, {"usage: common_colours FIRST SECOND", false}},
    {CommandFailure::output_is_an_input, {"Refusing to overwrite an input file", false}},
    {CommandFailure::cannot_write_standard_output, {"Error writing standard output", true}},
    {CommandFailure::out_of_memory, {"Out of memory", false}},
}};

constexpr bool command_messages_follow_the_failures() {
    for (std::size_t i = 0; i < COMMAND_MESSAGES.size(); ++i)
        if (static_cast<std::size_t>(COMMAND_MESSAGES[i].failure) != i + 1) return false;
    return true;
}
static_assert(command_messages_follow_the_failures(), "one entry per failure, in the order of the failures");

// The message of a failure other than none.
constexpr const Message& command_failure_message(CommandFailure failure) {
    return COMMAND_MESSAGES[static_cast<std::size_t>(failure) - 1].message;
}
