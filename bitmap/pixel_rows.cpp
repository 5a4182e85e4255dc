#include "pixel_rows.h"

#include "pixel_rows_plain.h"
#include "pixel_rows_x86.h"
#include "platform/fast_path.h"

namespace {

// Wrapped here, the inlined loop is compiled for the build's baseline target, so it also runs
// without AVX2.
void decode_24_plain(const std::uint8_t* from, std::uint8_t* to, std::size_t count) { decode_24_loop(from, to, count); }

void swap_32_plain(const std::uint8_t* from, std::uint8_t* to, std::size_t count) { swap_32_loop(from, to, count); }

void encode_24_plain(const std::uint8_t* from, std::uint8_t* to, std::size_t count) { encode_24_loop(from, to, count); }

}  // namespace

const std::vector<RowLoops>& row_loop_implementations() {
    static const std::vector<RowLoops> implementations = runnable_implementations<RowLoops>({
        {{"plain", decode_24_plain, swap_32_plain, encode_24_plain, swap_32_plain}, true},
#if COMMON_COLOURS_X86
        {avx2_row_loops(), processor_has_avx2()},
#endif
    });
    return implementations;
}

const RowLoops& row_loops() {
    static const RowLoops& fastest = fastest_implementation(row_loop_implementations());
    return fastest;
}

const std::vector<StreamingRowLoops>& streaming_row_loop_implementations() {
    static const std::vector<StreamingRowLoops> implementations = runnable_implementations<StreamingRowLoops>({
        {{"plain", false, decode_24_plain, swap_32_plain}, true},
#if COMMON_COLOURS_X86
        {avx2_streaming_row_loops(), processor_has_avx2()},
#endif
    });
    return implementations;
}

const StreamingRowLoops& streaming_row_loops() {
    static const StreamingRowLoops& fastest = fastest_implementation(streaming_row_loop_implementations());
    return fastest;
}
