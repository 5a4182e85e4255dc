// Replays fuzz inputs without libFuzzer, with any compiler: each argument is
// a file or a folder whose files (and those of its subfolders) are passed
// one by one to the fuzz target it is linked with. A broken check aborts, as
// under the fuzzer. CTest runs it over the seed corpus and the regressions.
//
//   replay_TARGET FILE_OR_FOLDER...
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs_in(const fs::path& argument) {
    if (!fs::is_directory(argument)) {
        if (!fs::is_regular_file(argument)) throw std::runtime_error("no such input: " + argument.string());
        return {argument};
    }
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(argument))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

void replay(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.eof() && !in.good()) throw std::runtime_error("cannot read " + path.string());
    // A buffer of exactly the input's length, as libFuzzer gives, so that
    // a read past its end is caught by the sanitizers.
    const auto data = std::make_unique<std::uint8_t[]>(content.size());
    std::copy(content.begin(), content.end(), data.get());
    LLVMFuzzerTestOneInput(data.get(), content.size());
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::size_t count = 0;
        for (int i = 1; i < argc; ++i)
            for (const fs::path& input : inputs_in(argv[i])) {
                std::fprintf(stderr, "replaying %s\n", input.string().c_str());
                replay(input);
                ++count;
            }
        std::fprintf(stderr, "replayed %zu inputs\n", count);
        return count > 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "replay: %s\n", error.what());
        return 1;
    }
}
