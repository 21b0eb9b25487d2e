// Partition connections, and subgraphs exported from a partition and
// imported back into the top netlist.
#include "periph/h/pex_netlist_subgraph_util_export.h"
#include "periph/pex/pex_netlist_subgraph_attributes.h"
#include "periph/pex/pex_tov_util.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_hep/hep_ram_util.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_latch_info.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/krb_hier.h"
#include "db_krb_atom/krb_ram_slice_info.h"
#include "db_luz/luz_atom_mod.h"
#include "db_r9w/r9w_directives.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "h/json/json_writer.h"
#include "h/veltrim_temp_folder.h"
#include "kfm_blix/blix.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_test_support.h"
#include "koj_lof/lof_interface.h"
#include "periph_marku/marku_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// top netlist  -- blackbox "p" (partition p) -- blackbox "p|q" (partition q)
struct PEX_SGX_WORLD {
    // Members are destroyed in reverse order, so the namespace outlives the three netlists whose
    // atoms carry its names.
    std::unique_ptr<ZAL_NAMESPACE> ns = std::make_unique<ZAL_NAMESPACE>("top");
    // Listed from the innermost outwards: on destruction the top netlist goes first, and each
    // blackbox is gone before the child netlist it points to.
    KRB_ATOM_NETLIST q_netlist, p_netlist, top_netlist;
    LUZ_ATOM_MOD_UTILITY amu{LUZ_ALGORITHM_INDEPENDENT};
    KRB_ATOM_BLACKBOX *p_box = nullptr, *q_box = nullptr;
    TOV_PARTITION *top = nullptr, *p = nullptr, *q = nullptr;

    PEX_SGX_WORLD()
    {
        // The side-data interface is set up before the first atom is made, because the fixtures
        // and the destructor reach it through lof_current_interface().
        lof_init_for(47);
        for (KRB_ATOM_NETLIST* n : {&q_netlist, &p_netlist, &top_netlist}) n->set_own_all_nodes(true);
        top_netlist.set_namespace(ns.get());
        TOV_DESIGN* design = TOV_ROOT::get()->create_design("", ns.get());
        top = design->create_partition("top", nullptr, nullptr);
        top->set_netlist(&top_netlist);
        // The box goes into the parent netlist and the partition is then created under the same
        // path, so "p" names both the blackbox atom and the partition's instance. The same pairing
        // is repeated for "p|q" one level down.
        p_box = box(top_netlist, "p", p_netlist);
        p = design->create_partition("p", ns->create_instance_name_from_path("p"), top);
        p->set_netlist(&p_netlist);
        q_box = box(p_netlist, "p|q", q_netlist);
        q = design->create_partition("q", ns->create_instance_name_from_path("p|q"), p);
        q->set_netlist(&q_netlist);
        // No facade is needed here. The top netlist becomes the environment's netlist, which is
        // where the port chains in these tests end.
        MARKU_ENV::create(nullptr)->set_netlist(&top_netlist);
    }
    ~PEX_SGX_WORLD()
    {
        // Side data is cleared while the atoms still exist. Each of the three netlists is visited
        // on its own, so a local traversal is enough.
        if (LOF_INTERFACE* lof = lof_current_interface())
            for (KRB_ATOM_NETLIST* n : {&q_netlist, &p_netlist, &top_netlist})
                for (KRB_ATOM_NODE* a : n->nodes(KRB_TRAVERSE::LOCAL)) lof->clear_data(a);
        lof_reset_transient();
        MARKU_ENV::destroy();
        TOV_ROOT::get()->reset();
        HEP_RAM_UTIL::reset_for_test();
        R9W_INTERFACE::destroy_instance();
        cfg_reset_for_test();
    }
    // Links parent and child in both directions: the box knows its child netlist and the child its
    // parent box. Walking a signal outwards needs the second link, walking inwards the first. The
    // name is the full path from the top, also for a box inside p.
    static KRB_ATOM_BLACKBOX* box(KRB_ATOM_NETLIST& parent, const std::string& name, KRB_ATOM_NETLIST& child)
    {
        auto* b = static_cast<KRB_ATOM_BLACKBOX*>(KRB_ATOM_FACTORY::create_node(KRB_ATOM_BLACKBOX_ENUM, false));
        b->set_instance_name(name);
        parent.add_node(b, true);
        b->set_child_netlist(&child);
        child.set_parent_blackbox(b);
        return b;
    }
    // Makes an atom with one output, the first its type lists. Further outputs, such as the second
    // data port of the RAM, and all inputs have to be created by the caller.
    KRB_ATOM_NODE* atom(KRB_ATOM_NETLIST& netlist, KRB_ATOM_TYPE type, const std::string& name)
    {
        ns->create_instance_name_from_path(name);
        KRB_ATOM_NODE* a = KRB_ATOM_FACTORY::create_node(type, false);
        a->set_instance_name(name);
        a->create_oterm_by_type(a->get_type_info().outputs.front())->set_instance_name(name);
        netlist.add_node(a, true);
        return a;
    }
    // Uses the input terminal if the sink already has it and creates it otherwise, so a test can
    // wire a box port it made by name as well as a bare flip-flop.
    static KRB_ATOM_ITERM* wire(KRB_ATOM_OTERM* source, KRB_ATOM_NODE* sink, DB_INPUT_PORT_TYPE port, unsigned lit = 0)
    {
        KRB_ATOM_ITERM* iterm = sink->get_input_term_by_type(port, lit);
        if (iterm == nullptr) iterm = sink->create_iterm_by_type(port, lit);
        source->insert_fanout(iterm);
        return iterm;
    }
    // Takes the preferred output as source; an atom with several outputs needs the overload above
    // when another one is meant.
    static KRB_ATOM_ITERM* wire(KRB_ATOM_NODE* source, KRB_ATOM_NODE* sink, DB_INPUT_PORT_TYPE port, unsigned lit = 0)
    {
        return wire(source->get_preferred_oterm(), sink, port, lit);
    }
    // The output terminal that drives the input across every boundary.
    static KRB_ATOM_OTERM* driver(const KRB_ATOM_ITERM* iterm)
    {
        // A missing terminal gives null like an undriven one, so a comparison with the expected
        // driver fails instead of crashing.
        return iterm != nullptr ? krb_hier_get_source_oterm(iterm) : nullptr;
    }
    // Collects the port atoms inside a child netlist, by full path. A port set only on the outside
    // of the box with set_port_by_name and a null last argument does not appear here.
    std::set<std::string> port_names(const KRB_ATOM_NETLIST& netlist) const
    {
        std::set<std::string> out;
        for (KRB_ATOM_NODE* a : netlist.nodes(KRB_TRAVERSE::LOCAL))
            if (a->is_port()) out.insert(a->get_string_hpath());
        return out;
    }
    int atom_count() const
    {
        return q_netlist.size() + p_netlist.size() + top_netlist.size();
    }
};

std::string pex_sgx_lower(std::string s)
{
    // The cast to unsigned char matters because tolower is undefined for negative values, which a
    // plain char may hold.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// ---- partition connections ------------------------------------------------------

TEST(PexTovUtil, AtomInTheTargetGivesItsOwnTerminalAndMakesNothing)
{
    PEX_SGX_WORLD w;
    PEX_TOV_UTIL tov(&w.amu);
    KRB_ATOM_NODE* ff = w.atom(w.top_netlist, KRB_ATOM_FF_ENUM, "ff");
    std::string name;
    // The flip-flop already lies in the top netlist, so there is no boundary to cross and its own
    // terminal is the answer. The name stays empty, since it is filled in only when a port is
    // involved.
    EXPECT_EQ(tov.create_cross_partition_oterm(ff, DB_REG_OUT, 0, name, nullptr), ff->get_preferred_oterm());
    // A terminal the atom does not have gives null for outputs and inputs alike; the clock input
    // is not created on the way.
    EXPECT_EQ(tov.create_cross_partition_oterm(ff, DB_COMB_OUT, 0, name, nullptr), nullptr);
    EXPECT_EQ(tov.create_cross_partition_iterm(ff, DB_CLK, 0, name, nullptr), nullptr);
    EXPECT_EQ(name, "");
    EXPECT_EQ(w.p_box->get_num_ports(), 0);
    EXPECT_EQ(&tov.find_deepest_common_partition(ff, w.atom(w.top_netlist, KRB_ATOM_FF_ENUM, "ff2")), w.top);
}

// The counter is carried upwards from the innermost level and only raised there, not restarted. On
// p's box "~0" is free, yet the port becomes "~2", because the chain arrives with "~1" and finds
// that one taken.
TEST(PexTovUtil, FreshPortsTakeTheFirstFreeCounterAtEveryLevel)
{
    PEX_SGX_WORLD w;
    PEX_TOV_UTIL tov(&w.amu);
    KRB_ATOM_NODE* ff = w.atom(w.q_netlist, KRB_ATOM_FF_ENUM, "p|q|ff");
    const std::string base = "emif_port_" + pex_sgx_lower(DB_OUTPUT_PORT_TYPE_STRING[DB_REG_OUT]) + "_0~";
    EXPECT_EQ(base, "emif_port_db_reg_out_0~");
    // "~0" is taken on q's box and "~1" on p's: the chain starts at "~1"
    // and p's level raises it to "~2".
    w.q_box->set_port_by_name(base + "0", w.q_box->create_iterm_by_type(DB_DATA_IN, 0), nullptr);
    w.p_box->set_port_by_name(base + "1", w.p_box->create_iterm_by_type(DB_DATA_IN, 0), nullptr);

    std::string name;
    KRB_ATOM_OTERM* top_side = tov.create_cross_partition_oterm(ff, DB_REG_OUT, 0, name, nullptr);
    // The reported name is that of the innermost port, on q's box, although the returned terminal
    // belongs to p's box and has another counter.
    EXPECT_EQ(name, base + "1");
    ASSERT_NE(top_side, nullptr);
    EXPECT_EQ(top_side, w.p_box->get_oterm_port_by_name(base + "2"));
    // One entry only: the ports set by hand above exist on the outside of the boxes and have no
    // port atom in the child netlist.
    EXPECT_EQ(w.port_names(w.q_netlist), std::set<std::string>{"p|q|" + base + "1"});
    EXPECT_EQ(w.port_names(w.p_netlist), std::set<std::string>{"p|" + base + "2"});
    // The signal crosses both levels: the top side is driven by the atom.
    KRB_ATOM_NODE* load = w.atom(w.top_netlist, KRB_ATOM_FF_ENUM, "load");
    // A load at the top gives the hierarchy walk a starting point; from it the driver is sought
    // through p's port and q's port down to the flip-flop.
    PEX_SGX_WORLD::wire(top_side, load, DB_DATA_IN);
    EXPECT_EQ(PEX_SGX_WORLD::driver(load->get_input_term_by_type(DB_DATA_IN)), ff->get_preferred_oterm());

    // Asked again, the existing ports are followed: nothing new is made.
    std::string again;
    EXPECT_EQ(tov.create_cross_partition_oterm(ff, DB_REG_OUT, 0, again, nullptr), top_side);
    EXPECT_EQ(again, base + "1");
    EXPECT_EQ(w.port_names(w.q_netlist).size(), 1u);
    EXPECT_EQ(w.port_names(w.p_netlist).size(), 1u);
}

// The atom lies one level down and has no clock terminal yet, so the call makes the terminal as
// well as the port. With a single boundary the reported name is also the name on p's box, and the
// returned terminal is the input of that box.
TEST(PexTovUtil, InputChainsAndDrilling)
{
    PEX_SGX_WORLD w;
    PEX_TOV_UTIL tov(&w.amu);
    KRB_ATOM_NODE* ff = w.atom(w.p_netlist, KRB_ATOM_FF_ENUM, "p|ff");
    std::string name;
    KRB_ATOM_ITERM* top_side = tov.create_cross_partition_iterm(ff, DB_CLK, 0, name, nullptr);
    EXPECT_EQ(name, "emif_port_" + pex_sgx_lower(DB_INPUT_PORT_TYPE_STRING[DB_CLK]) + "_0~0");
    ASSERT_EQ(top_side, w.p_box->get_port_by_name(name));
    KRB_ATOM_NODE* clk = w.atom(w.top_netlist, KRB_ATOM_FF_ENUM, "clk");
    // Inputs of a blackbox share the type DB_DATA_IN and differ by literal index, so the index of
    // the returned terminal selects the port to drive.
    PEX_SGX_WORLD::wire(clk, w.p_box, DB_DATA_IN, top_side->get_literal_index());
    EXPECT_EQ(PEX_SGX_WORLD::driver(ff->get_input_term_by_type(DB_CLK)), clk->get_preferred_oterm());
    // Goes the opposite way to driver(): from an input inside a partition outwards to the box
    // input that feeds it from the top.
    EXPECT_EQ(tov.get_hier_iterm(ff->get_input_term_by_type(DB_CLK)), top_side);

    std::string drill = "x~0";
    // Between a partition and itself there is no boundary, so the result is empty rather than an
    // error.
    PEX_TOV_CONN none = tov.drill_boundary_port_between_partitions(w.p, w.p, drill, PEX_IO_DIRECTION_OUTPUT);
    EXPECT_EQ(none.src_oterm, nullptr);
    EXPECT_EQ(none.dst_iterm, nullptr);
    EXPECT_EQ(none.dst_atom, nullptr);
    // q lies inside p and not the reverse, so with the partitions in this order no child box is
    // found and the call stops on that condition.
    EXPECT_EQ(internal_error_of([&] { tov.drill_boundary_port_between_partitions(w.p, w.q, drill, PEX_IO_DIRECTION_INPUT); }),
              "child_bb");
    // One atom is directly in p and the other in q inside p, so p is the innermost partition that
    // holds both; the top would hold them too but is not the deepest.
    EXPECT_EQ(&tov.find_deepest_common_partition(ff, w.atom(w.q_netlist, KRB_ATOM_FF_ENUM, "p|q|r")), w.p);
}

// Connecting to a port that already exists must not silently take it away from a real driver. Two
// ports are prepared, one fed by a constant and one by a flip-flop, and only the first may be
// rewired.
TEST(PexTovUtil, ExistingPortAtTheTopReplacesOnlyAGroundTie)
{
    PEX_SGX_WORLD w;
    PEX_TOV_UTIL tov(&w.amu);
    KRB_ATOM_NODE* gnd = w.atom(w.top_netlist, KRB_ATOM_LCELL_COMB_ENUM, "gnd");
    // Ground is an ordinary combinational cell whose mask is constantly zero; what marks it as
    // ground is the mask, not the name or type of the atom.
    w.amu.set_lut_mask(gnd, KRB_LUTMASK::get_gnd_mask(1).get_value(), 1);
    KRB_ATOM_NODE* other = w.atom(w.top_netlist, KRB_ATOM_FF_ENUM, "other");
    KRB_ATOM_NODE* src = w.atom(w.top_netlist, KRB_ATOM_FF_ENUM, "src");
    w.p_box->set_port_by_name("in_a", w.p_box->create_iterm_by_type(DB_DATA_IN, 0), nullptr);
    w.p_box->set_port_by_name("in_b", w.p_box->create_iterm_by_type(DB_DATA_IN, 1), nullptr);
    PEX_SGX_WORLD::wire(gnd, w.p_box, DB_DATA_IN, 0);
    PEX_SGX_WORLD::wire(other, w.p_box, DB_DATA_IN, 1);

    std::string a = "in_a", b = "in_b";
    // The ground cell is replaced as the source of "in_a", whereas "in_b" hangs on a flip-flop and
    // raises an internal error.
    tov.connect_atom_to_existing_iterm(src, DB_REG_OUT, 0, a, w.p);
    EXPECT_EQ(w.p_box->get_port_by_name("in_a")->get_source(), src->get_preferred_oterm());
    EXPECT_EQ(internal_error_of([&] { tov.connect_atom_to_existing_iterm(src, DB_REG_OUT, 0, b, w.p); }),
              "Expected src of EMIF Port to be ground!");

    // A port of q whose chain stops inside p is drilled up to the top.
    std::string c = "emif_in~0";
    tov.connect_atom_to_existing_iterm(src, DB_REG_OUT, 0, c, w.q);
    KRB_ATOM_ITERM* q_in = w.q_box->get_port_by_name("emif_in~0");
    ASSERT_NE(q_in, nullptr);
    // The path from the top flip-flop into q needs a port on each box, and the same port name
    // serves on both levels because it was free on p's box.
    EXPECT_EQ(PEX_SGX_WORLD::driver(q_in), src->get_preferred_oterm());
    EXPECT_EQ(tov.get_hier_iterm(q_in), w.p_box->get_port_by_name("emif_in~0"));
}

// The mirror image of the input case above: the port is on q's box, two levels below the load, and
// p's box has to gain an output port before anything at the top can read it.
TEST(PexTovUtil, AnOutputPortWhoseChainStopsIsDrilledToTheTop)
{
    PEX_SGX_WORLD w;
    PEX_TOV_UTIL tov(&w.amu);
    KRB_ATOM_NODE* load = w.atom(w.top_netlist, KRB_ATOM_FF_ENUM, "load");
    std::string name = "emif_out~0";
    tov.connect_atom_to_existing_oterm(load, DB_DATA_IN, 0, name, w.q);
    KRB_ATOM_OTERM* q_out = w.q_box->get_oterm_port_by_name("emif_out~0");
    ASSERT_NE(q_out, nullptr);
    KRB_ATOM_OTERM* p_out = w.p_box->get_oterm_port_by_name("emif_out~0");
    ASSERT_NE(p_out, nullptr);
    EXPECT_EQ(load->get_input_term_by_type(DB_DATA_IN)->get_source(), p_out);
    // The equivalent terminal is the inner side of p's port. That q's output drives it shows that
    // the two levels are joined, not merely that both ports exist.
    EXPECT_EQ(krb_hier_get_equivalent_iterm(p_out)->get_source(), q_out);
}

// Both connections use q's flip-flop, once as source and once as sink, so they cross the same two
// boundaries in opposite directions. The atoms' missing input terminals are made on the way.
TEST(PexTovUtil, ConnectionsJoinAtomsOfDifferentPartitionsAtTheTop)
{
    PEX_SGX_WORLD w;
    PEX_TOV_UTIL tov(&w.amu);
    KRB_ATOM_NODE* deep = w.atom(w.q_netlist, KRB_ATOM_FF_ENUM, "p|q|deep");
    KRB_ATOM_NODE* shallow = w.atom(w.p_netlist, KRB_ATOM_FF_ENUM, "p|shallow");
    KRB_ATOM_NODE* top = w.atom(w.top_netlist, KRB_ATOM_FF_ENUM, "top_ff");
    std::vector<PEX_ATOM_CONN> conns(2);
    conns[0].src_atom = deep;
    conns[0].src_port = DB_REG_OUT;
    conns[0].dst_atom = shallow;
    conns[0].dst_port = DB_DATA_IN;
    // Copies the first connection and then replaces what differs, so the second one keeps
    // DB_REG_OUT as its source port.
    conns[1] = conns[0];
    conns[1].src_atom = top;
    conns[1].dst_atom = deep;
    conns[1].dst_port = DB_ENA;
    const std::vector<PEX_ATOM_CONN> before = conns;
    std::vector<PEX_ATOM_CONN> empty;
    // An empty list is accepted and makes no ports.
    tov.create_connections(empty);
    EXPECT_EQ(w.p_box->get_num_ports(), 0);
    tov.create_connections(conns);
    // The caller's list keeps its own atoms; the terminals found at the top are not written back
    // into it.
    EXPECT_EQ(conns[1].src_atom, before[1].src_atom);
    EXPECT_EQ(PEX_SGX_WORLD::driver(shallow->get_input_term_by_type(DB_DATA_IN)), deep->get_preferred_oterm());
    EXPECT_EQ(PEX_SGX_WORLD::driver(deep->get_input_term_by_type(DB_ENA)), top->get_preferred_oterm());
    // The first went up from q and back down into p (one port on q's box,
    // two on p's), the second down from the top into q (one more on each).
    EXPECT_EQ(w.q_box->get_num_ports(), 2);
    // The total shows where the atoms meet. Had the first connection been joined inside p, the
    // common partition, p's box would have gained nothing from it and would hold one port instead
    // of three.
    EXPECT_EQ(w.p_box->get_num_ports(), 3);
}

// ---- export and import --------------------------------------------------------

namespace {

// Partition p holds a combinational cell with latch data, a flip-flop and a
// RAM with two slices (the subgraph), and the atoms they talk to outside it:
//   src -> lut.DATA_A, src -> ram.CLOCK0; lut -> ff.DATA_IN; ram.B -> lut.DATA_E;
//   ff -> o1, ff -> o2; ram.A -> o3.
struct PEX_SGX_DESIGN : PEX_SGX_WORLD {
    // The order of these two members matters: util takes the address of tov, and both take the
    // address of amu in the base, which is complete before either is constructed.
    PEX_TOV_UTIL tov{&amu};
    PEX_NETLIST_SUBGRAPH_UTIL util{&amu, &tov};
    KRB_ATOM_NODE *lut = nullptr, *ff = nullptr, *ram = nullptr, *src = nullptr, *o1 = nullptr, *o2 = nullptr,
                  *o3 = nullptr;

    PEX_SGX_DESIGN()
    {
        lut = atom(p_netlist, KRB_ATOM_LCELL_COMB_ENUM, "p|sub|lut");
        ff = atom(p_netlist, KRB_ATOM_FF_ENUM, "p|sub|ff");
        ram = atom(p_netlist, KRB_ATOM_RAM_ENUM, "p|sub|ram");
        // atom() made the RAM with its port B output only. The port A output is added here so that
        // the RAM has one output going into the cell and one leaving the subgraph.
        ram->create_oterm_by_type(DB_PORT_A_DATA_OUT, 0);
        src = atom(p_netlist, KRB_ATOM_FF_ENUM, "p|src");
        o1 = atom(p_netlist, KRB_ATOM_FF_ENUM, "p|o1");
        o2 = atom(p_netlist, KRB_ATOM_FF_ENUM, "p|o2");
        o3 = atom(p_netlist, KRB_ATOM_FF_ENUM, "p|o3");
        wire(src, lut, DB_DATA_A);
        wire(src, ram, DB_CLOCK0);
        wire(lut, ff, DB_DATA_IN);
        // The RAM has two outputs, so the source terminal is named here instead of relying on the
        // preferred one.
        wire(ram->get_output_term_by_type(DB_PORT_B_DATA_OUT), lut, DB_DATA_E);
        wire(ff, o1, DB_DATA_IN);
        wire(ff, o2, DB_DATA_IN);
        wire(ram->get_output_term_by_type(DB_PORT_A_DATA_OUT), o3, DB_DATA_IN);
    }
    // The export identifies atoms by their netlist ids, not by pointers.
    std::unordered_set<int> ids(std::initializer_list<KRB_ATOM_NODE*> atoms) const
    {
        std::unordered_set<int> out;
        for (KRB_ATOM_NODE* a : atoms) out.insert(a->get_id());
        return out;
    }
    // Decorations of every kind the document carries.
    void decorate()
    {
        LOF_INTERFACE* lof = lof_current_interface();
        amu.set_lut_mask(lut, 0x6996, 4);
        lof->set_uint_data(lut, static_cast<LOF_UINT_DATA_ENUM>(1), 77);
        lof->set_string_data(ff, static_cast<LOF_STRING_DATA_ENUM>(1), "two words");
        // Tied inputs have a value but no source terminal, so they travel as data of the node and
        // do not turn into edges or boundary connections.
        lut->create_iterm_by_type(DB_DATA_B, 0)->set_vcc();
        lut->create_iterm_by_type(DB_DATA_C, 0)->set_gnd();
        lut->get_input_term_by_type(DB_DATA_A)->set_invert();
        // The two inputs get different global types, so that a reader which restored a single type
        // for both would be noticed.
        ff->create_iterm_by_type(DB_CLK, 0)->set_global(KRB_ATOM_ITERM_GLOBAL_TYPE_GCLK);
        ff->create_iterm_by_type(DB_ENA, 0)->set_global(KRB_ATOM_ITERM_GLOBAL_TYPE_GLOBAL);
        // Sets one bit only, the first that is legal for a flip-flop and is not the input-pin bit.
        // Later comparisons run over all legal bits, so both this set bit and the clear ones are
        // checked.
        for (int bit = 0; bit < KRB_ATOM_BITS_NUM; ++bit)
            if (ff->bit_is_legal(bit) && bit != KRB_ATOM_BITS_INPUT_PIN) {
                ff->set_bit(bit);
                break;
            }
        // The ports are stored as port types, not as terminals: DB_DATA_D is the enable here
        // although the cell has no such terminal.
        KRB_ATOM_LATCH_INFO latch;
        latch.flags = KRB_ATOM_LATCH_INFO::FLAG_LATCH | KRB_ATOM_LATCH_INFO::FLAG_LATCH_TAIL;
        latch.latch_oport = DB_COMB_OUT;
        latch.feedback = DB_DATA_A;
        latch.enable = DB_DATA_D;
        latch.enable_mode = static_cast<KRB_LATCH_ENABLE_MODE_ENUM>(1);
        hep_set_atom_latch_info(lut, latch);
        // The two slices share name, file and size but differ in bit number (4 on port A, 3 on
        // port B) and in file view, so slices attached to the wrong output would show up. The last
        // address follows from the depth: 256 words end at 255.
        for (DB_OUTPUT_PORT_TYPE port : {DB_PORT_B_DATA_OUT, DB_PORT_A_DATA_OUT}) {
            KRB_RAM_SLICE_INFO slice;
            slice.logical_name = ns->create_instance_name_from_path("ram_logical");
            slice.mif_file = "init.mif";
            slice.logical_width = 8;
            slice.logical_depth = 256;
            slice.last_address = 255;
            slice.bit_number = port == DB_PORT_A_DATA_OUT ? 4 : 3;
            slice.mif_view = static_cast<KRB_RAM_MIF_FILE_VIEW_ENUM>(port == DB_PORT_A_DATA_OUT ? 0 : 1);
            slice.netlist = &p_netlist;
            HEP_RAM_UTIL::set_slice_info(ram, ram->get_output_term_by_type(port), slice);
        }
        R9W_INTERFACE* r9w = R9W_INTERFACE::get_or_create_instance();
        const BLIX key = BLIX::use(BLIX::use_namespace("EMIF_META"), "ROLE");
        // Metadata hangs on the atom's id and the mappings hang on a single input terminal. That
        // terminal gets two mappings, so that losing one of them is visible.
        r9w->set_atom_metadata(lut->get_id(), key, BLIX::use(BLIX::use_namespace("EMIF_META"), "CTRL"));
        r9w->set_atom_mapping(lut->get_input_term_by_type(DB_DATA_A), BLIX::use(BLIX::use_namespace("CELL"), "A0"));
        r9w->set_atom_mapping(lut->get_input_term_by_type(DB_DATA_A), BLIX::use(BLIX::use_namespace("CELL"), "A1"));
    }
    // Turns the text made by the export back into its JSON object, so tests can look at members
    // instead of at the packed text.
    json::Object document(const std::string& text) const { return PEX_NETLIST_SUBGRAPH_ENVELOPE::read_document(text); }
};

std::string pex_sgx_text(const json::Object& object, const std::string& key)
{
    // A missing member gives a marker text that matches no expected value, so the test reports it
    // as a difference. A member that is present must be a string, because the cast is not checked.
    auto it = object.Find(key);
    return it == object.End() ? "<absent>" : static_cast<const json::String&>(it->element).Value();
}

const json::Array& pex_sgx_array(const json::Object& root, const char* key)
{
    return static_cast<const json::Array&>(root[key]);
}

// The smallest node an import accepts. The preferred output is DB_REG_OUT for a flip-flop and
// DB_COMB_OUT for every other type, so for a RAM the caller must replace it. The id is written as
// text, as in the other records.
json::Object pex_sgx_node(const std::string& iname, int id, const std::string& type = "FF")
{
    json::Object node;
    node["INAME"] = json::String(iname);
    node["ID"] = json::String(std::to_string(id));
    node["TYPE"] = json::String(type);
    node["PREF_OPORT"] = json::String(KIP_TRANSLATOR::get_oport_symbol_by_type(type == "FF" ? DB_REG_OUT : DB_COMB_OUT).cname());
    return node;
}

} // namespace

// With no atoms there is nothing to cut, but the document still has its three arrays, so a reader
// can rely on them being present.
TEST(PexSubgraphExport, EmptySetWritesThreeEmptyArraysAndEditsNothing)
{
    PEX_SGX_DESIGN d;
    const int before = d.atom_count();
    json::Object root = d.document(d.util.export_subgraph({}, &d.p_netlist, nullptr, nullptr));
    EXPECT_EQ(root.Size(), 3u);
    EXPECT_TRUE(pex_sgx_array(root, "NODES").Empty());
    EXPECT_TRUE(pex_sgx_array(root, "EDGES").Empty());
    EXPECT_TRUE(pex_sgx_array(root, "CONNS").Empty());
    EXPECT_EQ(d.atom_count(), before);
}

TEST(PexSubgraphExport, BoundaryConnectionsAreCutIntoPortsAndInsideOnesBecomeEdges)
{
    PEX_SGX_DESIGN d;
    // The RAM is left out of the set, so its connection into the cell is a boundary one too. That
    // gives one inside connection, cell to flip-flop, and four cut ones: two entering the cell and
    // two leaving the flip-flop.
    json::Object root = d.document(d.util.export_subgraph(d.ids({d.lut, d.ff}), &d.p_netlist, nullptr, nullptr));
    const json::Array& nodes = pex_sgx_array(root, "NODES");
    const json::Array& edges = pex_sgx_array(root, "EDGES");
    const json::Array& conns = pex_sgx_array(root, "CONNS");
    ASSERT_EQ(nodes.Size(), 2u);
    ASSERT_EQ(edges.Size(), 1u);
    const json::Object& edge = edges[0];
    EXPECT_EQ(pex_sgx_text(edge, "SRC_ID"), std::to_string(d.lut->get_id()));
    EXPECT_EQ(pex_sgx_text(edge, "DST_ID"), std::to_string(d.ff->get_id()));
    EXPECT_EQ(pex_sgx_text(edge, "SRC_PORT"), "DB_COMB_OUT");
    EXPECT_EQ(pex_sgx_text(edge, "DST_PORT"), "DB_DATA_IN");

    // A multiset is needed because the flip-flop's two outgoing records are equal apart from the
    // partition port; a set would merge them and hide a lost one.
    std::multiset<std::string> records;
    std::set<std::string> port_names;
    for (const json::UnknownElement& e : conns) {
        const json::Object& c = e;
        records.insert(pex_sgx_text(c, "DIR") + " " + pex_sgx_text(c, "ID") + " " + pex_sgx_text(c, "ATOM_PORT") + " " +
                       pex_sgx_text(c, "ATOM_LIT_IDX"));
        port_names.insert(pex_sgx_text(c, "TOV_PORT"));
    }
    const std::string ff_id = std::to_string(d.ff->get_id()), lut_id = std::to_string(d.lut->get_id());
    EXPECT_EQ(records, (std::multiset<std::string>{"OUT " + ff_id + " DB_REG_OUT 0", "OUT " + ff_id + " DB_REG_OUT 0",
                                                    "IN " + lut_id + " DB_DATA_A 0", "IN " + lut_id + " DB_DATA_E 0"}));
    // A port is named after the terminal that stays outside. The outgoing connections end on the
    // data inputs of o1 and o2, hence db_data_in with counters 0 and 1; the incoming ones start at
    // the RAM's port B output and at the register output of src.
    EXPECT_EQ(port_names, (std::set<std::string>{"emif_port_db_data_in_0~0", "emif_port_db_data_in_0~1",
                                                  "emif_port_db_port_b_data_out_0~0", "emif_port_db_reg_out_0~0"}));

    // The netlist: the cut inputs hang on ports of p's box, the edge stays.
    EXPECT_EQ(d.lut->get_input_term_by_type(DB_DATA_A)->get_source(), nullptr);
    // Inside connections are copied into the document but not cut, so the exported atoms stay
    // wired to each other in p.
    EXPECT_EQ(d.ff->get_input_term_by_type(DB_DATA_IN)->get_source(), d.lut->get_preferred_oterm());
    EXPECT_EQ(d.tov.get_hier_iterm(d.o1->get_input_term_by_type(DB_DATA_IN))->get_node(), d.p_box);
    EXPECT_EQ(d.tov.get_hier_iterm(d.o2->get_input_term_by_type(DB_DATA_IN))->get_node(), d.p_box);
    // Each sink outside gets a port of its own, even though one flip-flop drives both.
    EXPECT_NE(d.tov.get_hier_iterm(d.o1->get_input_term_by_type(DB_DATA_IN)),
              d.tov.get_hier_iterm(d.o2->get_input_term_by_type(DB_DATA_IN)));
    EXPECT_NE(d.p_box->get_oterm_port_by_name("emif_port_db_reg_out_0~0"), nullptr);
    // src now drives p's new output port (and still the RAM).
    EXPECT_EQ(krb_hier_get_equivalent_iterm(d.p_box->get_oterm_port_by_name("emif_port_db_reg_out_0~0"))->get_source(),
              d.src->get_preferred_oterm());
    // The RAM is not exported here, so the connection from src to its clock is left as it was.
    EXPECT_EQ(d.ram->get_input_term_by_type(DB_CLOCK0)->get_source(), d.src->get_preferred_oterm());
}

// Each bad id is put beside two valid atoms that do have boundary connections. An export that cut
// as it went would leave some of these severed before it met the bad id, so the checks afterwards
// look at the valid atoms.
TEST(PexSubgraphExport, RefusedSetsCutNothing)
{
    struct CASE {
        const char* what;
        const char* error;
    };
    const CASE cases[] = {
        {"id -1", "atom_id!=-1"},
        {"blackbox", "atom_node->is_iossm() || atom_node->is_io_aux() || atom_node->is_ram() || "
                     "atom_node->is_lcell_comb() || atom_node->is_ff()"},
        {"top atom", "port_name != \"\""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        PEX_SGX_DESIGN d;
        // The expected texts above are the conditions that fail inside the export, so changing the
        // wording of such a condition breaks this test.
        std::unordered_set<int> ids = d.ids({d.lut, d.ff});
        if (std::string(c.what) == "id -1") ids.insert(-1);
        if (std::string(c.what) == "blackbox") ids.insert(d.q_box->get_id());
        if (std::string(c.what) == "top atom") ids.insert(d.atom(d.top_netlist, KRB_ATOM_FF_ENUM, "t")->get_id());
        // Taken after the sets are built, because the last case adds an atom of its own to the top
        // netlist.
        const int before = d.atom_count();
        EXPECT_EQ(internal_error_of([&] { d.util.export_subgraph(ids, &d.p_netlist, nullptr, nullptr); }), c.error);
        EXPECT_EQ(d.lut->get_input_term_by_type(DB_DATA_A)->get_source(), d.src->get_preferred_oterm());
        EXPECT_EQ(d.o1->get_input_term_by_type(DB_DATA_IN)->get_source(), d.ff->get_preferred_oterm());
        EXPECT_EQ(d.atom_count(), before);
    }
}

// The variants run from switch off and no path, through switch on and no path, to both given. All
// look at the same path, so the one that writes must come last; otherwise its file would still be
// there for the others.
TEST(PexSubgraphExport, DebugCopyOnlyWithTheSwitchAndAPath)
{
    VELTRIM_TEMP_FOLDER folder("pex_sgx");
    const std::string path = (folder.path() / "subgraph.json").string();
    for (int variant = 0; variant < 3; ++variant) {
        PEX_SGX_DESIGN d;
        if (variant != 0) cfg_set_on("emif_tov_debug");
        // The utilities in the fixture were constructed before the switch was set, so a new pair
        // is made here with the switch already in force.
        PEX_TOV_UTIL tov(&d.amu);
        PEX_NETLIST_SUBGRAPH_UTIL util(&d.amu, &tov);
        util.export_subgraph(d.ids({d.lut}), &d.p_netlist, nullptr, variant == 2 ? &path : nullptr);
        std::ifstream in(path);
        EXPECT_EQ(in.good(), variant == 2) << variant;
        if (variant == 2) {
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_NE(text.str().find("\"NODES\""), std::string::npos);
        }
        // A path of the caller only: the other variants wrote nowhere.
        cfg_reset_for_test();
    }
}

// The atom name is built from the base path and the node's name with each "|" turned into "_":
// base "top|inst" and node "a|b" give "top_inst_a_b".
TEST(PexSubgraphImport, NamesConnectionsAndMetadataLookups)
{
    PEX_SGX_DESIGN d;
    ZAL_INSTANCE_NAME* base = d.ns->create_instance_name_from_path("inst");
    json::Array nodes, edges, conns;
    nodes.Insert(pex_sgx_node("a|b", 7));
    json::Object in_wrong_case;
    in_wrong_case["ID"] = json::String("7");
    in_wrong_case["ATOM_PORT"] = json::String("DB_CLK");
    in_wrong_case["ATOM_LIT_IDX"] = json::String("0");
    in_wrong_case["TOV_PORT"] = json::String("emif_port_x~0");
    // The direction is compared exactly. "In" is neither "IN" nor "OUT", so the connection is
    // passed over without an error: below, the atom has no clock terminal and the partition no
    // port.
    in_wrong_case["DIR"] = json::String("In");
    conns.Insert(in_wrong_case);
    d.util.import_subgraph(PEX_NETLIST_SUBGRAPH_ENVELOPE::write_document(nodes, edges, conns), &d.top_netlist, base, d.p);
    // If the base path were not the expected one, the lookup would use a name that no atom has,
    // and the test would stop at the null check.
    KRB_ATOM_NODE* a = d.top_netlist.get_atom(base->get_hierarchy_path() == "top|inst" ? "top_inst_a_b" : "?");
    EXPECT_EQ(base->get_hierarchy_path(), "top|inst");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->is_ff());
    EXPECT_EQ(a->get_input_term_by_type(DB_CLK), nullptr);
    EXPECT_EQ(d.p_box->get_num_ports(), 0);

    json::Object metadata;
    // Absent entries give the neutral values instead of an error, so callers have to test for
    // them.
    EXPECT_EQ(d.util.get_family_enum_from_metadata(metadata), 0);
    EXPECT_EQ(d.util.get_part_enum_from_metadata(metadata), static_cast<int>(DEV_PART_INVALID));
}

// One node is imported per case with a single extra member. An empty error text means that the
// import is accepted, and the atom is then inspected according to the member; a refused case ends
// at the error comparison.
TEST(PexSubgraphImport, NodeDataReaders)
{
    struct CASE {
        const char* what;
        const char* member;
        const char* value; // a string value, or "false" for a boolean bit
        const char* error;
    };
    // An entry of a terminal list has three words, two port names and a literal index. The
    // trailing blank must not be taken for the start of a second entry, which would fail to read.
    const CASE cases[] = {
        {"gnd creates the terminal", "IS_GND", "DB_DATA_C DB_DATA_C 0", ""},
        {"trailing blank", "IS_INV", "DB_DATA_C DB_DATA_C 0 ", ""},
        {"false bit", "krb_atom_bits", "false", ""},
        {"unknown metadata key", "metadata r9w", "NO_SUCH_NS_KEY", "r9w_key_blix != BLIX_NULL"},
        {"latch True", "LATCH_INFO", "True", ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        PEX_SGX_DESIGN d;
        // Registers the namespace with a different key, so the metadata case fails because its key
        // is unknown and not because the whole namespace is.
        BLIX::use(BLIX::use_namespace("EMIF_META"), "ROLE");
        json::Object node = pex_sgx_node("x", 1, "LCELL_COMB");
        const std::string member = c.member;
        if (member == "krb_atom_bits") {
            json::Object bits;
            // The bit is present with the value false: the reader must use the value and not treat
            // the mere presence of the name as set.
            bits["DONT_TOUCH"] = json::Boolean(false);
            node[member] = bits;
        } else if (member == "metadata r9w") {
            json::Object meta;
            meta["EMIF_META::NO_SUCH_KEY"] = json::String("EMIF_META::NEW_VALUE");
            node[member] = meta;
        } else if (member == "LATCH_INFO") {
            json::Object latch;
            for (const char* key : {"IS_LATCH_HEAD", "IS_LATCH_TAIL"}) latch[key] = json::String("TRUE");
            // Takes the mixed-case "True" of the table, while the head and tail flags above are
            // "TRUE".
            latch["IS_LATCH"] = json::String(c.value);
            for (const char* key : {"LATCH_OPORT"}) latch[key] = json::String("DB_COMB_OUT");
            for (const char* key : {"LATCH_FEEDBACK", "LATCH_CLEAR", "LATCH_PRESET", "LATCH_ENABLE", "LATCH_TAIL"})
                latch[key] = json::String("DB_DATA_A");
            latch["LATCH_ENABLE_MODE"] = json::String("ACTIVE_LOW");
            node[member] = latch;
        } else {
            node[member] = json::String(c.value);
        }
        json::Array nodes, none;
        nodes.Insert(node);
        const std::string text = PEX_NETLIST_SUBGRAPH_ENVELOPE::write_document(nodes, none, none);
        // No base and no partition are given, so the atom keeps the plain name "x" and the
        // document may not hold connections.
        EXPECT_EQ(internal_error_of([&] { d.util.import_subgraph(text, &d.top_netlist, nullptr, nullptr); }), c.error);
        if (*c.error != '\0') continue;
        KRB_ATOM_NODE* x = d.top_netlist.get_atom("x");
        ASSERT_NE(x, nullptr);
        KRB_ATOM_ITERM* data_c = x->get_input_term_by_type(DB_DATA_C);
        if (member == "IS_GND") {
            ASSERT_NE(data_c, nullptr);
            EXPECT_TRUE(data_c->is_gnd());
            // The terminal did not exist before; the reader made it and recorded the usage along
            // with the ground tie.
            EXPECT_EQ(data_c->get_any_usage_as(), DB_DATA_C);
        } else if (member == "IS_INV") {
            ASSERT_NE(data_c, nullptr);
            EXPECT_TRUE(data_c->is_inverted());
            // Counts the terminals to show that the trailing blank did not produce another one.
            EXPECT_EQ(x->get_num_iterms(), 1);
        } else if (member == "krb_atom_bits") {
            EXPECT_FALSE(x->test_bit(KRB_ATOM_BITS_DONT_TOUCH));
        } else {
            KRB_ATOM_LATCH_INFO latch;
            ASSERT_TRUE(hep_get_atom_latch_info(x, &latch));
            // Only the exact text "TRUE" sets a flag. "True" reads as false without an error, so
            // the head and tail flags are set and the plain latch flag is missing.
            EXPECT_EQ(latch.flags, KRB_ATOM_LATCH_INFO::FLAG_LATCH_HEAD | KRB_ATOM_LATCH_INFO::FLAG_LATCH_TAIL);
            EXPECT_EQ(latch.enable_mode, 1);
        }
    }
}

// Every document also holds the valid node "a", which comes first. The unchanged atom count at the
// end therefore shows that this atom is not left behind when a later part of the document is
// refused.
TEST(PexSubgraphImport, RefusedDocumentsCreateNothing)
{
    struct CASE {
        const char* what;
        const char* error;
    };
    const CASE cases[] = {
        {"duplicate id", "unique_id"},
        {"edge to an unknown id", "src_atom"},
        {"no preferred output", "node_json.Find(PREFERRED_OPORT) != node_json.End()"},
        {"connection without partition", "partition"},
        {"a kind no export writes", "basic_type"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        PEX_SGX_DESIGN d;
        const std::string what = c.what;
        json::Array nodes, edges, conns;
        nodes.Insert(pex_sgx_node("a", 1));
        // The second node carries the faults that concern nodes: it repeats id 1, takes an
        // unsupported type, or loses its preferred output in the next step.
        json::Object second = pex_sgx_node("b", what == "duplicate id" ? 1 : 2,
                                           what == "a kind no export writes" ? "BOUNDARY_PORT" : "FF");
        if (what == "no preferred output") second.Erase(second.Find("PREF_OPORT"));
        nodes.Insert(second);
        if (what == "edge to an unknown id") {
            json::Object edge;
            // The nodes have the ids 1 and 2, so 9 has no atom.
            edge["SRC_ID"] = json::String("9");
            edge["SRC_PORT"] = json::String("DB_REG_OUT");
            edge["SRC_LIT_IDX"] = json::String("0");
            edge["DST_ID"] = json::String("1");
            edge["DST_PORT"] = json::String("DB_DATA_IN");
            edge["DST_LIT_IDX"] = json::String("0");
            edges.Insert(edge);
        }
        if (what == "connection without partition") {
            json::Object conn;
            // This connection is well formed; what makes it fail is the null partition in the
            // import call below, which leaves no box on which the port could be found or made.
            conn["ID"] = json::String("1");
            conn["ATOM_PORT"] = json::String("DB_REG_OUT");
            conn["ATOM_LIT_IDX"] = json::String("0");
            conn["TOV_PORT"] = json::String("emif_port_db_data_in_0~0");
            conn["DIR"] = json::String("OUT");
            conns.Insert(conn);
        }
        const int before = d.atom_count();
        const std::string text = PEX_NETLIST_SUBGRAPH_ENVELOPE::write_document(nodes, edges, conns);
        EXPECT_EQ(internal_error_of([&] { d.util.import_subgraph(text, &d.top_netlist, nullptr, nullptr); }), c.error);
        EXPECT_EQ(d.atom_count(), before);
    }
}

// Each document holds one fault; every refusal names it, and the target
// netlist keeps its atoms and the partition its ports, whether the fault
// is caught before any atom is made or by a node reader afterwards.
TEST(PexSubgraphImport, RefusedImportsLeaveTheNetlistAsItWas)
{
    struct CASE {
        const char* what;
        // Changes the nodes and edges of a document that is valid until then. A null function has
        // a meaning of its own: the document stays valid and an extra byte is appended to its
        // text.
        std::function<void(json::Array& nodes, json::Array& edges)> spoil;
        const char* message; // the start of the refusal's text
        std::function<void(json::Array& conns)> spoil_conns = nullptr;
    };
    // The partition port is fixed, so a connection added by a case meets the one of the base
    // document on the same port. That is what the two connection cases rely on.
    auto connection = [](const char* id, const char* port, const char* dir) {
        json::Object conn;
        conn["ID"] = json::String(id);
        conn["ATOM_PORT"] = json::String(port);
        conn["ATOM_LIT_IDX"] = json::String("0");
        conn["TOV_PORT"] = json::String("emif_port_db_data_in_0~0");
        conn["DIR"] = json::String(dir);
        return conn;
    };
    // Adds the member or replaces it if the node has it, as with INAME.
    auto member = [](json::Array& nodes, std::size_t i, const std::string& key, const json::UnknownElement& value) {
        json::Object& node = nodes[i];
        node[key] = value;
    };
    auto latch = [](const char* key, const char* value) {
        json::Object info;
        for (const char* k : {"IS_LATCH", "IS_LATCH_HEAD", "IS_LATCH_TAIL"}) info[k] = json::String("TRUE");
        info["LATCH_OPORT"] = json::String("DB_COMB_OUT");
        for (const char* k : {"LATCH_FEEDBACK", "LATCH_CLEAR", "LATCH_PRESET", "LATCH_ENABLE", "LATCH_TAIL"})
            info[k] = json::String("DB_DATA_A");
        info["LATCH_ENABLE_MODE"] = json::String("ACTIVE_LOW");
        // Written last, so it replaces one valid entry and leaves the rest of the latch data
        // readable.
        info[key] = json::String(value);
        return info;
    };
    // The source port is the output of the combinational cell, so src must be the id of such a
    // cell for the edge to be valid.
    auto edge = [](const char* src, const char* dst, const char* dst_port) {
        json::Object e;
        e["SRC_ID"] = json::String(src);
        e["SRC_PORT"] = json::String("DB_COMB_OUT");
        e["SRC_LIT_IDX"] = json::String("0");
        e["DST_ID"] = json::String(dst);
        e["DST_PORT"] = json::String(dst_port);
        e["DST_LIT_IDX"] = json::String("0");
        return e;
    };
    const CASE cases[] = {
        {"a uint that is no number", [&](json::Array& n, json::Array&) { member(n, 0, "uint UINT_1", json::String("x")); },
         "invalid stoul argument"},
        {"an unknown attribute word", [&](json::Array& n, json::Array&) { member(n, 0, "uint NO_SUCH", json::String("1")); },
         "unknown attribute \"uint NO_SUCH\""},
        {"an unknown enum text", [&](json::Array& n, json::Array&) { member(n, 0, "enum ENUM_1", json::String("SOMETIMES")); },
         "unknown value \"SOMETIMES\" of \"enum ENUM_1\""},
        {"a terminal list that does not read",
         [&](json::Array& n, json::Array&) { member(n, 0, "IS_VCC", json::String("DB_DATA_B DB_DATA_B x")); },
         "!ss.bad() && !ss.fail()"},
        {"an unknown GLOBAL_TYPE",
         [&](json::Array& n, json::Array&) {
             // An input is listed as global first, so that there is a terminal to which the
             // unknown type would apply.
             member(n, 0, "IS_GLOBAL", json::String("DB_DATA_B DB_DATA_B 0"));
             member(n, 0, "GLOBAL_TYPE", json::String("EVERYWHERE"));
         },
         "global_type"},
        {"an unknown LATCH_INFO port",
         [&](json::Array& n, json::Array&) { member(n, 0, "LATCH_INFO", latch("LATCH_FEEDBACK", "DB_NOWHERE")); },
         "unknown input port \"DB_NOWHERE\" in LATCH_FEEDBACK of LATCH_INFO"},
        {"an unknown LATCH_INFO mode",
         [&](json::Array& n, json::Array&) { member(n, 0, "LATCH_INFO", latch("LATCH_ENABLE_MODE", "SIDEWAYS")); },
         "unknown mode \"SIDEWAYS\" in LATCH_ENABLE_MODE of LATCH_INFO"},
        {"a RAM without SLICE_VEC",
         [&](json::Array& n, json::Array&) {
             json::Object ram = pex_sgx_node("r", 3, "RAM");
             // The helper gives every type but the flip-flop a combinational output as preferred
             // one; it is replaced here by an output the RAM has, so that the missing slice list
             // is the only fault.
             ram["PREF_OPORT"] = json::String(KIP_TRANSLATOR::get_oport_symbol_by_type(DB_PORT_B_DATA_OUT).cname());
             n.Insert(ram);
         },
         "node_json.Find(SLICE_VEC) != node_json.End()"},
        {"an unknown r9w key",
         [&](json::Array& n, json::Array&) {
             json::Object meta;
             meta["EMIF_META::NO_SUCH_KEY"] = json::String("EMIF_META::V");
             member(n, 0, "metadata r9w", meta);
         },
         "r9w_key_blix != BLIX_NULL"},
        {"two drivers of one input", [&](json::Array&, json::Array& e) { e.Insert(edge("1", "2", "DB_DATA_IN")); },
         "two drivers of input DB_DATA_IN 0 of node 2"},
        {"two names that flatten alike",
         [&](json::Array& n, json::Array&) {
             // Both names become "x_y" once "|" is replaced, although they differ in the document.
             member(n, 0, "INAME", json::String("x|y"));
             member(n, 1, "INAME", json::String("x_y"));
         },
         "the names \"x|y\" and \"x_y\" both become the atom name \"x_y\""},
        {"a name the netlist has", [&](json::Array& n, json::Array&) { member(n, 0, "INAME", json::String("p")); },
         "the name \"p\" becomes \"p\", which the netlist already has"},
        {"a port the kind does not have", [&](json::Array&, json::Array& e) {
             // The existing edge is altered instead of adding another, which leaves the missing
             // port as the one fault.
             json::Object& only = e[0];
             only["DST_PORT"] = json::String("DB_DATA_A");
         },
         "node 2 (FF) has no input DB_DATA_A"},
        {"two OUT connections to one partition port", [](json::Array&, json::Array&) {},
         "two OUT connections drive the partition port \"emif_port_db_data_in_0~0\"",
         [&](json::Array& c) { c.Insert(connection("1", "DB_COMB_OUT", "OUT")); }},
        {"one partition port as IN and OUT", [](json::Array&, json::Array&) {},
         "the partition port \"emif_port_db_data_in_0~0\" is used both as IN and as OUT",
         [&](json::Array& c) { c.Insert(connection("1", "DB_DATA_A", "IN")); }},
        {"bytes after the compressed stream", nullptr, "1 bytes after the end of the compressed stream"},
        {"nothing wrong", [](json::Array&, json::Array&) {}, "<accepted>"},
    };
    // Refusals arrive as two kinds of exception: a failed internal check gives the text of its
    // condition, other errors their message. The internal one is caught first so that its
    // condition is what gets compared. A run without an exception gives "<accepted>", which the
    // last case expects.
    auto refusal = [](const std::function<void()>& run) -> std::string {
        try {
            run();
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            return e.condition();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "<accepted>";
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        PEX_SGX_DESIGN d;
        // The namespace has to be known so that the unknown-key case is refused for its key.
        BLIX::use(BLIX::use_namespace("EMIF_META"), "ROLE");
        // A cell driving a register, which drives the partition.
        json::Array nodes, edges, conns;
        nodes.Insert(pex_sgx_node("cell", 1, "LCELL_COMB"));
        nodes.Insert(pex_sgx_node("reg", 2));
        edges.Insert(edge("1", "2", "DB_DATA_IN"));
        conns.Insert(connection("2", "DB_REG_OUT", "OUT"));
        // Tested first because calling an empty std::function throws.
        if (c.spoil) c.spoil(nodes, edges);
        if (c.spoil_conns) c.spoil_conns(conns);
        std::string text = PEX_NETLIST_SUBGRAPH_ENVELOPE::write_document(nodes, edges, conns);
        // The document is hexadecimal text, so two more digits are one more byte after the
        // compressed stream, the "1 bytes" in the expected message.
        if (!c.spoil) text += "00";
        const int atoms = d.atom_count();
        const int ports = d.p_box->get_num_ports();
        const std::string message = refusal([&] { d.util.import_subgraph(text, &d.top_netlist, nullptr, d.p); });
        // Only the start of the text is compared, so a refusal may go on with further detail after
        // the part listed.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
        const bool accepted = message == "<accepted>";
        // The accepted document adds its two nodes as atoms and, for its one outgoing connection,
        // one port on p's box. A refused one must add neither, even when atoms had been made
        // before the fault was found.
        EXPECT_EQ(d.atom_count(), atoms + (accepted ? 2 : 0));
        EXPECT_EQ(d.p_box->get_num_ports(), ports + (accepted ? 1 : 0));
    }
}

// A document read by a process that has made no port names yet: the
// preferred output is named only by the document's text. The test also runs
// on its own in a fresh process (VELTRIM_FRESH_PROCESS set), where the name
// must not exist before the import.
TEST(PexSubgraphFreshProcess, ImportsAOneRegisterDocument)
{
    // Looks the name up without registering it. The check is made only in the separate process,
    // since in a shared one other tests have already made the port names.
    const BLIX oports = BLIX::get_namespace("DB_OUTPUT_PORT_TYPE");
    if (std::getenv("VELTRIM_FRESH_PROCESS") != nullptr) {
        ASSERT_TRUE(BLIX::get(oports, "DB_REG_OUT").is_null());
    }
    PEX_SGX_DESIGN d;
    // The node is written by hand with a literal port name. The helper used elsewhere asks the
    // translator for the port's symbol, which could register the name before the import gets to
    // read it.
    json::Object node;
    node["INAME"] = json::String("r");
    node["ID"] = json::String("1");
    node["TYPE"] = json::String("FF");
    node["PREF_OPORT"] = json::String("DB_REG_OUT");
    json::Array nodes, edges, conns;
    nodes.Insert(node);
    const int before = d.atom_count();
    d.util.import_subgraph(PEX_NETLIST_SUBGRAPH_ENVELOPE::write_document(nodes, edges, conns), &d.top_netlist, nullptr,
                           nullptr);
    EXPECT_EQ(d.atom_count(), before + 1);
    const KRB_ATOM_NODE* r = d.top_netlist.get_atom("r");
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->is_ff());
    // An importer that only looked up existing names would find none in a new process, so the
    // preferred output is checked by type as well as for presence.
    ASSERT_NE(r->get_preferred_oterm(), nullptr);
    EXPECT_EQ(r->get_preferred_oterm()->get_port_type(), DB_REG_OUT);
}

// The port check of the atom-modification utility: a port the atom's kind
// does not have is not made.
TEST(PexSubgraphImport, ConnectPortsRefusesPortsTheKindDoesNotHave)
{
    PEX_SGX_DESIGN d;
    // The cell's output is valid but a flip-flop has no DB_DATA_A. The next line checks that the
    // refusal left no terminal behind.
    EXPECT_FALSE(d.amu.connect_ports(d.lut, DB_COMB_OUT, d.ff, DB_DATA_A));
    EXPECT_EQ(d.ff->get_input_term_by_type(DB_DATA_A), nullptr);
    // Here the source port is the wrong one. The same sink port is accepted on the next line,
    // which shows that DB_ENA was not the reason.
    EXPECT_FALSE(d.amu.connect_ports(d.lut, DB_REG_OUT, d.ff, DB_ENA));
    EXPECT_TRUE(d.amu.connect_ports(d.lut, DB_COMB_OUT, d.ff, DB_ENA));
}

// Descriptions of the atoms are taken as text before the export, and the copies made at the top
// are described by the same functions and compared. The originals stay in p, so both sets exist
// side by side at the end. Connections are left out of the text, because they change when the
// boundary is cut, and are checked one by one afterwards.
TEST(PexSubgraphRoundTrip, ExportedAtomsComeBackWithTheirDataAndConnections)
{
    PEX_SGX_DESIGN d;
    d.decorate();
    LOF_INTERFACE* lof = lof_current_interface();
    R9W_INTERFACE* r9w = R9W_INTERFACE::get_instance();
    std::vector<KRB_ATOM_NODE*> originals = {d.lut, d.ff, d.ram};

    // What each original looks like, before the export cuts anything.
    std::map<std::string, std::string> attributes, states;
    std::map<std::string, std::vector<std::pair<BLIX, BLIX>>> metadata;
    // Writes what the typed attributes do not cover: constants, inversion and global type of each
    // input, the legal bits, latch data, RAM slices and terminal mappings. The netlist of a slice
    // is left out, since the copy lives in another one.
    auto state_of = [&](const KRB_ATOM_NODE* a) {
        std::ostringstream out;
        for (KRB_ATOM_ITERM* t : a->iterms())
            out << t->get_port_type() << "/" << t->get_literal_index() << ":" << t->is_vcc() << t->is_gnd()
                << t->is_inverted() << t->get_global() << " ";
        // The legality test comes first and cuts the expression short, so an illegal bit is
        // printed as 0 without being read.
        for (int bit = 0; bit < KRB_ATOM_BITS_NUM; ++bit) out << (a->bit_is_legal(bit) && a->test_bit(bit));
        KRB_ATOM_LATCH_INFO latch;
        if (hep_get_atom_latch_info(a, &latch))
            out << " latch " << int(latch.flags) << latch.latch_oport << latch.feedback << latch.enable << latch.enable_mode;
        for (KRB_ATOM_OTERM* o : a->oterms()) {
            KRB_RAM_SLICE_INFO s;
            if (HEP_RAM_UTIL::get_slice_info(a, o, &s))
                out << " slice " << o->get_port_type() << s.logical_name->get_hierarchy_path() << s.mif_file
                    << s.logical_width << s.logical_depth << s.last_address << s.bit_number << s.mif_view;
        }
        for (KRB_ATOM_ITERM* t : a->iterms())
            for (BLIX m : r9w->get_atom_mapping(t)) out << " map " << m.get_full_name();
        return out.str();
    };
    // Uses the same writer for originals and copies, so equal text means that every attribute it
    // writes came back with its value.
    auto attributes_of = [&](const KRB_ATOM_NODE* a) {
        json::Object node;
        write_all_typed_attributes(lof, a, node);
        std::ostringstream out;
        json::Writer::Write(node, out);
        return out.str();
    };
    std::map<std::string, std::string> names;
    for (KRB_ATOM_NODE* a : originals) {
        // Drops the leading "p|", since names are exported relative to base p. "p|sub|lut" becomes
        // "sub_lut" and, with the path of the import base in front, "top_p_sub_lut".
        std::string flat = a->get_string_hpath().substr(2); // relative to base "p"
        std::replace(flat.begin(), flat.end(), '|', '_');
        names[a->get_string_hpath()] = "top_p_" + flat;
        attributes[a->get_string_hpath()] = attributes_of(a);
        states[a->get_string_hpath()] = state_of(a);
        // Metadata is looked up by atom id and the copy gets its own id, so the original's entries
        // are recorded under its path.
        metadata[a->get_string_hpath()] = r9w->get_atom_metadata(a->get_id());
    }
    // These three checks guard the comparison itself: two descriptions that both lacked the latch
    // or slice data would also be equal. The numbers after "slice" are those of the two RAM output
    // port types.
    EXPECT_NE(states["p|sub|lut"].find("latch"), std::string::npos);
    EXPECT_NE(states["p|sub|ram"].find("slice 42"), std::string::npos);
    EXPECT_NE(states["p|sub|ram"].find("slice 41"), std::string::npos);

    const std::string text = d.util.export_subgraph(d.ids({d.lut, d.ff, d.ram}), &d.p_netlist, d.p->get_instance_name(), nullptr);
    // The import base names the same instance as the export base. Passing p lets the boundary
    // connections find the ports that the export has just made on its box.
    d.util.import_subgraph(text, &d.top_netlist, d.ns->get_root()->find_in_descendants("p"), d.p);

    std::map<std::string, KRB_ATOM_NODE*> copies;
    for (KRB_ATOM_NODE* a : originals) {
        SCOPED_TRACE(a->get_string_hpath());
        // The originals are still in the p netlist, so looking in the top netlist by the flattened
        // name can only give the copy.
        KRB_ATOM_NODE* copy = d.top_netlist.get_atom(names[a->get_string_hpath()]);
        ASSERT_NE(copy, nullptr) << names[a->get_string_hpath()];
        copies[a->get_string_hpath()] = copy;
        EXPECT_EQ(copy->get_atom_type(), a->get_atom_type());
        EXPECT_EQ(attributes_of(copy), attributes[a->get_string_hpath()]);
        EXPECT_EQ(state_of(copy), states[a->get_string_hpath()]);
        EXPECT_EQ(r9w->get_atom_metadata(copy->get_id()), metadata[a->get_string_hpath()]);
    }
    KRB_ATOM_NODE* lut = copies["p|sub|lut"];
    KRB_ATOM_NODE* ff = copies["p|sub|ff"];
    KRB_ATOM_NODE* ram = copies["p|sub|ram"];
    // Inside connections, and the boundary ones through p's ports.
    EXPECT_EQ(ff->get_input_term_by_type(DB_DATA_IN)->get_source(), lut->get_preferred_oterm());
    EXPECT_EQ(lut->get_input_term_by_type(DB_DATA_E)->get_source(), ram->get_output_term_by_type(DB_PORT_B_DATA_OUT));
    // src stayed inside p while the copies are at the top, so the walk starts at the copy, enters
    // p through the box output and ends at the register. A direct source comparison would see the
    // box port instead.
    EXPECT_EQ(PEX_SGX_WORLD::driver(lut->get_input_term_by_type(DB_DATA_A)), d.src->get_preferred_oterm());
    EXPECT_EQ(PEX_SGX_WORLD::driver(ram->get_input_term_by_type(DB_CLOCK0)), d.src->get_preferred_oterm());
    // The other direction: the sinks stayed in p and their cut inputs are now fed through box
    // inputs by the copies, each sink through its own port.
    EXPECT_EQ(PEX_SGX_WORLD::driver(d.o1->get_input_term_by_type(DB_DATA_IN)), ff->get_preferred_oterm());
    EXPECT_EQ(PEX_SGX_WORLD::driver(d.o2->get_input_term_by_type(DB_DATA_IN)), ff->get_preferred_oterm());
    EXPECT_EQ(PEX_SGX_WORLD::driver(d.o3->get_input_term_by_type(DB_DATA_IN)), ram->get_output_term_by_type(DB_PORT_A_DATA_OUT));
}
