#pragma once
// Node storage of one hash table: blocks that grow from about ten nodes to
// 5376 bytes, carved front to back. There is no per-node free; the whole pool
// goes at once. Once a pool has made CHUNKED_AFTER bytes of blocks, the
// buffers of its further blocks are cut from huge-page chunks (see
// vek_big_memory.h); the blocks themselves stay the same.
#include "h/vek_big_memory.h"

#include <cstdint>
#include <cstdlib>
#include <new>

struct VEK_NODE_POOL_BLOCK {
    VEK_NODE_POOL_BLOCK* next;
    char* buffer;
    char* cursor;          // next free byte
    std::uint32_t remaining;
    bool in_chunk;         // the buffer belongs to a chunk of the pool

    std::uint32_t size() const { return static_cast<std::uint32_t>(cursor - buffer) + remaining; }
};

class VEK_NODE_POOL {
public:
    explicit VEK_NODE_POOL(std::uint32_t first_block_size) : m_block_size(first_block_size) {}
    ~VEK_NODE_POOL()
    {
        for (VEK_NODE_POOL_BLOCK* b = m_head; b;) {
            VEK_NODE_POOL_BLOCK* next = b->next;
            if (!b->in_chunk) std::free(b->buffer);
            delete b;
            b = next;
        }
        for (CHUNK* c = m_chunks; c;) {
            CHUNK* next = c->next;
            vek_detail::unmap_huge(c->base, CHUNK_BYTES);
            delete c;
            c = next;
        }
    }

    static constexpr std::size_t CHUNK_BYTES = vek_detail::HUGE_PAGE_BYTES;
    static constexpr std::uint64_t CHUNKED_AFTER = std::uint64_t(4) << 20;
    VEK_NODE_POOL(const VEK_NODE_POOL&) = delete;
    VEK_NODE_POOL& operator=(const VEK_NODE_POOL&) = delete;

    // 8-byte aligned storage of BYTES bytes (rounded up to a multiple of 8).
    void* allocate(std::size_t bytes)
    {
        std::uint32_t n = static_cast<std::uint32_t>((bytes + 7) & ~std::size_t(7));
        if (m_head && m_head->remaining >= n) return carve(m_head, n);
        VEK_NODE_POOL_BLOCK* second = m_head ? m_head->next : nullptr;
        if (second && second->remaining >= n) {
            void* p = carve(second, n);
            VEK_NODE_POOL_BLOCK* old_head = m_head;
            m_head = second;
            old_head->next = nullptr;
            refile(old_head);
            return p;
        }
        std::uint32_t size = n;
        if (n < m_block_size) {
            size = size_class(m_block_size);
            if (--m_countdown == 0) {
                m_countdown = m_countdown_reset;
                m_block_size = m_block_size * 2 < m_max_block_size ? m_block_size * 2 : m_max_block_size;
            }
        }
        VEK_NODE_POOL_BLOCK* block = new_block(size);
        void* p = carve(block, n);
        if (block->remaining <= m_min_rest) {
            append_tail(block);
        } else if (!m_head) {
            m_head = m_tail = block;
        } else {
            VEK_NODE_POOL_BLOCK* old_head = m_head;
            block->next = old_head->next;
            m_head = block;
            if (m_tail == old_head) m_tail = block;
            old_head->next = nullptr;
            refile(old_head);
        }
        return p;
    }

    // Block size actually made for a requested block size S.
    static std::uint32_t size_class(std::uint32_t s)
    {
        auto round_up = [](std::uint32_t v, std::uint32_t m) { return (v + m - 1) / m * m; };
        if (s <= 8) return 8;
        if (s <= 64) return round_up(s, 8);
        if (s <= 128) return round_up(s, 16);
        if (s <= 256) return round_up(s, 32);
        if (s <= 512) return round_up(s, 64);
        if (s <= 1024) return round_up(s, 128);
        if (s <= 1792) return 1792;
        if (s <= 2688) return 2688;
        if (s <= 4032) return 4032;
        if (s <= 5376) return 5376;
        if (s <= 8128) return 8128;
        return (s + 103) / 64 * 64 - 40;
    }

    std::uint32_t block_size() const { return m_block_size; }
    std::uint8_t countdown() const { return m_countdown; }
    // Current block first, then blocks with room by descending room, full
    // blocks last.
    const VEK_NODE_POOL_BLOCK* head() const { return m_head; }
    const VEK_NODE_POOL_BLOCK* tail() const { return m_tail; }

private:
    static void* carve(VEK_NODE_POOL_BLOCK* block, std::uint32_t n)
    {
        void* p = block->cursor;
        block->cursor += n;
        block->remaining -= n;
        return p;
    }

    struct CHUNK {
        CHUNK* next;
        char* base;
    };

    VEK_NODE_POOL_BLOCK* new_block(std::uint32_t size)
    {
        const std::uint32_t rounded = (size + 7u) & ~7u;
        const bool in_chunk = m_made_bytes >= CHUNKED_AFTER && rounded <= CHUNK_BYTES / 8;
        m_made_bytes += size;
        if (!in_chunk) {
            char* buffer = static_cast<char*>(std::calloc(size, 1));
            if (!buffer) throw std::bad_alloc();
            return new VEK_NODE_POOL_BLOCK{nullptr, buffer, buffer, size, false};
        }
        if (m_chunk_left < rounded) {
            CHUNK* chunk = new CHUNK{m_chunks, nullptr};
            try {
                chunk->base = static_cast<char*>(vek_detail::map_huge(CHUNK_BYTES));
            } catch (...) {
                delete chunk;
                throw;
            }
            m_chunks = chunk;
            m_chunk_cursor = chunk->base;
            m_chunk_left = CHUNK_BYTES;
        }
        char* buffer = m_chunk_cursor;
        m_chunk_cursor += rounded;
        m_chunk_left -= rounded;
        return new VEK_NODE_POOL_BLOCK{nullptr, buffer, buffer, size, true};
    }

    void append_tail(VEK_NODE_POOL_BLOCK* block)
    {
        block->next = nullptr;
        if (m_tail) m_tail->next = block;
        else m_head = block;
        m_tail = block;
    }

    // Puts a block that left the head back in order: after the head, in front
    // of the first block with no more room than it; nearly full blocks last.
    void refile(VEK_NODE_POOL_BLOCK* block)
    {
        if (block->remaining <= m_min_rest) {
            append_tail(block);
            return;
        }
        VEK_NODE_POOL_BLOCK* before = m_head;
        while (before->next && before->next->remaining > block->remaining) before = before->next;
        if (!before->next) {
            append_tail(block);
            return;
        }
        block->next = before->next;
        before->next = block;
    }

    std::uint8_t m_countdown = 4;
    std::uint8_t m_countdown_reset = 4;
    std::uint32_t m_block_size;
    std::uint32_t m_max_block_size = 4096;
    std::uint32_t m_min_rest = 7;
    VEK_NODE_POOL_BLOCK* m_head = nullptr;
    VEK_NODE_POOL_BLOCK* m_tail = nullptr;
    std::uint64_t m_made_bytes = 0;
    CHUNK* m_chunks = nullptr;
    char* m_chunk_cursor = nullptr;
    std::size_t m_chunk_left = 0;
};
