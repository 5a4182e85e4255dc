/*
 * Finds the messages that C++ sources can write on standard error by matching patterns in their
 * tokens, without following types or scopes. Every source is turned into tokens before the search
 * starts, because a message may be the result of a function defined in another source. The search
 * then stops at calls of the reporters and at names of the error stream. A message given as a name
 * leads to the assignments of that name in the same file, and from there to the return statements
 * of a function in any file. An expression of no known form is recorded as unreadable, with its
 * place.
 */
#include "program_messages.h"

#include <cstddef>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include "cpp_tokens.h"

namespace {

using Tokens = std::vector<CppToken>;

struct SourceFile {
    std::string name;
    Tokens tokens;
};

// A half-open range of token indexes: begin belongs to it, end does not.
struct Span {
    std::size_t begin;
    std::size_t end;
};

// What an expression can hold as a message: texts, or why that is unknown.
struct Reading {
    std::vector<std::string> texts;
    std::vector<std::string> problems;
};

const std::set<std::string> REPORTERS = {"fatal", "fatal_with_error"};
const std::set<std::string> ERROR_STREAM_NAMES = {"stderr", "cerr", "clog", "perror", "STDERR_FILENO"};

// An index past the end gives false, so callers look ahead without a bounds check. A string
// literal whose text is "(" does not count as a bracket.
bool is_code(const Tokens& tokens, std::size_t at, const std::string& text) {
    return at < tokens.size() && tokens[at].kind != CppToken::Kind::string_literal && tokens[at].text == text;
}

bool is_literal(const Tokens& tokens, std::size_t at) {
    return at < tokens.size() && tokens[at].kind == CppToken::Kind::string_literal;
}

std::string where(const SourceFile& file, std::size_t at) {
    const int line = at < file.tokens.size() ? file.tokens[at].line : 0;
    return file.name + ":" + std::to_string(line);
}

// The index just past the bracket that closes the one at open.
std::size_t past_closing(const Tokens& tokens, std::size_t open) {
    const std::string opening = tokens[open].text;
    const std::string closing = opening == "(" ? ")" : opening == "{" ? "}" : "]";
    // Only brackets of the opening kind are counted. From the first parenthesis of (g(x), y) the
    // depth goes 1, 2, 1, 0, and the result is the index after the last one.
    int depth = 0;
    for (std::size_t at = open; at < tokens.size(); ++at) {
        if (is_code(tokens, at, opening)) ++depth;
        if (is_code(tokens, at, closing) && --depth == 0) return at + 1;
    }
    // A bracket that is never closed reaches to the end of the file.
    return tokens.size();
}

// The arguments of the call whose opening parenthesis is at open.
std::vector<Span> call_arguments(const Tokens& tokens, std::size_t open) {
    const std::size_t close = past_closing(tokens, open) - 1;
    std::vector<Span> arguments;
    std::size_t begin = open + 1;
    for (std::size_t at = begin; at < close; ++at) {
        if (is_code(tokens, at, "(") || is_code(tokens, at, "{") || is_code(tokens, at, "[")) {
            // Jumps over a nested group so that its commas do not split the call: f(g(a, b), c)
            // has two arguments. The index lands on the closing bracket and the loop steps past
            // it.
            at = past_closing(tokens, at) - 1;
        } else if (is_code(tokens, at, ",")) {
            arguments.push_back({begin, at});
            begin = at + 1;
        }
    }
    // The last argument has no comma after it. For f() begin equals close, and the list stays
    // empty.
    if (begin < close) arguments.push_back({begin, close});
    return arguments;
}

// The body of a function whose name is at name_at, when this is where it is
// defined rather than called or declared.
std::optional<Span> function_body(const Tokens& tokens, std::size_t name_at) {
    if (!is_code(tokens, name_at + 1, "(")) return std::nullopt;
    std::size_t at = past_closing(tokens, name_at + 1);
    while (is_code(tokens, at, "const") || is_code(tokens, at, "noexcept") || is_code(tokens, at, "override")) ++at;
    // A call or a declaration ends in something other than a brace here, such as a semicolon. The
    // span returned for a definition includes both braces.
    if (!is_code(tokens, at, "{")) return std::nullopt;
    return Span{at, past_closing(tokens, at)};
}

// Adjacent string literals from begin, joined as the compiler joins them.
std::optional<std::string> literal_at(const Tokens& tokens, std::size_t begin, std::size_t end) {
    if (begin >= end || !is_literal(tokens, begin)) return std::nullopt;
    std::string text;
    std::size_t at = begin;
    for (; at < end && is_literal(tokens, at); ++at) text += tokens[at].text;
    return text;
}

// False for an empty span, so a caller that gets true can dereference what literal_at() returns
// for the same span.
bool only_literals(const Tokens& tokens, Span span) {
    for (std::size_t at = span.begin; at < span.end; ++at)
        if (!is_literal(tokens, at)) return false;
    return span.begin < span.end;
}

void add(Reading& into, const Reading& more) {
    into.texts.insert(into.texts.end(), more.texts.begin(), more.texts.end());
    into.problems.insert(into.problems.end(), more.problems.begin(), more.problems.end());
}

// The texts a function gives back in its return statements.
Reading returned_texts(const std::vector<SourceFile>& files, const std::string& function) {
    // Definitions are matched by name alone, so overloads and functions of the same name in
    // different files add their texts together.
    Reading reading;
    bool defined = false;
    for (const SourceFile& file : files)
        for (std::size_t at = 0; at < file.tokens.size(); ++at) {
            if (file.tokens[at].kind != CppToken::Kind::identifier || file.tokens[at].text != function) continue;
            const std::optional<Span> body = function_body(file.tokens, at);
            if (!body) continue;
            defined = true;
            for (std::size_t in = body->begin; in < body->end; ++in) {
                if (!is_code(file.tokens, in, "return")) continue;
                std::size_t end = in + 1;
                while (end < body->end && !is_code(file.tokens, end, ";")) ++end;
                // The tokens between return and its semicolon. A lone nullptr stands for no
                // message and adds nothing; a conditional expression is reported as a problem,
                // even when both its branches are literals.
                const Span value{in + 1, end};
                if (only_literals(file.tokens, value))
                    reading.texts.push_back(*literal_at(file.tokens, value.begin, value.end));
                else if (!(end == in + 2 && is_code(file.tokens, in + 1, "nullptr")))
                    reading.problems.push_back(where(file, in) + ": " + function + " returns something other than a literal");
            }
        }
    if (!defined) reading.problems.push_back("no definition of " + function + " found");
    return reading;
}

// What a name can hold: the literals or the function results assigned to it
// in its file.
Reading named_texts(const std::vector<SourceFile>& files, const SourceFile& file, const std::string& name,
                    std::size_t used_at) {
    // Each assignment to the name in the file counts, whatever its scope or its order relative to
    // the use, so the result may hold texts that this use never sees.
    Reading reading;
    bool assigned = false;
    const Tokens& tokens = file.tokens;
    for (std::size_t at = 0; at < tokens.size(); ++at) {
        if (tokens[at].kind != CppToken::Kind::identifier || tokens[at].text != name) continue;
        std::size_t equals = at + 1;
        // Steps over the empty brackets of an array, as in NAME[] = "text".
        if (is_code(tokens, equals, "[") && is_code(tokens, equals + 1, "]")) equals += 2;
        // A second equals sign makes it a comparison, which says nothing about what the name
        // holds.
        if (!is_code(tokens, equals, "=") || is_code(tokens, equals + 1, "=")) continue;
        assigned = true;
        std::size_t after_literals = equals + 1;
        while (is_literal(tokens, after_literals)) ++after_literals;
        // The literals must be the whole value: = "a" "b"; gives the text ab, while "a" + b stops
        // at the plus sign and becomes a problem.
        const bool ends_there = is_code(tokens, after_literals, ";") || is_code(tokens, after_literals, ",") ||
                                is_code(tokens, after_literals, ")");
        if (after_literals > equals + 1 && ends_there)
            reading.texts.push_back(*literal_at(tokens, equals + 1, after_literals));
        else if (equals + 1 < tokens.size() && tokens[equals + 1].kind == CppToken::Kind::identifier &&
                 is_code(tokens, equals + 2, "("))
            add(reading, returned_texts(files, tokens[equals + 1].text));
        else
            reading.problems.push_back(where(file, at) + ": cannot tell what " + name + " holds");
    }
    // A parameter that is only passed on has no assignment, so its use is reported instead.
    if (!assigned) reading.problems.push_back(where(file, used_at) + ": cannot tell what " + name + " holds");
    return reading;
}

Reading expression_texts(const std::vector<SourceFile>& files, const SourceFile& file, Span span) {
    const Tokens& tokens = file.tokens;
    if (only_literals(tokens, span)) return {{*literal_at(tokens, span.begin, span.end)}, {}};
    // Only a single identifier is looked up. A member access or a call has more tokens and falls
    // through to the problem below.
    if (span.end == span.begin + 1 && tokens[span.begin].kind == CppToken::Kind::identifier)
        return named_texts(files, file, tokens[span.begin].text, span.begin);
    return {{}, {where(file, span.begin) + ": cannot tell the message given here"}};
}

// The origin and with_reason come from the place that reports, not from where the literal stands,
// so all texts of one call share them.
void record(ProgramMessages& into, const Reading& reading, bool with_reason, const std::string& origin) {
    for (const std::string& text : reading.texts) into.messages.push_back({text, with_reason, origin});
    into.unreadable.insert(into.unreadable.end(), reading.problems.begin(), reading.problems.end());
}

// fprintf(stderr, "%s\n", message) or fprintf(stderr, "text\n").
void read_error_stream_write(ProgramMessages& into, const std::vector<SourceFile>& files, const SourceFile& file,
                             std::size_t at) {
    const Tokens& tokens = file.tokens;
    // The stream must be the first argument of fprintf; at is the index of the stream's name.
    const bool fprintf_call = at >= 2 && is_code(tokens, at - 1, "(") && is_code(tokens, at - 2, "fprintf");
    if (fprintf_call) {
        const std::vector<Span> arguments = call_arguments(tokens, at - 1);
        const std::optional<std::string> format =
            arguments.size() >= 2 ? literal_at(tokens, arguments[1].begin, arguments[1].end) : std::nullopt;
        // The line end belongs to the format here, so the message is taken as it stands.
        if (format && *format == "%s\n" && arguments.size() == 3)
            return record(into, expression_texts(files, file, arguments[2]), false, where(file, at));
        // Without a percent sign the format is itself the message. Its last character, the line
        // end, is cut off: "text\n" gives text.
        if (format && arguments.size() == 2 && format->find('%') == std::string::npos && format->ends_with('\n'))
            return record(into, {{format->substr(0, format->size() - 1)}, {}}, false, where(file, at));
    }
    into.unreadable.push_back(where(file, at) + ": writes on standard error in a form this reader cannot follow");
}

std::string text_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

ProgramMessages program_messages(const std::vector<std::filesystem::path>& sources) {
    // The folder's name goes before the file's, which tells apart files of the same name in
    // different folders.
    std::vector<SourceFile> files;
    for (const std::filesystem::path& source : sources)
        files.push_back({source.parent_path().filename().string() + "/" + source.filename().string(),
                         cpp_tokens(text_of(source))});

    ProgramMessages found;
    for (const SourceFile& file : files) {
        const Tokens& tokens = file.tokens;
        // Inside the reporters themselves the message is only passed on.
        std::vector<Span> reporter_bodies;
        // The bodies are gathered in a pass of their own, so that in_reporter() knows them all
        // before the search below asks.
        for (std::size_t at = 0; at < tokens.size(); ++at)
            if (tokens[at].kind == CppToken::Kind::identifier && REPORTERS.contains(tokens[at].text))
                if (const std::optional<Span> body = function_body(tokens, at)) reporter_bodies.push_back(*body);
        const auto in_reporter = [&](std::size_t at) {
            for (const Span& body : reporter_bodies)
                if (at >= body.begin && at < body.end) return true;
            return false;
        };

        for (std::size_t at = 0; at < tokens.size(); ++at) {
            if (tokens[at].kind != CppToken::Kind::identifier) continue;
            const std::string& name = tokens[at].text;
            // A definition has a body and a declaration follows void, so neither is taken for a
            // call.
            if (REPORTERS.contains(name) && is_code(tokens, at + 1, "(") && !function_body(tokens, at) &&
                !(at > 0 && is_code(tokens, at - 1, "void"))) {
                // Only the first argument is read as the message.
                const std::vector<Span> arguments = call_arguments(tokens, at + 1);
                if (arguments.empty())
                    found.unreadable.push_back(where(file, at) + ": " + name + " without a message");
                else
                    record(found, expression_texts(files, file, arguments[0]), name == "fatal_with_error",
                           where(file, at));
            } else if (ERROR_STREAM_NAMES.contains(name) && !in_reporter(at)) {
                read_error_stream_write(found, files, file, at);
            }
        }
    }
    return found;
}
