// Writing outputs may not use the layers above it.
#include "bitmap/bitmap.h"
