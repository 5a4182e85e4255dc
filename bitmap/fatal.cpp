#include "bitmap/fatal.h"

#include <cstdio>
#include <cstdlib>

#include "outputs/replace_file.h"
#include "platform/error_text.h"

namespace {

// The words of a reason, the outputs' own among them.
const char* reason_text(int error_number) {
#ifndef _WIN32
    if (error_number == HIDDEN_NAME_LEFT) return hidden_name_left_text();
#endif
    return error_text(error_number);
}

}  // namespace

void fatal(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::exit(EXIT_FAILURE);
}

void fatal_with_error(const char* message, int error_number) {
    std::fprintf(stderr, "%s: %s\n", message, reason_text(error_number));
    std::exit(EXIT_FAILURE);
}

void fatal(const Message& message, int error_number, const std::filesystem::path& file) {
    if (message.with_name) {
        std::fprintf(stderr, "%s %s: %s\n", message.text, name_text(file), reason_text(error_number));
        std::exit(EXIT_FAILURE);
    }
    if (message.with_reason) fatal_with_error(message.text, error_number);
    fatal(message.text);
}

void fatal(const BitmapFailure& failure, const std::filesystem::path& file) {
    fatal(bitmap_failure_message(failure.what), failure.error_number, file);
}
