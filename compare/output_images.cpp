#include "compare/output_images.h"

#include "compare/paint.h"

namespace {

// Each image is painted on a clone of its input, read afresh from disk.
template <typename Painter>
BitmapFailure write_painted_clone(const std::filesystem::path& input, const std::filesystem::path& output, const ColourCube& cube,
                                  Painter paint) {
    Bitmap* loaded = nullptr;
    if (const BitmapFailure failure = bitmap_try_load(input, loaded); failure.kind != BitmapFailureKind::none)
        return failure;
    // Released in reverse order: the clone first, then the loaded image.
    const OwnedBitmap original(loaded);
    const OwnedBitmap clone(bitmap_clone(*original));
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
