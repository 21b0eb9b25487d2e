#pragma once
// The storage of the timing netlist's nodes and edges: entries in chunks of
// 256, the item of id n being entry n % 256 of chunk n / 256. An entry's
// first word holds its id while it is live and -1 once it is freed. Chunks
// are never given back while the table lives, so a pointer to a freed item
// still points into the table (at a default item) and can be recognised as
// freed instead of being read after its memory went away.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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

    // Makes one chunk ready for a later create() when none is: made and
    // first touched by the calling thread, so that the thread creating the
    // items (which may hold a lock of its own) only takes it. Safe to call
    // while another thread creates.
    void prepare_spare_chunk()
    {
        {
            // One thread makes it; the others go on.
            std::lock_guard<std::mutex> hold(m_spare_mutex);
            if (m_spare || m_preparing) return;
            m_preparing = true;
        }
        std::unique_ptr<CHUNK> made;
        try {
            made = std::make_unique<CHUNK>();
        } catch (...) {
            std::lock_guard<std::mutex> hold(m_spare_mutex);
            m_preparing = false;
            throw;
        }
        std::lock_guard<std::mutex> hold(m_spare_mutex);
        m_preparing = false;
        if (!m_spare) m_spare = std::move(made);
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
        std::lock_guard<std::mutex> hold(m_spare_mutex);
        return m_spare ? std::move(m_spare) : std::make_unique<CHUNK>();
    }

    std::vector<std::unique_ptr<CHUNK>> m_chunks;
    std::size_t m_size = 0;
    std::size_t m_live = 0;
    // One chunk made ahead of need, guarded by its own mutex.
    std::mutex m_spare_mutex;
    std::unique_ptr<CHUNK> m_spare;
    bool m_preparing = false;
};
