#include "compare/run.h"

#include <cstdio>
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

RunFailure command_failed(CommandFailure failure, int error_number = 0) { return {failure, error_number, {}, {}}; }

// output is the file the image was to be written to; moved, not copied,
// so that a failure allocates nothing.
RunFailure image_failed(BitmapFailure failure, std::filesystem::path&& output = {}) {
    return {failure.what, failure.error_number, std::move(output), std::move(failure.left)};
}

const RunFailure SUCCEEDED = command_failed(CommandFailure::none);

// Fails with the reason of the first write that failed. The lines are
// pushed out at once so that a broken standard output is known before any
// image is written. Windows' C library may report a failed write only
// through the stream's error flag, with printf returning the count and
// fflush 0, so the flag is asked as well as the results.
RunFailure print_found_lines(const std::vector<FoundColour>& found) {
    constexpr CommandFailure CANNOT_WRITE = CommandFailure::cannot_write_standard_output;
    for (const FoundColour& colour : found) {
        forget_last_error();
        if (std::printf("Found %i %i %i\n", colour.red, colour.green, colour.blue) < 0 || std::ferror(stdout) != 0)
            return command_failed(CANNOT_WRITE, last_error_number());
    }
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

    if (const BitmapFailure failure = write_combined_image(files, cube); failed(failure))
        return image_failed(failure, std::move(files.combined_output));
    if (const BitmapFailure failure = write_clear_image(files.first_input, files.first_clear_output, cube); failed(failure))
        return image_failed(failure, std::move(files.first_clear_output));
    if (const BitmapFailure failure = write_clear_image(files.second_input, files.second_clear_output, cube); failed(failure))
        return image_failed(failure, std::move(files.second_clear_output));
    // One sync for each folder, once all three have their names. Which
    // folder failed is not known: the last output stands for them all, as
    // the one whose writing the sync completes.
    if (const BitmapFailure failure = bitmap_try_sync_output_folders(); failed(failure))
        return image_failed(failure, std::move(files.second_clear_output));
    return SUCCEEDED;
}

int run_common_colours(const std::filesystem::path& first_name, const std::filesystem::path& second_name) {
    if (const RunFailure failure = try_run_common_colours(first_name, second_name); failed(failure))
        fatal(run_failure_message(failure), failure.error_number, failure.file, failure.left);
    return EXIT_SUCCESS;
}
