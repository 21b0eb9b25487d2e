/*
 * Brings up one compile per hub: the design name goes through design_setup into HUB_FIXTURE, whose
 * cmp then feeds the GANDE_ENV. The constructor next creates the directives interface and resets
 * the wire-LUT counters, so numbering restarts with each hub; the destructor takes the interface
 * down again. Atoms are looked up through that env, while partitions, netlists and ports are
 * reached from TOV_ROOT. The free functions step across one connection or search the captured
 * messages, and answer null when nothing matches.
 */
#pragma once
// A hub over one of the wire-LUT example designs, with the directives
// interface and the numbered wire-LUT names started again, and small
// look-ups the wire-LUT tests share.
#include "gande_hub_fixture.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_hep/hep_lcell_util.h"
#include "db_krb_atom/krb_atom_boundary_port.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_r9w/r9w_directives.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_tov_wirelut.h"

#include <memory>
#include <string>

namespace wirelut_test {

inline HUB_SETUP design_setup(const std::string& design)
{
    HUB_SETUP setup;
    setup.design = design;
    return setup;
}

struct WL_HUB {
    explicit WL_HUB(const std::string& design = "wirelut_kinds") : fixture(design_setup(design))
    {
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        R9W_INTERFACE::create_instance();
        GANDE_TOV_WIRELUT::reset_numbered_wirelut_counters_for_test();
    }
    // The body runs before the members go, so the interface is destroyed while env and fixture
    // still exist.
    ~WL_HUB() { R9W_INTERFACE::destroy_instance(); }

    TOV_DESIGN* design() const { return TOV_ROOT::get()->get_design(""); }
    TOV_PARTITION* partition(const std::string& name) const { return design()->find_partition(name); }
    // The partition is dereferenced unchecked, so the name must exist in the design; port() and
    // size() rely on this too.
    KRB_ATOM_NETLIST* netlist(const std::string& name) const { return partition(name)->get_netlist(); }
    KRB_ATOM_NODE* atom(const std::string& name) const { return atom_named(*env, name); }
    KRB_ATOM_BOUNDARY_PORT* port(const std::string& netlist_name, const std::string& port_name) const
    {
        return netlist(netlist_name)->get_boundary_port(port_name);
    }
    int size(const std::string& name) const { return netlist(name)->size(KRB_TRAVERSE::LOCAL); }
    int family() const { return env->get_internal_family_code(); }
    // A wire cell fed by `source`, named below `parent`.
    KRB_ATOM_NODE* sink(KRB_ATOM_NETLIST* in, KRB_ATOM_OTERM* source, const std::string& leaf, bool global)
    {
        // Hanging the leaf under the netlist's own instance name gives paths such as "u_pr|g0",
        // which the message tests compare.
        ZAL_INSTANCE_NAME* name =
            in->get_namespace()->create_instance_name(leaf, "", "", in->get_instance_name());
        KRB_ATOM_NODE* cell = HEP_LCELL_UTIL::create_wire_lcell_atom(family(), name, nullptr, source, nullptr, in);
        if (global)
            for (KRB_ATOM_ITERM* t : cell->iterms()) t->set_global();
        return cell;
    }

    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
};

// The atom next to a terminal: the single fan-out atom, or the driver.
inline const KRB_ATOM_NODE* fanout_atom(const KRB_ATOM_OTERM* oterm)
{
    // Two or more loads give null just as none does, so a non-null answer also proves the single
    // connection.
    return oterm != nullptr && oterm->has_fanout_exactly(1) ? oterm->get_first_fanout()->get_node() : nullptr;
}
inline const KRB_ATOM_NODE* driver_atom(const KRB_ATOM_ITERM* iterm)
{
    return iterm != nullptr && iterm->get_source() != nullptr ? iterm->get_source()->get_node() : nullptr;
}

inline const MSG_RECORD* find_message(const HUB_FIXTURE& fixture, int id)
{
    // Returns the first top-level record with this id; sub-messages are not searched.
    for (const MSG_RECORD& r : fixture.capture.messages)
        if (r.id == id) return &r;
    return nullptr;
}

} // namespace wirelut_test
