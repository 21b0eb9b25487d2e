/*
 * Checks the message locations that PEV_UTIL makes from instance names, and the internal errors it
 * raises for null objects. Both tests build a small namespace rooted at "top" and look at the
 * message afterwards.
 */
#include "db_pev/pev_util.h"

#include "db_zal/zal.h"
#include "kfm_msg/msg.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Flattens each location to "key = source", so one vector comparison checks the count, the order
// and both halves of each location.
std::vector<std::string> locations(const MSG_POST& msg)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < msg.get_location_count(); ++i)
        out.push_back(msg.get_location_key(i) + " = " + msg.get_location_schema(i).describe());
    return out;
}

TEST(PevUtil, InstanceNameLocationsCarryTheNamePath)
{
    ZAL_NAMESPACE ns("top");
    ZAL_INSTANCE_NAME* reg = ns.create_instance_name_from_path("u1|reg");
    MSG_E msg;
    PEV_UTIL::add_iname_location_to_msg(&msg, reg, false);
    PEV_UTIL::add_iname_location_to_msg(&msg, reg, true);
    // The root is the edge case of the short path: without its only element nothing would be left,
    // so "top" is expected.
    PEV_UTIL::add_iname_location_to_msg(&msg, ns.get_root(), true);
    EXPECT_EQ(locations(msg), (std::vector<std::string>{"top|u1|reg = top|u1|reg", "u1|reg = u1|reg", "top = top"}));
    EXPECT_EQ(msg.get_location_schema(0).get_location_type(), MSG_LOCATION_SOURCE_FILE);

    const MSG_RECORD record = msg.make_record();
    EXPECT_EQ(record.locations.front(), "top|u1|reg");
}

TEST(PevUtil, MissingObjectsAreInternalErrors)
{
    ZAL_NAMESPACE ns("top");
    MSG_E msg;
    struct {
        const char* condition;
        std::function<void()> call;
    } const cases[] = {
        {"msg != NULL", [&] { PEV_UTIL::add_iname_location_to_msg(nullptr, ns.get_root(), false); }},
        {"iname != NULL", [&] { PEV_UTIL::add_iname_location_to_msg(&msg, nullptr, false); }},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no internal error for " << c.condition;
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            EXPECT_EQ(e.condition(), c.condition);
            EXPECT_EQ(e.module(), "PEV");
        }
    }
    // The name is checked before anything is attached, so the failed calls must leave the message
    // without locations.
    EXPECT_EQ(msg.get_location_count(), 0u);
}

} // namespace
