#include "compare/output_images.h"

#include "compare/paint.h"

namespace {

// Each image is painted on a clone of its input, read afresh from disk.
template <typename Painter>
BitmapFailure write_painted_clone(const std::filesystem::path& input, const std::filesystem::path& output, const ColourCube& cube,
                                  Painter paint) {
    const LoadedBitmap original = bitmap_try_load(input);
    if (failed(original.failure)) return original.failure;
    // Released in reverse order: the clone first, then the loaded image.
    const OwnedBitmap clone(bitmap_clone(*original.bitmap));
    paint(*clone, cube);
    return bitmap_try_save(*clone, output);
}

}  // namespace

BitmapFailure write_combined_image(const RunFiles& files, const ColourCube& cube) {
    return write_painted_clone(files.first_input, files.combined_output, cube, paint_unshared_white);
}

BitmapFailure write_clear_image(const std::filesystem::path& input, const std::filesystem::path& output, const ColourCube& cube) {
    return write_painted_clone(input, output, cube, paint_shared_white);
}
