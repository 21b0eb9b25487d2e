#pragma once
// The storage of the timing netlist's nodes and edges: entries in chunks of
// 256, the item of id n being entry n % 256 of chunk n / 256. An entry's
// first word holds its id while it is live and -1 once it is freed. Chunks
// are never given back while the table lives, so a pointer to a freed item
// still points into the table (at a default item) and can be recognised as
// freed instead of being read after its memory went away.
//
// Several threads may create items at once: an id is taken from an atomic
// counter and the chunk pointers sit in a directory that never moves (pages
// of chunk pointers, installed on first use). Whoever hands an item's id to
// another thread publishes it (a lock, a release store); the item's fields
// are the creator's until then. Freeing and the id walks (find) are for one
// thread at a time, with no creator running.
//
// A table that has grown past a few chunks carves its further chunks from
// 2 MB blocks of huge pages: their first touch costs one page fault per
// block instead of one per 4 kB.
#include "h/vek_big_memory.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

template <typename T>
class ROZ_CHUNKED_TABLE {
public:
    static constexpr std::size_t CHUNK_SIZE = 256;

    // Ids handed out so far, freed entries included.
    std::size_t size() const { return m_size.load(std::memory_order_acquire); }
    std::size_t get_num_live() const { return size() - m_freed.load(std::memory_order_acquire); }

    static std::size_t chunk_of(std::size_t id) { return id / CHUNK_SIZE; }
    static std::size_t entry_of(std::size_t id) { return id % CHUNK_SIZE; }

    // Null for an id not handed out or a freed entry.
    T* get(std::size_t id) const
    {
        if (id >= size()) return nullptr;
        CHUNK* chunk = find_chunk(chunk_of(id));
        if (chunk == nullptr) return nullptr;
        ENTRY& entry = (*chunk)[entry_of(id)];
        return entry.word.load(std::memory_order_relaxed) == FREE ? nullptr : &entry.item;
    }

    // A default item under the next id.
    T* create(std::size_t& id)
    {
        id = m_size.fetch_add(1, std::memory_order_acq_rel);
        if (id >= CAPACITY) {
            m_size.fetch_sub(1, std::memory_order_acq_rel);
            throw std::length_error("timing netlist table full");
        }
        ENTRY& entry = (*chunk_for_create(chunk_of(id)))[entry_of(id)];
        entry.word.store(static_cast<std::int64_t>(id), std::memory_order_relaxed);
        return &entry.item;
    }

    // Frees a live entry: its item is reset to a default one.
    void free(std::size_t id)
    {
        CHUNK* chunk = find_chunk(chunk_of(id));
        if (chunk == nullptr) return;
        ENTRY& entry = (*chunk)[entry_of(id)];
        if (entry.word.load(std::memory_order_relaxed) == FREE) return;
        entry.word.store(FREE, std::memory_order_relaxed);
        entry.item = T{};
        m_freed.fetch_add(1, std::memory_order_acq_rel);
    }

    // The id of a live item of this table; false for a freed item, a null
    // pointer or one outside the table. The pointer is not read.
    bool find(const T* item, std::size_t& id) const
    {
        if (item == nullptr) return false;
        const std::less<const T*> before;
        const std::size_t count = size();
        const std::size_t chunks = count == 0 ? 0 : chunk_of(count - 1) + 1;
        for (std::size_t c = 0; c < chunks; ++c) {
            const CHUNK* chunk = find_chunk(c);
            if (chunk == nullptr) continue;
            const T* first = &(*chunk)[0].item;
            const T* last = &(*chunk)[CHUNK_SIZE - 1].item;
            if (before(item, first) || before(last, item)) continue;
            const auto offset = static_cast<std::size_t>(reinterpret_cast<const char*>(item) -
                                                         reinterpret_cast<const char*>(first));
            const std::size_t e = offset / sizeof(ENTRY);
            if (offset % sizeof(ENTRY) != 0 || &(*chunk)[e].item != item) return false;
            id = c * CHUNK_SIZE + e;
            return id < count && (*chunk)[e].word.load(std::memory_order_relaxed) != FREE;
        }
        return false;
    }

    // Makes a chunk ready for a later create() unless SPARES are ready: made
    // and first touched by the calling thread, so that the thread creating
    // the items (which may hold a lock of its own) only takes it. Safe to
    // call while another thread creates. Without locks: a call that finds
    // the spares ready, or another thread making one, returns at once.
    void prepare_spare_chunk()
    {
        if (spares_ready() || m_preparing.exchange(true, std::memory_order_acquire)) return;
        try {
            for (std::atomic<CHUNK*>& spare : m_spares) {
                if (spare.load(std::memory_order_acquire) != nullptr) continue;
                CHUNK* made = make_chunk();
                CHUNK* expected = nullptr;
                if (!spare.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) release_chunk(made);
            }
        } catch (...) {
            m_preparing.store(false, std::memory_order_release);
            throw;
        }
        m_preparing.store(false, std::memory_order_release);
    }

    ROZ_CHUNKED_TABLE() : m_pages(std::make_unique<std::atomic<PAGE*>[]>(PAGES)) {}
    ROZ_CHUNKED_TABLE(const ROZ_CHUNKED_TABLE&) = delete;
    ROZ_CHUNKED_TABLE& operator=(const ROZ_CHUNKED_TABLE&) = delete;
    ~ROZ_CHUNKED_TABLE()
    {
        for (std::atomic<CHUNK*>& spare : m_spares) release_chunk(spare.exchange(nullptr));
        for (std::size_t p = 0; p < PAGES; ++p) {
            PAGE* page = m_pages[p].exchange(nullptr);
            if (page == nullptr) continue;
            for (std::atomic<CHUNK*>& chunk : *page) release_chunk(chunk.exchange(nullptr));
            delete page;
        }
        for (void* block : m_blocks) vek_detail::unmap_huge(block, BLOCK_BYTES);
    }

private:
    static constexpr std::int64_t FREE = -1;
    struct ENTRY {
        std::atomic<std::int64_t> word{FREE};
        T item{};
    };
    using CHUNK = std::array<ENTRY, CHUNK_SIZE>;
    // The directory: PAGES pages of PAGE_CHUNKS chunk pointers each.
    static constexpr std::size_t PAGE_CHUNKS = 4096;
    static constexpr std::size_t PAGES = 4096;
    static constexpr std::size_t CAPACITY = PAGES * PAGE_CHUNKS * CHUNK_SIZE;
    using PAGE = std::array<std::atomic<CHUNK*>, PAGE_CHUNKS>;

    CHUNK* find_chunk(std::size_t c) const
    {
        const PAGE* page = m_pages[c / PAGE_CHUNKS].load(std::memory_order_acquire);
        return page == nullptr ? nullptr : (*page)[c % PAGE_CHUNKS].load(std::memory_order_acquire);
    }

    // The chunk, installed by whichever creator gets there first.
    CHUNK* chunk_for_create(std::size_t c)
    {
        std::atomic<PAGE*>& page_slot = m_pages[c / PAGE_CHUNKS];
        PAGE* page = page_slot.load(std::memory_order_acquire);
        if (page == nullptr) {
            auto made = std::make_unique<PAGE>();
            for (std::atomic<CHUNK*>& slot : *made) slot.store(nullptr, std::memory_order_relaxed);
            if (page_slot.compare_exchange_strong(page, made.get(), std::memory_order_acq_rel)) page = made.release();
        }
        std::atomic<CHUNK*>& slot = (*page)[c % PAGE_CHUNKS];
        CHUNK* chunk = slot.load(std::memory_order_acquire);
        if (chunk != nullptr) return chunk;
        CHUNK* made = take_spare_chunk();
        if (slot.compare_exchange_strong(chunk, made, std::memory_order_acq_rel)) return made;
        release_chunk(made);
        return chunk;
    }

    CHUNK* take_spare_chunk()
    {
        for (std::atomic<CHUNK*>& spare : m_spares)
            if (CHUNK* ready = spare.exchange(nullptr, std::memory_order_acq_rel)) return ready;
        return make_chunk();
    }

    // A new chunk of default items: from the heap while the table is small,
    // then from the current huge-page block.
    CHUNK* make_chunk()
    {
        void* room = nullptr;
        {
            const std::lock_guard<std::mutex> hold(m_block_mutex);
            if (m_heap_chunks < HEAP_CHUNKS || CHUNKS_PER_BLOCK == 0) {
                ++m_heap_chunks;
            } else {
                if (m_block_used == CHUNKS_PER_BLOCK || m_blocks.empty()) {
                    m_blocks.reserve(m_blocks.size() + 1);
                    m_blocks.push_back(vek_detail::map_huge(BLOCK_BYTES));
                    m_block_used = 0;
                }
                room = static_cast<char*>(m_blocks.back()) + m_block_used++ * sizeof(CHUNK);
            }
        }
        if (room == nullptr) return new CHUNK();
        return new (room) CHUNK();
    }
    // Destroys a chunk make_chunk made (its memory goes with the blocks).
    void release_chunk(CHUNK* chunk) noexcept
    {
        if (chunk == nullptr) return;
        if (!in_blocks(chunk)) {
            delete chunk;
            return;
        }
        chunk->~CHUNK();
    }
    bool in_blocks(const CHUNK* chunk) noexcept
    {
        const std::lock_guard<std::mutex> hold(m_block_mutex);
        const std::less<const void*> before;
        for (void* block : m_blocks)
            if (!before(chunk, block) && before(chunk, static_cast<const char*>(block) + BLOCK_BYTES)) return true;
        return false;
    }
    bool spares_ready() const
    {
        for (const std::atomic<CHUNK*>& spare : m_spares)
            if (spare.load(std::memory_order_acquire) == nullptr) return false;
        return true;
    }

    // Chunk memory: the first HEAP_CHUNKS chunks come from the heap (small
    // netlists keep small), the others from huge-page blocks.
    static constexpr std::size_t HEAP_CHUNKS = 8;
    static constexpr std::size_t BLOCK_BYTES = vek_detail::HUGE_PAGE_BYTES;
    static constexpr std::size_t CHUNKS_PER_BLOCK = BLOCK_BYTES / sizeof(CHUNK);
    std::mutex m_block_mutex;
    std::size_t m_heap_chunks = 0;
    std::vector<void*> m_blocks;
    std::size_t m_block_used = 0;

    std::unique_ptr<std::atomic<PAGE*>[]> m_pages;
    std::atomic<std::size_t> m_size{0};
    std::atomic<std::size_t> m_freed{0};
    // Chunks made ahead of need: two, so that a writer finds one ready
    // while the next is being made.
    static constexpr std::size_t SPARES = 2;
    std::atomic<CHUNK*> m_spares[SPARES] = {};
    std::atomic<bool> m_preparing{false};
};
