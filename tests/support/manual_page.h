// Reading a manual page's roff source for the words its reader sees.
#pragma once

#include <string>
#include <vector>

struct ManualSection {
    std::string text;               // every word, one space apart
    std::vector<std::string> tags;  // the tag of each tagged paragraph (.TP)
};

// The section headed `.SH name`; empty when the page has none.
ManualSection manual_section(const std::string& page, const std::string& name);

// One line of roff source as plain text: font macros and escapes resolved,
// other requests reduced to their arguments.
std::string roff_line_text(const std::string& line);
