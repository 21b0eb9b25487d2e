// Numbered wire-LUTs over the example design whose child partition has
// boundary signals into registers that feed LUTRAMs (on both sides) and
// dangling ports of every kind: I/O pad, global, no driver, unused.
#include "gande_tov_wirelut_fixture.h"

#include "comp_tov/tov_partition.h"
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_mapping_model.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"
#include "kfm_blix/blix.h"
#include "db_krb_atom/test/krb_atom_test_fixture.h"

#include <gtest/gtest.h>

namespace wirelut_test {

namespace {

// The name a numbered wire-LUT was based on ("<prefix><n>").
std::string base_name(const KRB_ATOM_NODE* wirelut)
{
    const ZAL_INSTANCE_NAME* name = wirelut != nullptr ? wirelut->get_instance_name() : nullptr;
    return name != nullptr && name->get_parent() != nullptr ? name->get_parent()->get_name() : "";
}

// A register fed by `source` whose output feeds a new LUTRAM, in `netlist`.
void add_utpl_path(KRB_ATOM_NETLIST& netlist, KRB_ATOM_OTERM* source, const std::string& tag)
{
    KRB_ATOM_NODE* reg = krb_test::add_atom(netlist, KRB_ATOM_KORVEL_FF_ENUM, "r_" + tag);
    source->insert_fanout(reg->create_iterm_by_type(DB_DATA_IN));
    KRB_ATOM_NODE* lutram = krb_test::add_atom(netlist, KRB_ATOM_LUTRAM_ENUM, "lram_" + tag);
    krb_test::wire(reg, lutram, DB_PORT_A_DATA_IN);
}

} // namespace

TEST(GandeTovWirelutNumbered, UtplPathsGetOneWireLutOnTheRegistersSide)
{
    WL_HUB hub("wirelut_utpl");
    ASSERT_NE(hub.fixture.cmp, nullptr);
    KRB_ATOM_BLACKBOX* box = hub.atom("u_p")->cast_to_blackbox();
    const int top_before = hub.size("Top"), p_before = hub.size("p");

    // Parent side: after the box output, taking over all its loads.
    ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wirelut_for_utpl_lutram_parent_partition_in_design(*hub.design()));
    const KRB_ATOM_NODE* out_wl = fanout_atom(box->get_oterm_port_by_name("y"));
    ASSERT_NE(out_wl, nullptr);
    EXPECT_EQ(base_name(out_wl), "utpl_lutram_output_port~W0");
    EXPECT_EQ(out_wl->get_parent_netlist(), hub.netlist("Top"));
    EXPECT_EQ(driver_atom(hub.atom("r_y")->get_input_term_by_type(DB_DATA_IN)), out_wl);
    EXPECT_EQ(driver_atom(hub.atom("x~comb")->get_input_term_by_type(DB_DATA_A)), out_wl);
    EXPECT_EQ(hub.size("Top"), top_before + 1);

    // Child side: after the input port; a register reached on its enable
    // does not select the port.
    ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wirelut_for_utpl_lutram_child_partition_in_design(*hub.design()));
    const KRB_ATOM_NODE* in_wl = fanout_atom(hub.port("p", "a")->get_port_output());
    ASSERT_NE(in_wl, nullptr);
    EXPECT_EQ(base_name(in_wl), "utpl_lutram_input_port~W0");
    EXPECT_EQ(in_wl->get_parent_netlist(), hub.netlist("p"));
    EXPECT_EQ(driver_atom(hub.atom("u_p|r_b")->get_input_term_by_type(DB_ENA)), hub.port("p", "b"));
    EXPECT_EQ(hub.size("p"), p_before + 1);

    // Second runs find no register behind the served terminals.
    ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wirelut_for_utpl_lutram_parent_partition_in_design(*hub.design()));
    ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wirelut_for_utpl_lutram_child_partition_in_design(*hub.design()));
    EXPECT_EQ(hub.size("Top"), top_before + 1);
    EXPECT_EQ(hub.size("p"), p_before + 1);

    // A new path behind another box output: the output kind's numbering
    // goes on from the earlier call.
    add_utpl_path(*hub.netlist("Top"), box->get_oterm_port_by_name("z"), "z");
    ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wirelut_for_utpl_lutram_parent_partition_in_design(*hub.design()));
    EXPECT_EQ(base_name(fanout_atom(box->get_oterm_port_by_name("z"))), "utpl_lutram_output_port~W1");
}

// A UTPL path behind a port whose driver's first fan-out across the
// boundaries is global gets no wire-LUT; one behind a port without a driver
// does.
TEST(GandeTovWirelutNumbered, UtplPathsBehindAGlobalSourceArePassedOver)
{
    for (const bool global : {false, true}) {
        WL_HUB hub("wirelut_utpl");
        KRB_ATOM_BLACKBOX* box = hub.atom("u_p")->cast_to_blackbox();
        // Input a and output z lead to registers that feed LUTRAMs: a from
        // r_in in the parent, z from u_p|r_b in the child.
        add_utpl_path(*hub.netlist("Top"), box->get_oterm_port_by_name("z"), "z");
        add_utpl_path(*hub.netlist("p"), hub.port("p", "nodrv")->get_port_output(), "nodrv");
        if (global) {
            for (const char* driver : {"r_in", "u_p|r_b"}) {
                KRB_ATOM_OTERM* q = hub.atom(driver)->get_output_term_by_type(DB_REG_OUT, 0);
                ASSERT_NE(q, nullptr) << driver;
                q->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL)->set_global();
            }
        }
        ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wirelut_for_utpl_lutram_parent_partition_in_design(*hub.design()));
        ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wirelut_for_utpl_lutram_child_partition_in_design(*hub.design()));
        const KRB_ATOM_NODE* after_z = fanout_atom(box->get_oterm_port_by_name("z"));
        const KRB_ATOM_NODE* after_a = fanout_atom(hub.port("p", "a")->get_port_output());
        EXPECT_EQ(base_name(after_z) == "utpl_lutram_output_port~W1", !global) << "z, global " << global;
        EXPECT_EQ(base_name(after_a).rfind("utpl_lutram_input_port~W", 0) == 0, !global) << "a, global " << global;
        EXPECT_EQ(base_name(fanout_atom(hub.port("p", "nodrv")->get_port_output())).rfind("utpl_lutram_input_port~W", 0),
                  0u)
            << "nodrv, global " << global;
    }
}

TEST(GandeTovWirelutNumbered, TopPartitionPortWithoutBoxTerminalIsPassedOver)
{
    WL_HUB hub("wirelut_utpl");
    KRB_ATOM_NETLIST* top = hub.netlist("Top");
    KRB_ATOM_BOUNDARY_PORT* port = krb_test::add_port(*top, "tp", true);
    add_utpl_path(*top, port->get_port_output(), "tp");
    ASSERT_TRUE(GANDE_TOV_WIRELUT::input_port_feeds_utpl_lutram_in_child(port));
    const int top_before = hub.size("Top");
    ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wirelut_for_utpl_lutram_child_partition_in_design(*hub.design()));
    EXPECT_EQ(hub.size("Top"), top_before);
    EXPECT_EQ(base_name(fanout_atom(hub.port("p", "a")->get_port_output())), "utpl_lutram_input_port~W0");
}

TEST(GandeTovWirelutNumbered, DanglingPortsGetASink)
{
    WL_HUB hub("wirelut_utpl");
    KRB_ATOM_BLACKBOX* box = hub.atom("u_p")->cast_to_blackbox();
    box->get_port_by_name("gin")->set_global();
    // A port fed straight from the I/O pad.
    KRB_ATOM_ITERM* padx = box->create_input_term(DB_DATA_IN);
    box->set_port_by_name("padx", padx, nullptr);
    hub.atom("din")->get_preferred_oterm()->insert_fanout(padx);
    krb_test::add_port(*hub.netlist("p"), "u_p|padx", true);
    const int top_before = hub.size("Top"), p_before = hub.size("p");

    // Output side: the unused box output gets a sink in the parent; one
    // whose port has no driver gets none.
    ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wirelut_to_complete_dangling_output_ports_in_design(*hub.design()));
    const KRB_ATOM_NODE* z_sink = fanout_atom(box->get_oterm_port_by_name("z"));
    ASSERT_NE(z_sink, nullptr);
    EXPECT_EQ(base_name(z_sink), "unused_output_port~W0");
    EXPECT_EQ(z_sink->get_parent_netlist(), hub.netlist("Top"));
    EXPECT_FALSE(z_sink->get_output_term(0)->has_fanout());
    EXPECT_FALSE(box->get_oterm_port_by_name("nd")->has_fanout());
    EXPECT_EQ(hub.size("Top"), top_before + 1);
    EXPECT_FALSE(hub.fixture.debug_lines_with("Sink LUT insertion is ON on partition p").empty());

    // Input side: ports from an I/O pad, a peripheral atom or carrying a
    // global signal are left; the unused one and the undriven one get sinks, numbered apart
    // from the output kind.
    ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wirelut_to_complete_dangling_input_ports_in_design(*hub.design()));
    EXPECT_EQ(base_name(fanout_atom(hub.port("p", "spare")->get_port_output())), "unused_input_port~W0");
    EXPECT_EQ(base_name(fanout_atom(hub.port("p", "nodrv")->get_port_output())), "unused_input_port~W1");
    EXPECT_FALSE(hub.port("p", "padin")->has_fanout());
    EXPECT_FALSE(hub.port("p", "padx")->has_fanout());
    EXPECT_FALSE(hub.port("p", "gin")->has_fanout());
    EXPECT_EQ(hub.size("p"), p_before + 2);

    // The ports are no longer dangling.
    ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wirelut_to_complete_dangling_output_ports_in_design(*hub.design()));
    ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wirelut_to_complete_dangling_input_ports_in_design(*hub.design()));
    EXPECT_EQ(hub.size("Top"), top_before + 1);
    EXPECT_EQ(hub.size("p"), p_before + 2);
}

// A dangling output of a preserved partition gets its sink only when the
// partition's directives or its port maps know the port's driver; a driver
// known to neither is passed over, and the fit goes on.
TEST(GandeTovWirelutNumbered, DanglingOutputOfAPreservedPartitionNeedsAMappedDriver)
{
    enum class KNOWN { DIRECTIVES, PORT_MAPS, NEITHER };
    for (const KNOWN known : {KNOWN::DIRECTIVES, KNOWN::PORT_MAPS, KNOWN::NEITHER}) {
        SCOPED_TRACE(static_cast<int>(known));
        WL_HUB hub("wirelut_utpl");
        TOV_PARTITION* p = hub.partition("p");
        // Every partition has its directives from the plan on.
        ASSERT_TRUE(p->has_r9w());
        hub.netlist("p")->set_modifiable(false);
        const KRB_ATOM_OTERM* driver = hub.atom("u_p|r_b")->get_output_term_by_type(DB_REG_OUT);
        ASSERT_NE(driver, nullptr);
        if (known == KNOWN::DIRECTIVES) p->get_r9w()->set_atom_mapping(driver, BLIX::use(4u, "Q"));
        if (known == KNOWN::PORT_MAPS) {
            auto* model = static_cast<J4H4_MAPPING_MODEL*>(p->get_state_details()->add_model(
                J4H4_MAPPING_MODEL::s_model_type_string, std::make_unique<J4H4_MAPPING_MODEL>()));
            ASSERT_TRUE(model->get_port_map_db().map(J4H4_LOGICAL_PORT_FACTORY::create(driver), "ff.q"));
        }
        EXPECT_EQ(GANDE_TOV_WIRELUT::is_source_mapped_in_partition(*hub.design(), driver), known != KNOWN::NEITHER);

        const int top_before = hub.size("Top");
        ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wirelut_to_complete_dangling_output_ports_in_design(*hub.design()));
        const KRB_ATOM_NODE* z_sink = fanout_atom(hub.atom("u_p")->cast_to_blackbox()->get_oterm_port_by_name("z"));
        if (known == KNOWN::NEITHER) {
            EXPECT_EQ(z_sink, nullptr);
            EXPECT_EQ(hub.size("Top"), top_before);
        } else {
            ASSERT_NE(z_sink, nullptr);
            EXPECT_EQ(base_name(z_sink), "unused_output_port~W0");
            EXPECT_EQ(hub.size("Top"), top_before + 1);
        }
    }
}

// The sink-LUT-insertion setting off on a partition keeps both entries out
// of it; the input entry passes over a reconfigurable partition, whose
// standard neighbour gets its sink.
TEST(GandeTovWirelutNumbered, SinkLutSettingAndReconfigurablePartitionsKeepTheEntriesOut)
{
    {
        WL_HUB hub("wirelut_utpl");
        ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_PROJECT, 1704, "OFF");
        info.target_text = "u_p";
        hub.fixture.cmp->get_cap_inst()->create_assignment(info);
        hub.fixture.cmp->get_cap_inst()->post_process_wildcard(true);
        const int top_before = hub.size("Top"), p_before = hub.size("p");
        ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wirelut_to_complete_dangling_output_ports_in_design(*hub.design()));
        ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wirelut_to_complete_dangling_input_ports_in_design(*hub.design()));
        EXPECT_EQ(hub.size("Top"), top_before);
        EXPECT_EQ(hub.size("p"), p_before);
        EXPECT_FALSE(hub.fixture.debug_lines_with("Sink LUT insertion is OFF on partition p").empty());
    }
    {
        WL_HUB hub("wirelut_kinds");
        // An unused input port in the reconfigurable partition and one in the
        // standard partition.
        krb_test::add_port(*hub.netlist("pr"), "u_pr|unused", true);
        krb_test::add_port(*hub.netlist("std"), "u_std|unused", true);
        const int pr_before = hub.size("pr"), std_before = hub.size("std");
        ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wirelut_to_complete_dangling_input_ports_in_design(*hub.design()));
        EXPECT_EQ(hub.size("pr"), pr_before);
        EXPECT_FALSE(hub.port("pr", "unused")->has_fanout());
        EXPECT_TRUE(hub.port("std", "unused")->has_fanout());
        EXPECT_GT(hub.size("std"), std_before);
    }
}

} // namespace wirelut_test
