// Holding a document to the tables that declare every line the command can
// write on standard error.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "bitmap/bitmap_failure.h"
#include "compare/command_messages.h"

// The command's table and the library's, each in the order of its checks.
inline std::vector<std::vector<Message>> message_tables() {
    std::vector<Message> command, library;
    for (const auto& entry : COMMAND_MESSAGES) command.push_back(entry.message);
    for (const auto& entry : BITMAP_MESSAGES) library.push_back(entry.message);
    return {command, library};
}

// Whether a document's line shows message: its text alone, or its text, ": "
// and a stand-in for the reason, or its text, a space, a stand-in for the
// file's name, ": " and one for the reason.
inline bool shows(const std::string& line, const Message& message) {
    const std::string text = message.text;
    if (message.with_name) {
        const std::size_t reason = line.find(": ", text.size() + 2);
        return line.starts_with(text + " ") && line[text.size() + 1] != ':' && reason != std::string::npos &&
               line.size() > reason + 2;
    }
    return message.with_reason ? line.size() > text.size() + 2 && line.starts_with(text + ": ") : line == text;
}

// lines are the messages a document lists, in its order. Every message of
// every table must be among them, those of one table in the table's order,
// and each line must be a message.
inline void expect_every_message_in_check_order(const std::vector<std::string>& lines, const std::string& where) {
    ASSERT_FALSE(lines.empty()) << where << " lists no messages";
    for (const std::vector<Message>& table : message_tables()) {
        std::size_t previous = 0;
        const char* previous_text = nullptr;
        for (const Message& message : table) {
            const auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return shows(line, message); });
            if (found == lines.end()) {
                ADD_FAILURE() << '"' << message.text << (message.with_name ? " <file>" : "")
                              << (message.with_reason ? ": <reason>" : "") << "\" is not in " << where;
                continue;
            }
            const auto at = static_cast<std::size_t>(found - lines.begin());
            if (previous_text != nullptr) {
                EXPECT_GT(at, previous) << '"' << message.text << "\" comes before \"" << previous_text << "\" in " << where
                                        << ", but is checked after it";
            }
            previous = at;
            previous_text = message.text;
        }
    }
    const std::vector<std::vector<Message>> tables = message_tables();
    for (const std::string& line : lines) {
        const bool declared = std::any_of(tables.begin(), tables.end(), [&](const std::vector<Message>& table) {
            return std::any_of(table.begin(), table.end(), [&](const Message& message) { return shows(line, message); });
        });
        EXPECT_TRUE(declared) << '"' << line << "\" is in " << where << ", but the command never writes it";
    }
}
