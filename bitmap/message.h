// One line the command can write on standard error, as its table declares it.
#pragma once

struct Message {
    const char* text;
    bool with_reason;  // the line goes on with ": " and the system's text for an error number
};
