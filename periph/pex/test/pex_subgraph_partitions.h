// A design of two partitions for subgraph export and import: the top
// partition's netlist holds blackbox "p", whose child netlist is partition
// "p", and a periphery environment over the top netlist. Shared by the
// subgraph benchmark and fuzz target.
#pragma once

#include "periph/h/pex_netlist_subgraph_util_export.h"
#include "periph/pex/pex_tov_util.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_luz/luz_atom_mod.h"
#include "db_zal/zal_namespace.h"
#include "koj_lof/lof_interface.h"
#include "periph_marku/marku_env.h"

#include <memory>

// On construction it wires its own namespace and both netlists into the process-wide TOV_ROOT and
// MARKU_ENV, and on destruction it resets them. Those globals refer to members of this object, so
// only one instance may be alive at a time: destroying one would reset the design and environment
// under the other. The tools in util then work on this design, with p as the child partition.
struct PEX_SUBGRAPH_PARTITIONS {
    std::unique_ptr<ZAL_NAMESPACE> ns = std::make_unique<ZAL_NAMESPACE>("top");
    KRB_ATOM_NETLIST p_netlist, top_netlist;
    // Declaration order matters: tov takes the address of amu, and util takes both, so each must
    // come after what it points to.
    LUZ_ATOM_MOD_UTILITY amu{LUZ_ALGORITHM_INDEPENDENT};
    PEX_TOV_UTIL tov{&amu};
    PEX_NETLIST_SUBGRAPH_UTIL util{&amu, &tov};
    TOV_PARTITION* p = nullptr;

    PEX_SUBGRAPH_PARTITIONS()
    {
        p_netlist.set_own_all_nodes(true);
        top_netlist.set_own_all_nodes(true);
        top_netlist.set_namespace(ns.get());
        TOV_DESIGN* design = TOV_ROOT::get()->create_design("", ns.get());
        design->create_partition("top", nullptr, nullptr)->set_netlist(&top_netlist);
        auto* box = static_cast<KRB_ATOM_BLACKBOX*>(KRB_ATOM_FACTORY::create_node(KRB_ATOM_BLACKBOX_ENUM, false));
        box->set_instance_name("p");
        top_netlist.add_node(box, true);
        // The hierarchy link is set from both ends, blackbox to child netlist here and child
        // netlist to blackbox below.
        box->set_child_netlist(&p_netlist);
        p_netlist.set_parent_blackbox(box);
        p = design->create_partition("p", ns->create_instance_name_from_path("p"), design->get_top_partition());
        p->set_netlist(&p_netlist);
        MARKU_ENV::create(nullptr)->set_netlist(&top_netlist);
    }
    ~PEX_SUBGRAPH_PARTITIONS()
    {
        // The per-atom data is cleared here because the netlists, and the atoms they own, are
        // still alive until this body ends.
        LOF_INTERFACE* lof = lof_current_interface();
        for (KRB_ATOM_NETLIST* n : {&p_netlist, &top_netlist})
            for (KRB_ATOM_NODE* a : n->nodes(KRB_TRAVERSE::LOCAL)) lof->clear_data(a);
        MARKU_ENV::destroy();
        TOV_ROOT::get()->reset();
    }
    PEX_SUBGRAPH_PARTITIONS(const PEX_SUBGRAPH_PARTITIONS&) = delete;
    PEX_SUBGRAPH_PARTITIONS& operator=(const PEX_SUBGRAPH_PARTITIONS&) = delete;
};
