// The least file work any run of common_colours must do, and nothing else:
// read FIRST.bmp whole three times and SECOND.bmp twice, each time opened
// afresh, and write the three outputs from those bytes. One buffer serves
// every read, so its pages are faulted in only once.
//
//   file_floor FIRST SECOND
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> buffer;

std::size_t read_into_buffer(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) std::exit(1);
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::fseek(file, 0, SEEK_END);
    const auto length = static_cast<std::size_t>(std::ftell(file));
    std::fseek(file, 0, SEEK_SET);
    if (buffer.size() < length) buffer.resize(length);
    if (std::fread(buffer.data(), 1, length, file) != length) std::exit(1);
    std::fclose(file);
    return length;
}

void write_from_buffer(const std::string& path, std::size_t length) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::exit(1);
    std::setvbuf(file, nullptr, _IONBF, 0);
    if (std::fwrite(buffer.data(), 1, length, file) != length || std::fclose(file) != 0) std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: file_floor FIRST SECOND\n");
        return 1;
    }
    const std::string first = argv[1];
    const std::string second = argv[2];
    read_into_buffer(first + ".bmp");
    read_into_buffer(second + ".bmp");
    write_from_buffer(first + second + ".bmp", read_into_buffer(first + ".bmp"));
    write_from_buffer(first + "_clear.bmp", read_into_buffer(first + ".bmp"));
    write_from_buffer(second + "_clear.bmp", read_into_buffer(second + ".bmp"));
    return 0;
}
