/*
 * Reduces manual page source in roff to plain text, one line at a time. roff_line_text tells text
 * lines from requests, splits a request's arguments, resolves the escapes in them and joins them
 * as the macro would set them. manual_section runs it over a page, using the SH headings to find
 * the wanted section and TP to find its tags. Escapes are resolved after the arguments are split,
 * so an escaped space cannot part an argument.
 */
#include "manual_page.h"

#include <cstddef>
#include <set>
#include <sstream>

namespace {

// Macros that set their arguments in alternating fonts, with no space
// between them; the others put a space between their arguments.
const std::set<std::string> ALTERNATING_FONTS = {"BI", "BR", "IB", "IR", "RB", "RI"};

// Splits at spaces and tabs outside quotes. "a ""b""" c gives two arguments, a "b" and c.
// Backslashes are kept for without_escapes to resolve; a quote that is never closed runs to the
// end of the line.
std::vector<std::string> macro_arguments(const std::string& rest) {
    std::vector<std::string> arguments;
    std::size_t at = 0;
    while (at < rest.size()) {
        if (rest[at] == ' ' || rest[at] == '\t') {
            ++at;
            continue;
        }
        std::string argument;
        if (rest[at] == '"') {
            // A quoted argument; "" inside it stands for one quote.
            for (++at; at < rest.size(); ++at) {
                if (rest[at] == '"' && at + 1 < rest.size() && rest[at + 1] == '"') {
                    argument += '"';
                    ++at;
                } else if (rest[at] == '"') {
                    ++at;
                    break;
                } else {
                    argument += rest[at];
                }
            }
        } else {
            while (at < rest.size() && rest[at] != ' ' && rest[at] != '\t') {
                // An escaped space belongs to the argument.
                if (rest[at] == '\\' && at + 1 < rest.size()) argument += rest[at++];
                argument += rest[at++];
            }
        }
        arguments.push_back(argument);
    }
    return arguments;
}

// Typographic dashes and quotes become their plain ASCII forms, so text can be compared with
// ordinary strings. A name not listed shows up as a question mark.
std::string named_character(const std::string& name) {
    if (name == "aq") return "'";
    if (name == "dq") return "\"";
    if (name == "en" || name == "em" || name == "hy" || name == "mi") return "-";
    if (name == "lq" || name == "rq") return "\"";
    return "?";
}

// Each branch leaves at on the last character of its escape, and the loop's own step moves past
// it. An escape whose closing bracket is missing ends the text there.
std::string without_escapes(const std::string& text) {
    std::string plain;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A backslash with nothing after it is kept as it stands.
        if (text[at] != '\\' || at + 1 >= text.size()) {
            plain += text[at];
            continue;
        }
        const char escape = text[++at];
        if (escape == '"') break;  // a comment to the end of the line
        if (escape == 'f') {
            // A font change: \fB, \f(CW or \f[CW].
            if (at + 1 < text.size() && text[at + 1] == '(') at += 3;
            else if (at + 1 < text.size() && text[at + 1] == '[') at = text.find(']', at);
            else ++at;
            // Must come before the loop's step, which would wrap npos round to 0 and start the
            // text again.
            if (at == std::string::npos) break;
        } else if (escape == '(' && at + 2 < text.size()) {
            plain += named_character(text.substr(at + 1, 2));
            at += 2;
        } else if (escape == '[') {
            const std::size_t close = text.find(']', at);
            if (close == std::string::npos) break;
            plain += named_character(text.substr(at + 1, close - at - 1));
            at = close;
        } else if (escape == ' ' || escape == '~') {
            plain += ' ';
        } else if (escape == 'e') {
            // Not left to the last branch, which would give the letter e. The characters excluded
            // there print nothing and are dropped.
            plain += '\\';
        } else if (escape != '&' && escape != '%' && escape != 'c' && escape != '/' && escape != ',') {
            plain += escape;  // \- and \. among others
        }
    }
    return plain;
}

// Adds word to text, a space apart.
void append_word(std::string& text, const std::string& word) {
    if (word.empty()) return;
    if (!text.empty()) text += ' ';
    text += word;
}

// Also trims both ends, since extraction skips any run of white space.
std::string with_single_spaces(const std::string& text) {
    std::istringstream words(text);
    std::string word;
    std::string joined;
    while (words >> word) append_word(joined, word);
    return joined;
}

bool is_request(const std::string& line) { return !line.empty() && (line[0] == '.' || line[0] == '\''); }

// Needs a line that is_request accepts, as substr(1) drops its control character. In ".SH NAME"
// the space is at 3, so two characters are taken: SH.
std::string request_name(const std::string& line) {
    const std::size_t end = line.find_first_of(" \t");
    return line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
}

}  // namespace

std::string roff_line_text(const std::string& line) {
    if (!is_request(line)) return with_single_spaces(without_escapes(line));
    const std::string name = request_name(line);
    if (name.starts_with("\\\"")) return "";
    const std::size_t rest = line.find_first_of(" \t");
    const std::vector<std::string> arguments =
        rest == std::string::npos ? std::vector<std::string>{} : macro_arguments(line.substr(rest));
    std::string text;
    const bool alternating = ALTERNATING_FONTS.contains(name);
    for (const std::string& argument : arguments)
        if (alternating)
            text += without_escapes(argument);
        else
            append_word(text, without_escapes(argument));
    return with_single_spaces(text);
}

// If no heading matches name, both the text and the tags come back empty; sections that share the
// name are run together.
ManualSection manual_section(const std::string& page, const std::string& name) {
    ManualSection section;
    std::istringstream lines(page);
    std::string line;
    bool inside = false;
    bool tag_next = false;
    while (std::getline(lines, line)) {
        if (is_request(line) && request_name(line) == "SH") {
            // Compared after conversion, so a heading of two words matches with or without quotes.
            // Any other heading closes the section.
            inside = roff_line_text(line) == name;
            continue;
        }
        if (!inside) continue;
        if (is_request(line) && request_name(line) == "TP") {
            tag_next = true;
            continue;
        }
        const std::string text = roff_line_text(line);
        // The flag waits through lines without text, such as comments, until one can serve as the
        // tag. The tag is then added to the section's text as well.
        if (tag_next && !text.empty()) {
            section.tags.push_back(text);
            tag_next = false;
        }
        append_word(section.text, text);
    }
    return section;
}
