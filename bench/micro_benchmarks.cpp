// The inner loops one at a time, in pixels per second, on a 2000 x 1500
// image at each depth.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bmp_header.h"
#include "cell_index_batches.h"
#include "compare/colour_cube.h"
#include "compare/paint.h"
#include "compare/survey.h"
#include "image_pair.h"
#include "paint_loop.h"
#include "pixel_codec.h"
#include "pixel_rows.h"
#include "platform/memory.h"
#include "streaming_copy.h"

namespace {

// Each benchmark builds its images in memory, does its setup outside the timed loop, runs one
// stage of the comparison per round and frees its bitmaps at the end. DoNotOptimize keeps the
// compiler from dropping results nobody reads. The registrations at the bottom pass the depth as
// range(0), except for cell_painters, where it picks the painter. The later stages depend on
// earlier ones: the second survey needs a cube marked by the first, and painting needs the cube
// both have left.
constexpr std::uint32_t WIDTH = 2000;
constexpr std::uint32_t ROWS = 1500;

// Makes the image by way of a BMP held in memory, so no benchmark touches the disk. The bytes are
// copied into storage from allocate_bytes because the vector dies on return. The caller must
// release the result with bitmap_free.
Bitmap* bench_image(int which_image, std::int64_t bits) {
    const std::vector<std::uint8_t> bytes =
        bmp_of(WIDTH, ROWS, image_pair_pixels(WIDTH, ROWS, which_image), static_cast<std::uint16_t>(bits));
    const BitmapHeader header = bitmap_read_header(bytes.data(), bytes.size()).header;
    std::uint8_t* file_bytes = allocate_bytes(bytes.size());
    std::memcpy(file_bytes, bytes.data(), bytes.size());
    return bitmap_from_file_image(file_bytes, static_cast<std::uint32_t>(bytes.size()), header);
}

void count_pixels(benchmark::State& state) {
    // The cast comes first so that the whole product is taken in 64 bits: 1000 rounds of 3,000,000
    // pixels already pass the range of a signed 32-bit integer.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * WIDTH * ROWS);
}

void decode(benchmark::State& state) {
    Bitmap* image = bench_image(0, state.range(0));
    for (auto _ : state) {
        // The buffer of the round before must go before the next unpacking, or every round would
        // leave one behind. Its release is timed with the decoding.
        release_bytes(image->pixels);
        bitmap_unpack(*image);
        benchmark::DoNotOptimize(image->pixels);
    }
    count_pixels(state);
    bitmap_free(image);
}

// Each row loop of each implementation, then of each streaming one, run
// over the rows as bitmap_unpack and bitmap_pack run it: arguments are
// depth, direction and implementation number, the streaming ones numbered
// after the others.
void row_loops(benchmark::State& state) {
    const bool decoding = state.range(1) == 0;
    const auto number = static_cast<std::size_t>(state.range(2));
    const std::vector<RowLoops>& ordinary = row_loop_implementations();
    const std::vector<StreamingRowLoops>& streaming = streaming_row_loop_implementations();
    if (number >= ordinary.size() && (!decoding || number >= ordinary.size() + streaming.size())) {
        state.SkipWithError("no such loop");
        return;
    }
    RowConverter convert = nullptr;
    bool streams = false;
    std::string name;
    if (number < ordinary.size()) {
        const RowLoops& implementation = ordinary[number];
        name = implementation.name;
        convert = state.range(0) == 24 ? (decoding ? implementation.decode_24 : implementation.encode_24)
                                       : (decoding ? implementation.decode_32 : implementation.encode_32);
    } else {
        const StreamingRowLoops& implementation = streaming[number - ordinary.size()];
        name = implementation.name;
        streams = implementation.streams;
        convert = state.range(0) == 24 ? implementation.decode_24 : implementation.decode_32;
    }
    Bitmap* image = bench_image(0, state.range(0));
    for (auto _ : state) {
        for_each_pixel_row(*image, [&](std::uint8_t* stored, std::uint8_t* slots, std::size_t count) {
            if (decoding)
                convert(stored, slots, count);
            else
                convert(slots, stored, count);
        });
        if (streams) finish_streaming_stores();
        benchmark::DoNotOptimize(image->pixels);
    }
    state.SetLabel(name + (decoding ? " decode" : " encode"));
    count_pixels(state);
    bitmap_free(image);
}

void encode(benchmark::State& state) {
    Bitmap* image = bench_image(0, state.range(0));
    for (auto _ : state) {
        bitmap_pack(*image);
        benchmark::DoNotOptimize(image->file_bytes);
    }
    count_pixels(state);
    bitmap_free(image);
}

void clone(benchmark::State& state) {
    Bitmap* image = bench_image(0, state.range(0));
    // The figure covers the copy and its release together.
    for (auto _ : state) bitmap_free(bitmap_clone(*image));
    count_pixels(state);
    bitmap_free(image);
}

void survey_first(benchmark::State& state) {
    Bitmap* image = bench_image(0, state.range(0));
    ColourCube cube;
    for (auto _ : state) {
        // Without this, later rounds would start from cells already marked. The clearing counts in
        // the time.
        cube_clear(cube);
        survey_first_image(*image, cube);
        benchmark::DoNotOptimize(cube);
    }
    count_pixels(state);
    bitmap_free(image);
}

void survey_second(benchmark::State& state) {
    Bitmap* first = bench_image(0, state.range(0));
    Bitmap* second = bench_image(1, state.range(0));
    ColourCube marked;
    cube_clear(marked);
    survey_first_image(*first, marked);
    ColourCube cube;
    std::vector<FoundColour> found;
    for (auto _ : state) {
        // The survey changes the cells it finds shared, so each round starts again from the first
        // image's marks; otherwise later rounds would have fewer colours to find. This copy is
        // timed too.
        cube = marked;
        found.clear();
        survey_second_image(*second, cube, found);
        benchmark::DoNotOptimize(found.data());
    }
    count_pixels(state);
    bitmap_free(second);
    bitmap_free(first);
}

void paint(benchmark::State& state) {
    Bitmap* first = bench_image(0, state.range(0));
    Bitmap* second = bench_image(1, state.range(0));
    ColourCube cube;
    cube_clear(cube);
    std::vector<FoundColour> found;
    survey_first_image(*first, cube);
    survey_second_image(*second, cube, found);
    Bitmap* canvas = bitmap_clone(*first);
    const std::size_t pixel_bytes = bitmap_pixel_buffer_size(WIDTH, ROWS);
    for (auto _ : state) {
        state.PauseTiming();
        // Painting overwrites the canvas, so the original pixels are put back with the clock
        // stopped.
        std::memcpy(canvas->pixels, first->pixels, pixel_bytes);
        state.ResumeTiming();
        paint_unshared_white(*canvas, cube);
        benchmark::DoNotOptimize(canvas->pixels);
    }
    count_pixels(state);
    bitmap_free(canvas);
    bitmap_free(second);
    bitmap_free(first);
}

// Each implementation of the paint loop over a batch of cells of the benchmark image, in cache: the
// painting step alone, without the memory traffic of a whole image.
void paint_loops(benchmark::State& state) {
    const PaintLoop implementation = paint_loop_implementations()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(implementation.name);
    Bitmap* first = bench_image(0, 32);
    Bitmap* second = bench_image(1, 32);
    ColourCube cube;
    cube_clear(cube);
    std::vector<FoundColour> found;
    survey_first_image(*first, cube);
    survey_second_image(*second, cube, found);
    std::vector<std::uint8_t> verdicts(CUBE_CELLS);
    for (std::size_t cell = 0; cell < CUBE_CELLS; ++cell) verdicts[cell] = cube.cells[cell] == CELL_COMMON ? 255 : 0;
    std::vector<std::uint8_t> slots(first->pixels, first->pixels + CELL_INDEX_BATCH * SLOTS_PER_PIXEL);
    for (auto _ : state) {
        implementation.paint(slots.data(), CELL_INDEX_BATCH, verdicts.data());
        benchmark::DoNotOptimize(slots.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(CELL_INDEX_BATCH));
    bitmap_free(second);
    bitmap_free(first);
}

}  // namespace

BENCHMARK(row_loops)
    ->ArgsProduct({{24, 32}, {0, 1},
                   benchmark::CreateDenseRange(
                       0,
                       static_cast<int>(row_loop_implementations().size() +
                                        streaming_row_loop_implementations().size()) - 1,
                       1)})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(decode)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(encode)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(clone)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(survey_first)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(survey_second)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(paint)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(paint_loops)->DenseRange(0, static_cast<int>(paint_loop_implementations().size()) - 1);

BENCHMARK_MAIN();
