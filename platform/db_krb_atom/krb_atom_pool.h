#pragma once
// Storage for the many small objects of an atom netlist (atoms, terminals,
// their slot arrays): per size, blocks of 64 kB cut into equal cells, and a
// list of free cells. No cell carries a header, and a design of millions of
// atoms is made without a general allocator call per object. Freed cells are
// kept for the next object of their size. Thread-safe.
//
// Sizes above KRB_ATOM_POOL::MAX_SIZE, and every size in a build with the
// address sanitizer (so that it sees each object), go to operator new.
#include <cstddef>
#include <list>

class KRB_ATOM_NODE;

class KRB_ATOM_POOL {
public:
    static constexpr std::size_t MAX_SIZE = 512;

    static void* allocate(std::size_t size);
    static void release(void* cell, std::size_t size) noexcept;
};

// For std containers whose arrays live in the pool.
template <typename T>
struct KRB_ATOM_POOL_ALLOCATOR {
    using value_type = T;

    KRB_ATOM_POOL_ALLOCATOR() = default;
    template <typename U>
    KRB_ATOM_POOL_ALLOCATOR(const KRB_ATOM_POOL_ALLOCATOR<U>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(KRB_ATOM_POOL::allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { KRB_ATOM_POOL::release(p, n * sizeof(T)); }
    friend bool operator==(const KRB_ATOM_POOL_ALLOCATOR&, const KRB_ATOM_POOL_ALLOCATOR&) { return true; }
};

// The atoms of a netlist in their order, with links from the pool.
using KRB_ATOM_NODE_LIST = std::list<KRB_ATOM_NODE*, KRB_ATOM_POOL_ALLOCATOR<KRB_ATOM_NODE*>>;
