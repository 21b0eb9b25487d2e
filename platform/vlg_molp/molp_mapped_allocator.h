#pragma once
// An allocator for a loader's scratch lists: each list is mapped apart and
// handed back to the system when freed.
#include "vlg_molp/molp_huge_pages.h"

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/mman.h>

// Storage mapped for the builder's scratch lists alone and handed back to
// the system when freed. Taken from the heap, blocks of this size would
// raise its threshold for mapping blocks apart, so that the die's own
// allocations made after them would land in the heap among freed space
// that is not handed back, and the loaded die would take more memory.
template <class T>
struct MOLP_MAPPED_ALLOCATOR {
    using value_type = T;
    MOLP_MAPPED_ALLOCATOR() = default;
    template <class U>
    MOLP_MAPPED_ALLOCATOR(const MOLP_MAPPED_ALLOCATOR<U>&)
    {
    }
    T* allocate(std::size_t n)
    {
        void* memory = ::mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        molp_advise_huge_pages(memory, n * sizeof(T));
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t n) noexcept { ::munmap(memory, n * sizeof(T)); }
    // A fresh mapping reads as zero, so a value made without arguments is
    // left as the mapping has it: a list sized up front costs nothing until
    // the loops that fill it touch its pages (on every core). A list cleared
    // and sized again would keep its old values: the builder makes none so.
    template <class U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... ARGS>
    void construct(U* at, ARGS&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<ARGS>(args)...);
    }
    friend bool operator==(const MOLP_MAPPED_ALLOCATOR&, const MOLP_MAPPED_ALLOCATOR&) { return true; }
};

template <class T>
using MOLP_SCRATCH_VECTOR = std::vector<T, MOLP_MAPPED_ALLOCATOR<T>>;

