#include "run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bitmap.h"
#include "colour_cube.h"
#include "fatal.h"
#include "output_images.h"
#include "run_files.h"
#include "survey.h"

namespace {

// Returns 0, or the error number of the first write that failed. The lines
// are pushed out at once so that a broken standard output is known before
// any image is written.
int print_found_lines(const std::vector<FoundColour>& found) {
    for (const FoundColour& colour : found)
        if (std::printf("Found %i %i %i\n", colour.red, colour.green, colour.blue) < 0) return errno != 0 ? errno : EIO;
    if (std::fflush(stdout) != 0) return errno != 0 ? errno : EIO;
    return 0;
}

}  // namespace

int run_common_colours(const std::filesystem::path& first_name, const std::filesystem::path& second_name) {
    const RunFiles files = run_files(first_name, second_name);
    if (an_output_is_an_input(files)) fatal("Refusing to overwrite an input file");

    ColourCube cube;
    cube_clear(cube);

    Bitmap* first = bitmap_load(files.first_input);
    survey_first_image(*first, cube);
    bitmap_free(first);

    std::vector<FoundColour> found;
    Bitmap* second = bitmap_load(files.second_input);
    survey_second_image(*second, cube, found);
    bitmap_free(second);
    if (const int error = print_found_lines(found)) fatal_with_error("Error writing standard output", error);

    write_combined_image(files, cube);
    write_clear_image(files.first_input, files.first_clear_output, cube);
    write_clear_image(files.second_input, files.second_clear_output, cube);
    return EXIT_SUCCESS;
}
