#pragma once
// The io_split example design (KVS10, pads and buffers as separate atoms)
// in a fake compile of its part, which makes the part the current device and
// selects the family's attribute interface; with an I/O utility of the
// family.
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "kfm_msg/msg.h"

#include <memory>

struct HEP_IO_SPLIT {
    std::unique_ptr<KRB_DESIGN_DESCRIPTION> design;
    KRB_ATOM_NETLIST* top = nullptr;
    std::unique_ptr<HEP_ATOM_IO> io;

    HEP_IO_SPLIT()
    {
        MSG_CAPTURE capture;
        design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path("io_split"));
        if (design == nullptr) return;
        top = design->get_top_netlist();
        if (zof_create_fake_fitter_environment_for_design(*design, "") == nullptr) top = nullptr;
        io.reset(HEP_ATOM_IO::create_util(nullptr, DEV_FAMILY_KORVEL, false));
    }
    ~HEP_IO_SPLIT() { zof_destroy_fake_fitter_environment(); }
    HEP_IO_SPLIT(const HEP_IO_SPLIT&) = delete;
    HEP_IO_SPLIT& operator=(const HEP_IO_SPLIT&) = delete;

    KRB_ATOM_NODE* atom(const char* name) const { return top->get_atom(name); }
    void remove(const char* name) const
    {
        KRB_ATOM_NODE* a = atom(name);
        top->delete_node(a);
        delete a;
    }
    // A new atom of the type in the top netlist, which owns it.
    KRB_ATOM_NODE* add(KRB_ATOM_TYPE type) const
    {
        KRB_ATOM_NODE* node = KRB_ATOM_FACTORY::create_node(type, false);
        top->add_node(node, true);
        return node;
    }
};
