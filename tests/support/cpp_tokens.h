// Splitting C++ source into tokens, enough to read the program's own
// sources: comments are dropped, string literals decoded.
#pragma once

#include <string>
#include <vector>

struct CppToken {
    enum class Kind { identifier, string_literal, other };
    Kind kind;
    std::string text;  // a string literal's value, its escapes decoded
    int line;
};

std::vector<CppToken> cpp_tokens(const std::string& source);
