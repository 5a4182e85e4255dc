// A path around the include folders.
#include "../bitmap/bmp_header.h"
