// Row codecs for aarch64, whose every processor has NEON.
#pragma once

#include "pixel_rows.h"
#include "processor_features.h"

#if COMMON_COLOURS_AARCH64

// 16 pixels at a time, split into channels and joined again by the
// structured loads and stores.
RowCodec neon_row_codec();

#endif
