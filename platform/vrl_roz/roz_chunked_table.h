#pragma once
// The storage of the timing netlist's nodes and edges: entries in chunks of
// 256, the item of id n being entry n % 256 of chunk n / 256. An entry's
// first word holds its id while it is live and -1 once it is freed. Chunks
// are never given back while the table lives, so a pointer to a freed item
// still points into the table (at a default item) and can be recognised as
// freed instead of being read after its memory went away.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

template <typename T>
class ROZ_CHUNKED_TABLE {
public:
    static constexpr std::size_t CHUNK_SIZE = 256;

    // Ids handed out so far, freed entries included.
    std::size_t size() const { return m_size; }
    std::size_t get_num_live() const { return m_live; }

    static std::size_t chunk_of(std::size_t id) { return id / CHUNK_SIZE; }
    static std::size_t entry_of(std::size_t id) { return id % CHUNK_SIZE; }

    // Null for an id not handed out or a freed entry.
    T* get(std::size_t id) const
    {
        if (id >= m_size) return nullptr;
        ENTRY& entry = (*m_chunks[chunk_of(id)])[entry_of(id)];
        return entry.word == FREE ? nullptr : &entry.item;
    }

    // A default item under the next id.
    T* create(std::size_t& id)
    {
        id = m_size;
        if (entry_of(id) == 0) m_chunks.push_back(take_spare_chunk());
        ENTRY& entry = (*m_chunks[chunk_of(id)])[entry_of(id)];
        entry.word = static_cast<std::int64_t>(id);
        ++m_size;
        ++m_live;
        return &entry.item;
    }

    // Frees a live entry: its item is reset to a default one.
    void free(std::size_t id)
    {
        ENTRY& entry = (*m_chunks[chunk_of(id)])[entry_of(id)];
        if (entry.word == FREE) return;
        entry.word = FREE;
        entry.item = T{};
        --m_live;
    }

    // The id of a live item of this table; false for a freed item, a null
    // pointer or one outside the table. The pointer is not read.
    bool find(const T* item, std::size_t& id) const
    {
        if (item == nullptr) return false;
        const std::less<const T*> before;
        for (std::size_t c = 0; c < m_chunks.size(); ++c) {
            const CHUNK& chunk = *m_chunks[c];
            const T* first = &chunk[0].item;
            const T* last = &chunk[CHUNK_SIZE - 1].item;
            if (before(item, first) || before(last, item)) continue;
            const auto offset = static_cast<std::size_t>(reinterpret_cast<const char*>(item) -
                                                         reinterpret_cast<const char*>(first));
            const std::size_t e = offset / sizeof(ENTRY);
            if (offset % sizeof(ENTRY) != 0 || &chunk[e].item != item) return false;
            id = c * CHUNK_SIZE + e;
            return id < m_size && chunk[e].word != FREE;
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
                auto made = std::make_unique<CHUNK>();
                CHUNK* expected = nullptr;
                if (spare.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
                    static_cast<void>(made.release());
            }
        } catch (...) {
            m_preparing.store(false, std::memory_order_release);
            throw;
        }
        m_preparing.store(false, std::memory_order_release);
    }

    ROZ_CHUNKED_TABLE() = default;
    ROZ_CHUNKED_TABLE(const ROZ_CHUNKED_TABLE&) = delete;
    ROZ_CHUNKED_TABLE& operator=(const ROZ_CHUNKED_TABLE&) = delete;
    ~ROZ_CHUNKED_TABLE()
    {
        for (std::atomic<CHUNK*>& spare : m_spares) delete spare.exchange(nullptr);
    }

private:
    static constexpr std::int64_t FREE = -1;
    struct ENTRY {
        std::int64_t word = FREE;
        T item{};
    };
    using CHUNK = std::array<ENTRY, CHUNK_SIZE>;

    std::unique_ptr<CHUNK> take_spare_chunk()
    {
        for (std::atomic<CHUNK*>& spare : m_spares)
            if (CHUNK* ready = spare.exchange(nullptr, std::memory_order_acq_rel)) return std::unique_ptr<CHUNK>(ready);
        return std::make_unique<CHUNK>();
    }
    bool spares_ready() const
    {
        for (const std::atomic<CHUNK*>& spare : m_spares)
            if (spare.load(std::memory_order_acquire) == nullptr) return false;
        return true;
    }

    std::vector<std::unique_ptr<CHUNK>> m_chunks;
    std::size_t m_size = 0;
    std::size_t m_live = 0;
    // Chunks made ahead of need: two, so that a writer finds one ready
    // while the next is being made.
    static constexpr std::size_t SPARES = 2;
    std::atomic<CHUNK*> m_spares[SPARES] = {};
    std::atomic<bool> m_preparing{false};
};
