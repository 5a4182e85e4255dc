#include "compare/run.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bitmap/fatal.h"
#include "compare/colour_cube.h"
#include "compare/output_images.h"
#include "compare/run_files.h"
#include "compare/survey.h"
#include "platform/standard_streams.h"

namespace {

// Returns 0, or the error number of the first write that failed. The lines
// are pushed out at once so that a broken standard output is known before
// any image is written. Windows' C library may report a failed write only
// through the stream's error flag, with printf returning the count and
// fflush 0, so the flag is asked as well as the results.
int print_found_lines(const std::vector<FoundColour>& found) {
    for (const FoundColour& colour : found) {
        forget_write_error();
        if (std::printf("Found %i %i %i\n", colour.red, colour.green, colour.blue) < 0 || std::ferror(stdout) != 0)
            return last_write_error();
    }
    forget_write_error();
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) return last_write_error();
    return 0;
}

constexpr RunFailure command_failed(CommandFailure failure, int error_number = 0) {
    return {failure, error_number, {BitmapFailureKind::none, 0}};
}

constexpr RunFailure image_failed(BitmapFailure failure) { return {CommandFailure::none, 0, failure}; }

constexpr RunFailure SUCCEEDED = command_failed(CommandFailure::none);

bool failed(const BitmapFailure& failure) { return failure.kind != BitmapFailureKind::none; }

}  // namespace

RunFailure try_run_common_colours(const std::filesystem::path& first_name, const std::filesystem::path& second_name) {
    const RunFiles files = run_files(first_name, second_name);
    if (an_output_is_an_input(files)) return command_failed(CommandFailure::output_is_an_input);

    ColourCube cube;
    cube_clear(cube);

    // Each image is released as soon as its survey is done.
    Bitmap* loaded = nullptr;
    if (const BitmapFailure failure = bitmap_try_load(files.first_input, loaded); failed(failure))
        return image_failed(failure);
    {
        const OwnedBitmap first(loaded);
        survey_first_image(*first, cube);
    }

    std::vector<FoundColour> found;
    if (const BitmapFailure failure = bitmap_try_load(files.second_input, loaded); failed(failure))
        return image_failed(failure);
    {
        const OwnedBitmap second(loaded);
        survey_second_image(*second, cube, found);
    }
    if (const int error = print_found_lines(found)) return command_failed(CommandFailure::cannot_write_standard_output, error);

    if (const BitmapFailure failure = write_combined_image(files, cube); failed(failure)) return image_failed(failure);
    if (const BitmapFailure failure = write_clear_image(files.first_input, files.first_clear_output, cube); failed(failure))
        return image_failed(failure);
    if (const BitmapFailure failure = write_clear_image(files.second_input, files.second_clear_output, cube); failed(failure))
        return image_failed(failure);
    return SUCCEEDED;
}

int run_common_colours(const std::filesystem::path& first_name, const std::filesystem::path& second_name) {
    const RunFailure failure = try_run_common_colours(first_name, second_name);
    if (failure.command != CommandFailure::none) fatal(command_failure_message(failure.command), failure.error_number);
    if (failed(failure.image)) fatal(bitmap_failure_message(failure.image.kind), failure.image.error_number);
    return EXIT_SUCCESS;
}
