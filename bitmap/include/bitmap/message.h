// One line the command can write on standard error, as its table declares it.
#pragma once

#include <array>
#include <cstddef>

struct Message {
    const char* text;
    bool with_reason;        // the line goes on with ": " and the system's text for an error number
    bool with_name = false;  // before that reason, a space and the name of the file it failed on
};

// An entry of a table of messages: the failure, an enum whose first value
// is none, and its line.
template <typename Failure>
struct MessageEntry {
    Failure failure;
    Message message;
};

// Whether the table holds one entry for each failure but none, in the
// order of the enum, so that a failure finds its entry by its number.
template <typename Failure, std::size_t count>
constexpr bool follows_its_enum(const std::array<MessageEntry<Failure>, count>& table) {
    for (std::size_t i = 0; i < count; ++i)
        if (static_cast<std::size_t>(table[i].failure) != i + 1) return false;
    return true;
}

// The message of a failure other than none.
template <typename Failure, std::size_t count>
constexpr const Message& message_of(const std::array<MessageEntry<Failure>, count>& table, Failure failure) {
    return table[static_cast<std::size_t>(failure) - 1].message;
}
