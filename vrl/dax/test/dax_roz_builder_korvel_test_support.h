/*
 * Builds the surroundings a KORVEL timing builder needs, so that a test can create atoms, timing
 * nodes and delays by hand and run the builder on them. One fixture works on an atom netlist of
 * its own with two corners, the other on a placed and routed design with a single corner. Both set
 * up the current attribute interface and re-read the family's switches on entry, and undo this in
 * their destructors, so two of them should not be alive at once. The free functions write
 * attributes through an interface that such a fixture has set up.
 */
#pragma once
// The KORVEL builder tests' compile, attributes and builder with its
// protected parts.
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_wysiwyg_port_names.h"
#include "db_zal/test/zal_fixture.h"
#include "h/vek_bool_vector.h"
#include "kfm_big/big_time.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"
#include "vrl/dax/dax_atom_timing_graph.h"
#include "vrl/dax/dax_roz_builder_korvel.h"
#include "vrl_roz/roz_trace_edge_path.h"
#include "vrl/dax/test/dax_snapshot_fixture.h"
#include "vrl/dax/test/dax_test_fixture.h"
#include "vrl/dax/test/dax_test_internal_error.h"
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_re_network_atom_manager.h"
#include "vrl_roz/roz_re_terminal_map.h"
#include "vrl_roz/test/roz_re_test_routes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace dax_korvel_test {

// The float marker for a transition without a delay; DAX_RBKT_I below is the integer one, used in
// picosecond arrays.
constexpr float DAX_RBKT_X = DAX_ILLEGAL_DELAY;

// Opens the inherited constructors and mark_cell_supported to the tests and adds no behaviour of
// its own.
class DAX_RBKT_BUILDER : public DAX_ROZ_BUILDER_KORVEL {
public:
    using DAX_ROZ_BUILDER_KORVEL::DAX_ROZ_BUILDER_KORVEL;
    using DAX_ROZ_BUILDER_KORVEL::mark_cell_supported;
};

// A KORVEL compile (code 45 unless given) with two corners, its own atom
// netlist and the atom attributes of the family.
struct DAX_RBKT_SETUP {
    explicit DAX_RBKT_SETUP(int family_code = 45) : netlist(family_code)
    {
        // The args hold addresses of this fixture's own members, and builder() passes them on, so
        // the fixture must outlive a builder made from it.
        args.m_netlist = &netlist;
        args.m_facade = f.cmp;
        args.m_atom_netlist = &atoms;
        args.m_timing_models = {f.model(DAT_SLOW_MODEL), f.model(DAT_FAST_MODEL)};
        args.m_routing_in_scope = true;
        lof_init_for(family_code);
        dax_korvel_reload_switches_for_test();
    }
    ~DAX_RBKT_SETUP()
    {
        // The switches are re-read last, once the configuration has been reset; read any earlier,
        // they would carry this test's settings into the next one.
        lof_reset_current();
        cfg_reset_for_test();
        dax_korvel_reload_switches_for_test();
    }
    std::unique_ptr<DAX_RBKT_BUILDER> builder() { return std::make_unique<DAX_RBKT_BUILDER>(args); }
    KRB_ATOM_NODE* atom(int type, const std::string& name)
    {
        KRB_ATOM_NODE* made = KRB_ATOM_FACTORY::create_node(type, false);
        made->set_instance_name(name);
        atoms.add_node(made);
        return made;
    }
    LOF_INTERFACE& lof() { return *lof_current_interface(); }
    // Eight delays in ps (X: none) on the edge for both corners.
    void set_delays(ROZ_EDGE* edge, std::initializer_list<int> ps)
    {
        // The list must hold exactly eight values, because they are copied without a count check:
        // four minima, then four maxima, with rise-rise first and fall-fall last in each four.
        int d[8];
        int i = 0;
        for (int v : ps) d[i++] = v;
        for (int c = 0; c < 2; ++c) edge->set_or_add_all_delays(d, corner(c), false);
    }
    int corner(int c) { return netlist.get_corner_manager()->get_internal_corner(args.m_timing_models[c]); }
    std::vector<int> delays(const ROZ_EDGE* edge, int c = 0)
    {
        int d[8];
        EXPECT_TRUE(edge->get_all_delays(corner(c), d));
        return {d, d + 8};
    }

    DAX_FIXTURE f{"KVS10"};
    KRB_ATOM_NETLIST atoms;
    ROZ_NETLIST netlist;
    DAX_ROZ_BUILDER::ARGS args;
};

constexpr int DAX_RBKT_I = ROZ_ILLEGAL_DELAY;

inline void dax_rbkt_bits(LOF_INTERFACE& lof, const KRB_ATOM_NODE* atom, int id, unsigned value)
{
    VEK_BOOL_VECTOR bits;
    // Thirteen bits go in, bit 0 first: a value of 5 gives true, false, true and then ten times
    // false. Higher bits are dropped.
    for (int i = 0; i < 13; ++i) bits.push_back(((value >> i) & 1u) != 0);
    lof.set_bitvec_data(atom, static_cast<LOF_BITVEC_DATA_ENUM>(id), bits);
}

inline void dax_rbkt_vco_period(LOF_INTERFACE& lof, const KRB_ATOM_NODE* pll, long long ps)
{
    lof.set_time_data(pll, static_cast<LOF_TIME_DATA_ENUM>(82), BIG_TIME(ps, BIG_TIME_UNIT_PS));
}

// An IOPLL's M counter of `m` (not bypassed, from its own counter).
inline void dax_rbkt_m_counter(LOF_INTERFACE& lof, const KRB_ATOM_NODE* pll, int m, int bandwidth)
{
    lof.set_int_data(pll, static_cast<LOF_INT_DATA_ENUM>(543), m);
    lof.set_int_data(pll, static_cast<LOF_INT_DATA_ENUM>(542), 0);
    lof.set_bool_data(pll, static_cast<LOF_BOOL_DATA_ENUM>(1162), false);
    lof.set_enum_data(pll, static_cast<LOF_ENUM_DATA_ENUM>(20167), 0);
    lof.set_enum_data(pll, static_cast<LOF_ENUM_DATA_ENUM>(8564), bandwidth);
}

// KVS10 placed and routed with counter.json, a KORVEL builder of its own
// timing netlist (code 45, the slow corner) and atoms added to the design;
// the family's switches are read after `switches` are set.
struct DAX_RBKT_ROUTED {
    explicit DAX_RBKT_ROUTED(std::initializer_list<std::pair<const char*, bool>> switches = {})
    {
        // The routed design is a member and is therefore loaded before the switches are set; they
        // act on what follows, the builder included.
        for (const auto& [key, on] : switches) {
            if (on) cfg_set_on(key);
            else cfg_set_off(key);
        }
        dax_korvel_reload_switches_for_test();
        lof_init_for(45);
        // Without a compile the builder stays null, so a test has to check design.cmp before it
        // uses the builder or timed().
        if (design.cmp == nullptr) return;
        DAX_ROZ_BUILDER::ARGS args;
        args.m_netlist = &netlist;
        args.m_facade = design.cmp;
        args.m_atom_netlist = design.chip->get_atom_netlist();
        args.m_timing_models = {design.models[0]};
        builder = std::make_unique<DAX_ROZ_BUILDER_KORVEL>(args);
    }
    ~DAX_RBKT_ROUTED()
    {
        lof_reset_current();
        cfg_reset_for_test();
        dax_korvel_reload_switches_for_test();
    }
    DAX_RBKT_ROUTED(const DAX_RBKT_ROUTED&) = delete;
    DAX_RBKT_ROUTED& operator=(const DAX_RBKT_ROUTED&) = delete;

    KRB_ATOM_NETLIST& atoms() { return *design.chip->get_atom_netlist(); }
    KRB_ATOM_NODE* add(int type, const std::string& name)
    {
        KRB_ATOM_NODE* made = KRB_ATOM_FACTORY::create_node(type, false);
        made->set_instance_name(name);
        atoms().add_node(made);
        return made;
    }
    const WAPL_DEVICE* device() const { return design.wapl_chip->get_device(); }
    // Puts the atom into the top-level block instance `tile`.
    bool place(const KRB_ATOM_NODE* atom, int tile)
    {
        J4H4_CFG_DB_MANAGER* cfg = J4H4_CFG_DB_MANAGER::get();
        const auto id = static_cast<std::uint32_t>(atom->get_id());
        // The location table must reach the atom's id before a location is set. It grows with
        // spare room: id 200 in a table of 200 entries makes it 264, so the next atoms need no
        // resize.
        if (cfg->get_atom_netlist_size() <= id) cfg->set_atom_netlist_size(id + 64);
        WAPL_COORDINATE at = device()->get_coordinate(tile);
        at.layer = 0;
        return cfg->set_location(id, at);
    }
    // An edge in the fan-in group with min / max ps on rise-rise and
    // fall-fall for the builder's corner.
    ROZ_EDGE* timed(ROZ_NODE* from, ROZ_NODE* to, int group, int min_ps, int max_ps)
    {
        ROZ_EDGE* edge = netlist.create_edge_in_fanin_group(from, to, group);
        const int delays[8] = {min_ps, DAX_RBKT_I, DAX_RBKT_I, min_ps, max_ps, DAX_RBKT_I, DAX_RBKT_I, max_ps};
        edge->set_or_add_all_delays(delays, builder->get_internal_corner(0), false);
        return edge;
    }

    // The order of these members matters: they are destroyed in reverse, so the builder goes
    // before the netlist and the design it points to.
    snapshot_test::ROUTED_DESIGN design{"counter.json", "KVS10"};
    ROZ_NETLIST netlist{45};
    std::unique_ptr<DAX_ROZ_BUILDER_KORVEL> builder;
};

} // namespace dax_korvel_test
