/*
 * Cuts C++ source into tokens in one forward pass over a single cursor. cpp_tokens calls
 * scan_token until the text runs out; scan_token picks a branch from the next character or two and
 * hands comments, quotes and words to their own scanners. Those take what they recognise and push
 * at most one token, so spaces and comments leave nothing behind. Input that breaks off raises no
 * error: an open literal or comment just ends there.
 */
#include "cpp_tokens.h"

#include <cctype>
#include <cstddef>

namespace {

// Holds source by reference, so the string must outlive the scan. Only take moves the cursor,
// which keeps line in step with at.
struct Scan {
    const std::string& source;
    std::size_t at = 0;
    int line = 1;
    std::vector<CppToken> tokens;
};

bool starts_identifier(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool continues_identifier(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool at_end(const Scan& scan) { return scan.at >= scan.source.size(); }

// Past the end this gives '\0', which continues no identifier, so loops that test only the
// character still stop there.
char peek(const Scan& scan, std::size_t ahead = 0) {
    return scan.at + ahead < scan.source.size() ? scan.source[scan.at + ahead] : '\0';
}

// The caller must know that a character is left; there is no check here.
char take(Scan& scan) {
    const char c = scan.source[scan.at++];
    if (c == '\n') ++scan.line;
    return c;
}

void push(Scan& scan, CppToken::Kind kind, std::string text, int line) {
    scan.tokens.push_back({kind, std::move(text), line});
}

char decoded_escape(char c) {
    switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case '0': return '\0';
    default: return c;  // \\, \", \' and the rarer escapes stand for their character here
    }
}

// A string or character literal, its opening quote already taken.
void scan_quoted(Scan& scan, char quote) {
    const int line = scan.line;
    std::string value;
    // An unclosed literal ends before the newline, which is left for scan_token. An escape is
    // taken as a pair below, so the quote in \" does not end the literal.
    while (!at_end(scan) && peek(scan) != quote && peek(scan) != '\n') {
        const char c = take(scan);
        value += c == '\\' && !at_end(scan) ? decoded_escape(take(scan)) : c;
    }
    if (peek(scan) == quote) take(scan);
    push(scan, quote == '"' ? CppToken::Kind::string_literal : CppToken::Kind::other, value, line);
}

// R"delimiter(...)delimiter", its prefix and opening quote already taken.
void scan_raw_string(Scan& scan) {
    // Taken before the text, since a raw string may span lines and its token carries the line it
    // opens on.
    const int line = scan.line;
    std::string delimiter;
    while (!at_end(scan) && peek(scan) != '(') delimiter += take(scan);
    if (!at_end(scan)) take(scan);
    // For R"x(a)b)x" this is )x" and the value is a)b: a bare parenthesis does not close the
    // string.
    const std::string end = ")" + delimiter + "\"";
    std::string value;
    while (!at_end(scan) && scan.source.compare(scan.at, end.size(), end) != 0) value += take(scan);
    for (std::size_t i = 0; i < end.size() && !at_end(scan); ++i) take(scan);
    push(scan, CppToken::Kind::string_literal, value, line);
}

void scan_word(Scan& scan) {
    const int line = scan.line;
    std::string word;
    while (continues_identifier(peek(scan))) word += take(scan);
    // A prefix counts only when a quote follows directly, and it is then dropped; otherwise u or R
    // is an ordinary identifier.
    const bool literal_prefix = word == "u8" || word == "u" || word == "U" || word == "L";
    const bool raw_prefix = word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR";
    if (peek(scan) == '"' && raw_prefix) {
        take(scan);
        scan_raw_string(scan);
    } else if ((peek(scan) == '"' || peek(scan) == '\'') && literal_prefix) {
        scan_quoted(scan, take(scan));
    } else {
        push(scan, CppToken::Kind::identifier, word, line);
    }
}

void skip_comment(Scan& scan) {
    if (peek(scan, 1) == '/') {
        while (!at_end(scan) && peek(scan) != '\n') take(scan);
        return;
    }
    take(scan);
    take(scan);
    while (!at_end(scan) && !(peek(scan) == '*' && peek(scan, 1) == '/')) take(scan);
    for (int i = 0; i < 2 && !at_end(scan); ++i) take(scan);
}

void scan_token(Scan& scan) {
    const char c = peek(scan);
    const int line = scan.line;
    if (std::isspace(static_cast<unsigned char>(c)) != 0) {
        take(scan);
    } else if (c == '/' && (peek(scan, 1) == '/' || peek(scan, 1) == '*')) {
        skip_comment(scan);
    } else if (c == '"' || c == '\'') {
        scan_quoted(scan, take(scan));
    } else if (starts_identifier(c)) {
        scan_word(scan);
    } else if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
        // Letters, dots and digit separators stay in the number, so 1'000 is one token and its
        // quote opens no character literal.
        std::string number;
        while (continues_identifier(peek(scan)) || peek(scan) == '.' || peek(scan) == '\'') number += take(scan);
        push(scan, CppToken::Kind::other, number, line);
    } else if (c == ':' && peek(scan, 1) == ':') {
        take(scan);
        take(scan);
        push(scan, CppToken::Kind::other, "::", line);
    } else {
        push(scan, CppToken::Kind::other, std::string(1, take(scan)), line);
    }
}

}  // namespace

// Ends because each branch of scan_token takes at least one character.
std::vector<CppToken> cpp_tokens(const std::string& source) {
    Scan scan{source, 0, 1, {}};
    while (!at_end(scan)) scan_token(scan);
    return std::move(scan.tokens);
}
