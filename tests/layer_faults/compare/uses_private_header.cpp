// A private header of another layer.
#include "bmp_header.h"
