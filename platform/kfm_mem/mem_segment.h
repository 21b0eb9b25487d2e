#pragma once
// A named memory segment: zero-filled blocks from the heap, each fenced by
// guard words so that a write past either end of a block is found by the
// next guard check or when the block is given back.
#include <cstddef>
#include <mutex>
#include <string>

class MEM_SEGMENT {
public:
    explicit MEM_SEGMENT(std::string name);
    // Gives back every block still held.
    ~MEM_SEGMENT();
    MEM_SEGMENT(const MEM_SEGMENT&) = delete;
    MEM_SEGMENT& operator=(const MEM_SEGMENT&) = delete;

    const std::string& name() const { return m_name; }

    // A zero-filled block aligned for any type; throws std::bad_alloc.
    void* allocate(std::size_t bytes);
    // Gives a block of this segment back; null is ignored. A block whose
    // guards are broken, or that this segment did not hand out, is an
    // internal error.
    void deallocate(void* block);

    std::size_t bytes_in_use() const;
    std::size_t block_count() const;

    // The number of live blocks with a broken guard.
    std::size_t count_broken_guards() const;

    struct BLOCK_HEADER;

private:
    std::string m_name;
    mutable std::mutex m_mutex;
    BLOCK_HEADER* m_head = nullptr;
    std::size_t m_bytes = 0;
    std::size_t m_blocks = 0;
};
