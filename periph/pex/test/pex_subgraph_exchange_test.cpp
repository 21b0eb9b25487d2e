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
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_test_support.h"
#include "koj_lof/lof_interface.h"
#include "periph_marku/marku_env.h"

#include <gtest/gtest.h>

#include <filesystem>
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
    std::unique_ptr<ZAL_NAMESPACE> ns = std::make_unique<ZAL_NAMESPACE>("top");
    KRB_ATOM_NETLIST q_netlist, p_netlist, top_netlist;
    LUZ_ATOM_MOD_UTILITY amu{LUZ_ALGORITHM_INDEPENDENT};
    KRB_ATOM_BLACKBOX *p_box = nullptr, *q_box = nullptr;
    TOV_PARTITION *top = nullptr, *p = nullptr, *q = nullptr;

    PEX_SGX_WORLD()
    {
        lof_init_for(47);
        for (KRB_ATOM_NETLIST* n : {&q_netlist, &p_netlist, &top_netlist}) n->set_own_all_nodes(true);
        top_netlist.set_namespace(ns.get());
        TOV_DESIGN* design = TOV_ROOT::get()->create_design("", ns.get());
        top = design->create_partition("top", nullptr, nullptr);
        top->set_netlist(&top_netlist);
        p_box = box(top_netlist, "p", p_netlist);
        p = design->create_partition("p", ns->create_instance_name_from_path("p"), top);
        p->set_netlist(&p_netlist);
        q_box = box(p_netlist, "p|q", q_netlist);
        q = design->create_partition("q", ns->create_instance_name_from_path("p|q"), p);
        q->set_netlist(&q_netlist);
        MARKU_ENV::create(nullptr)->set_netlist(&top_netlist);
    }
    ~PEX_SGX_WORLD()
    {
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
    static KRB_ATOM_BLACKBOX* box(KRB_ATOM_NETLIST& parent, const std::string& name, KRB_ATOM_NETLIST& child)
    {
        auto* b = static_cast<KRB_ATOM_BLACKBOX*>(KRB_ATOM_FACTORY::create_node(KRB_ATOM_BLACKBOX_ENUM, false));
        b->set_instance_name(name);
        parent.add_node(b, true);
        b->set_child_netlist(&child);
        child.set_parent_blackbox(b);
        return b;
    }
    KRB_ATOM_NODE* atom(KRB_ATOM_NETLIST& netlist, KRB_ATOM_TYPE type, const std::string& name)
    {
        ns->create_instance_name_from_path(name);
        KRB_ATOM_NODE* a = KRB_ATOM_FACTORY::create_node(type, false);
        a->set_instance_name(name);
        a->create_oterm_by_type(a->get_type_info().outputs.front())->set_instance_name(name);
        netlist.add_node(a, true);
        return a;
    }
    static KRB_ATOM_ITERM* wire(KRB_ATOM_OTERM* source, KRB_ATOM_NODE* sink, DB_INPUT_PORT_TYPE port, unsigned lit = 0)
    {
        KRB_ATOM_ITERM* iterm = sink->get_input_term_by_type(port, lit);
        if (iterm == nullptr) iterm = sink->create_iterm_by_type(port, lit);
        source->insert_fanout(iterm);
        return iterm;
    }
    static KRB_ATOM_ITERM* wire(KRB_ATOM_NODE* source, KRB_ATOM_NODE* sink, DB_INPUT_PORT_TYPE port, unsigned lit = 0)
    {
        return wire(source->get_preferred_oterm(), sink, port, lit);
    }
    // The output terminal that drives the input across every boundary.
    static KRB_ATOM_OTERM* driver(const KRB_ATOM_ITERM* iterm)
    {
        return iterm != nullptr ? krb_hier_get_source_oterm(iterm) : nullptr;
    }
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
    EXPECT_EQ(tov.create_cross_partition_oterm(ff, DB_REG_OUT, 0, name, nullptr), ff->get_preferred_oterm());
    EXPECT_EQ(tov.create_cross_partition_oterm(ff, DB_COMB_OUT, 0, name, nullptr), nullptr);
    EXPECT_EQ(tov.create_cross_partition_iterm(ff, DB_CLK, 0, name, nullptr), nullptr);
    EXPECT_EQ(name, "");
    EXPECT_EQ(w.p_box->get_num_ports(), 0);
    EXPECT_EQ(&tov.find_deepest_common_partition(ff, w.atom(w.top_netlist, KRB_ATOM_FF_ENUM, "ff2")), w.top);
}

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
    EXPECT_EQ(name, base + "1");
    ASSERT_NE(top_side, nullptr);
    EXPECT_EQ(top_side, w.p_box->get_oterm_port_by_name(base + "2"));
    EXPECT_EQ(w.port_names(w.q_netlist), std::set<std::string>{"p|q|" + base + "1"});
    EXPECT_EQ(w.port_names(w.p_netlist), std::set<std::string>{"p|" + base + "2"});
    // The signal crosses both levels: the top side is driven by the atom.
    KRB_ATOM_NODE* load = w.atom(w.top_netlist, KRB_ATOM_FF_ENUM, "load");
    PEX_SGX_WORLD::wire(top_side, load, DB_DATA_IN);
    EXPECT_EQ(PEX_SGX_WORLD::driver(load->get_input_term_by_type(DB_DATA_IN)), ff->get_preferred_oterm());

    // Asked again, the existing ports are followed: nothing new is made.
    std::string again;
    EXPECT_EQ(tov.create_cross_partition_oterm(ff, DB_REG_OUT, 0, again, nullptr), top_side);
    EXPECT_EQ(again, base + "1");
    EXPECT_EQ(w.port_names(w.q_netlist).size(), 1u);
    EXPECT_EQ(w.port_names(w.p_netlist).size(), 1u);
}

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
    PEX_SGX_WORLD::wire(clk, w.p_box, DB_DATA_IN, top_side->get_literal_index());
    EXPECT_EQ(PEX_SGX_WORLD::driver(ff->get_input_term_by_type(DB_CLK)), clk->get_preferred_oterm());
    EXPECT_EQ(tov.get_hier_iterm(ff->get_input_term_by_type(DB_CLK)), top_side);

    std::string drill = "x~0";
    PEX_TOV_CONN none = tov.drill_boundary_port_between_partitions(w.p, w.p, drill, PEX_IO_DIRECTION_OUTPUT);
    EXPECT_EQ(none.src_oterm, nullptr);
    EXPECT_EQ(none.dst_iterm, nullptr);
    EXPECT_EQ(none.dst_atom, nullptr);
    EXPECT_EQ(internal_error_of([&] { tov.drill_boundary_port_between_partitions(w.p, w.q, drill, PEX_IO_DIRECTION_INPUT); }),
              "child_bb");
    EXPECT_EQ(&tov.find_deepest_common_partition(ff, w.atom(w.q_netlist, KRB_ATOM_FF_ENUM, "p|q|r")), w.p);
}

TEST(PexTovUtil, ExistingPortAtTheTopReplacesOnlyAGroundTie)
{
    PEX_SGX_WORLD w;
    PEX_TOV_UTIL tov(&w.amu);
    KRB_ATOM_NODE* gnd = w.atom(w.top_netlist, KRB_ATOM_LCELL_COMB_ENUM, "gnd");
    w.amu.set_lut_mask(gnd, KRB_LUTMASK::get_gnd_mask(1).get_value(), 1);
    KRB_ATOM_NODE* other = w.atom(w.top_netlist, KRB_ATOM_FF_ENUM, "other");
    KRB_ATOM_NODE* src = w.atom(w.top_netlist, KRB_ATOM_FF_ENUM, "src");
    w.p_box->set_port_by_name("in_a", w.p_box->create_iterm_by_type(DB_DATA_IN, 0), nullptr);
    w.p_box->set_port_by_name("in_b", w.p_box->create_iterm_by_type(DB_DATA_IN, 1), nullptr);
    PEX_SGX_WORLD::wire(gnd, w.p_box, DB_DATA_IN, 0);
    PEX_SGX_WORLD::wire(other, w.p_box, DB_DATA_IN, 1);

    std::string a = "in_a", b = "in_b";
    tov.connect_atom_to_existing_iterm(src, DB_REG_OUT, 0, a, w.p);
    EXPECT_EQ(w.p_box->get_port_by_name("in_a")->get_source(), src->get_preferred_oterm());
    EXPECT_EQ(internal_error_of([&] { tov.connect_atom_to_existing_iterm(src, DB_REG_OUT, 0, b, w.p); }),
              "Expected src of EMIF Port to be ground!");

    // A port of q whose chain stops inside p is drilled up to the top.
    std::string c = "emif_in~0";
    tov.connect_atom_to_existing_iterm(src, DB_REG_OUT, 0, c, w.q);
    KRB_ATOM_ITERM* q_in = w.q_box->get_port_by_name("emif_in~0");
    ASSERT_NE(q_in, nullptr);
    EXPECT_EQ(PEX_SGX_WORLD::driver(q_in), src->get_preferred_oterm());
    EXPECT_EQ(tov.get_hier_iterm(q_in), w.p_box->get_port_by_name("emif_in~0"));
}
