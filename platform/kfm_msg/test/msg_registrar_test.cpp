/*
 * Checks a process-wide table of message ids, kinds and module names that is filled by
 * constructing registrar objects and emptied by destroying them. Each test builds registrars from
 * parallel id and kind arrays, then questions the table through static calls. Because the table
 * outlives each object, scopes and resets decide what is registered at each check. The tests share
 * ids, so every registrar must be gone before the next test starts.
 */
#include "kfm_msg/msg_index.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_registrar.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const unsigned int TST_IDS[] = {900001, 900002, 900003, 900004};
const MSG_POST_TYPE TST_TYPES[] = {MSG_POST_ERROR, MSG_POST_INFO, MSG_POST_WARNING, MSG_POST_WARNING};

TEST(MsgRegistrar, RegistersWhileAliveWithKindsAndModule)
{
    {
        MSG_ID_REGISTRAR registrar(TST_IDS, TST_TYPES, 4, "TSTA");
        EXPECT_EQ(registrar.get_count(), 4);
        EXPECT_EQ(MSG_ID_REGISTRAR::get_registered_count("TSTA"), 4);
        for (int i = 0; i < 4; ++i) {
            // No entry of TST_TYPES is a debug message, so a lookup that returned true without
            // writing the kind would fail the comparison.
            MSG_POST_TYPE type = MSG_POST_DEBUG;
            ASSERT_TRUE(MSG_ID_REGISTRAR::get_type(TST_IDS[i], type));
            EXPECT_EQ(type, TST_TYPES[i]);
        }
        MSG_POST_TYPE type = MSG_POST_DEBUG;
        EXPECT_FALSE(MSG_ID_REGISTRAR::get_type(900099, type));
        // A failed lookup must leave the caller's variable as it was.
        EXPECT_EQ(type, MSG_POST_DEBUG);
    }
    EXPECT_EQ(MSG_ID_REGISTRAR::get_registered_count("TSTA"), 0);
    EXPECT_FALSE(MSG_ID_REGISTRAR::is_registered(900001));
}

TEST(MsgRegistrar, SameIdAndKindFromTwoLibrariesIsShared)
{
    // 900002 is an info message in both lists, so the two registrations agree; 900010 is only in
    // this one.
    const unsigned int shared_ids[] = {900002, 900010};
    const MSG_POST_TYPE shared_types[] = {MSG_POST_INFO, MSG_POST_ERROR};
    auto first = std::make_unique<MSG_ID_REGISTRAR>(TST_IDS, TST_TYPES, 4, "TSTA");
    auto second = std::make_unique<MSG_ID_REGISTRAR>(shared_ids, shared_types, 2, "TSTB");
    EXPECT_EQ(MSG_ID_REGISTRAR::get_registered_count("TSTA"), 4);
    EXPECT_EQ(MSG_ID_REGISTRAR::get_registered_count("TSTB"), 2);
    first.reset();
    EXPECT_TRUE(MSG_ID_REGISTRAR::is_registered(900002)) << "still registered by the second library";
    EXPECT_FALSE(MSG_ID_REGISTRAR::is_registered(900001));
    second.reset();
    EXPECT_FALSE(MSG_ID_REGISTRAR::is_registered(900002));
}

TEST(MsgRegistrar, ConflictingOrUnknownKindsAreInternalErrors)
{
    MSG_ID_REGISTRAR registrar(TST_IDS, TST_TYPES, 4, "TSTA");
    // In the conflicting case 900020 is valid and comes before the clash on 900003, so its absence
    // afterwards shows that entries preceding the bad one are dropped too.
    const unsigned int ids[] = {900020, 900003};
    const MSG_POST_TYPE conflicting[] = {MSG_POST_INFO, MSG_POST_ERROR}; // 900003 is a warning above
    const MSG_POST_TYPE unknown[] = {static_cast<MSG_POST_TYPE>(7), MSG_POST_WARNING};
    struct CASE {
        const MSG_POST_TYPE* types;
        const char* condition;
    } cases[] = {
        {conflicting, "message id 900003 registered as warning and as error"},
        {unknown, "message id 900020 registered with unknown kind 7"},
    };
    for (const CASE& c : cases) {
        try {
            MSG_ID_REGISTRAR bad(ids, c.types, 2, "TSTC");
            ADD_FAILURE() << c.condition << " was accepted";
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            EXPECT_EQ(e.condition(), c.condition);
        }
        EXPECT_EQ(MSG_ID_REGISTRAR::get_registered_count("TSTC"), 0) << "a failed registration leaves nothing behind";
        EXPECT_FALSE(MSG_ID_REGISTRAR::is_registered(900020));
    }
    MSG_POST_TYPE type = MSG_POST_DEBUG;
    ASSERT_TRUE(MSG_ID_REGISTRAR::get_type(900003, type));
    EXPECT_EQ(type, MSG_POST_WARNING);
}

} // namespace
