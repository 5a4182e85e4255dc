#include "target_launcher.h"

const std::vector<std::string>& target_launcher() {
#if defined(COMMON_COLOURS_EMULATOR)
    static const std::vector<std::string> words = {COMMON_COLOURS_EMULATOR};
#else
    static const std::vector<std::string> words;
#endif
    return words;
}

std::string without_launcher_reports(const std::string& error_output) {
    if (!under_emulator()) return error_output;
    std::string kept;
    std::size_t start = 0;
    while (start < error_output.size()) {
        const std::size_t end = error_output.find('\n', start);
        const std::size_t next = end == std::string::npos ? error_output.size() : end + 1;
        if (error_output.compare(start, 28, "qemu: uncaught target signal") != 0)
            kept.append(error_output, start, next - start);
        start = next;
    }
    return kept;
}
