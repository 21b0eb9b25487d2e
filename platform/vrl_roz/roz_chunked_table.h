#pragma once
// The storage of the timing netlist's nodes and edges: entries in chunks of
// 256, the item of id n being entry n % 256 of chunk n / 256. An entry's
// first word holds its id + 1 while it is live, 0 before it is made and -1
// once it is freed. Chunks are never given back while the table lives, so a
// pointer to a freed item still points into the table (at a default item)
// and can be recognised as freed instead of being read after its memory
// went away.
//
// Several threads may create items at once: an id is taken from an atomic
// counter and the chunk pointers sit in a directory that never moves (pages
// of chunk pointers, installed on first use). Whoever hands an item's id to
// another thread publishes it (a lock, a release store); the item's fields
// are the creator's until then. Freeing and the id walks (find) are for one
// thread at a time, with no creator running.
//
// A chunk starts with every entry unbuilt (its word zero; the rest of the
// entry is not read until built): each item is built by the thread that
// creates it, and entries start on cache lines of their own, so that
// writers of neighbouring ids never write one line and never pull lines
// that another core built.
//
// A table that has grown past a few chunks carves its further chunks from
// 2 MB blocks of huge pages: their first touch costs one page fault per
// block instead of one per 4 kB. The thread that maps a block faults it in
// before any chunk of it is handed out: writers of neighbouring ids would
// otherwise fault the fresh huge page at once, and each of them clears a
// 2 MB page of its own before all but one see the page taken and drop
// theirs (processor time and memory traffic that grow with the threads).
// A block that a table gone left (roz_take_kept_table_block) had the words
// of its entries cleared by that table as it went: a table of the same entry
// size takes it without writing any of its lines; another table clears the
// words of its own entries first.
#include "h/vek_big_memory.h"
#include "vrl_roz/roz_lock_wait.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

// The huge-page blocks of tables gone are kept for the tables made after
// them (the fitter builds its timing netlists pass after pass): a block
// already in the process's memory is cleared at a fraction of what a fresh
// one costs, whose first touch has the kernel clear and map it. Up to
// ROZ_KEPT_TABLE_BLOCKS blocks (1 GB) are kept; further ones are unmapped.
inline constexpr std::size_t ROZ_KEPT_TABLE_BLOCKS = 512;
// A kept block (holding what its last table wrote), or null when none: the
// latest one left by a table of `entry_bytes` entries, whose entries' words
// that table cleared (`ready`), else the latest of any table (the caller
// clears the words of its own entries).
void* roz_take_kept_table_block(std::size_t entry_bytes, bool& ready) noexcept;
// Keeps the block of a table of `entry_bytes` entries, every entry's word
// cleared; false when the store is full: the caller unmaps the block.
bool roz_keep_table_block(void* block, std::size_t entry_bytes) noexcept;
// Unmaps every kept block (as malloc_trim gives the heaps' free memory
// back); answers how many.
std::size_t roz_release_kept_table_blocks() noexcept;
std::size_t roz_num_kept_table_blocks() noexcept;

template <typename T>
class ROZ_CHUNKED_TABLE {
public:
    static constexpr std::size_t CHUNK_SIZE = 256;

    // Ids handed out so far, freed entries included.
    std::size_t size() const { return m_size->load(std::memory_order_acquire); }
    std::size_t get_num_live() const { return size() - m_freed.load(std::memory_order_acquire); }

    static std::size_t chunk_of(std::size_t id) { return id / CHUNK_SIZE; }
    static std::size_t entry_of(std::size_t id) { return id % CHUNK_SIZE; }

    // Null for an id not handed out or a freed entry.
    T* get(std::size_t id) const
    {
        // An id not handed out yet finds no chunk or a zeroed entry: the
        // counter, which every creator writes, is not read.
        if (id >= CAPACITY) return nullptr;
        CHUNK* chunk = find_chunk(chunk_of(id));
        if (chunk == nullptr) return nullptr;
        ENTRY& entry = chunk->entries[entry_of(id)];
        return word(entry).load(std::memory_order_relaxed) > 0 ? item(entry) : nullptr;
    }

    // Ids taken at once by one writer, handed out one by one in order.
    struct RUN {
        std::size_t next = 0;
        std::size_t end = 0;
    };

    // A default item under the next id: the run's next one while it has
    // any, else the table's.
    T* create(std::size_t& id, RUN* run = nullptr)
    {
        if (run != nullptr && run->next < run->end) {
            id = run->next++;
        } else {
            id = m_size->fetch_add(1, std::memory_order_acq_rel);
            if (id >= CAPACITY) {
                m_size->fetch_sub(1, std::memory_order_acq_rel);
                throw std::length_error("timing netlist table full");
            }
        }
        ENTRY& entry = chunk_for_create(chunk_of(id))->entries[entry_of(id)];
        T* made = ::new (static_cast<void*>(entry.bytes)) T();
        word(entry).store(static_cast<std::int64_t>(id) + 1, std::memory_order_relaxed);
        return made;
    }

    // Takes `count` ids at once (one write of the shared counter instead
    // of one per item), their chunks made; `run` must be used up or
    // released.
    void take_run(RUN& run, std::size_t count)
    {
        run = {};
        if (count == 0) return;
        const std::size_t first = m_size->fetch_add(count, std::memory_order_acq_rel);
        if (first >= CAPACITY || CAPACITY - first < count) {
            m_size->fetch_sub(count, std::memory_order_acq_rel);
            throw std::length_error("timing netlist table full");
        }
        for (std::size_t c = chunk_of(first); c <= chunk_of(first + count - 1); ++c) chunk_for_create(c);
        run = {first, first + count};
        // The run's first entries are written next: their lines are asked
        // for at once, so that the misses overlap instead of stalling one by
        // one (a block's run is a few entries; more would not stay cached).
        for (std::size_t id = first; id < first + std::min<std::size_t>(count, PREFETCHED); ++id) {
            const char* bytes = reinterpret_cast<const char*>(&find_chunk(chunk_of(id))->entries[entry_of(id)]);
            for (std::size_t at = 0; at < sizeof(ENTRY); at += 64) __builtin_prefetch(bytes + at, 1, 3);
        }
    }

    // Gives back the ids of the run not handed out: to the counter when no
    // id was taken after them, else they become freed slots, as if made
    // and deleted.
    void release_run(RUN& run) noexcept
    {
        std::size_t end = run.end;
        if (run.next < end && m_size->compare_exchange_strong(end, run.next, std::memory_order_acq_rel)) {
            run = {};
            return;
        }
        for (std::size_t id = run.next; id < run.end; ++id) {
            ENTRY& entry = find_chunk(chunk_of(id))->entries[entry_of(id)];
            ::new (static_cast<void*>(entry.bytes)) T();
            word(entry).store(FREED, std::memory_order_relaxed);
        }
        if (run.end > run.next) m_freed.fetch_add(run.end - run.next, std::memory_order_acq_rel);
        run = {};
    }

    // Frees a live entry: its item is reset to a default one.
    void free(std::size_t id)
    {
        CHUNK* chunk = find_chunk(chunk_of(id));
        if (chunk == nullptr) return;
        ENTRY& entry = chunk->entries[entry_of(id)];
        if (word(entry).load(std::memory_order_relaxed) <= 0) return;
        word(entry).store(FREED, std::memory_order_relaxed);
        *item(entry) = T{};
        m_freed.fetch_add(1, std::memory_order_acq_rel);
    }

    // The id of a live item of this table; false for a freed item, a null
    // pointer or one outside the table. The pointer is not read.
    bool find(const T* wanted, std::size_t& id) const
    {
        if (wanted == nullptr) return false;
        const std::less<const T*> before;
        const std::size_t count = size();
        const std::size_t chunks = count == 0 ? 0 : chunk_of(count - 1) + 1;
        for (std::size_t c = 0; c < chunks; ++c) {
            const CHUNK* chunk = find_chunk(c);
            if (chunk == nullptr) continue;
            const T* first = item(chunk->entries[0]);
            const T* last = item(chunk->entries[CHUNK_SIZE - 1]);
            if (before(wanted, first) || before(last, wanted)) continue;
            const auto offset = static_cast<std::size_t>(reinterpret_cast<const char*>(wanted) -
                                                         reinterpret_cast<const char*>(first));
            const std::size_t e = offset / sizeof(ENTRY);
            if (offset % sizeof(ENTRY) != 0 || item(chunk->entries[e]) != wanted) return false;
            id = c * CHUNK_SIZE + e;
            return id < count && word(chunk->entries[e]).load(std::memory_order_relaxed) > 0;
        }
        return false;
    }

    // Makes a chunk ready for a later create() unless SPARES are ready:
    // taken from the heap or a huge-page block by the calling thread, so
    // that the thread creating the items (which may hold a lock of its own)
    // does not wait for the memory; the next huge-page block, too, once the
    // current one runs low. Safe to call while another thread creates. Without locks: a call that finds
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
            prepare_next_block();
        } catch (...) {
            m_preparing.store(false, std::memory_order_release);
            throw;
        }
        m_preparing.store(false, std::memory_order_release);
    }

    ROZ_CHUNKED_TABLE() : m_pages(std::make_unique<std::atomic<PAGE*>[]>(PAGES)) {}
    // Takes its ids from `counter` (zero, outliving the table) instead of a
    // counter of its own, before any id is handed out: writers that take
    // ids of two tables one after the other (a block's nodes, then its
    // edges) then pull one line from the last writer instead of two.
    void share_id_counter(std::atomic<std::size_t>& counter)
    {
        if (m_size->load(std::memory_order_relaxed) != 0 || counter.load(std::memory_order_relaxed) != 0)
            throw std::logic_error("a table's id counter is shared before any id is taken");
        m_size = &counter;
    }
    ROZ_CHUNKED_TABLE(const ROZ_CHUNKED_TABLE&) = delete;
    ROZ_CHUNKED_TABLE& operator=(const ROZ_CHUNKED_TABLE&) = delete;
    ~ROZ_CHUNKED_TABLE()
    {
        // Freed items hold a default one. Every word is left unbuilt, so
        // that the blocks go to the next table ready for use (see
        // map_faulted_block).
        const std::size_t count = size();
        for (std::size_t id = 0; id < count; ++id) {
            CHUNK* chunk = find_chunk(chunk_of(id));
            if (chunk == nullptr) continue;
            ENTRY& entry = chunk->entries[entry_of(id)];
            if (word(entry).load(std::memory_order_relaxed) == UNBUILT) continue;
            item(entry)->~T();
            entry.raw_word = UNBUILT;
        }
        for (std::atomic<CHUNK*>& spare : m_spares) release_chunk(spare.exchange(nullptr));
        for (std::size_t p = 0; p < PAGES; ++p) {
            PAGE* page = m_pages[p].exchange(nullptr);
            if (page == nullptr) continue;
            for (std::atomic<CHUNK*>& chunk : *page) release_chunk(chunk.exchange(nullptr));
            delete page;
        }
        for (std::vector<void*>* blocks : {&m_blocks, &m_ready_blocks})
            for (void* block : *blocks)
                if (!roz_keep_table_block(block, sizeof(ENTRY))) vek_detail::unmap_huge(block, BLOCK_BYTES);
        // Room never handed out was never faulted in: not kept (a table
        // taking a kept block does not fault it in).
        if (m_room_left != 0) vek_detail::unmap_huge(m_room_next, m_room_left * BLOCK_BYTES);
    }

private:
    static constexpr std::size_t PREFETCHED = 16;
    static constexpr std::int64_t UNBUILT = 0;
    static constexpr std::int64_t FREED = -1;
    // Plain bytes, valid as zeroed memory: the word says whether the item
    // is built and live.
    struct alignas(64) ENTRY {
        std::int64_t raw_word;
        alignas(T) unsigned char bytes[sizeof(T)];
    };
    struct CHUNK {
        ENTRY entries[CHUNK_SIZE];
    };
    static_assert(std::is_trivially_default_constructible_v<CHUNK> && std::is_trivially_destructible_v<CHUNK>);
    static std::atomic_ref<std::int64_t> word(ENTRY& entry) { return std::atomic_ref<std::int64_t>(entry.raw_word); }
    static std::atomic_ref<std::int64_t> word(const ENTRY& entry)
    {
        return std::atomic_ref<std::int64_t>(const_cast<std::int64_t&>(entry.raw_word));
    }
    static T* item(ENTRY& entry) { return std::launder(reinterpret_cast<T*>(entry.bytes)); }
    static const T* item(const ENTRY& entry) { return std::launder(reinterpret_cast<const T*>(entry.bytes)); }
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

    // A new zeroed chunk: from the heap while the table is small, then from
    // the current huge-page block. Blocks are faulted in whole by the thread
    // that maps them, before any chunk of them is handed out, and outside
    // the lock (usually ahead of need, by prepare_spare_chunk).
    CHUNK* make_chunk()
    {
        void* room = nullptr;
        bool from_heap = false;
        {
            const std::unique_lock<std::mutex> hold = hold_blocks();
            if (m_heap_chunks < HEAP_CHUNKS || CHUNKS_PER_BLOCK == 0) {
                ++m_heap_chunks;
                from_heap = true;
            } else {
                room = carve_locked();
            }
        }
        // The first chunks of every table come from the heap, which may grow
        // for them: not under the lock that the other writers' chunks take.
        if (from_heap) room = heap_chunk_room();
        if (room == nullptr) {
            // No block ready: this thread maps one. Writers that find none
            // at once each map their own: every block is kept for use.
            void* block = map_faulted_block();
            const std::unique_lock<std::mutex> hold = hold_blocks();
            install_block_locked(block);
            room = carve_locked();
        }
        if (room == nullptr) throw std::bad_alloc();
        return ::new (room) CHUNK;
    }
    void* heap_chunk_room()
    {
        void* room = ::operator new(sizeof(CHUNK), std::align_val_t(alignof(CHUNK)));
        std::memset(room, 0, sizeof(CHUNK));
        return room;
    }
    // The next chunk of the current block (moving on to the next block when
    // it is used up); null when no block has room.
    void* carve_locked()
    {
        if ((m_blocks.empty() || m_block_used == CHUNKS_PER_BLOCK) && !m_ready_blocks.empty()) {
            m_blocks.reserve(m_blocks.size() + 1);
            m_blocks.push_back(m_ready_blocks.back());
            m_ready_blocks.pop_back();
            m_block_used = 0;
        }
        if (m_blocks.empty() || m_block_used == CHUNKS_PER_BLOCK) return nullptr;
        return static_cast<char*>(m_blocks.back()) + m_block_used++ * sizeof(CHUNK);
    }
    // A mapped block joins the ready ones, to be carved once the current
    // block is used up.
    void install_block_locked(void* block)
    {
        try {
            m_ready_blocks.push_back(block);
        } catch (...) {
            vek_detail::unmap_huge(block, BLOCK_BYTES);
            throw;
        }
    }
    void* map_faulted_block()
    {
        bool ready = false;
        if (void* kept = roz_take_kept_table_block(sizeof(ENTRY), ready)) {
            // Only the words say what an entry holds: the items of a chunk
            // are built in place when made. A block of a table like this one
            // comes with its words cleared, and is not written here: its
            // lines would then be this thread's, and every other writer
            // would take each of its entries' lines over from this thread's
            // cache. Another table's block has its words where this table
            // has item bytes.
            for (std::size_t c = 0; c < CHUNKS_PER_BLOCK; ++c) {
                CHUNK* chunk = ::new (static_cast<char*>(kept) + c * sizeof(CHUNK)) CHUNK;
                if (!ready)
                    for (ENTRY& entry : chunk->entries) entry.raw_word = UNBUILT;
            }
            return kept;
        }
        void* block = take_mapped_block();
        fault_in(block, BLOCK_BYTES);
        return block;
    }
    // The next fresh block of the table's mapped room, mapping more when it
    // is used up: a group of blocks at a time, twice as many as before up
    // to GROUP_BLOCKS. Every mapping holds the process's address-space lock
    // for writing, and every thread that takes a page fault meanwhile
    // sleeps: a table of 70 blocks maps 7 times instead of 70.
    void* take_mapped_block()
    {
        const std::lock_guard<std::mutex> hold(m_room_mutex);
        if (m_room_left == 0) {
            const std::size_t group = std::clamp<std::size_t>(m_room_mapped, 1, GROUP_BLOCKS);
            m_room_next = static_cast<char*>(vek_detail::map_huge(group * BLOCK_BYTES));
            m_room_left = group;
            m_room_mapped += group;
        }
        void* block = m_room_next;
        m_room_next += BLOCK_BYTES;
        --m_room_left;
        return block;
    }
    // Maps and faults in the next block once the current one is three
    // quarters used, so that the chunks after it are ready without a wait.
    void prepare_next_block()
    {
        if (CHUNKS_PER_BLOCK == 0) return;
        {
            const std::unique_lock<std::mutex> hold = hold_blocks();
            if (m_heap_chunks < HEAP_CHUNKS || !m_ready_blocks.empty()) return;
            if (!m_blocks.empty() && 4 * m_block_used < 3 * CHUNKS_PER_BLOCK) return;
        }
        void* block = map_faulted_block();
        const std::unique_lock<std::mutex> hold = hold_blocks();
        install_block_locked(block);
    }
    // Faults in fresh zeroed memory by writing a zero into every 4 kB page
    // (the first write into a huge page brings in the whole page). Not with
    // madvise(MADV_POPULATE_WRITE): that holds the process's address-space
    // lock while it clears the block, and every thread that grows its heap
    // meanwhile (brk, mprotect) sleeps until it is done; a write fault
    // locks only this mapping.
    static void fault_in(void* memory, std::size_t bytes) noexcept
    {
        volatile unsigned char* bytes_at = static_cast<volatile unsigned char*>(memory);
        for (std::size_t at = 0; at < bytes; at += 4096) bytes_at[at] = 0;
    }
    // Gives back a chunk's memory unless it is part of a block (which goes
    // with the blocks); its items are destroyed already.
    void release_chunk(CHUNK* chunk) noexcept
    {
        if (chunk == nullptr || in_blocks(chunk)) return;
        ::operator delete(static_cast<void*>(chunk), std::align_val_t(alignof(CHUNK)));
    }
    bool in_blocks(const CHUNK* chunk) noexcept
    {
        const std::unique_lock<std::mutex> hold = hold_blocks();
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
    // The block lock, its wait timed (writers share it).
    std::unique_lock<std::mutex> hold_blocks()
    {
        if (!m_block_mutex.try_lock()) roz_wait_for_held_lock(m_block_mutex, 0);
        return std::unique_lock<std::mutex>(m_block_mutex, std::adopt_lock);
    }
    std::size_t m_heap_chunks = 0;
    std::vector<void*> m_blocks;
    std::size_t m_block_used = 0;
    // Blocks mapped and faulted in ahead of need: the next to be carved.
    std::vector<void*> m_ready_blocks;
    // Mapped room not yet handed out as blocks (take_mapped_block).
    static constexpr std::size_t GROUP_BLOCKS = 16;
    std::mutex m_room_mutex;
    char* m_room_next = nullptr;
    std::size_t m_room_left = 0;
    std::size_t m_room_mapped = 0;

    std::unique_ptr<std::atomic<PAGE*>[]> m_pages;
    // Every creator writes the counter: on a line of its own, away from
    // what readers of items read (or on a line shared with another table's
    // counter, see share_id_counter).
    alignas(64) std::atomic<std::size_t> m_own_size{0};
    std::atomic<std::size_t>* m_size = &m_own_size;
    alignas(64) std::atomic<std::size_t> m_freed{0};
    // Chunks made ahead of need: two, so that a writer finds one ready
    // while the next is being made.
    static constexpr std::size_t SPARES = 2;
    std::atomic<CHUNK*> m_spares[SPARES] = {};
    std::atomic<bool> m_preparing{false};
};
