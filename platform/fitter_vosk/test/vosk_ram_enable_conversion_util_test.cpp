// The RAM-enable conversion singleton: made by the flow library as its own
// subclass, deleted once, never left dangling.
#include "fitter_vosk/vosk_utility_bodies.h"

#include <gtest/gtest.h>

namespace {

class COUNTED_UTIL : public VOSK_RAM_ENABLE_CONVERSION_UTIL {
public:
    static COUNTED_UTIL* create(int* deleted)
    {
        auto* utility = new COUNTED_UTIL(deleted);
        s_utility = utility;
        return utility;
    }
    ~COUNTED_UTIL() override { ++*m_deleted; }

private:
    explicit COUNTED_UTIL(int* deleted) : m_deleted(deleted) {}
    int* m_deleted;
};

using UTIL = VOSK_RAM_ENABLE_CONVERSION_UTIL;

TEST(VoskRamEnableConversionUtil, DestroyDeletesTheSingletonOnce)
{
    int deleted = 0;
    UTIL::destroy_utility();
    EXPECT_EQ(UTIL::get_utility(), nullptr);

    COUNTED_UTIL* utility = COUNTED_UTIL::create(&deleted);
    EXPECT_EQ(UTIL::get_utility(), utility);
    UTIL::destroy_utility();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(UTIL::get_utility(), nullptr);
    UTIL::destroy_utility();
    EXPECT_EQ(deleted, 1);

    // Deleted by its owner directly, it takes itself out of the singleton.
    delete COUNTED_UTIL::create(&deleted);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(UTIL::get_utility(), nullptr);
    UTIL::destroy_utility();
    EXPECT_EQ(deleted, 2);
}

} // namespace
