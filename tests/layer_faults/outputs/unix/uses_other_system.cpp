// One system's form may not use another system's.
#include "file_security.h"
