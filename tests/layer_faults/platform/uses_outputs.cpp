// The base services may not use the layer of outputs above them.
#include "outputs/replace_file.h"
