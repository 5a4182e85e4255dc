#include "platform/memory.h"

#include <cstdlib>
#include <new>

#ifdef _WIN32
#include <malloc.h>
#endif

#include "page_memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define COMMON_COLOURS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define COMMON_COLOURS_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// Each buffer is preceded by a header that records how it was obtained,
// 64 bytes long so that the buffer itself is aligned for wide loads.
struct BlockHeader {
    std::size_t capacity;
    bool mapped;
    bool fresh;  // mapped for this allocation, not taken from the pool
};
constexpr std::size_t HEADER_SIZE = 64;
static_assert(sizeof(BlockHeader) <= HEADER_SIZE);

// Buffers this large come from map_pages and are kept for reuse. Smaller
// ones come from the C library's heap, which keeps what is freed for the
// next allocation; from this size on it would map each one afresh and
// unmap it when freed, so that every image faulted its pages in again. The
// address sanitizer watches only what the C library hands out, so under it
// every buffer comes from there and goes straight back.
#ifdef COMMON_COLOURS_ADDRESS_SANITIZER
constexpr std::size_t LARGE_BUFFER = SIZE_MAX;
#else
constexpr std::size_t LARGE_BUFFER = std::size_t{128} << 10;
#endif

// A run has at most four large buffers live: an image and its clone, each
// with a file image and a pixel buffer.
constexpr std::size_t POOL_SLOTS = 4;
BlockHeader* pool[POOL_SLOTS];
std::size_t pooled = 0;

// The C library's blocks aligned to HEADER_SIZE.
void* aligned_block(std::size_t size) {
#ifdef _WIN32
    return _aligned_malloc(size, HEADER_SIZE);
#else
    return std::aligned_alloc(HEADER_SIZE, size);
#endif
}

void free_aligned_block(void* block) {
#ifdef _WIN32
    _aligned_free(block);
#else
    std::free(block);
#endif
}

std::uint8_t* data_of(BlockHeader* header) { return reinterpret_cast<std::uint8_t*>(header) + HEADER_SIZE; }

// Every block starts on a HEADER_SIZE boundary (the C library's aligned
// blocks, or whole pages), so the header HEADER_SIZE bytes before a buffer
// is aligned for its type, though a byte pointer says nothing of that. The
// cast goes through void*, as from the allocation itself.
static_assert(alignof(BlockHeader) <= HEADER_SIZE && HEADER_SIZE % alignof(BlockHeader) == 0);

BlockHeader* header_of(std::uint8_t* bytes) { return static_cast<BlockHeader*>(static_cast<void*>(bytes - HEADER_SIZE)); }

const BlockHeader* header_of(const std::uint8_t* bytes) {
    return static_cast<const BlockHeader*>(static_cast<const void*>(bytes - HEADER_SIZE));
}

void unmap_block(BlockHeader* block) { unmap_pages(block, HEADER_SIZE + block->capacity); }

BlockHeader* take_from_pool(std::size_t slot) {
    BlockHeader* block = pool[slot];
    pool[slot] = pool[--pooled];
    return block;
}

// The smallest pooled buffer that holds count bytes, taken out of the pool.
BlockHeader* best_fit(std::size_t count) {
    std::size_t best = POOL_SLOTS;
    for (std::size_t slot = 0; slot < pooled; ++slot)
        if (pool[slot]->capacity >= count && (best == POOL_SLOTS || pool[slot]->capacity < pool[best]->capacity))
            best = slot;
    return best == POOL_SLOTS ? nullptr : take_from_pool(best);
}

BlockHeader* take_largest_pooled() {
    std::size_t largest = 0;
    for (std::size_t slot = 1; slot < pooled; ++slot)
        if (pool[slot]->capacity > pool[largest]->capacity) largest = slot;
    return take_from_pool(largest);
}

void unmap_largest_pooled() { unmap_block(take_largest_pooled()); }

BlockHeader* map_block(std::size_t count) {
    if (BlockHeader* reused = best_fit(count)) {
        reused->fresh = false;
        return reused;
    }
    // Nothing pooled is large enough, as when the second image is larger
    // than the first. The largest pooled buffer grows to the size asked for,
    // keeping the pages it has faulted in, so that only the growth is fresh;
    // where the system cannot grow it, it goes back before a new one is
    // mapped. Either way pooled and live buffers together stay within what
    // the largest image needs.
    if (pooled > 0) {
        BlockHeader* largest = take_largest_pooled();
        if (void* grown = grow_pages(largest, HEADER_SIZE + largest->capacity, HEADER_SIZE + count)) {
            auto* block = static_cast<BlockHeader*>(grown);
            block->capacity = mapped_size(HEADER_SIZE + count) - HEADER_SIZE;
            block->fresh = false;
            return block;
        }
        unmap_block(largest);
    }
    void* memory = map_pages(HEADER_SIZE + count);
    while (memory == nullptr && pooled > 0) {
        unmap_largest_pooled();
        memory = map_pages(HEADER_SIZE + count);
    }
    if (memory == nullptr) return nullptr;
    auto* block = static_cast<BlockHeader*>(memory);
    // The whole of the last page counts, so that a later buffer a few bytes
    // larger, such as a file image beside a pixel buffer of the same
    // pixels, still fits.
    block->capacity = mapped_size(HEADER_SIZE + count) - HEADER_SIZE;
    block->mapped = true;
    block->fresh = true;
    return block;
}

}  // namespace

std::uint8_t* allocate_bytes(std::size_t count) {
    if (count > SIZE_MAX - HEADER_SIZE) throw std::bad_alloc();
    BlockHeader* block = nullptr;
    if (count >= LARGE_BUFFER) {
        block = map_block(count);
    } else if (void* memory = aligned_block((HEADER_SIZE + count + HEADER_SIZE - 1) / HEADER_SIZE * HEADER_SIZE)) {
        block = static_cast<BlockHeader*>(memory);
        block->capacity = count;
        block->mapped = false;
        block->fresh = false;
    }
    if (block == nullptr) throw std::bad_alloc();
    return data_of(block);
}

void release_bytes(std::uint8_t* bytes) {
    if (bytes == nullptr) return;
    BlockHeader* block = header_of(bytes);
    if (!block->mapped)
        free_aligned_block(block);
    else if (pooled < POOL_SLOTS)
        pool[pooled++] = block;
    else
        unmap_block(block);
}

bool bytes_are_fresh(const std::uint8_t* bytes) { return header_of(bytes)->fresh; }
