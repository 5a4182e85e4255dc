#include "page_memory.h"

#ifdef _WIN32

#include <windows.h>

// Windows gives large pages only to a process holding a privilege that
// users lack, so the buffer comes in ordinary pages.
void* map_pages(std::size_t size) { return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

std::size_t mapped_size(std::size_t size) {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const std::size_t page = system.dwPageSize;
    return (size + page - 1) / page * page;
}

void unmap_pages(void* memory, std::size_t) { VirtualFree(memory, 0, MEM_RELEASE); }

// Windows has no call that moves pages to a larger reservation.
void* grow_pages(void*, std::size_t, std::size_t) { return nullptr; }

#else

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/linux_calls.h"

namespace {

constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;

std::uintptr_t round_up(std::uintptr_t value, std::uintptr_t unit) { return (value + unit - 1) / unit * unit; }

std::uintptr_t page_size() { return static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)); }

}  // namespace

void* map_pages(std::size_t size) {
    // A buffer smaller than a huge page could not use one: one call maps it.
    if (size < HUGE_PAGE) {
        void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return memory == MAP_FAILED ? nullptr : memory;
    }
    // Map one huge page more than needed, then cut the mapping back so that
    // it starts on a huge-page boundary: every whole 2 MiB of the buffer can
    // then be one page. The tail past the last boundary stays in small pages.
    if (size > SIZE_MAX - HUGE_PAGE) return nullptr;
    const std::size_t mapped = size + HUGE_PAGE;
    void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t aligned = round_up(start, HUGE_PAGE);
    const std::uintptr_t kept_end = aligned + round_up(size, page_size());
    if (aligned > start) munmap(memory, aligned - start);
    if (start + mapped > kept_end) munmap(reinterpret_cast<void*>(kept_end), start + mapped - kept_end);
#if defined(COMMON_COLOURS_LINUX) && defined(MADV_HUGEPAGE)
    madvise(reinterpret_cast<void*>(aligned), kept_end - aligned, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

std::size_t mapped_size(std::size_t size) { return round_up(size, page_size()); }

void unmap_pages(void* memory, std::size_t size) { munmap(memory, round_up(size, page_size())); }

#if defined(COMMON_COLOURS_LINUX) && defined(MREMAP_FIXED)

// The pages move to the start of a new mapping on a huge-page boundary, so
// that huge pages stay whole; mremap replaces that mapping's pages.
void* grow_pages(void* memory, std::size_t old_size, std::size_t new_size) {
    void* target = map_pages(new_size);
    if (target == nullptr) return nullptr;
    void* moved = mremap(memory, round_up(old_size, page_size()), round_up(new_size, page_size()),
                         MREMAP_MAYMOVE | MREMAP_FIXED, target);
    if (moved == MAP_FAILED) {
        unmap_pages(target, new_size);
        return nullptr;
    }
    return moved;
}

#else

void* grow_pages(void*, std::size_t, std::size_t) { return nullptr; }

#endif

#endif
