// The shape check of an interface partition: one box, at least one boundary
// port, global ports straight to the box, every other port through exactly
// one wire-LUT. Structural faults are posted; a port without its wire-LUT
// only makes the answer false.
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/test/krb_atom_test_fixture.h"
#include "fitter/gande/gande_tov_wirelut.h"
#include "kfm_msg/msg_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// An interface netlist "ifc" wrapping the box "ifc|core", seen from a parent
// netlist through the box "ifc". Ports are added by the tests; a global port
// is one whose parent-side terminal is global.
struct INTERFACE {
    KRB_ATOM_NETLIST ifc;
    KRB_ATOM_NETLIST parent;
    KRB_ATOM_BLACKBOX* outer = nullptr;
    KRB_ATOM_BLACKBOX* core = nullptr;
    MSG_CAPTURE capture;

    explicit INTERFACE(bool with_core = true)
    {
        outer = add_box(parent, "ifc");
        outer->set_child_netlist(&ifc);
        ifc.set_parent_blackbox(outer);
        if (with_core) core = add_box(ifc, "ifc|core");
    }
    ~INTERFACE()
    {
        ifc.set_parent_blackbox(nullptr);
        outer->set_child_netlist(nullptr);
    }

    static KRB_ATOM_BLACKBOX* add_box(KRB_ATOM_NETLIST& netlist, const std::string& name)
    {
        auto* box = static_cast<KRB_ATOM_BLACKBOX*>(KRB_ATOM_FACTORY::create_node(KRB_ATOM_BLACKBOX_ENUM, false));
        box->set_instance_name(name);
        netlist.add_node(box);
        return box;
    }
    // An input port `name` feeding the box through a wire-LUT (or straight).
    KRB_ATOM_BOUNDARY_PORT* input(const std::string& name, bool through_wirelut, bool global = false)
    {
        KRB_ATOM_BOUNDARY_PORT* port = krb_test::add_port(ifc, "ifc|" + name, true);
        KRB_ATOM_ITERM* outer_in = outer->create_input_term(DB_DATA_IN);
        outer->set_port_by_name(name, outer_in, nullptr);
        if (global) outer_in->set_global();
        KRB_ATOM_ITERM* core_in = core->create_input_term(DB_DATA_IN);
        core->set_port_by_name(name, core_in, nullptr);
        if (through_wirelut) {
            KRB_ATOM_NODE* wl = krb_test::add_atom(ifc, KRB_ATOM_LCELL_COMB_ENUM, "ifc|" + name + "~IPORT");
            krb_test::wire(port, wl, DB_DATA_A);
            wl->get_preferred_oterm()->insert_fanout(core_in);
        } else {
            port->get_port_output()->insert_fanout(core_in);
        }
        return port;
    }
    // An output port `name` fed by the box through a wire-LUT.
    KRB_ATOM_BOUNDARY_PORT* output(const std::string& name)
    {
        KRB_ATOM_BOUNDARY_PORT* port = krb_test::add_port(ifc, "ifc|" + name, false);
        outer->set_port_by_name(name, nullptr, outer->create_output_term(DB_PORT_OUT));
        KRB_ATOM_OTERM* core_out = core->create_output_term(DB_PORT_OUT);
        core->set_port_by_name(name, nullptr, core_out);
        KRB_ATOM_NODE* wl = krb_test::add_atom(ifc, KRB_ATOM_LCELL_COMB_ENUM, "ifc|" + name + "~OPORT");
        core_out->insert_fanout(wl->create_iterm_by_type(DB_DATA_A));
        wl->get_preferred_oterm()->insert_fanout(port->get_port_input());
        return port;
    }
    int count(int id) const
    {
        return static_cast<int>(std::count_if(capture.messages.begin(), capture.messages.end(),
                                              [id](const MSG_RECORD& r) { return r.id == id; }));
    }
};

} // namespace

TEST(GandeTovWirelutVerify, WellFormedInterfacePasses)
{
    INTERFACE i;
    i.input("a", true);
    i.output("y");
    i.input("clk", false, true);
    EXPECT_TRUE(GANDE_TOV_WIRELUT::wireluts_inserted_properly(i.ifc));
    EXPECT_TRUE(i.capture.messages.empty());
}

TEST(GandeTovWirelutVerify, StructuralFaultsArePostedAndStopTheCheck)
{
    struct CASE {
        int boxes;
        bool ports;
        int id;
        int times;
    } cases[] = {
        {2, true, 14952, 1}, // each box after the first reports once
        {3, true, 14952, 2},
        {0, true, 14954, 1},
        {1, false, 14955, 1},
    };
    for (const CASE& c : cases) {
        INTERFACE i(c.boxes > 0);
        if (c.ports && c.boxes == 0) {
            krb_test::add_port(i.ifc, "ifc|a", true);
        } else if (c.ports) {
            // A global port that also feeds a second atom would post 14956
            // if the ports were examined.
            KRB_ATOM_BOUNDARY_PORT* g = i.input("g", false, true);
            KRB_ATOM_NODE* extra = krb_test::add_atom(i.ifc, KRB_ATOM_LCELL_COMB_ENUM, "ifc|extra");
            krb_test::wire(g, extra, DB_DATA_A);
        }
        for (int b = 1; b < c.boxes; ++b) INTERFACE::add_box(i.ifc, "ifc|core" + std::to_string(b));
        EXPECT_FALSE(GANDE_TOV_WIRELUT::wireluts_inserted_properly(i.ifc)) << c.boxes;
        EXPECT_EQ(i.count(c.id), c.times) << c.boxes;
        EXPECT_EQ(static_cast<int>(i.capture.messages.size()), c.times) << c.boxes;
    }
    INTERFACE i;
    INTERFACE::add_box(i.ifc, "ifc|core1");
    i.input("a", true);
    EXPECT_FALSE(GANDE_TOV_WIRELUT::wireluts_inserted_properly(i.ifc));
    ASSERT_EQ(i.capture.messages.size(), 1u);
    EXPECT_EQ(i.capture.messages[0].text,
              "Found multiple design partitions inside interface partition '{ null }' during wire LUT insertion; only "
              "one is expected.  Ensure the interface partition contains only a single design partition.");
}

TEST(GandeTovWirelutVerify, PortConnections)
{
    {
        // A global port with a second fan-out: 14956 naming the port.
        INTERFACE i;
        i.input("a", true);
        KRB_ATOM_BOUNDARY_PORT* g = i.input("g", false, true);
        krb_test::wire(g, krb_test::add_atom(i.ifc, KRB_ATOM_LCELL_COMB_ENUM, "ifc|extra"), DB_DATA_A);
        EXPECT_FALSE(GANDE_TOV_WIRELUT::wireluts_inserted_properly(i.ifc));
        ASSERT_EQ(i.capture.messages.size(), 1u);
        EXPECT_EQ(i.capture.messages[0].id, 14956);
        EXPECT_NE(i.capture.messages[0].text.find("boundary port '" + g->get_string_hpath() + "'"), std::string::npos);
    }
    {
        // A non-global port straight to the box: false, nothing posted.
        INTERFACE i;
        i.input("a", false);
        EXPECT_FALSE(GANDE_TOV_WIRELUT::wireluts_inserted_properly(i.ifc));
        EXPECT_TRUE(i.capture.messages.empty());
    }
    {
        // A wire-LUT that also feeds a second atom is not the port's only
        // path to the box.
        INTERFACE i;
        i.input("a", true);
        KRB_ATOM_NODE* wl = i.ifc.get_atom("ifc|a~IPORT");
        ASSERT_NE(wl, nullptr);
        krb_test::wire(wl, krb_test::add_atom(i.ifc, KRB_ATOM_LCELL_COMB_ENUM, "ifc|extra"), DB_DATA_A);
        EXPECT_FALSE(GANDE_TOV_WIRELUT::wireluts_inserted_properly(i.ifc));
        EXPECT_TRUE(i.capture.messages.empty());
    }
}
