#include "compare/run.h"

#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <utility>
#include <vector>

#include "bitmap/fatal.h"
#include "compare/colour_cube.h"
#include "compare/output_images.h"
#include "compare/run_files.h"
#include "compare/survey.h"
#include "platform/failure.h"

namespace {

RunFailure command_failed(CommandFailure failure, int error_number = 0) { return {failure, error_number, {}, {}, false}; }

// output is the file the image was to be written to; moved, not copied,
// so that a failure allocates nothing.
RunFailure image_failed(BitmapFailure failure, std::filesystem::path&& output = {}, bool told = false) {
    return {failure.what, failure.error_number, std::move(output), std::move(failure.left), told};
}

const RunFailure SUCCEEDED = command_failed(CommandFailure::none);

// The lines go out through the stream in blocks of this size: Windows' C
// library writes a stream on a character device (NUL, a console) a byte or
// two per system call, and wine's one line per call, whatever the stream's
// buffer; a block is one call, or a few where text mode ends each line
// "\r\n".
constexpr std::size_t FOUND_BLOCK = std::size_t{32} << 10;
constexpr std::size_t LONGEST_FOUND_LINE = sizeof "Found 255 255 255\n" - 1;

char* put_number(char* to, unsigned number) {
    if (number >= 100) *to++ = static_cast<char>('0' + number / 100);
    if (number >= 10) *to++ = static_cast<char>('0' + number / 10 % 10);
    *to++ = static_cast<char>('0' + number % 10);
    return to;
}

char* put_found_line(char* to, const FoundColour& colour) {
    for (const char c : {'F', 'o', 'u', 'n', 'd', ' '}) *to++ = c;
    to = put_number(to, colour.red);
    *to++ = ' ';
    to = put_number(to, colour.green);
    *to++ = ' ';
    to = put_number(to, colour.blue);
    *to++ = '\n';
    return to;
}

// Windows' C library may report a failed write only through the stream's
// error flag, so the flag is asked as well as the result.
bool put_block(const char* block, std::size_t size) {
    forget_last_error();
    return std::fwrite(block, 1, size, stdout) == size && std::ferror(stdout) == 0;
}

// Fails with the reason of the first write that failed. The lines are
// pushed out at once so that a broken standard output is known before any
// image is written; fflush may report a failure only through the flag too.
RunFailure print_found_lines(const std::vector<FoundColour>& found) {
    constexpr CommandFailure CANNOT_WRITE = CommandFailure::cannot_write_standard_output;
    char block[FOUND_BLOCK];
    char* end = block;
    for (const FoundColour& colour : found) {
        if (static_cast<std::size_t>(end - block) > FOUND_BLOCK - LONGEST_FOUND_LINE) {
            if (!put_block(block, static_cast<std::size_t>(end - block)))
                return command_failed(CANNOT_WRITE, last_error_number());
            end = block;
        }
        end = put_found_line(end, colour);
    }
    if (!put_block(block, static_cast<std::size_t>(end - block)))
        return command_failed(CANNOT_WRITE, last_error_number());
    forget_last_error();
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) return command_failed(CANNOT_WRITE, last_error_number());
    return SUCCEEDED;
}

}  // namespace

RunFailure try_run_common_colours(const std::filesystem::path& first_name, const std::filesystem::path& second_name) {
    RunFiles files = run_files(first_name, second_name);
    if (an_output_is_an_input(files)) return command_failed(CommandFailure::output_is_an_input);
    if (an_output_is_standard_output(files)) return command_failed(CommandFailure::output_is_standard_output);

    ColourCube cube;
    cube_clear(cube);

    // Each image is released as soon as its survey is done.
    {
        const LoadedBitmap first = bitmap_try_load(files.first_input);
        if (failed(first.failure)) return image_failed(first.failure);
        survey_first_image(*first.bitmap, cube);
    }

    std::vector<FoundColour> found;
    {
        const LoadedBitmap second = bitmap_try_load(files.second_input);
        if (failed(second.failure)) return image_failed(second.failure);
        survey_second_image(*second.bitmap, cube, found);
    }
    if (const RunFailure failure = print_found_lines(found); failed(failure)) return failure;

    // An output written with a name left beside it is told at once, so that
    // a kill later cannot lose the line, and the next is written, as ">"
    // would write it.
    RunFailure left = SUCCEEDED;
    const auto written = [&left](const BitmapFailure& failure, const std::filesystem::path& output) {
        if (!failed(failure)) return true;
        if (failure.error_number != 0 || failure.left.name.empty()) return false;
        tell(bitmap_failure_message(failure.what), 0, output, failure.left);
        left = image_failed(failure, std::filesystem::path(output), true);
        return true;
    };
    if (const BitmapFailure failure = write_combined_image(files, cube); !written(failure, files.combined_output))
        return image_failed(failure, std::move(files.combined_output));
    if (const BitmapFailure failure = write_clear_image(files.first_input, files.first_clear_output, cube);
        !written(failure, files.first_clear_output))
        return image_failed(failure, std::move(files.first_clear_output));
    if (const BitmapFailure failure = write_clear_image(files.second_input, files.second_clear_output, cube);
        !written(failure, files.second_clear_output))
        return image_failed(failure, std::move(files.second_clear_output));
    // One sync for each folder, once all three have their names. Which
    // folder failed is not known: the last output stands for them all, as
    // the one whose writing the sync completes.
    if (const BitmapFailure failure = bitmap_try_sync_output_folders(); failed(failure))
        return image_failed(failure, std::move(files.second_clear_output));
    return left;
}

int run_common_colours(const std::filesystem::path& first_name, const std::filesystem::path& second_name) {
    const RunFailure failure = try_run_common_colours(first_name, second_name);
    if (failed(failure) && !failure.told) fatal(run_failure_message(failure), failure.error_number, failure.file, failure.left);
    return failed(failure) ? EXIT_FAILURE : EXIT_SUCCESS;
}
