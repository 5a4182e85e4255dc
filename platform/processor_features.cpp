#include "platform/processor_features.h"

#if COMMON_COLOURS_X86

bool processor_has_avx2() { return __builtin_cpu_supports("avx2"); }

#endif
