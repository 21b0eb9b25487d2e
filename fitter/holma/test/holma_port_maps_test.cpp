// Port maps on the pipelining part: the hub keeps a port-map director and an
// atom-netlist state there and not on KVS10, the routing stages rebuild the
// maps with routing, and the port-map check finds the maps and the routing
// in agreement until an atom the routing reaches loses its block ports.
#include "fitter/holma/test/holma_fit_fixture.h"
#include "db_j4h4_krb/j4h4_check_op.h"
#include "db_j4h4_krb/j4h4_director.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_j4h4_krb/j4h4_port_map_interface.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_routing.h"
#include "fitter/gande/gande_env.h"
#include "vlg_wapl/wapl_bundle.h"

#include <algorithm>
#include <string>
#include <vector>

TEST(HolmaPortMaps, OnlyThePipeliningPartKeepsPortMapsAndTheCheckComparesThemWithTheRouting)
{
    for (const char* part : {"KVS10", "KVS10P"}) {
        SCOPED_TRACE(part);
        const bool pipelining = std::string(part) == "KVS10P";
        J4H4_DIRECTOR::clear_runs();
        // Untimed: the route-end rebuild of the timing netlist still runs
        // on the pipelining part, over the port maps.
        FIT_FIXTURE f(HUB_SETUP().on_part(part).switch_off("holma_fit_timing"));
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        GANDE_ENV& env = *GANDE_ENV::get_env();
        EXPECT_EQ(env.get_j4h4_director() != nullptr, pipelining);
        EXPECT_EQ(env.get_atom_netlist_state() != nullptr, pipelining);
        ASSERT_TRUE(holma_test_fit_through_routing());
        const std::vector<J4H4_DIRECTOR::RUN>& runs = J4H4_DIRECTOR::get_runs();
        if (!pipelining) {
            holma_shutdown_fitter();
            continue;
        }
        // The prefit builds the maps without routing; after routing the
        // pipelining part rebuilds them with it.
        ASSERT_FALSE(runs.empty());
        EXPECT_FALSE(runs.front().routing);
        EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [](const J4H4_DIRECTOR::RUN& r) { return r.routing; }));
        EXPECT_GT(runs.back().num_in_blocks, 0u);

        WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
        ASSERT_NE(bundle, nullptr);
        ASSERT_NE(bundle->get_port_map_db(), nullptr);
        const J4H4_PORT_MAP_INTERFACE* maps = J4H4_PORT_MAP_INTERFACE::get_instance(bundle->get_port_map_db());
        KRB_CHIP_DB_ENTRY* chip = env.get_chip_db_entry();
        ASSERT_NE(chip->get_routing(), nullptr);
        ASSERT_FALSE(chip->get_routing()->empty());

        J4H4_CHECK_OP check(maps);
        EXPECT_TRUE(check.work(chip));
        EXPECT_GT(check.get_num_checked_terms(), 0);
        EXPECT_GT(check.get_num_checked_routed_terms(), 0);
        EXPECT_EQ(check.get_num_unmapped_terms(), 0);
        EXPECT_EQ(check.get_num_unmapped_routed_terms(), 0);

        // A routed counter bit whose block ports are forgotten: both the
        // terminal check and the routing comparison miss it.
        const KRB_ATOM_NODE* bit = atom_named(env, "cnt[1]");
        ASSERT_NE(bit, nullptr);
        j4h4_unmap_atom_terms(*bundle->get_port_map_db(), bit);
        EXPECT_FALSE(check.work(chip));
        EXPECT_GT(check.get_num_unmapped_terms(), 0);
        EXPECT_GT(check.get_num_unmapped_routed_terms(), 0);
        holma_shutdown_fitter();
    }
}
