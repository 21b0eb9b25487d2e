#pragma once
// Memory of big hash tables. A lookup in a table of millions of entries lands
// on a random bucket and a random node, and with ordinary 4 kB pages most of
// them would also pay a page-table walk. So a bucket array of 2 MB or more
// is mapped on its own, and a node pool that has grown past a few megabytes
// carves its further blocks from 2 MB chunks; both ask the kernel for huge
// pages. Smaller tables keep using the heap. Mapped memory starts zeroed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace vek_detail {

inline constexpr std::size_t HUGE_PAGE_BYTES = std::size_t(2) << 20;

inline std::size_t huge_rounded(std::size_t bytes)
{
    return (bytes + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
}

// Zero-filled, huge-page aligned room for BYTES bytes (rounded up to whole
// huge pages); freed with unmap_huge.
inline void* map_huge(std::size_t bytes)
{
    const std::size_t rounded = huge_rounded(bytes);
    // One huge page more than needed, both ends trimmed to the alignment.
    void* raw = ::mmap(nullptr, rounded + HUGE_PAGE_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
    const std::uintptr_t end = start + rounded + HUGE_PAGE_BYTES;
    if (aligned > start) ::munmap(raw, aligned - start);
    if (end > aligned + rounded) ::munmap(reinterpret_cast<void*>(aligned + rounded), end - (aligned + rounded));
    ::madvise(reinterpret_cast<void*>(aligned), rounded, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

inline void unmap_huge(void* p, std::size_t bytes) noexcept
{
    if (p) ::munmap(p, huge_rounded(bytes));
}

// A bucket array of BYTES bytes, zero-filled.
inline void* allocate_bucket_memory(std::size_t bytes)
{
    if (bytes >= HUGE_PAGE_BYTES) return map_huge(bytes);
    void* p = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (!p) throw std::bad_alloc();
    return p;
}

// Releases what allocate_bucket_memory (BYTES) gave.
inline void free_bucket_memory(void* p, std::size_t bytes) noexcept
{
    if (bytes >= HUGE_PAGE_BYTES) unmap_huge(p, bytes);
    else std::free(p);
}

} // namespace vek_detail
