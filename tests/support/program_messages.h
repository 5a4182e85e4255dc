// The lines the command can write on standard error, read from its own
// sources, so that its documentation can be held to them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct ProgramMessage {
    std::string text;      // as written, without the line end
    bool with_reason;      // followed by ": " and the system's text for an error
    std::string origin;    // file:line where it is given
};

struct ProgramMessages {
    std::vector<ProgramMessage> messages;
    // Places that write on standard error, or hand fatal() a message, in a
    // form this reader cannot follow: each one a message it would miss.
    std::vector<std::string> unreadable;
};

// Messages reach standard error through fatal() and fatal_with_error(), as
// string literals, as constants holding one, or as what a function returns
// in its return statements; the usage line is written there directly.
ProgramMessages program_messages(const std::vector<std::filesystem::path>& sources);
