// The incremental utility: its decisions, the previous compile's connection
// data, the routing network it forgets, and the answers it gives while its
// utility slots are empty or filled.
#include "fitter/gande/gande_incremental_slots.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_incremental_utility_impl.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_wud_utility.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "modules/db_kwf/kwf_interface_wrapper.h"

#include <filesystem>
#include <unistd.h>
#include "comp_quickmend/quickmend_values.h"
#include "kfm_gen/gen_process.h"

#include <gtest/gtest.h>

namespace {

struct INCREMENTAL_HUB {
    explicit INCREMENTAL_HUB(HUB_SETUP setup = HUB_SETUP()) : fixture(setup.switch_on("msg_debug_GANDE"))
    {
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        previous_re = env->get_chip_db_entry()->get_re_netlist();
        env->get_chip_db_entry()->set_re_netlist(&re);
    }
    ~INCREMENTAL_HUB()
    {
        env->get_chip_db_entry()->set_re_netlist(previous_re);
        env.reset();
    }
    GANDE_INCREMENTAL_UTILITY* utility() const { return env->get_netlist_reuse_utility(); }
    GANDE_INCREMENTAL_UTILITY_IMPL* impl() const { return utility()->get_impl(); }
    KRB_ATOM_NODE* atom(const std::string& name) const { return env->get_atom_netlist()->get_atom(name); }

    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
    // The previous compile's routing-element netlist, empty until a test
    // fills it.
    KRB_RE_NETLIST re;
    KRB_RE_NETLIST* previous_re = nullptr;
};

// A preservation utility that answers otherwise than the empty slot.
class ANSWERING_WUD : public GANDE_WUD_UTILITY {
public:
    bool node_can_preserve_routing(const std::string&, unsigned) override { return false; }
    bool get_previous_compile_tile_setting_was_low_power(int) const override { return true; }
    int get_kwf_row_clock_capacity_reduction(int, int) const override { return 3; }
    bool partition_preserves_routing(int) const override { return true; }
};

class HIDING_EMPTY_FLOW : public GANDE_EMPTY_UTILITY {
public:
    bool is_empty_flow_enabled() const override { return true; }
    bool has_locked_nodes() const override { return false; }
};

} // namespace

// Whether enough nets keep their routing for an incremental timing update:
// constrained x 100 / (nets + 1) above 90.
TEST(GandeIncrementalUtility, IncrementalTimingRunsAboveNinetyPercentOfConstrainedNets)
{
    INCREMENTAL_HUB hub;
    const struct {
        int nets, constrained;
        bool answer;
    } cases[] = {{0, 0, false}, {0, 1, true}, {10, 10, false}, {11, 11, true},
                 // Counts past 21 million nets: the percentage needs 64 bits.
                 {30000000, 29000000, true}, {30000000, 20000000, false}};
    for (const auto& c : cases) {
        hub.utility()->set_constrained_route_stats(c.nets, c.constrained);
        EXPECT_EQ(hub.utility()->should_run_incremental_dat(), c.answer) << c.nets << " " << c.constrained;
    }
    hub.utility()->set_constrained_route_stats(-1, 0);
    EXPECT_EQ(internal_error_of([&] { hub.utility()->should_run_incremental_dat(); }), "m_num_nets >= 0");
    hub.utility()->set_constrained_route_stats(0, -1);
    EXPECT_EQ(internal_error_of([&] { hub.utility()->should_run_incremental_dat(); }), "m_num_constrained_nets >= 0");
}

// A delay chain is optimisable only with a periphery end; the first 50 are
// listed, all are counted.
TEST(GandeIncrementalUtility, DelayChainsNeedAPeripheryEndAndFiftyAreListed)
{
    INCREMENTAL_HUB hub;
    // The counter: registers fed by input buffers (clock, clear, enable) and
    // output buffers fed by registers; logic-cell to register links are core.
    EXPECT_TRUE(hub.utility()->any_optimizable_delay_chains());
    const std::size_t counter_chains = hub.fixture.debug_lines_with("Modifiable delay chain for iterm").size();
    ASSERT_GT(counter_chains, 0u);
    ASSERT_LT(counter_chains, 50u);
    // Registers fed by the clear input, up to 120 periphery-fed inputs.
    KRB_ATOM_NETLIST* netlist = hub.env->get_atom_netlist();
    KRB_ATOM_OTERM* clear = hub.atom("clr_n~ibuf")->get_preferred_oterm();
    for (std::size_t i = counter_chains; i < 120; ++i) {
        auto* ff = new KRB_ATOM_NODE(KRB_ATOM_KORVEL_FF_ENUM);
        ff->set_instance_name("extra_ff" + std::to_string(i));
        netlist->add_node(ff, false);
        hub.env->get_design()->insert_atom(ff, false);
        clear->insert_fanout(ff->create_iterm_by_type(DB_ACLR, 0));
    }
    hub.fixture.capture.debug_lines.clear();
    EXPECT_TRUE(hub.utility()->any_optimizable_delay_chains());
    EXPECT_EQ(hub.fixture.debug_lines_with("Modifiable delay chain for iterm").size(), 50u);
    EXPECT_EQ(hub.fixture.debug_lines_with("INCREMENTAL: Found 120 modifiable delay chains").size(), 1u);
    // An atom that may not change has no optimisable chain.
    hub.atom("cnt[0]")->set_modifiable(false);
    EXPECT_FALSE(hub.utility()->allowed_to_optimize_delay_chain(hub.atom("cnt[0]")));
    // With the periphery fixed, the core-to-core links that remain count
    // for nothing.
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom->is_peripheral()) atom->set_modifiable(false);
    hub.fixture.capture.debug_lines.clear();
    EXPECT_FALSE(hub.utility()->any_optimizable_delay_chains());
    EXPECT_EQ(hub.fixture.debug_lines_with("INCREMENTAL: Found 0 modifiable delay chains").size(), 1u);
}

TEST(GandeIncrementalUtility, WithoutConnectionDataSlacksAreUnknownAndRecordsNull)
{
    INCREMENTAL_HUB hub;
    const KRB_ATOM_ITERM* iterm = hub.atom("cnt[0]")->get_input_term_by_type(DB_CLK, 0);
    EXPECT_FALSE(hub.utility()->have_previous_compilation_connection_info());
    EXPECT_FALSE(hub.impl()->load_previous_compilation_connection_info());
    for (const bool second : {false, true}) EXPECT_EQ(hub.utility()->get_previous_compilation_slack(iterm, second), -2147483647);
    EXPECT_EQ(hub.utility()->get_previous_compilation_connection_info(iterm), nullptr);
    EXPECT_EQ(internal_error_of([&] { hub.utility()->get_previous_compilation_slack(nullptr, false); }), "iterm");
    // With a record: its first value, or its second.
    auto info = std::make_unique<LUZ_ATOM_MOD_MANAGER>();
    info->set_iterm_info(iterm, LUZ_ITERM_INFO{-120, 35});
    hub.impl()->set_connection_info(std::move(info));
    EXPECT_TRUE(hub.utility()->have_previous_compilation_connection_info());
    EXPECT_EQ(hub.utility()->get_previous_compilation_slack(iterm, false), -120);
    EXPECT_EQ(hub.utility()->get_previous_compilation_slack(iterm, true), 35);
}

TEST(GandeIncrementalUtility, ClearingTheRoutingKeepsPlacementsOnlyWhenAsked)
{
    for (const bool keep : {true, false}) {
        INCREMENTAL_HUB hub;
        KRB_ATOM_NODE* reg = hub.atom("cnt[0]");
        reg->set_location(reg->get_default_dev_element(), 7);
        KRB_RE_NETLIST* re = hub.env->get_chip_db_entry()->get_re_netlist();
        re->add_node(42);
        ASSERT_TRUE(re->has_nodes());
        hub.utility()->clear_re_network(keep);
        EXPECT_FALSE(re->has_nodes()) << keep;
        EXPECT_EQ(reg->is_placed(), keep);
    }
}

// The answers while the slots are empty, and that a filled slot is asked.
TEST(GandeIncrementalUtility, EmptySlotsGiveFixedAnswersAndFilledSlotsAreAsked)
{
    INCREMENTAL_HUB hub;
    GANDE_INCREMENTAL_UTILITY* u = hub.utility();
    KRB_ATOM_NODE* reg = hub.atom("cnt[0]");
    const KRB_ATOM_OTERM* out = reg->get_preferred_oterm();
    unsigned gid = 77;
    std::string name = "kept";
    EXPECT_TRUE(u->filter_re_kwf(nullptr));
    EXPECT_EQ(u->get_raw_kwf(), nullptr);
    EXPECT_EQ(u->get_kwf_util(true), nullptr);
    EXPECT_EQ(u->get_kwf_row_clock_capacity_reduction(1, 2), 0);
    EXPECT_FALSE(u->has_postfit_fanout(out));
    EXPECT_FALSE(u->partition_preserves_routing(0));
    EXPECT_TRUE(u->does_clock_routing_match_previous_compile("clk~ibuf", 0));
    EXPECT_TRUE(u->does_clock_routing_match_previous_compile(out, 0));
    EXPECT_FALSE(u->get_name_at_gid_from_previous_compilation(3, name));
    EXPECT_EQ(name, "kept");
    EXPECT_FALSE(u->get_previous_compile_tile_setting_was_low_power(0));
    EXPECT_TRUE(u->cache_postfit_gids());
    EXPECT_FALSE(u->has_cached_postfit_gid(reg, gid));
    EXPECT_EQ(gid, 77u);
    EXPECT_TRUE(u->prepare_postfit_nodes_for_refit());
    EXPECT_FALSE(u->is_empty_flow_enabled());
    EXPECT_TRUE(u->determine_hide_set(nullptr));
    EXPECT_TRUE(u->hide_locked_nodes(nullptr));
    EXPECT_TRUE(u->show_locked_nodes(true, false));
    EXPECT_TRUE(u->has_locked_nodes());
    EXPECT_FALSE(u->is_empty_node(reg));
    EXPECT_FALSE(u->has_routing_constraints(reg->get_input_term_by_type(DB_CLK, 0)));
    EXPECT_EQ(internal_error_of([&] { u->has_routing_constraints(nullptr); }), "iterm");
    EXPECT_EQ(internal_error_of([&] { u->has_postfit_fanout(nullptr); }), "oterm");
    EXPECT_FALSE(u->has_recompile_already_met_timing_goal(true));
    EXPECT_FALSE(u->quickmend_says_net_was_preserved(out));
    std::unordered_map<std::string, unsigned> gids{{"stale", 1}};
    EXPECT_FALSE(u->load_gids_from_previous_compilation(gids));
    EXPECT_TRUE(gids.empty());
    EXPECT_FALSE(u->using_post_fit_netlists());

    hub.impl()->set_preservation_utility(std::make_unique<ANSWERING_WUD>());
    hub.impl()->set_empty_utility(std::make_unique<HIDING_EMPTY_FLOW>());
    EXPECT_FALSE(u->does_clock_routing_match_previous_compile("clk~ibuf", 0));
    EXPECT_TRUE(u->get_previous_compile_tile_setting_was_low_power(0));
    EXPECT_EQ(u->get_kwf_row_clock_capacity_reduction(1, 2), 3);
    EXPECT_TRUE(u->partition_preserves_routing(0));
    EXPECT_FALSE(u->partition_preserves_routing(-1));
    EXPECT_TRUE(u->is_empty_flow_enabled());
    EXPECT_FALSE(u->has_locked_nodes());
}

// Routing of a previous compile is kept in a fast fit or from the post-fit
// netlist; in an ordinary compile it is a fault.
// A quickmend recompile has met its timing goal unless it is a fix-up flow
// (placement or hold), where a switch decides; block resynthesis alone is
// no fix-up, and its answer carries the banner of the missing check.
TEST(GandeIncrementalUtility, TimingGoalOfAQuickmendRecompile)
{
    struct CASE {
        const char* flags;
        bool place_fixup, bsyn, hold_fixup;
        bool answer, banner;
    };
    const CASE cases[] = {
        {"-bsyn", false, true, false, true, true},
        {"none", false, false, false, true, true},
        {"-place_fixup", true, false, false, false, false},
        {"-place_fixup -bsyn", true, true, false, false, false},
        {"-hold_fixup", false, false, true, true, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.flags);
        INCREMENTAL_HUB hub(HUB_SETUP().switch_on("msg_debug_GEN"));
        hub.fixture.cmp->set_quickmend_compile(true);
        QUICKMEND_OP::set_recompile_flows(c.place_fixup, c.bsyn, c.hold_fixup);
        gen_reset_hack_warnings_for_test();
        MSG_CAPTURE capture;
        EXPECT_EQ(hub.impl()->has_recompile_already_met_timing_goal(false), c.answer);
        EXPECT_TRUE(capture.has_debug(std::string("qm_timing_met=") + (c.answer ? "1" : "0")));
        bool banner = false;
        for (const std::string& line : capture.debug_lines)
            banner = banner || line.find("Implement an actual timing based check for TOV + QM") != std::string::npos;
        EXPECT_EQ(banner, c.banner);
        QUICKMEND_OP::set_recompile_flows(false, false, false);
        hub.fixture.cmp->set_quickmend_compile(false);
    }
    gen_reset_hack_warnings_for_test();
}

TEST(GandeIncrementalUtility, RoutedNetlistIsAcceptedInFastFitsAndPostFitNetlistCompiles)
{
    const struct {
        const char* name;
        bool eco, post_fit_netlist;
        const char* internal_error;
    } cases[] = {
        {"ordinary", false, false, "Non-ECO flow with RE netlist in pre-fitter!"},
        {"fast fit", true, false, ""},
        {"post-fit netlist", false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        INCREMENTAL_HUB hub;
        hub.fixture.cmp->set_eco_compile(c.eco);
        hub.fixture.cmp->set_castweld_compile_using_post_fit_netlist(c.post_fit_netlist);
        hub.env->get_chip_db_entry()->get_re_netlist()->add_node(42);
        EXPECT_EQ(internal_error_of([&] { hub.utility()->re_to_kwf(); }), c.internal_error);
        hub.env->get_chip_db_entry()->get_re_netlist()->clear_all_data();
    }
}

namespace {

// A preservation utility holding given map routing constraints.
class MAP_WUD : public GANDE_WUD_UTILITY {
public:
    explicit MAP_WUD(const KWF_INTERFACE_WRAPPER* map) : m_map(map) {}
    const KWF_INTERFACE_WRAPPER* get_map_kwf() const override { return m_map; }

private:
    const KWF_INTERFACE_WRAPPER* m_map;
};

struct DETACHED_KWF {
    KWF_INTERFACE_WRAPPER* wrapper = kwf_drl_kwf_wrapper_make_detached();
    ~DETACHED_KWF() { kwf_drl_kwf_wrapper_delete(wrapper); }
};

// A net of the map constraints: its driver stood at GID, its destinations
// are named.
KWF_NET map_net(const std::string& atom, MOLP_GID gid, const std::vector<std::string>& dests)
{
    KWF_NET net;
    net.name = atom;
    net.atom = atom;
    net.port_type = 9;
    net.gid = gid;
    net.steps.push_back(KWF_STEP{{0x80000001u}});
    for (const std::string& d : dests) net.dests.push_back(KWF_DEST{d, MOLP_ILLEGAL_GID, 0});
    return net;
}

HUB_SETUP partitioned_hub() { return HUB_SETUP().on_part("MDS20"); }

} // namespace

// The previous compile's places for soft preservation: each reason to give
// none on its own debug line; then every name of the map constraints but
// those of post-fit partitions whose setting is clear and of atoms a
// preserved placement holds.
TEST(GandeIncrementalUtility, SoftPreservationTakesThePlacesOfQualifyingAtoms)
{
    HUB_SETUP setup = partitioned_hub();
    setup.design = "partitioned";
    INCREMENTAL_HUB hub(setup);
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    auto partition = [&](const char* name) { return design->find_partition(name); };
    std::unordered_map<std::string, unsigned> gids;
    auto answer = [&](const std::string& line) {
        MSG_CAPTURE capture;
        const bool found = hub.impl()->load_gids_from_previous_compilation(gids);
        EXPECT_TRUE(capture.has_debug(line)) << line;
        return found;
    };
    EXPECT_FALSE(answer("load_gids_from_previous_compilation(): no WUD_UTIL"));
    hub.impl()->set_preservation_utility(std::make_unique<MAP_WUD>(nullptr));
    EXPECT_FALSE(answer("load_gids_from_previous_compilation(): no KWF"));

    // A file read without indexing gives no name-to-gid map yet.
    DETACHED_KWF map;
    map.wrapper->add_net(map_net("u_core|stage1", 0x20, {"u_core|inv~comb"}));
    map.wrapper->add_net(map_net("u_pr|r2", 0x30, {"u_pr|buf~comb"}));
    map.wrapper->add_net(map_net("unplaced", MOLP_ILLEGAL_GID, {}));
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("soft_preservation_" + std::to_string(::getpid()) + ".kwf");
    ASSERT_TRUE(map.wrapper->write_text_file(file.string(), false, nullptr));
    DETACHED_KWF unindexed;
    ASSERT_TRUE(unindexed.wrapper->read_file(file.string(), false, false));
    std::filesystem::remove(file);
    hub.impl()->set_preservation_utility(std::make_unique<MAP_WUD>(unindexed.wrapper));
    EXPECT_FALSE(answer("load_gids_from_previous_compilation(): no KWF_MAP"));
    DETACHED_KWF placeless;
    placeless.wrapper->add_net(map_net("unplaced", MOLP_ILLEGAL_GID, {}));
    hub.impl()->set_preservation_utility(std::make_unique<MAP_WUD>(placeless.wrapper));
    EXPECT_FALSE(answer("load_gids_from_previous_compilation(): no KWF_MAP contents"));

    hub.impl()->set_preservation_utility(std::make_unique<MAP_WUD>(map.wrapper));
    EXPECT_FALSE(answer("load_gids_from_previous_compilation(): nothing post-fit and not using Quickmend"));
    for (const char* name : {"Top", "core", "leaf", "pr"}) {
        partition(name)->set_source_kind(3);
        partition(name)->set_partition_setting(0);
    }
    EXPECT_FALSE(answer("load_gids_from_previous_compilation(): no partitions qualified for soft-preservation"));
    // pr keeps its setting: its atoms qualify, unless a preserved
    // placement holds them.
    partition("pr")->set_partition_setting(1);
    std::vector<KRB_ATOM_NODE*> pr_atoms;
    const KSH_BOUNDARY_PORT_MANAGER* bp = hub.env->get_boundary_port_manager();
    for (KRB_ATOM_NODE* atom : hub.env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (bp->get_partition_id(atom) == static_cast<std::uint32_t>(partition("pr")->get_id())) pr_atoms.push_back(atom);
    ASSERT_FALSE(pr_atoms.empty());
    GANDE_DESIGN* gande = hub.env->get_design();
    ASSERT_TRUE(gande->clear_existing_location_constraints());
    for (KRB_ATOM_NODE* atom : pr_atoms)
        gande->apply_atom_location_constraint(
            atom->get_id(), BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(atom->get_default_dev_element(), 9, 2, 0),
                                                      CONSTRAINT_SOURCE_PLACEMENT_LOCK));
    EXPECT_FALSE(answer("load_gids_from_previous_compilation(): no nodes qualified for soft-preservation"));
    ASSERT_TRUE(gande->clear_existing_location_constraints());
    EXPECT_TRUE(answer("load_gids_from_previous_compilation: Found previous placement info for 1 nodes from KWF of " +
                       std::to_string(pr_atoms.size()) + " qualified for soft preservation"));
    EXPECT_EQ(gids, (std::unordered_map<std::string, unsigned>{{"u_pr|r2", 0x30}}));

    // The names at the places the map constraints record.
    std::string name = "kept";
    EXPECT_TRUE(hub.utility()->get_name_at_gid_from_previous_compilation(0x20, name));
    EXPECT_EQ(name, "u_core|stage1");
    EXPECT_FALSE(hub.utility()->get_name_at_gid_from_previous_compilation(0x99, name));
    EXPECT_EQ(name, "u_core|stage1");
    hub.impl()->set_preservation_utility(nullptr);
}

// Merged clock enables: the driver of a clock destination's clock input
// (here the clock's input buffer) takes its net's gid under its name and
// "CLKENA0"; a name two nets claim is dropped.
TEST(GandeIncrementalUtility, MergedClockEnablesTakeTheirClockNetsGids)
{
    HUB_SETUP setup = partitioned_hub();
    setup.design = "partitioned";
    INCREMENTAL_HUB hub(setup);
    for (bool conflict : {false, true}) {
        SCOPED_TRACE(conflict ? "two nets" : "one net");
        DETACHED_KWF map;
        map.wrapper->add_net(map_net("gclk", 0x5, {"u_core|stage1"}));
        if (conflict) map.wrapper->add_net(map_net("gclk2", 0x6, {"u_core|u_leaf|r"}));
        std::unordered_map<std::string, unsigned> gids{{"gclk", 0x5}, {"gclk2", 0x6}};
        MSG_CAPTURE capture;
        hub.impl()->expand_gid_map_for_clk_merging(*map.wrapper, gids);
        EXPECT_EQ(gids.count("clk~ibufCLKENA0"), conflict ? 0u : 1u);
        if (!conflict) {
            EXPECT_EQ(gids["clk~ibufCLKENA0"], 0x5u);
        }
        EXPECT_TRUE(capture.has_debug(conflict ? "GID map expansion: 0" : "GID map expansion: 1"));
        EXPECT_EQ(capture.has_debug("GID_MAP: found conflicting alias clk~ibufCLKENA0 gclk2 (was gclk)"), conflict);
    }
}
