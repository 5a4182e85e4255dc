#include "bitmap/fatal.h"

#include <cstdio>
#include <cstdlib>

#include "outputs/replace_file.h"
#include "platform/error_text.h"

namespace {

// The system's words for error_number and, after them, for a hidden name
// that stays, then the line's end: each text is written before the next is
// asked for, since each call of error_text reuses the last one's room.
void put_reason(int error_number, const NameLeft& left) {
    if (left.name.empty()) {
        std::fprintf(stderr, "%s\n", error_text(error_number));
    } else {
        if (error_number != 0) std::fprintf(stderr, "%s, and ", error_text(error_number));
        std::fprintf(stderr, "%s stays beside the output: %s\n", left.name.c_str(), error_text(left.error));
    }
}

[[noreturn]] void end_with_reason(int error_number, const NameLeft& left) {
    put_reason(error_number, left);
    std::exit(EXIT_FAILURE);
}

}  // namespace

void fatal(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::exit(EXIT_FAILURE);
}

void fatal_with_error(const char* message, int error_number) {
    std::fprintf(stderr, "%s: ", message);
    end_with_reason(error_number, {});
}

void tell(const Message& message, int error_number, const std::filesystem::path& file, const NameLeft& left) {
    if (message.with_name) {
        std::fprintf(stderr, "%s %s: ", message.text, name_text(file));
        put_reason(error_number, left);
    } else if (message.with_reason) {
        std::fprintf(stderr, "%s: ", message.text);
        put_reason(error_number, left);
    } else {
        std::fprintf(stderr, "%s\n", message.text);
    }
}

void fatal(const Message& message, int error_number, const std::filesystem::path& file, const NameLeft& left) {
    tell(message, error_number, file, left);
    std::exit(EXIT_FAILURE);
}

void fatal(const BitmapFailure& failure, const std::filesystem::path& file) {
    fatal(bitmap_failure_message(failure.what), failure.error_number, file, failure.left);
}
