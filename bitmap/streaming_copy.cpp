#include "streaming_copy.h"

#include <cstdint>
#include <cstring>

#include "platform/processor_features.h"

#if COMMON_COLOURS_X86
#include <xmmintrin.h>
#endif

// SSE2 is part of every x86-64 processor and of 32-bit builds that ask for
// it; elsewhere, and in a build of the plain implementations alone
// (fast_path.h), the copy is std::memcpy.
#if (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)) && \
    !defined(COMMON_COLOURS_PLAIN_ONLY)
#define COMMON_COLOURS_STREAMING_STORES 1
#include <emmintrin.h>
#else
#define COMMON_COLOURS_STREAMING_STORES 0
#endif

#if COMMON_COLOURS_STREAMING_STORES
namespace {

// Below this, the fence and the lost cache lines cost more than they save.
constexpr std::size_t STREAMING_THRESHOLD = 256 * 1024;

}  // namespace
#endif

void copy_streaming(void* to, const void* from, std::size_t count) {
#if COMMON_COLOURS_STREAMING_STORES
    if (count >= STREAMING_THRESHOLD) {
        auto* out = static_cast<std::uint8_t*>(to);
        const auto* in = static_cast<const std::uint8_t*>(from);
        // Streaming stores need 16-byte aligned destinations: the bytes
        // before the first such address go the ordinary way.
        const std::size_t head = (16 - reinterpret_cast<std::uintptr_t>(out) % 16) % 16;
        std::memcpy(out, in, head);
        out += head;
        in += head;
        count -= head;
        // A cache line a step, so that each line is written whole.
        for (; count >= 64; count -= 64, in += 64, out += 64) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 48));
            _mm_stream_si128(reinterpret_cast<__m128i*>(out), a);
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + 16), b);
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + 32), c);
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + 48), d);
        }
        finish_streaming_stores();
        std::memcpy(out, in, count);
        return;
    }
#endif
    std::memcpy(to, from, count);
}

// Streaming stores are weakly ordered: the fence makes them visible before
// anything the caller does next with the buffer. A 32-bit build may lack
// SSE in its baseline, but only processors that have it make streaming
// stores, so the fence is compiled for them alone.
#if COMMON_COLOURS_X86
__attribute__((target("sse"))) void finish_streaming_stores() { _mm_sfence(); }
#else
void finish_streaming_stores() {}
#endif
