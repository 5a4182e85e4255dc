#include "platform/processor_features.h"

// The header declares with C's _Bool, which only GCC takes in C++.
#if COMMON_COLOURS_X86 && !defined(__clang__) && __has_include(<sys/platform/x86.h>)

#include <sys/platform/x86.h>

// glibc (2.33 on) asked the processor as the program started, and tells
// what it found, usable as the system saves the registers, with no cpuid
// more: on a virtual machine each one traps to the hypervisor.
bool processor_has_avx2() { return CPU_FEATURE_ACTIVE(AVX2); }

#elif COMMON_COLOURS_X86

#include <cpuid.h>

namespace {

// The processor is asked itself, three cpuid instructions and an xgetbv,
// and only when a faster implementation might run: the compiler's own feature test
// would run a constructor at every start that asks for every feature it
// knows, and on a virtual machine each cpuid traps to the hypervisor.
bool asks_for_avx2() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid(1, eax, ebx, ecx, edx);
    if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
    // The system must save the upper halves of the registers on a switch:
    // XCR0 has both the SSE and the AVX state bits.
    unsigned xcr0 = 0, xcr0_high = 0;
    __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
    if ((xcr0 & 0x6) != 0x6) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx & bit_AVX2) != 0;
}

}  // namespace

bool processor_has_avx2() {
    static const bool has_avx2 = asks_for_avx2();
    return has_avx2;
}

#endif
