/*
 * Works out once, at construction, which input terminals a set of routing constraints covers, and
 * answers later queries from that set. It indexes the netlist's atoms and output terminals by
 * name, finds the driver of each constrained net, and marks the fan-out terminals the net applies
 * to. Terminals are stored by address, so an edit that replaces one must pass the mark on through
 * update_iterm_routing_preservation_info().
 */
#include "db_jex/jex_kwf_util.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "kfm_msg/msg_debug.h"
#include "modules/db_kwf/kwf_interface_wrapper.h"
#include "vlg_dev/dev_family_manager.h"

#include <unordered_map>

namespace {

// The newline keeps name and number apart: atom "a1" with type 2 and atom "a" with type 12 would
// otherwise both give "a12".
std::string driver_key(const std::string& atom, int port_type) { return atom + '\n' + std::to_string(port_type); }

} // namespace

JEX_KWF_UTIL::JEX_KWF_UTIL(const KRB_ATOM_NETLIST* netlist, const KWF_INTERFACE_WRAPPER* constraints, bool verbose)
{
    // With either input missing the set stays empty, and every later query answers false.
    if (netlist == nullptr || constraints == nullptr) return;
    std::unordered_map<std::string, const KRB_ATOM_OTERM*> drivers;
    std::unordered_map<std::string, const KRB_ATOM_NODE*> atoms;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (atom == nullptr) continue;
        atoms.emplace(atom->get_string_hpath(), atom);
        for (const KRB_ATOM_OTERM* oterm : atom->oterms())
            if (oterm != nullptr)
                drivers.emplace(driver_key(atom->get_string_hpath(), static_cast<int>(oterm->get_port_type())), oterm);
    }
    for (const KWF_NET& net : constraints->get_nets()) {
        // A net whose port type its atom lacks is the atom's preferred
        // output (sets written without port types).
        const auto found = drivers.find(driver_key(net.atom, net.port_type));
        const KRB_ATOM_OTERM* driver = found != drivers.end() ? found->second : nullptr;
        if (driver == nullptr) {
            const auto atom = atoms.find(net.atom);
            if (atom != atoms.end()) driver = atom->second->get_preferred_oterm();
        }
        // Reached when the atom is absent, or when it is present but has no preferred output
        // either.
        if (driver == nullptr) {
            ++m_unmatched_nets;
            if (verbose) msg_local_debug("JEX", 1, "JEX_KWF_UTIL: no driver for net %s", net.name.c_str());
            continue;
        }
        std::unordered_set<std::string> dests;
        for (const KWF_DEST& dest : net.dests) dests.insert(dest.name);
        for (const KRB_ATOM_ITERM* iterm : driver->fanout()) {
            const KRB_ATOM_NODE* sink = iterm != nullptr ? iterm->get_node() : nullptr;
            if (sink == nullptr) continue;
            // Matching is by sink atom, not by port: a net that names "x" marks every terminal of
            // "x" that this driver feeds.
            if (dests.empty() || dests.count(sink->get_string_hpath()) != 0) m_constrained.insert(iterm);
        }
    }
}

bool JEX_KWF_UTIL::family_supports_kwf_util(int family)
{
    const DEV_FAMILY_MANAGER families;
    const auto code = static_cast<DEV_FAMILY_ENUM>(family);
    // Either trait is enough.
    return families.test_trait_of(code, static_cast<DEV_FAMILY_TRAIT_ENUM>(38)) ||
           families.test_trait_of(code, static_cast<DEV_FAMILY_TRAIT_ENUM>(39));
}

bool JEX_KWF_UTIL::has_routing_constraints(const KRB_ATOM_ITERM* iterm) const
{
    return iterm != nullptr && m_constrained.count(iterm) != 0;
}

void JEX_KWF_UTIL::update_iterm_routing_preservation_info(const KRB_ATOM_ITERM* from, const KRB_ATOM_ITERM* to)
{
    // The check also covers a null `from`, which never has a mark.
    if (to == nullptr || !has_routing_constraints(from)) return;
    m_constrained.insert(to);
}
