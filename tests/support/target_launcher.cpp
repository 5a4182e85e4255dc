#include "target_launcher.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

const std::vector<std::string>& target_launcher() {
#if defined(COMMON_COLOURS_EMULATOR)
    static const std::vector<std::string> words = {COMMON_COLOURS_EMULATOR};
#else
    static const std::vector<std::string> words;
#endif
    return words;
}

bool absolute_names_are_mapped() {
#ifdef _WIN32
    return false;
#else
    // qemu-user maps absolute names only, so ".." from the working folder
    // climbs to the real root.
    struct stat root {}, here {}, above {};
    std::string path = ".";
    if (stat("/", &root) != 0 || stat(path.c_str(), &here) != 0) return false;
    for (int step = 0; step < 4096; ++step, here = above) {
        path += "/..";
        if (stat(path.c_str(), &above) != 0) return false;
        if (above.st_dev == here.st_dev && above.st_ino == here.st_ino) break;
    }
    return here.st_dev != root.st_dev || here.st_ino != root.st_ino;
#endif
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
