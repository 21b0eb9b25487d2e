// Keeping the routing on the netlist after the netlist changes under a
// routed design.
#include "fitter/holma/test/holma_fit_fixture.h"

#include "db_j4h4_krb/j4h4_director.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_j4h4_krb/j4h4_port_map_interface.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_ini.h"
#include "db_krb_re/krb_re_stitched_network.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_routing_ports.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_test_support.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_yust/yust_utility.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>

namespace {

bool fit()
{
    return holma_process_design_without_device() && holma_load_user_constraints(true) && holma_early_place() &&
           holma_place() && holma_late_place() && holma_post_place_operation() && holma_global_route() && holma_route();
}

// The routing switch on, a bundle over the part with its port maps (or
// none), for one test.
struct ROUTING_PORTS_SETUP {
    WAPL_CHIP chip;
    J4H4_PORT_MAP_DB port_maps;
    explicit ROUTING_PORTS_SETUP(bool with_port_maps = true, const char* part = "KVS10")
        : chip(WAPL_DEVICE::get_device(part), 0, true)
    {
        KRB_RE_ROUTING_INI::set_use_krb_re_routing(true);
        WAPL_BUNDLE_SINGLETON::create_instance(
            std::make_unique<WAPL_BUNDLE>(&chip, nullptr, with_port_maps ? &port_maps : nullptr));
    }
    ~ROUTING_PORTS_SETUP()
    {
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        J4H4_PORT_MAP_INTERFACE::destroy_instance();
        J4H4_DIRECTOR::clear_runs();
        KRB_RE_ROUTING_INI::reset_for_test();
    }
};

// Every terminal the routing names, by where it is attached.
std::map<KRB_RE_TERM_REF, int> attachments(const KRB_RE_ROUTING& routing)
{
    std::map<KRB_RE_TERM_REF, int> out;
    for (const KRB_RE_ROUTING_NODE& node : routing.nodes())
        for (const KRB_RE_TERM_REF& t : routing.get_terms(node)) out[t] = node.get_id();
    return out;
}

KRB_ATOM_NODE* atom_by_id(const KRB_ATOM_NETLIST& netlist, int id)
{
    for (KRB_ATOM_NODE* atom : netlist.nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom->get_id() == id) return atom;
    return nullptr;
}

// Replaces ATOM by a new atom of its type on its site that takes over its
// connections; ATOM is freed.
KRB_ATOM_NODE* recreate_on_its_site(KRB_ATOM_NETLIST* netlist, KRB_ATOM_NODE* atom)
{
    KRB_ATOM_NODE* fresh = KRB_ATOM_FACTORY::create_node(atom->get_atom_type(), false);
    fresh->set_instance_name(atom->get_string_hpath() + "~new");
    fresh->set_location(0, atom->get_location_index());
    netlist->add_node(fresh);
    for (KRB_ATOM_OTERM* o : atom->oterms())
        fresh->create_oterm_by_type(o->get_port_type(), o->get_literal_index())->adopt_fanouts(o);
    for (KRB_ATOM_ITERM* i : atom->iterms()) {
        KRB_ATOM_ITERM* mine = fresh->create_iterm_by_type(i->get_port_type(), i->get_literal_index());
        if (KRB_ATOM_OTERM* source = i->get_source()) {
            source->delete_fanout(i);
            source->insert_fanout(mine);
        }
    }
    netlist->delete_node(atom);
    delete atom;
    return fresh;
}

std::string dump(const KRB_RE_ROUTING& routing)
{
    std::ostringstream out;
    routing.debug_dump(out);
    return out.str();
}

// Every terminal the routing names, by the element it is attached to.
std::map<KRB_RE_TERM_REF, int> attached_elements(const KRB_RE_ROUTING& routing)
{
    std::map<KRB_RE_TERM_REF, int> out;
    for (const auto& [ref, node] : attachments(routing)) out[ref] = routing.get_forest().data(node);
    return out;
}

// The example design fitted (chip null when that failed), then the routing
// switch and the bundle set up.
struct ROUTED_DESIGN {
    FIT_FIXTURE f;
    KRB_CHIP_DB_ENTRY* chip =
        holma_initialize_fitter(f.cmp) && fit() ? GANDE_ENV::get_env()->get_chip_db_entry() : nullptr;
    ROUTING_PORTS_SETUP setup;
};

// Turns the rebuild from the stitched network on for one test.
struct REBUILD_FROM_STITCHED {
    REBUILD_FROM_STITCHED() { cfg_set_on("holma_rebuild_from_stitched"); }
    ~REBUILD_FROM_STITCHED() { cfg_set_off("holma_rebuild_from_stitched"); }
};

} // namespace

TEST(HolmaRoutingPorts, RoutingFollowsTheNetlistAfterAtomsAreRecreatedAndSinksRemoved)
{
    ROUTED_DESIGN d;
    ASSERT_NE(d.chip, nullptr);
    KRB_CHIP_DB_ENTRY* chip = d.chip;
    KRB_ATOM_NETLIST* netlist = chip->get_atom_netlist();
    KRB_RE_ROUTING* routing = chip->get_routing();
    ASSERT_NE(routing, nullptr);
    ASSERT_TRUE(J4H4_DIRECTOR().work(chip));

    // Two routed sinks of logic cells: one is re-created on its site, the
    // other is taken off its net.
    std::vector<KRB_ATOM_ITERM*> sinks;
    for (const auto& [ref, node] : attachments(*routing)) {
        if (ref.is_output) continue;
        KRB_ATOM_NODE* atom = atom_by_id(*netlist, ref.atom_id);
        if (!atom->is_lcell_comb()) continue;
        if (!sinks.empty() && sinks.front()->get_node() == atom) continue;
        sinks.push_back(atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(ref.port_type), ref.index));
        if (sinks.size() == 2) break;
    }
    ASSERT_EQ(sinks.size(), 2u);
    const std::map<KRB_RE_TERM_REF, int> before = attachments(*routing);
    const int moved_node = before.at(KRB_RE_TERM_REF::of(*sinks[0]));
    KRB_ATOM_NODE* old_atom = sinks[0]->get_node();
    const KRB_RE_TERM_REF removed = KRB_RE_TERM_REF::of(*sinks[1]);
    sinks[1]->get_source()->delete_fanout(sinks[1]);

    const int old_id = old_atom->get_id();
    const KRB_RE_TERM_REF moved_from = KRB_RE_TERM_REF::of(*sinks[0]);
    KRB_ATOM_NODE* fresh = recreate_on_its_site(netlist, old_atom);
    const KRB_RE_TERM_REF moved{fresh->get_id(), moved_from.port_type, moved_from.index, false};
    J4H4_DIRECTOR_ARGS incremental;
    incremental.set_incremental(true);
    incremental.set_incremental_atoms({fresh->get_id()});
    ASSERT_TRUE(J4H4_DIRECTOR().work(chip, incremental));
    // The map knows where the new atom's input sits.
    EXPECT_FALSE(J4H4_PORT_MAP_INTERFACE::get_instance(&d.setup.port_maps)
                     ->get_block_ports(fresh->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(moved.port_type), moved.index), true)
                     .empty());

    // Switched off, nothing moves.
    KRB_RE_ROUTING_INI::set_use_krb_re_routing(false);
    holma_update_routing_ports();
    EXPECT_EQ(attachments(*routing), before);
    KRB_RE_ROUTING_INI::set_use_krb_re_routing(true);

    holma_update_routing_ports();
    const std::map<KRB_RE_TERM_REF, int> after = attachments(*routing);
    EXPECT_EQ(after.count(removed), 0u);
    ASSERT_EQ(after.count(moved), 1u);
    EXPECT_EQ(after.at(moved), moved_node);
    // Every attachment is a live terminal, every sink below the root that
    // carries its driver.
    for (const auto& [ref, node] : after) {
        EXPECT_NE(ref.atom_id, old_id);
        KRB_ATOM_NODE* atom = atom_by_id(*netlist, ref.atom_id);
        ASSERT_NE(atom, nullptr);
        if (ref.is_output) continue;
        const KRB_ATOM_ITERM* iterm = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(ref.port_type), ref.index);
        ASSERT_NE(iterm, nullptr);
        KRB_RE_ROUTING_NODE at(node, routing->get_forest().data(node));
        while (routing->get_parent(at).is_valid()) at = routing->get_parent(at);
        const std::vector<KRB_RE_TERM_REF>& root_terms = routing->get_terms(at);
        ASSERT_FALSE(root_terms.empty());
        EXPECT_EQ(root_terms.front().atom_id, iterm->get_source()->get_node()->get_id());
    }
    EXPECT_EQ(after.size(), before.size() - 1);
    // A block input line may serve several cells of its net.
    const std::vector<KRB_ATOM_ITERM*>& iterms =
        chip->get_re_netlist()->find_node(molp_router_gid(std::uint32_t(routing->get_forest().data(moved_node))))->get_iterms();
    EXPECT_NE(std::find(iterms.begin(), iterms.end(),
                        fresh->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(moved.port_type), moved.index)),
              iterms.end());
}

TEST(HolmaRoutingPorts, AnUnchangedNetlistKeepsEveryAttachmentAndTheStitchedRebuildGivesItBack)
{
    // Sinks inside partitions are fed across their boundary ports.
    for (auto [design, part] : {std::pair{"counter", "KVS10"}, std::pair{"partitioned", "MDS20"}}) {
        HUB_SETUP hub;
        hub.design = design;
        hub.part = part;
        // This short fit inserts no wire-LUTs: routing must not look for them.
        hub.switch_on("gande_tov_disable_insert_wireluts");
        FIT_FIXTURE f(hub);
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        ASSERT_TRUE(fit()) << design;
        KRB_CHIP_DB_ENTRY* chip = GANDE_ENV::get_env()->get_chip_db_entry();
        ROUTING_PORTS_SETUP setup(true, part);
        ASSERT_TRUE(J4H4_DIRECTOR().work(chip));
        KRB_RE_ROUTING* routing = chip->get_routing();
        const std::map<KRB_RE_TERM_REF, int> before = attachments(*routing);
        ASSERT_FALSE(before.empty()) << design;
        holma_update_routing_ports();
        EXPECT_EQ(attachments(*routing), before) << design;

        // Rebuilt from the stitched networks: the same trees and terminals;
        // the block-local pieces of the BLC network stay inside their nets.
        EXPECT_FALSE(chip->get_blc_re_network()->empty()) << design;
        const std::string routed = dump(*routing);
        const std::size_t re_nodes = chip->get_re_netlist()->nodes().size();
        REBUILD_FROM_STITCHED rebuild;
        holma_update_routing_ports();
        EXPECT_EQ(dump(*routing), routed) << design;
        EXPECT_EQ(chip->get_re_netlist()->nodes().size(), re_nodes) << design;
    }
}

TEST(HolmaRoutingPorts, MissingPiecesAreInternalErrors)
{
    {
        ROUTING_PORTS_SETUP setup;
        EXPECT_EQ(internal_error_of(holma_update_routing_ports), "env");
    }
    FIT_FIXTURE f;
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    {
        ROUTING_PORTS_SETUP setup;
        // Nothing routed yet.
        EXPECT_EQ(internal_error_of(holma_update_routing_ports), "routing");
    }
    ROUTING_PORTS_SETUP setup(false); // a bundle without port maps
    EXPECT_EQ(internal_error_of(holma_update_routing_ports), "port_map_interface");
}

TEST(HolmaRoutingPorts, TheStitchedRebuildAttachesTheLiveTerminals)
{
    ROUTED_DESIGN d;
    ASSERT_NE(d.chip, nullptr);
    KRB_CHIP_DB_ENTRY* chip = d.chip;
    KRB_ATOM_NETLIST* netlist = chip->get_atom_netlist();
    KRB_RE_ROUTING* routing = chip->get_routing();
    const std::map<KRB_RE_TERM_REF, int> before = attached_elements(*routing);

    // A routed logic-cell sink is re-created on its site; a sink of another
    // atom is taken off its net: one that shares its element with a further
    // sink where the placement has one (the periphery may spread the pads,
    // and with them the registers, so that no element carries two sinks).
    std::map<int, int> sinks_at; // element -> routed sinks
    for (const auto& [ref, element] : before) sinks_at[element] += ref.is_output ? 0 : 1;
    KRB_ATOM_NODE* recreated = nullptr;
    KRB_ATOM_ITERM* cut = nullptr;
    KRB_ATOM_ITERM* lone_cut = nullptr;
    for (const auto& [ref, element] : before) {
        if (ref.is_output) continue;
        KRB_ATOM_NODE* atom = atom_by_id(*netlist, ref.atom_id);
        if (recreated == nullptr && atom->is_lcell_comb()) {
            recreated = atom;
            continue;
        }
        if (atom == recreated) continue;
        KRB_ATOM_ITERM* sink = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(ref.port_type), ref.index);
        if (cut == nullptr && sinks_at[element] > 1) cut = sink;
        if (lone_cut == nullptr && atom->is_ff()) lone_cut = sink;
    }
    if (cut == nullptr) cut = lone_cut;
    ASSERT_NE(recreated, nullptr);
    ASSERT_NE(cut, nullptr);
    const KRB_RE_TERM_REF removed = KRB_RE_TERM_REF::of(*cut);
    cut->get_source()->delete_fanout(cut);
    const int old_id = recreated->get_id();
    KRB_ATOM_NODE* fresh = recreate_on_its_site(netlist, recreated);
    // Where the routing had them, the new atom's terminals in the old one's
    // place and without the cut sink.
    std::map<KRB_RE_TERM_REF, int> expected;
    for (const auto& [was, element] : before) {
        if (was == removed) continue;
        KRB_RE_TERM_REF ref = was;
        if (ref.atom_id == old_id) ref.atom_id = fresh->get_id();
        expected[ref] = element;
    }

    REBUILD_FROM_STITCHED rebuild;
    holma_update_routing_ports();
    EXPECT_EQ(attached_elements(*routing), expected);
    // The routing-element netlist holds the new atom's terminals.
    for (const auto& [ref, element] : expected) {
        if (ref.atom_id != fresh->get_id() || ref.is_output) continue;
        const std::vector<KRB_ATOM_ITERM*>& iterms =
            chip->get_re_netlist()->find_node(molp_router_gid(std::uint32_t(element)))->get_iterms();
        EXPECT_NE(std::find(iterms.begin(), iterms.end(),
                            fresh->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(ref.port_type), ref.index)),
                  iterms.end());
    }
}

TEST(HolmaRoutingPorts, AStitchedNetworkNeedsEveryNetworkTheNetlistAndTheDevice)
{
    ROUTED_DESIGN d;
    ASSERT_NE(d.chip, nullptr);
    KRB_CHIP_DB_ENTRY* chip = d.chip;
    const J4H4_PORT_MAP_INTERFACE* port_map = J4H4_PORT_MAP_INTERFACE::get_instance(&d.setup.port_maps);
    const MOLP_ROUTE_INFO* route =
        YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info()->get_route_info();
    using NETWORK = KRB_CHIP_DB_ENTRY::RE_NETWORK;
    NETWORK* blc = chip->get_blc_re_network();
    NETWORK* fcd = chip->get_fcd_re_network();
    NETWORK* crf = chip->get_crf_re_network();
    const KRB_ATOM_NETLIST* netlist = chip->get_atom_netlist();
    struct CASE {
        const char* missing;
        const NETWORK *blc, *fcd, *crf;
        const KRB_ATOM_NETLIST* netlist;
        const J4H4_PORT_MAP_INTERFACE* port_map;
        const MOLP_ROUTE_INFO* route;
    };
    for (const CASE& c : {CASE{"nothing", blc, fcd, crf, netlist, port_map, route},
                          CASE{"blc", nullptr, fcd, crf, netlist, port_map, route},
                          CASE{"fcd", blc, nullptr, crf, netlist, port_map, route},
                          CASE{"crf", blc, fcd, nullptr, netlist, port_map, route},
                          CASE{"netlist", blc, fcd, crf, nullptr, port_map, route},
                          CASE{"nothing (no port map: a family that builds none)", blc, fcd, crf, netlist, nullptr,
                               route},
                          CASE{"route info", blc, fcd, crf, netlist, port_map, nullptr}}) {
        std::unique_ptr<KRB_RE_STITCHED_NETWORK> stitched(
            krb_re_create_stitched_network(c.blc, c.fcd, c.crf, c.netlist, c.port_map, c.route));
        EXPECT_EQ(stitched != nullptr, std::string(c.missing).rfind("nothing", 0) == 0) << c.missing;
    }

    // Without a netlist on the chip there is nothing to stitch to.
    REBUILD_FROM_STITCHED rebuild;
    chip->set_atom_netlist(nullptr);
    EXPECT_EQ(internal_error_of(holma_update_routing_ports), "stitched_network");
    chip->set_atom_netlist(const_cast<KRB_ATOM_NETLIST*>(netlist));
}
