/*
 * Exercises the memory figures, the default segment, guard checking and the module registry
 * against the real heap. The guard test damages a block on purpose, expects both the global check
 * and the release to fail, then repairs it so that it can be freed. Tests on the default segment
 * compare with totals taken at the start, since other code may hold blocks there.
 */
#include "kfm_mem/mem_initializer.h"
#include "kfm_mem/mem_manager.h"
#include "kfm_msg/msg_internal_error.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer by a macro, Clang through __has_feature. The feature test has its
// own nested condition because a preprocessor lacking it could not parse the expression.
#define MEM_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEM_TEST_ASAN 1
#endif
#endif

TEST(MemManager, FiguresAreRealAndPeakCoversCurrent)
{
    const std::uint64_t before = mem_get_current_bytes();
    const std::size_t big = 64u << 20;
    auto block = std::make_unique<char[]>(big);
    // Pages normally become resident when first written, so the block must be filled before the
    // resident size is compared.
    std::memset(block.get(), 1, big);
    EXPECT_GE(mem_get_current_bytes(), before + big);

    const std::uint64_t current = MEM_MANAGER::current_total_memory();
    EXPECT_GE(current, big) << "the touched block is resident";
    EXPECT_GE(MEM_MANAGER::peak_total_memory(), current);
    block.reset();
    // AddressSanitizer keeps freed blocks in quarantine, still resident.
#ifndef MEM_TEST_ASAN
    EXPECT_LT(mem_get_current_bytes(), before + big);
#endif
}

TEST(MemManager, DefaultSegmentHandsOutZeroedBlocks)
{
    MEM_SEGMENT* s = MEM_MANAGER::get_default_segment();
    ASSERT_EQ(s, MEM_MANAGER::get_default_segment());
    const std::size_t blocks = s->block_count();
    const std::size_t bytes = s->bytes_in_use();

    auto* a = static_cast<unsigned char*>(s->allocate(24));
    // An empty request counts as a block but adds no bytes, hence 2 more blocks and 24 more bytes
    // below.
    void* b = s->allocate(0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % alignof(std::max_align_t), 0u);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(a[i], 0) << i;
    EXPECT_EQ(s->block_count(), blocks + 2);
    EXPECT_EQ(s->bytes_in_use(), bytes + 24);
    // Fills the payload to its last byte; the check that follows must not throw.
    std::memset(a, 0xff, 24);
    MEM_MANAGER::check_memory_guards();

    s->deallocate(a);
    s->deallocate(b);
    s->deallocate(nullptr);
    EXPECT_EQ(s->block_count(), blocks);
    EXPECT_EQ(s->bytes_in_use(), bytes);
}

TEST(MemManager, BrokenGuardIsFoundByCheckAndOnRelease)
{
    auto s = std::make_unique<MEM_SEGMENT>("scratch");
    auto* p = static_cast<unsigned char*>(s->allocate(16));
    // The guard byte is saved so that the block can be repaired and released below.
    const unsigned char saved = p[16];
    // XOR with a nonzero value changes the byte whatever it held.
    p[16] ^= 0x5a; // one byte past the end
    EXPECT_EQ(s->count_broken_guards(), 1u);
    try {
        MEM_MANAGER::check_memory_guards();
        ADD_FAILURE() << "check passed";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_NE(e.condition().find("scratch"), std::string::npos) << e.condition();
        EXPECT_EQ(e.module(), "MEM");
    }
    // A refused release must leave the block in place, or the second attempt after the repair
    // would fail.
    EXPECT_THROW(s->deallocate(p), MSG_INTERNAL_ERROR_EXCEPTION);
    p[16] = saved;
    s->deallocate(p);

    MEM_SEGMENT other("other");
    void* q = other.allocate(8);
    // The refusal must also leave the block with its owner, which releases it next.
    EXPECT_THROW(s->deallocate(q), MSG_INTERNAL_ERROR_EXCEPTION) << "foreign block";
    other.deallocate(q);

    void* leaked = s->allocate(8);
    (void)leaked; // freed with the segment
    s.reset();
    MEM_MANAGER::check_memory_guards(); // a destroyed segment is no longer checked
}

TEST(MemInitializer, RecordsModulesWhileAlive)
{
    EXPECT_FALSE(MEM_INITIALIZER::is_initialized("ZZTEST"));
    {
        MEM_INITIALIZER first("ZZTEST");
        // Two initialisers bring the count to 2; leaving the scope lowers it to 0 and removes the
        // entry.
        MEM_INITIALIZER second("ZZTEST");
        EXPECT_EQ(first.module(), "ZZTEST");
        EXPECT_TRUE(MEM_INITIALIZER::is_initialized("ZZTEST"));
        EXPECT_FALSE(MEM_INITIALIZER::is_initialized("ZZTES"));
    }
    EXPECT_FALSE(MEM_INITIALIZER::is_initialized("ZZTEST"));
    EXPECT_FALSE(MEM_INITIALIZER::is_initialized(nullptr));
}
