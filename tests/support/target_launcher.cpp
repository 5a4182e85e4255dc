#include "target_launcher.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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
    // Opened, as the command opens a folder, and then looked at through the
    // descriptor: qemu-user maps the names some calls take and not others,
    // and a relative name never, so ".." from the working folder climbs to
    // the real root.
    const auto identity_of = [](const std::string& path, struct stat& status) {
        const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return false;
        const bool looked = fstat(folder, &status) == 0;
        close(folder);
        return looked;
    };
    struct stat root {}, here {}, above {};
    std::string path = ".";
    if (!identity_of("/", root) || !identity_of(path, here)) return false;
    for (int step = 0; step < 4096; ++step, here = above) {
        path += "/..";
        if (!identity_of(path, above)) return false;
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
