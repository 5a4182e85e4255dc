#include "replace_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "temporary_file.h"

namespace fs = std::filesystem;

namespace {

// Writing through a link must replace the file it leads to, in that file's
// own folder, not the link.
fs::path resolved_target(const char* path) {
    std::error_code error;
    fs::path target = fs::weakly_canonical(fs::path(path), error);
    if (error) target = fs::absolute(fs::path(path), error);
    if (error) target = fs::path(path);
    return target;
}

int write_and_close(std::FILE* file, const std::uint8_t* bytes, std::size_t size) {
    // The bytes are written in one call, straight from the buffer.
    std::setvbuf(file, nullptr, _IONBF, 0);
    int error = 0;
    if (std::fwrite(bytes, 1, size, file) != size) error = errno != 0 ? errno : EIO;
    if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    return error;
}

}  // namespace

int replace_file(const char* path, const std::uint8_t* bytes, std::size_t size) {
    const fs::path target = resolved_target(path);
    fs::path temporary;
    errno = 0;
    std::FILE* file = create_temporary_file_for(target, temporary);
    if (file == nullptr) return errno != 0 ? errno : EIO;

    int error = write_and_close(file, bytes, size);
    if (error == 0) {
        std::error_code renamed;
        fs::rename(temporary, target, renamed);
        error = renamed.value();
    }
    if (error != 0) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    return error;
}
