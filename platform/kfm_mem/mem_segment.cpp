/*
 * Hands out zeroed heap blocks laid out as header, payload and back guard, and links them in a
 * list that belongs to the segment. The list lets the guard check visit live blocks and lets the
 * destructor free what was never given back. One mutex covers the list and both totals.
 */
#include "kfm_mem/mem_segment.h"

#include "kfm_mem/mem_manager.h"

#include "kfm_msg/msg_internal_error.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::uint64_t k_front_guard = 0x4d454d5f46524f4eULL;
constexpr std::uint64_t k_back_guard = 0x4d454d5f4241434bULL;

} // namespace

// The alignment rounds the header's size up, so the payload right behind it is aligned for
// ordinary types. With 8-byte fields and 16-byte alignment, 40 bytes become 48.
struct alignas(alignof(std::max_align_t)) MEM_SEGMENT::BLOCK_HEADER {
    BLOCK_HEADER* prev;
    BLOCK_HEADER* next;
    std::size_t size;
    const MEM_SEGMENT* owner;
    std::uint64_t front_guard;
};

namespace {

using HEADER = MEM_SEGMENT::BLOCK_HEADER;

unsigned char* payload(HEADER* h)
{
    return reinterpret_cast<unsigned char*>(h + 1);
}

bool guards_intact(const HEADER* h)
{
    std::uint64_t back;
    // The back guard follows the payload directly and may be unaligned, for example after 5 bytes,
    // so it is copied out rather than read through a pointer.
    std::memcpy(&back, reinterpret_cast<const unsigned char*>(h + 1) + h->size, sizeof back);
    return h->front_guard == k_front_guard && back == k_back_guard;
}

} // namespace

MEM_SEGMENT::MEM_SEGMENT(std::string name) : m_name(std::move(name))
{
    MEM_MANAGER::register_segment(this);
}

MEM_SEGMENT::~MEM_SEGMENT()
{
    // Must come before the blocks are freed: a guard check holds the list mutex while it walks, so
    // none can still be reading them afterwards.
    MEM_MANAGER::unregister_segment(this);
    while (m_head != nullptr) {
        HEADER* next = m_head->next;
        std::free(m_head);
        m_head = next;
    }
}

void* MEM_SEGMENT::allocate(std::size_t bytes)
{
    // Without this test the sum below could wrap around and yield a block far too small.
    if (bytes > SIZE_MAX - sizeof(HEADER) - sizeof(std::uint64_t)) throw std::bad_alloc();
    // A request for 0 bytes still gets a header and guard, and so a distinct address.
    void* raw = std::calloc(1, sizeof(HEADER) + bytes + sizeof(std::uint64_t));
    if (raw == nullptr) throw std::bad_alloc();
    HEADER* h = static_cast<HEADER*>(raw);
    h->size = bytes;
    h->owner = this;
    h->front_guard = k_front_guard;
    std::memcpy(payload(h) + bytes, &k_back_guard, sizeof k_back_guard);

    // The block is complete before it is linked, so another thread's guard check never sees it
    // half filled.
    std::lock_guard<std::mutex> lock(m_mutex);
    h->prev = nullptr;
    h->next = m_head;
    if (m_head != nullptr) m_head->prev = h;
    m_head = h;
    m_bytes += bytes;
    ++m_blocks;
    return payload(h);
}

void MEM_SEGMENT::deallocate(void* block)
{
    if (block == nullptr) return;
    HEADER* h = static_cast<HEADER*>(block) - 1;
    // Both checks run before the block is unlinked. When the report throws, the block stays in its
    // list and can still be released later.
    if (h->owner != this)
        MSG_INTERNAL_ERROR::report("Block given back to segment " + m_name + " that it did not allocate", "MEM",
                                   "platform/kfm_mem/mem_segment", __LINE__);
    if (!guards_intact(h))
        MSG_INTERNAL_ERROR::report("Memory guard broken in a block of segment " + m_name, "MEM",
                                   "platform/kfm_mem/mem_segment", __LINE__);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A block without a predecessor is the head, so the head moves on instead.
        if (h->prev != nullptr) h->prev->next = h->next;
        else m_head = h->next;
        if (h->next != nullptr) h->next->prev = h->prev;
        m_bytes -= h->size;
        --m_blocks;
    }
    h->owner = nullptr;
    h->front_guard = 0;
    std::free(h);
}

std::size_t MEM_SEGMENT::bytes_in_use() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
}

std::size_t MEM_SEGMENT::block_count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks;
}

std::size_t MEM_SEGMENT::count_broken_guards() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t broken = 0;
    for (const HEADER* h = m_head; h != nullptr; h = h->next)
        if (!guards_intact(h)) ++broken;
    return broken;
}
