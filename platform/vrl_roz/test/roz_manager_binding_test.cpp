// Binding the timing database's netlist to the analyser.
#include "vrl_roz/roz_manager.h"

#include <gtest/gtest.h>

TEST(RozManagerBinding, BindsOnlyTheCurrentNetlistAfterItsModel)
{
    ROZ_MANAGER::reset();
    ROZ_MANAGER* manager = ROZ_MANAGER::get();
    // A current netlist exists before the refusals below, so they come from the disabled analysis
    // and the lacking model.
    ROZ_NETLIST* netlist = manager->create_roz_netlist(nullptr);
    EXPECT_FALSE(manager->create_empty_roz_model_in_memory()) << "analysis not enabled";
    EXPECT_FALSE(manager->bind_roz_netlist(netlist)) << "no model";
    manager->enable_tov();
    ASSERT_TRUE(manager->create_empty_roz_model_in_memory());
    ROZ_NETLIST other;
    EXPECT_FALSE(manager->bind_roz_netlist(&other));
    // A corner change needs a bound netlist. This refused call isn't counted: after it and the
    // accepted one the count is 1.
    EXPECT_FALSE(manager->change_roz_model_for_current_timing_corner());
    ASSERT_TRUE(manager->bind_roz_netlist(netlist));
    EXPECT_TRUE(manager->is_roz_netlist_bound());
    EXPECT_TRUE(manager->change_roz_model_for_current_timing_corner());
    EXPECT_EQ(manager->get_num_corner_changes(), 1);
    // A replaced netlist is no longer bound.
    manager->delete_roz_netlist();
    manager->create_roz_netlist(nullptr);
    EXPECT_FALSE(manager->is_roz_netlist_bound());
    // The manager object outlives its own reset, so the pointer is still used to see that both
    // states are cleared.
    ROZ_MANAGER::reset();
    EXPECT_FALSE(manager->is_tov_enabled());
    EXPECT_FALSE(manager->has_roz_model_in_memory());
}
