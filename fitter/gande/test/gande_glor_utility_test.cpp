// Post-fit debug taps: when the processing runs, how targets are found,
// what the connection pass rewires, and the ports it makes through
// partition boundaries.
#include "fitter/gande/gande_glor_utility.h"
#include "fitter/gande/gande_tov_pr_utility.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "comp_quickmend/quickmend_values.h"
#include "comp_tov/tov_design.h"
#include "comp_zof_facade/cmp_facade.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "comp_tov/tov_state.h"
#include "comp_tov/tov_utils.h"
#include "db_hep/hep_lcell_util.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_boundary_port.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_ini.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "vlg_molp/molp_die_info.h"
#include "db_kub/kub_folder_object.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_table_object.h"
#include "db_zal/zal_if_json.h"
#include "kfm_vek/vek_md5.h"
#include "legality_tuskarn/tuskarn_manager.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_j4h4_krb/j4h4_port_map_interface.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr const char* PREFIX = "VELTRIM_CREATED_PORT_FOR_POSTFIT_TAP~";

// The example design whose analyser probes five signals: one partition down
// (u_a|cnt), two down (u_a|u_b|deep), a global clock, a missing name and one
// behind a partition that may not change (u_locked|hidden).
struct TAP_HUB {
    explicit TAP_HUB(HUB_SETUP setup = HUB_SETUP(), int snapshot = TOV_STATE::PLANNED)
        : fixture((setup.design = "postfit_taps", setup.switch_on("msg_debug_GANDE")))
    {
        GANDE_GLOR_UTILITY::reset_for_test();
        ZAL_IF_JSON::reset();
        set_snapshot(snapshot);
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
    }
    ~TAP_HUB()
    {
        env.reset();
        GANDE_GLOR_UTILITY::reset_for_test();
        ZAL_IF_JSON::reset();
    }
    static void set_snapshot(int snapshot)
    {
        TOV_DATABASE_UTILS::set_current_snapshot(TOV_ROOT::get()->get_design(""), snapshot, false, false);
    }
    KRB_ATOM_NODE* atom(const std::string& name) const
    {
        return env->get_atom_netlist()->get_atom(name, KRB_TRAVERSE::FULL_HIERARCHICAL);
    }
    KRB_ATOM_OTERM* oterm(const std::string& name) const { return atom(name)->get_preferred_oterm(); }
    // The input of the analyser's blackbox that probe N drives.
    KRB_ATOM_ITERM* probe_input(int n) const
    {
        return atom("u_ela")->cast_to_blackbox()->get_port_by_name("probe" + std::to_string(n));
    }
    // The signal that now reaches probe N (through every boundary).
    std::string probe_source(int n) const
    {
        const KRB_ATOM_OTERM* source = probe_input(n)->get_source(KRB_TRAVERSE::HIERARCHICAL);
        return source != nullptr ? source->get_string_hpath() : "";
    }
    const GANDE_GLOR_UTILITY::OTERM_TABLE& oterm_table(const std::string& partition)
    {
        GANDE_GLOR_UTILITY::build_oterm_name_cache(cache);
        return cache[std::size_t(partition_named(partition)->get_id())];
    }
    static TOV_PARTITION* partition_named(const std::string& name)
    {
        for (TOV_PARTITION* p : TOV_ROOT::get()->get_design("")->get_partitions())
            if (p->get_name() == name) return p;
        return nullptr;
    }
    // Atoms whose name carries the created-port prefix, and blackbox outputs
    // named so.
    int created_ports() const
    {
        int count = 0;
        for (const KRB_ATOM_NODE* node : env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            if (node->is_port() && node->get_string_hpath().find(PREFIX) != std::string::npos) ++count;
        return count;
    }
    int created_box_outputs() const
    {
        int count = 0;
        for (const KRB_ATOM_NODE* node : env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            if (node->is_box())
                for (const KRB_ATOM_OTERM* o : node->oterms())
                    if (o != nullptr && o->get_string_hpath().find(PREFIX) != std::string::npos) ++count;
        return count;
    }
    int atom_count() const { return env->get_atom_netlist()->size(KRB_TRAVERSE::FULL_HIERARCHICAL); }

    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
    std::vector<GANDE_GLOR_UTILITY::OTERM_TABLE> cache;
};

bool process(bool* netlist_changed = nullptr, bool* periphery_changed = nullptr)
{
    return GANDE_GLOR_UTILITY::process_postfit_wavetrap_assignments_if_necessary(netlist_changed, periphery_changed);
}

int connected_entries()
{
    int count = 0;
    for (const auto& entry : GANDE_GLOR_UTILITY::get_report_list()) count += entry.connected ? 1 : 0;
    return count;
}

const KUB_TABLE_OBJECT* tap_table(const CMP_FACADE* cmp)
{
    const KUB_OBJECT* folder = cmp->get_report()->get_main_folder_r()->find_object("Fitter");
    const auto* fitter = dynamic_cast<const KUB_FOLDER_OBJECT*>(folder);
    return fitter != nullptr ? dynamic_cast<const KUB_TABLE_OBJECT*>(fitter->find_object("Post-Fit Debug Taps"))
                             : nullptr;
}

} // namespace

// The entry point over its switches and snapshots.
TEST(GandeGlor, EntryRunsOnceUnlessAskedAndRestartsAfterTheReports)
{
    {
        TAP_HUB hub(HUB_SETUP().switch_on("gande_glor_disable"));
        bool changed = true, periphery = true;
        EXPECT_TRUE(process(&changed, &periphery));
        EXPECT_FALSE(changed);
        EXPECT_FALSE(periphery);
        EXPECT_EQ(GANDE_GLOR_UTILITY::get_attempt_count(), 0u);
        EXPECT_EQ(hub.probe_source(0), "");
    }
    {
        // Reports before any processing do nothing.
        TAP_HUB hub;
        GANDE_GLOR_UTILITY::generate_glor_reports(true);
        EXPECT_EQ(tap_table(hub.fixture.cmp), nullptr);
        // The first call connects the two reachable probes and changes the
        // netlist; a second call retries only what failed.
        bool changed = false;
        ASSERT_TRUE(process(&changed));
        EXPECT_TRUE(changed);
        EXPECT_EQ(hub.probe_source(0), "u_a|cnt");
        EXPECT_EQ(hub.probe_source(1), "u_a|u_b|deep");
        EXPECT_EQ(GANDE_GLOR_UTILITY::get_retry_list().size(), 3u);
        ASSERT_TRUE(process(&changed));
        EXPECT_FALSE(changed);
        EXPECT_EQ(GANDE_GLOR_UTILITY::get_attempt_count(), 2u);
        EXPECT_EQ(hub.fixture.debug_lines_with("GLOR was already run (l_glor_attempt=2)").size(), 1u);
        // The report step hands over one row per port and lets the analyser
        // go; the next call asks a new one.
        GANDE_GLOR_UTILITY::generate_glor_reports(true);
        const KUB_TABLE_OBJECT* table = tap_table(hub.fixture.cmp);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->get_number_of_rows(), 6);
        EXPECT_EQ(table->get_row(1)->get_texts(), (std::vector<std::string>{"u_ela|probe0", "u_a|cnt", "yes"}));
        EXPECT_EQ(table->get_row(4)->get_texts(), (std::vector<std::string>{"u_ela|probe3", "no_such|signal", "no"}));
        EXPECT_FALSE(GANDE_GLOR_UTILITY::has_analyser());
        ASSERT_TRUE(process());
        EXPECT_TRUE(GANDE_GLOR_UTILITY::has_analyser());
        EXPECT_EQ(hub.fixture.debug_lines_with("GLOR: Found 5 post-fit tap connections").size(), 2u);
    }
    // Without reruns a second call stops early, except in the final snapshot.
    for (const int snapshot : {int(TOV_STATE::PLANNED), int(TOV_STATE::FINAL)}) {
        TAP_HUB hub(HUB_SETUP(), snapshot);
        cfg_set_off("gande_allow_rerun_glor");
        ASSERT_TRUE(process());
        ASSERT_TRUE(process());
        EXPECT_EQ(hub.fixture.debug_lines_with("GLOR skipped (no need to re-run)").size(),
                  snapshot == TOV_STATE::FINAL ? 0u : 1u)
            << snapshot;
        EXPECT_EQ(hub.fixture.debug_lines_with("Rerun GLOR in finalize").size(), snapshot == TOV_STATE::FINAL ? 1u : 0u);
    }
    // A probe on a node that is no port: the analyser's answer is bad, now
    // and later, until the report step.
    {
        TAP_HUB hub;
        ZAL_CREATE_ASGN_INFO stray(WOB_SECTION_TYPE_CHIP, WOB_VARIABLE_POST_FIT_TAP, "u_a|cnt");
        stray.target_text = "u_a|u_b|deep";
        hub.fixture.cmp->get_cap_inst()->create_assignment(stray);
        hub.fixture.cmp->get_cap_inst()->post_process_wildcard(true);
        EXPECT_FALSE(process());
        EXPECT_FALSE(process());
        EXPECT_EQ(hub.probe_source(0), "");
        EXPECT_EQ(hub.fixture.debug_lines_with("GLOR: skipped because an earlier glor call failed!").size(), 2u);
        GANDE_GLOR_UTILITY::generate_glor_reports(false);
        EXPECT_FALSE(process());
    }
}

// The quickmend flow's exits come before any attempt: with taps only on
// recompiles, a compile that asks for none; a stage every partition skips;
// each fix-up flow. A recompile that asks for the taps does process them.
TEST(GandeGlor, QuickmendFlowsLeaveTheTapsAloneUnlessARecompileAsksForThem)
{
    struct CASE {
        const char* name;
        bool only_on_recompile;
        std::function<void(TAP_HUB&)> set_up;
        bool processed;
        const char* debug_line; // null: none expected
    };
    const CASE cases[] = {
        {"taps only on recompile, none asked", true, [](TAP_HUB&) {}, false, nullptr},
        {"taps only on recompile, asked", true,
         [](TAP_HUB& hub) {
             QUICKMEND_OP::set_process_postfit_wavetrap_assignments(true);
             hub.fixture.cmp->set_quickmend_compile(true);
         },
         true, nullptr},
        {"every partition read-only", false,
         [](TAP_HUB&) {
             for (TOV_PARTITION* p : TOV_ROOT::get()->get_design("")->get_partitions()) p->set_read_only(true);
         },
         false, "Skipped GLOR since QM is skipping the current stage..."},
        {"place fix-up", false, [](TAP_HUB&) { QUICKMEND_OP::set_recompile_flows(true, false, false); }, false, nullptr},
        {"place fix-up with resynthesis", false,
         [](TAP_HUB&) { QUICKMEND_OP::set_recompile_flows(false, true, false); }, false, nullptr},
        {"hold fix-up", false, [](TAP_HUB&) { QUICKMEND_OP::set_recompile_flows(false, false, true); }, false, nullptr},
    };
    for (const CASE& c : cases) {
        HUB_SETUP setup;
        if (c.only_on_recompile) setup.switch_on("gande_only_run_glor_on_recompile");
        TAP_HUB hub(setup);
        c.set_up(hub);
        bool changed = !c.processed;
        EXPECT_TRUE(process(&changed)) << c.name;
        EXPECT_EQ(changed, c.processed) << c.name;
        EXPECT_EQ(GANDE_GLOR_UTILITY::get_attempt_count(), c.processed ? 1u : 0u) << c.name;
        EXPECT_EQ(hub.probe_source(0), c.processed ? "u_a|cnt" : "") << c.name;
        if (c.debug_line != nullptr) {
            EXPECT_EQ(hub.fixture.debug_lines_with(c.debug_line).size(), 1u) << c.name;
        }
        QUICKMEND_OP::set_recompile_flows(false, false, false);
        QUICKMEND_OP::set_process_postfit_wavetrap_assignments(false);
        for (TOV_PARTITION* p : TOV_ROOT::get()->get_design("")->get_partitions()) p->set_read_only(false);
    }
}

// A second compile in the process starts with no taps of the first.
TEST(GandeGlor, ASecondCompileStartsWithoutTheFirstOnesTaps)
{
    {
        TAP_HUB first;
        ASSERT_TRUE(process());
        EXPECT_EQ(GANDE_GLOR_UTILITY::get_retry_list().size(), 3u);
        first.env.reset(); // the hub goes; the taps go with it
    }
    TAP_HUB second;
    EXPECT_EQ(GANDE_GLOR_UTILITY::get_attempt_count(), 0u);
    EXPECT_TRUE(GANDE_GLOR_UTILITY::get_retry_list().empty());
    EXPECT_FALSE(GANDE_GLOR_UTILITY::has_analyser());
    bool changed = false;
    ASSERT_TRUE(process(&changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(second.probe_source(0), "u_a|cnt");
}

TEST(GandeGlor, LookupFindsOnlyTappableNamesBelowThePartitionRoot)
{
    TAP_HUB hub;
    const GANDE_GLOR_UTILITY::OTERM_TABLE a = hub.oterm_table("a");
    const ZAL_INSTANCE_NAME* u_a = TAP_HUB::partition_named("a")->get_instance_name();
    EXPECT_EQ(GANDE_GLOR_UTILITY::find_tap_target("u_a|cnt", u_a, a, nullptr), hub.oterm("u_a|cnt"));
    // Outside the root, or read back as another path.
    EXPECT_EQ(GANDE_GLOR_UTILITY::find_tap_target("u_locked|hidden", u_a, a, nullptr), nullptr);
    EXPECT_EQ(GANDE_GLOR_UTILITY::find_tap_target("u_a|u_a|cnt", u_a, a, nullptr), nullptr);
    // An output pad is traced back through its pad input (25) and the output
    // buffer's input (9) to the blackbox output that drives it.
    const GANDE_GLOR_UTILITY::OTERM_TABLE top = hub.oterm_table("Top");
    const ZAL_INSTANCE_NAME* root = hub.fixture.cmp->get_cap_inst()->get_root();
    EXPECT_EQ(GANDE_GLOR_UTILITY::find_tap_target("dout", root, top, nullptr),
              hub.atom("u_a")->cast_to_blackbox()->get_oterm_port_by_name("dout"));
    // A clock that feeds global inputs.
    EXPECT_EQ(GANDE_GLOR_UTILITY::find_tap_target("clk~ibuf", root, top, nullptr), nullptr);
    // The current driver is always tappable, a pad never otherwise.
    const KRB_ATOM_OTERM* pad = hub.oterm("din");
    EXPECT_TRUE(GANDE_GLOR_UTILITY::is_tappable(pad, false, pad, TOV_STATE::PLANNED));
    EXPECT_FALSE(GANDE_GLOR_UTILITY::is_tappable(pad, false, nullptr, TOV_STATE::PLANNED));
    EXPECT_TRUE(GANDE_GLOR_UTILITY::is_tappable(hub.oterm("u_a|cnt"), false, nullptr, TOV_STATE::PLANNED));
    // din~ibuf feeds both partitions' blackboxes.
    EXPECT_TRUE(GANDE_GLOR_UTILITY::drives_other_nodes(hub.oterm("din~ibuf"), hub.atom("u_a")));
    EXPECT_FALSE(GANDE_GLOR_UTILITY::drives_other_nodes(hub.oterm("u_a|cnt"), hub.atom("u_a|dout")));
}

TEST(GandeGlor, GlobalSignalsAreTappedOnlyWhenAllowed)
{
    TAP_HUB hub(HUB_SETUP().switch_on("gande_glor_allow_tap_global"));
    const ZAL_INSTANCE_NAME* root = hub.fixture.cmp->get_cap_inst()->get_root();
    EXPECT_EQ(GANDE_GLOR_UTILITY::find_tap_target("clk~ibuf", root, hub.oterm_table("Top"), nullptr),
              hub.oterm("clk~ibuf"));
}

TEST(GandeGlor, ConnectionPassTiesFailuresToGroundAndKeepsConnectedReports)
{
    TAP_HUB hub;
    bool changed = false;
    ASSERT_TRUE(process(&changed));
    // Failed probes are tied to ground and kept for the retry, in order.
    const std::vector<GANDE_GLOR_TAP_REQUEST> retry = GANDE_GLOR_UTILITY::get_retry_list();
    ASSERT_EQ(retry.size(), 3u);
    EXPECT_EQ(retry[0].requested, "clk~ibuf");
    EXPECT_EQ(retry[1].requested, "no_such|signal");
    EXPECT_EQ(retry[2].requested, "u_locked|hidden");
    // The analyser's netlist has no ground cell: the inputs are tied to
    // ground, and no atom is made.
    for (int n : {2, 3, 4}) {
        EXPECT_EQ(hub.probe_source(n), "") << n;
        EXPECT_TRUE(hub.probe_input(n)->is_gnd()) << n;
    }
    EXPECT_EQ(hub.fixture.debug_lines_with("not accessible due to partition boundary restrictions").size(), 1u);
    EXPECT_EQ(connected_entries(), 2);
    ASSERT_EQ(GANDE_GLOR_UTILITY::get_report_list().size(), 5u);

    // An empty request goes to ground too and is retried.
    KRB_ATOM_NODE* probe0 = hub.atom("u_ela|probe0");
    changed = false;
    ASSERT_TRUE(GANDE_GLOR_UTILITY::make_connections({{probe0, ""}}, &changed, nullptr));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(hub.probe_input(0)->is_gnd());
    EXPECT_EQ(GANDE_GLOR_UTILITY::get_retry_list().back().requested, "");
    // The report list keeps what was once connected and replaces failures by
    // the entries of their retries.
    EXPECT_EQ(GANDE_GLOR_UTILITY::get_report_list().size(), 3u);
    EXPECT_EQ(connected_entries(), 2);
    ASSERT_TRUE(GANDE_GLOR_UTILITY::make_connections({}, &changed, nullptr));
    EXPECT_EQ(GANDE_GLOR_UTILITY::get_report_list().size(), 2u);
    // With a ground cell in the netlist, failures go to it.
    KRB_ATOM_OTERM* gnd = hub.env->get_atom_netlist()->get_gnd_oterm();
    ASSERT_TRUE(GANDE_GLOR_UTILITY::make_connections({{probe0, "no_such|signal"}}, &changed, nullptr));
    EXPECT_EQ(hub.probe_input(0)->get_source(), gnd);

    // A target that drives the input already: no change, unless pretended.
    ASSERT_TRUE(GANDE_GLOR_UTILITY::make_connections({{probe0, "u_a|cnt"}}, &changed, nullptr));
    EXPECT_TRUE(changed);
    ASSERT_TRUE(GANDE_GLOR_UTILITY::make_connections({{probe0, "u_a|cnt"}}, &changed, nullptr));
    EXPECT_FALSE(changed);
    cfg_set_on("gande_glor_pretend_changed");
    ASSERT_TRUE(GANDE_GLOR_UTILITY::make_connections({{probe0, "u_a|cnt"}}, &changed, nullptr));
    EXPECT_TRUE(changed);
    EXPECT_EQ(hub.probe_source(0), "u_a|cnt");
}

// The ports through partition boundaries, made once per target.
TEST(GandeGlor, PathsMakeOnePortAndOneBoxOutputPerLevelAndReuseThem)
{
    TAP_HUB hub;
    KRB_ATOM_NETLIST* top = hub.env->get_atom_netlist();
    const int atoms = hub.atom_count();
    KRB_ATOM_OTERM* one = GANDE_GLOR_UTILITY::create_path_through_partitions("u_a|cnt", hub.oterm("u_a|cnt"), top, true);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->get_node(), hub.atom("u_a"));
    EXPECT_EQ(hub.created_ports(), 1);
    EXPECT_EQ(hub.created_box_outputs(), 1);
    const std::string name = std::string(PREFIX) + VEK_MD5("u_a|cnt").hex_digest() + "_bp";
    EXPECT_EQ(hub.atom("u_a")->cast_to_blackbox()->get_name(one), name);
    EXPECT_EQ(krb_hier_get_source_oterm(krb_hier_get_equivalent_iterm(one)), hub.oterm("u_a|cnt"));

    KRB_ATOM_OTERM* two =
        GANDE_GLOR_UTILITY::create_path_through_partitions("u_a|u_b|deep", hub.oterm("u_a|u_b|deep"), top, false);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(hub.created_ports(), 3);
    EXPECT_EQ(hub.created_box_outputs(), 3);
    EXPECT_EQ(hub.atom_count(), atoms + 3);

    // The same target again: the same output, no new atom.
    EXPECT_EQ(GANDE_GLOR_UTILITY::create_path_through_partitions("u_a|u_b|deep", hub.oterm("u_a|u_b|deep"), top, false),
              two);
    EXPECT_EQ(hub.atom_count(), atoms + 3);
    EXPECT_EQ(hub.created_box_outputs(), 3);

    // A port that lost its type-20 input gets one again.
    KRB_ATOM_NETLIST* a = hub.atom("u_a")->cast_to_blackbox()->get_child_netlist();
    KRB_ATOM_BOUNDARY_PORT* port = a->get_boundary_port(name);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->get_string_hpath(), "u_a|" + name);
    // Deleting the terminal unlinks it from its source and from the port.
    delete port->get_input_term_by_type(DB_DATA_IN, 0);
    ASSERT_EQ(port->get_input_term_by_type(DB_DATA_IN, 0), nullptr);
    EXPECT_EQ(GANDE_GLOR_UTILITY::create_path_through_partitions("u_a|cnt", hub.oterm("u_a|cnt"), top, false), one);
    ASSERT_NE(port->get_input_term_by_type(DB_DATA_IN, 0), nullptr);
    EXPECT_EQ(port->get_input_term_by_type(DB_DATA_IN, 0)->get_source(), hub.oterm("u_a|cnt"));

    // Behind a partition that may not change: nothing.
    const int before = hub.atom_count();
    EXPECT_EQ(GANDE_GLOR_UTILITY::create_path_through_partitions("u_locked|hidden", hub.oterm("u_locked|hidden"), top,
                                                                 false),
              nullptr);
    EXPECT_EQ(hub.atom_count(), before);

    // The partition declares the created port.
    const std::string description =
        ZAL_IF_JSON::get_stored_text(TAP_HUB::partition_named("b")->get_instance_name());
    EXPECT_NE(description.find("bronek:instrumentation:endpoint_monitor_post_fit:1.0"), std::string::npos);
    EXPECT_NE(description.find(GANDE_GLOR_UTILITY::created_port_name("u_a|u_b|deep")), std::string::npos);
}

// A reconfigurable partition is tapped through its output wire-LUT, at the
// signal the LUT passes on, and no new port leads out of a blackbox that
// lies inside it.
TEST(GandeGlor, AReconfigurablePartitionIsTappedBehindItsWireLutButNeverCrossed)
{
    TAP_HUB hub;
    TOV_PARTITION* a = TAP_HUB::partition_named("a");
    KRB_ATOM_NETLIST* netlist = hub.atom("u_a")->cast_to_blackbox()->get_child_netlist();
    KRB_ATOM_NODE* dout = hub.atom("u_a|dout");
    ZAL_INSTANCE_NAME* name = netlist->get_namespace()->create_instance_name_from_path("u_a|dout~wl", nullptr, true);
    KRB_ATOM_NODE* wire = HEP_LCELL_UTIL::create_wire_lcell_atom(
        DEV_FAMILY_KORVEL, name, dout->get_hierarchy(), hub.oterm("u_a|cnt"),
        dout->get_input_term_by_type(DB_DATA_IN, 0), netlist);
    ASSERT_NE(wire, nullptr);
    wire->get_preferred_oterm()->set_instance_name(std::string_view(name->get_short_hpath()));
    const ZAL_INSTANCE_NAME* u_a = a->get_instance_name();

    // A standard partition: the wire cell is a signal of its own.
    EXPECT_EQ(GANDE_GLOR_UTILITY::find_tap_target("u_a|dout~wl", u_a, hub.oterm_table("a"), nullptr),
              wire->get_preferred_oterm());

    a->set_kind(TOV_PARTITION::KIND_RECONFIGURABLE);
    TUSKARN::MANAGER::get()->add_region("a", TUSKARN::INVALID_ID, {"u_a"}, true, 2, 1, 9, 6);
    GANDE_TOV_PR_UTILITY::get_new_instance();
    struct PR_GONE {
        ~PR_GONE()
        {
            GANDE_TOV_PR_UTILITY::destroy_instance();
            TUSKARN::MANAGER::get()->reset_regions();
        }
    } gone;
    EXPECT_EQ(GANDE_GLOR_UTILITY::find_tap_target("u_a|dout~wl", u_a, hub.oterm_table("a"), nullptr),
              hub.oterm("u_a|cnt"));
    // The blackbox of partition b lies inside the reconfigurable partition:
    // no port leads out through it. The box of a itself lies in the static
    // top, so a's own signals still come out.
    KRB_ATOM_NETLIST* top = hub.env->get_atom_netlist();
    const int atoms = hub.atom_count();
    EXPECT_EQ(GANDE_GLOR_UTILITY::create_path_through_partitions("u_a|u_b|deep", hub.oterm("u_a|u_b|deep"), top,
                                                                 false),
              nullptr);
    EXPECT_EQ(hub.atom_count(), atoms);
    EXPECT_NE(GANDE_GLOR_UTILITY::create_path_through_partitions("u_a|cnt", hub.oterm("u_a|cnt"), top, false),
              nullptr);
    EXPECT_EQ(hub.created_ports(), 1);
}

// Routing is edited only in the final snapshot of a device with the
// register-pipelining fabric (family trait 202): only then does the pass
// stitch the chip's networks and remove the routing of rewired inputs.
// In the final snapshot of a part with pipelining registers the pass
// removes the routing of the inputs it rewires, from the chip's routing
// where finalisation has moved it there; elsewhere the routing stays.
TEST(GandeGlor, RoutingIsEditedOnlyInTheFinalSnapshotOfAPipeliningDevice)
{
    const struct {
        int snapshot;
        bool pipelining;
        bool edits_routing;
    } cases[] = {
        {TOV_STATE::PLANNED, true, false},
        {TOV_STATE::ROUTED, true, false},
        {TOV_STATE::FINAL, false, false},
        {TOV_STATE::FINAL, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.snapshot);
        TAP_HUB hub(HUB_SETUP().with_traits(c.pipelining ? std::vector<int>{135, 202} : std::vector<int>{135}),
                    c.snapshot);
        // The stitching needs the part's routing graph; the die outlives the
        // test, so it is left as it was found.
        MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance(hub.fixture.cmp->get_part_name());
        struct UNLOAD {
            MOLP_DIE_INFO* die;
            bool was_loaded;
            ~UNLOAD()
            {
                if (!was_loaded) die->unload(MOLP_DIE_DATA_ROUTE);
                KRB_RE_ROUTING_INI::reset_for_test();
            }
        } unload{die, die->is_data_loaded(MOLP_DIE_DATA_ROUTE)};
        ASSERT_TRUE(die->load(MOLP_DIE_DATA_ROUTE, ""));
        // The configuration-bit bundle with the part's port maps.
        WAPL_CHIP chip(WAPL_DEVICE::get_device(hub.fixture.cmp->get_part_name()), 0, true);
        J4H4_PORT_MAP_DB port_maps;
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(&chip, nullptr, &port_maps));
        // The routing lives in the chip's routing: a tree from the ground
        // output to the capture register that probe 1 feeds.
        KRB_RE_ROUTING_INI::set_use_krb_re_routing(true);
        KRB_CHIP_DB_ENTRY* chip_entry = hub.env->get_chip_db_entry();
        if (chip_entry->get_routing() == nullptr)
            chip_entry->adopt_routing(std::make_unique<KRB_RE_ROUTING>(), std::make_unique<KRB_RE_NETLIST>());
        KRB_RE_ROUTING* routing = chip_entry->get_routing();
        std::vector<const KRB_ATOM_ITERM*> captures;
        const KRB_ATOM_OTERM* probe = hub.atom("u_ela|probe1")->get_preferred_oterm();
        for (const KRB_ATOM_ITERM* fanout : probe->fanout(KRB_TRAVERSE::HIERARCHICAL)) captures.push_back(fanout);
        ASSERT_EQ(captures.size(), 1u);
        {
            KRB_RE_ROUTING_MODIFIER modifier(routing, "test");
            const KRB_RE_ROUTING_NODE root = modifier.append_root(40);
            modifier.attach_term(modifier.append_child(modifier.append_child(root, 41), 42),
                                 KRB_RE_TERM_REF::of(*captures.front()));
        }
        ASSERT_EQ(routing->size(), 3u);

        bool changed = false;
        ASSERT_TRUE(process(&changed));
        EXPECT_TRUE(changed);
        EXPECT_EQ(hub.probe_source(1), "u_a|u_b|deep");
        EXPECT_EQ(hub.fixture.debug_lines_with("BEFORE: blc=").size(), c.edits_routing ? 1u : 0u);
        EXPECT_EQ(routing->size(), c.edits_routing ? 0u : 3u);
        routing->clear();
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        J4H4_PORT_MAP_INTERFACE::destroy_instance();
    }
}
