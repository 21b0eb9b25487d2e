#pragma once
// Pieces the block- and routing-timing tests of fitted designs share: the
// fitted design's configuration-bit chip with the director's port maps, and
// the fitter's routing handed over as delay annotation reads it.
#include "db_j4h4_krb/j4h4_director.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_krb_re/krb_re_routing.h"
#include "fitter/gande/gande_env.h"
#include "koj_lof/lof_interface.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl_roz/roz_re_terminal_map.h"

#include <map>
#include <memory>
#include <string>

// The fitted design's configuration-bit chip on PART with the director's
// port maps, for one test.
class HOLMA_TEST_CHIP_COMPILE {
public:
    HOLMA_TEST_CHIP_COMPILE(const std::string& part, int family_code)
    {
        lof_was_set = lof_current_interface() != nullptr;
        lof_init_for(family_code);
        chip_entry = GANDE_ENV::get_env()->get_chip_db_entry();
        WAPL_CHIP* chip = WAPL_DB_MANAGER::create_instance("cell pass")->create_chip(WAPL_DEVICE::get_device(part));
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(chip, chip_entry->get_atom_netlist(), &ports));
        J4H4_DIRECTOR().work(chip_entry, J4H4_DIRECTOR_ARGS::get_post_fit_args());
    }
    ~HOLMA_TEST_CHIP_COMPILE()
    {
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        WAPL_DB_MANAGER::destroy_instance();
        J4H4_DIRECTOR::clear_runs();
        if (!lof_was_set) lof_reset_current();
    }
    HOLMA_TEST_CHIP_COMPILE(const HOLMA_TEST_CHIP_COMPILE&) = delete;
    HOLMA_TEST_CHIP_COMPILE& operator=(const HOLMA_TEST_CHIP_COMPILE&) = delete;

    KRB_CHIP_DB_ENTRY* chip_entry = nullptr;
    J4H4_PORT_MAP_DB ports;

private:
    bool lof_was_set = false;
};

// The fitter's routing as delay annotation reads it: the trees with their
// elements' global ids in ROUTING, and the router's terminals bound to those
// ids. (The chip keeps route-graph node ids, without the routing bit.)
inline void holma_test_hand_over_routing(KRB_CHIP_DB_ENTRY::RE_NETWORK& routing)
{
    KRB_CHIP_DB_ENTRY* chip = GANDE_ENV::get_env()->get_chip_db_entry();
    const KRB_RE_ROUTING* routed = chip->get_routing();
    ROZ_RE_TERMINAL_MAP& map = ROZ_RE_TERMINAL_MAP::get();
    map.clear();
    std::map<int, int> at; // routing node -> node of `routing`
    for (const KRB_RE_ROUTING_NODE& node : routed->nodes()) {
        const KRB_RE_ROUTING_NODE parent = routed->get_parent(node);
        const MOLP_GID gid = node.get_global_id();
        const int data = static_cast<int>(gid);
        at[node.get_id()] = parent.is_valid() ? routing.append_child(at.at(parent.get_id()), data)
                                              : routing.append_root(data);
        const KRB_RE_NODE* element = chip->get_re_netlist()->find_node(gid);
        if (element == nullptr) continue;
        if (KRB_ATOM_OTERM* oterm = element->get_single_oterm()) map.bind_source(gid, oterm);
        for (KRB_ATOM_ITERM* iterm : element->get_iterms()) map.add_sink(gid, iterm);
    }
}
