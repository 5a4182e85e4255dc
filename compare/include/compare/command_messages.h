// The failures of the command itself, and the line that says each; those of
// reading and writing images are the library's (bitmap_failure.h).
#pragma once

#include <array>

#include "bitmap/message.h"

// Numbered in the order the command checks for them; running out of memory
// can happen at any point, and stays last.
enum class CommandFailure {
    none,
    usage,                          // fewer than two names
    output_is_an_input,
    output_is_standard_output,      // the regular file standard output writes to
    cannot_write_standard_output,   // error_number says why
    out_of_memory,
};

inline constexpr std::array<MessageEntry<CommandFailure>, 5> COMMAND_MESSAGES = {{
    {CommandFailure::usage, {"usage: common_colours FIRST SECOND", false}},
    {CommandFailure::output_is_an_input, {"Refusing to overwrite an input file", false}},
    {CommandFailure::output_is_standard_output, {"Refusing to overwrite standard output", false}},
    {CommandFailure::cannot_write_standard_output, {"Error writing standard output", true}},
    {CommandFailure::out_of_memory, {"Out of memory", false}},
}};

static_assert(follows_its_enum(COMMAND_MESSAGES) && COMMAND_MESSAGES.back().failure == CommandFailure::out_of_memory,
              "one entry for each failure, in the order of the failures");

// The message of a failure other than none.
constexpr const Message& command_failure_message(CommandFailure failure) { return message_of(COMMAND_MESSAGES, failure); }
