// The routing elements between which an RT LAB's clock pulse is shaped.
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_physical_timing_mz.h"
#include "vrl/dax/test/dax_test_fixture.h"
#include "vrl_roz/roz_re_hop_manager.h"
#include "vrl_roz/roz_re_network_atom_manager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class DAX_MZPT_API : public DAX_PHYSICAL_TIMING_API {
public:
    DAX_MZPT_API(MOLP_DIE_INFO* die, const ROZ_RE_HOP_MANAGER* hops)
    {
        set_device_for_test(15, 593, die);
        set_re_hop_manager_for_test(hops);
    }
};

} // namespace

TEST(DaxMiradontePulses, UpstreamClockElementsAreTheFirstTwoClockElementsAboveTheLab)
{
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("KVS10");
    ASSERT_TRUE(die->is_data_loaded(MOLP_DIE_DATA_ROUTE) || die->load(MOLP_DIE_DATA_ROUTE, ""));
    std::vector<std::uint32_t> clock_elements;
    for (MOLP_GID gid : die->get_route_info()->gids(static_cast<MOLP_ELEMENT>(282))) {
        clock_elements.push_back(gid);
        if (clock_elements.size() == 2) break;
    }
    ASSERT_EQ(clock_elements.size(), 2u);
    ASSERT_NE(clock_elements[0] & 0x80000000u, 0u) << "routing elements lie in the clock network";

    // c clocks b through three hops: root -> middle -> leaf (b's clock).
    struct CASE {
        std::uint32_t root;
        const char* error;
    };
    const CASE cases[] = {
        {clock_elements[0], ""},
        {300u, "Could not find RE GIDs for source and/or destination clock ports of upstream BCM for atom b."},
    };
    for (const CASE& c : cases) {
        DAX_FIXTURE g("KVS10", true);
        KRB_ATOM_ITERM* clock = g.b->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(7));
        g.c->get_preferred_oterm()->insert_fanout(clock);
        auto& blc = *g.chip->get_blc_re_network();
        const int root = blc.append_root(static_cast<int>(c.root));
        const int middle = blc.append_child(root, static_cast<int>(clock_elements[1]));
        blc.append_child(middle, static_cast<int>(0x80000000u | 77u));
        ROZ_RE_TERMINAL_MAP::get().bind_source(c.root, g.c->get_preferred_oterm());
        ROZ_RE_TERMINAL_MAP::get().bind_sink(0x80000000u | 77u, clock);
        ROZ_NETLIST* netlist = ROZ_MANAGER::get()->create_roz_netlist(g.cmp);
        const ROZ_RE_NETWORK_ATOM_MANAGER networks(g.chip->get_atom_netlist(),
                                                   DAX_DELAY_ANNOTATOR(g.cmp).get_re_networks(), false, false);
        ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
        ASSERT_NE(hops->create_re_tree(g.c->get_preferred_oterm(), networks), -1);
        const int leaf = hops->get_re_hop_for_iterm(clock);
        ASSERT_NE(leaf, -1);

        DAX_MZPT_API api(die, hops);
        const DAX_PHYSICAL_TIMING_ANNOTATOR_MZ annotator(&api, "rt_lab", false);
        std::uint32_t source = 0, destination = 0;
        int source_hop = 0, destination_hop = 0;
        EXPECT_EQ(internal_error_of([&] {
                      annotator.find_upstream_clock_re_gids(g.b, source, destination, source_hop, destination_hop, 282,
                                                            282);
                  }),
                  c.error);
        if (*c.error != 0) continue;
        EXPECT_EQ(destination, clock_elements[1]);
        EXPECT_EQ(source, clock_elements[0]);
        EXPECT_EQ(source_hop, hops->get_parent(hops->get_parent(leaf)));
        EXPECT_EQ(destination_hop, leaf) << "the LAB's own clock hop";

        // An atom without clock input, and an interface without hops.
        EXPECT_EQ(internal_error_of([&] {
                      annotator.find_upstream_clock_re_gids(g.a, source, destination, source_hop, destination_hop, 282,
                                                            282);
                  }),
                  "Could not find clock iterm for atom a");
        DAX_MZPT_API bare(die, nullptr);
        const DAX_PHYSICAL_TIMING_ANNOTATOR_MZ lost(&bare, "rt_lab", false);
        EXPECT_EQ(internal_error_of([&] {
                      lost.find_upstream_clock_re_gids(g.b, source, destination, source_hop, destination_hop, 282, 282);
                  }),
                  "Atom b requires RE hop information to correctly annotate, but the RE hop manager could not be "
                  "loaded.");
    }
}
