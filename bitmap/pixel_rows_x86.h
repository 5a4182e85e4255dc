// Row codecs for x86 processors, chosen at run time by what the processor
// offers, so that one build runs everywhere.
#pragma once

#include "pixel_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#define COMMON_COLOURS_X86 1

bool processor_has_avx2();

// 8 pixels at a time with 32-byte shuffles.
RowCodec avx2_row_codec();

#else
#define COMMON_COLOURS_X86 0
#endif
