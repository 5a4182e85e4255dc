// The least file work any run of common_colours must do, and nothing else:
// read FIRST.bmp whole three times and SECOND.bmp twice, each time opened
// afresh, and write the three outputs from those bytes, each synced to disk
// before it is closed, and the folder synced once after the last, as the
// command syncs its outputs.
//
// Every read and write goes through one buffer, mapped once for the larger
// input the way the command maps its large buffers: on a 2 MiB boundary,
// with huge pages advised, and never zero-filled by this program. A
// std::vector would zero-fill its storage and fault it in 4 KiB page by
// page, and that cost, which the command does not pay, would count as file
// work and flatter the command's ratio to the floor. Linux only, like the
// benchmark that runs it.
//
//   file_floor FIRST SECOND
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

unsigned char* buffer = nullptr;

std::size_t file_length(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) std::exit(1);
    return static_cast<std::size_t>(status.st_size);
}

// One huge page more than needed, then the start rounded up to a huge-page
// boundary; the unused ends stay mapped, as this program lives for one run.
unsigned char* map_buffer(std::size_t size) {
    void* memory = mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) std::exit(1);
    const auto start = (reinterpret_cast<std::uintptr_t>(memory) + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
    return reinterpret_cast<unsigned char*>(start);
}

std::size_t read_into_buffer(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) std::exit(1);
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::fseek(file, 0, SEEK_END);
    const auto length = static_cast<std::size_t>(std::ftell(file));
    std::fseek(file, 0, SEEK_SET);
    if (std::fread(buffer, 1, length, file) != length) std::exit(1);
    std::fclose(file);
    return length;
}

void write_from_buffer(const std::string& path, std::size_t length) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::exit(1);
    std::setvbuf(file, nullptr, _IONBF, 0);
    if (std::fwrite(buffer, 1, length, file) != length || fsync(fileno(file)) != 0 || std::fclose(file) != 0)
        std::exit(1);
}

void sync_folder(const char* path) {
    const int folder = open(path, O_RDONLY | O_DIRECTORY);
    if (folder < 0 || fsync(folder) != 0) std::exit(1);
    close(folder);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: file_floor FIRST SECOND\n");
        return 1;
    }
    const std::string first = argv[1];
    const std::string second = argv[2];
    buffer = map_buffer(std::max(file_length(first + ".bmp"), file_length(second + ".bmp")));
    read_into_buffer(first + ".bmp");
    read_into_buffer(second + ".bmp");
    write_from_buffer(first + second + ".bmp", read_into_buffer(first + ".bmp"));
    write_from_buffer(first + "_clear.bmp", read_into_buffer(first + ".bmp"));
    write_from_buffer(second + "_clear.bmp", read_into_buffer(second + ".bmp"));
    sync_folder(".");
    return 0;
}
