#pragma once
// Large arrays that a load fills once are asked to sit on huge pages: on a
// loaded or virtual machine, taking the faults of small pages one by one
// costs more than filling them. The advice is a hint (nothing changes where
// the system has no huge pages to give), and only whole huge pages inside
// the array are advised, so that memory around it is left as it was.
#include <cstddef>
#include <cstdint>

#include <sys/mman.h>

inline void molp_advise_huge_pages(const void* data, std::size_t bytes)
{
    constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;
    const auto first = (reinterpret_cast<std::uintptr_t>(data) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(HUGE_PAGE - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
