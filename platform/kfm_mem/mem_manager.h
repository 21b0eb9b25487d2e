#pragma once
// The process's memory: its default segment, the memory figures that
// reports print, and the guard check that flow stages run between steps.
#include "kfm_mem/mem_segment.h"

#include <cstdint>

class MEM_MANAGER {
public:
    // The segment that outside factories allocate from unless told
    // otherwise. It lives until the process ends.
    static MEM_SEGMENT* get_default_segment();

    // Resident memory of the process now, in bytes.
    static std::uint64_t current_total_memory();
    // The most resident memory the process has had, in bytes; never less
    // than the current figure.
    static std::uint64_t peak_total_memory();

    // Checks the guards of every live block of every segment; a broken guard
    // is an internal error naming the segment.
    static void check_memory_guards();

private:
    // Every segment takes part in the guard check while it lives.
    friend class MEM_SEGMENT;
    static void register_segment(MEM_SEGMENT* segment);
    static void unregister_segment(MEM_SEGMENT* segment);
};

// Heap bytes the process has allocated and not yet freed (the resident
// size when the heap keeps no figures).
std::uint64_t mem_get_current_bytes();
