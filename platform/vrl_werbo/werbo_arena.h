#pragma once
// Storage of the many small objects of one container (the nodes and devices
// of a sub-circuit, the nodes of a netlist) and the index that finds them by
// name.
//
// WERBO_ARENA hands out memory front to back from buffers that grow
// geometrically; nothing is freed one by one, the whole arena goes with its
// owner. Objects made with make() are not destroyed by the arena: the owner
// destroys them (destroy()) before the arena goes. Buffers of 2 MB and more
// are mapped on their own with huge pages, as big hash tables are, so a
// board of a million segments pays neither a malloc per object nor a page
// walk per object visited.
//
// WERBO_NAME_INDEX finds an object by its get_name() through an
// open-addressing array keyed by a hash of the name's bytes; objects are
// held by address and must stay put while indexed.
#include "h/vek_big_memory.h"
#include "h/vek_text_index.h"

#include <cstddef>
#include <memory_resource>
#include <new>
#include <string>
#include <utility>

class WERBO_ARENA {
public:
    WERBO_ARENA() : m_pool(FIRST_BUFFER_BYTES, &m_upstream) {}
    WERBO_ARENA(const WERBO_ARENA&) = delete;
    WERBO_ARENA& operator=(const WERBO_ARENA&) = delete;

    // For containers whose storage lives as long as the arena (pmr vectors).
    std::pmr::memory_resource* resource() { return &m_pool; }

    template <typename T, typename... ARGS>
    T* make(ARGS&&... args)
    {
        void* place = m_pool.allocate(sizeof(T), alignof(T));
        return ::new (place) T(std::forward<ARGS>(args)...);
    }
    // Ends the object's life; its memory stays with the arena.
    template <typename T>
    static void destroy(T* object) noexcept
    {
        if (object != nullptr) object->~T();
    }

private:
    static constexpr std::size_t FIRST_BUFFER_BYTES = 4096;

    class UPSTREAM : public std::pmr::memory_resource {
        void* do_allocate(std::size_t bytes, std::size_t alignment) override
        {
            if (bytes >= vek_detail::HUGE_PAGE_BYTES && alignment <= vek_detail::HUGE_PAGE_BYTES)
                return vek_detail::map_huge(bytes);
            return ::operator new(bytes, std::align_val_t(alignment));
        }
        void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override
        {
            if (bytes >= vek_detail::HUGE_PAGE_BYTES && alignment <= vek_detail::HUGE_PAGE_BYTES)
                vek_detail::unmap_huge(p, bytes);
            else
                ::operator delete(p, std::align_val_t(alignment));
        }
        bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
    };

    UPSTREAM m_upstream;
    std::pmr::monotonic_buffer_resource m_pool;
};

// Room in LIST for one more element, growing it geometrically.
template <typename LIST>
void werbo_room_for_one(LIST& list)
{
    if (list.size() == list.capacity()) list.reserve(list.empty() ? 16 : 2 * list.size());
}

template <typename T>
class WERBO_NAME_INDEX {
public:
    T* find(const std::string& name) const
    {
        return static_cast<T*>(m_index.find(hash(name), [&](const void* entry) {
            return static_cast<const T*>(entry)->get_name() == name;
        }));
    }
    // Room for one more object: the only step that allocates, so that a
    // failure comes before the owner changes anything.
    void make_room() { m_index.make_room(hash_of); }
    // OBJECT, whose name is not indexed yet; make_room came first.
    void add(const T* object) { m_index.add(hash(object->get_name()), object); }
    // OBJECT, which is indexed.
    void remove(const T* object) { m_index.remove(hash(object->get_name()), object, hash_of); }
    std::size_t size() const { return m_index.size(); }

private:
    static std::uint64_t hash(const std::string& name) { return vek_detail::text_hash(name.data(), name.size()); }
    static std::uint64_t hash_of(const void* entry) { return hash(static_cast<const T*>(entry)->get_name()); }

    vek_detail::TEXT_INDEX m_index;
};
