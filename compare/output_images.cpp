#include "output_images.h"

#include "bitmap.h"
#include "paint.h"

namespace {

// Each image is painted on a clone of its input, read afresh from disk.
template <typename Painter>
void write_painted_clone(const std::filesystem::path& input, const std::filesystem::path& output, const ColourCube& cube,
                         Painter paint) {
    Bitmap* loaded = bitmap_load(input);
    Bitmap* clone = bitmap_clone(*loaded);
    paint(*clone, cube);
    bitmap_save(*clone, output);
    bitmap_free(clone);
    bitmap_free(loaded);
}

}  // namespace

void write_combined_image(const RunFiles& files, const ColourCube& cube) {
    write_painted_clone(files.first_input, files.combined_output, cube, paint_unshared_white);
}

void write_clear_image(const std::filesystem::path& input, const std::filesystem::path& output, const ColourCube& cube) {
    write_painted_clone(input, output, cube, paint_shared_white);
}
