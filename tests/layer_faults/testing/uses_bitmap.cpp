// A fixture may not share code with what it checks.
#include "bitmap/bitmap.h"
