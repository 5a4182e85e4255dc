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
fs::path resolved_target(const fs::path& path) {
    std::error_code error;
    fs::path target = fs::weakly_canonical(path, error);
    if (error) target = fs::absolute(path, error);
    if (error) target = path;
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

int write_in_place(const fs::path& path, const std::uint8_t* bytes, std::size_t size) {
    errno = 0;
#ifdef _WIN32
    std::FILE* file = _wfopen(path.c_str(), L"wb");
#else
    std::FILE* file = std::fopen(path.c_str(), "wb");
#endif
    if (file == nullptr) return errno != 0 ? errno : EIO;
    return write_and_close(file, bytes, size);
}

int write_new_file(const fs::path& path, const std::uint8_t* bytes, std::size_t size) {
    const fs::path target = resolved_target(path);
    TemporaryFile temporary{};
    if (const int error = temporary_file_create(target, temporary)) return error;
    int error = write_and_close(temporary.file, bytes, size);
    if (error == 0) error = temporary_file_commit(temporary, target);
    if (error != 0) temporary_file_discard(temporary);
    return error;
}

}  // namespace

int replace_file(const fs::path& path, const std::uint8_t* bytes, std::size_t size) {
    std::error_code error;
    switch (fs::status(path, error).type()) {
        case fs::file_type::regular:
        case fs::file_type::not_found:
        // The status could not be had (a folder on the way that may not be
        // searched, say): creating the new file reports why.
        case fs::file_type::none:
            return write_new_file(path, bytes, size);
        case fs::file_type::directory:
            return EISDIR;
        default:
            return write_in_place(path, bytes, size);
    }
}
