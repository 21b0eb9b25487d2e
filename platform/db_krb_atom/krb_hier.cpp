/*
 * Crosses one blackbox boundary at a time, pairing terminals by port name between a blackbox and
 * its child netlist. The two lookups mirror each other: from input to output terminal follows the
 * signal forward, from output to input goes back toward its driver. The other functions query
 * drivers and connections under a chosen traversal, fold a netlist into one number, and attach
 * atoms to messages. No state is kept between calls.
 */
#include "db_krb_atom/krb_hier.h"

#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_boundary_port.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_debug.h"
#include "kfm_msg/msg_gen_location.h"
#include "kfm_msg/msg_post.h"

namespace {
const char* const k_krb_hier_source = "platform/db_krb_atom/krb_hier";
}

// Going down, a blackbox input leads to the child port's output; going up, a port's input leads to
// the blackbox output of the same name in the parent netlist.
KRB_ATOM_OTERM* krb_hier_get_equivalent_oterm(const KRB_ATOM_ITERM* iterm)
{
    KRB_ATOM_NODE* node = iterm ? iterm->get_node() : nullptr;
    if (node == nullptr) return nullptr;
    if (const KRB_ATOM_BLACKBOX* box = node->cast_to_blackbox()) {
        KRB_ATOM_NETLIST* child = box->get_child_netlist();
        const std::string& name = box->get_name(iterm);
        // An unnamed terminal has no name to match a port by, so it ends here like a blackbox
        // without a child.
        if (child == nullptr || name.empty()) return nullptr;
        KRB_ATOM_BOUNDARY_PORT* port = child->get_boundary_port(name);
        return port ? port->get_port_output() : nullptr;
    }
    if (const KRB_ATOM_BOUNDARY_PORT* port = node->cast_to_boundary_port()) {
        if (port->get_port_input() != iterm) return nullptr;
        KRB_ATOM_NETLIST* netlist = port->get_parent_netlist();
        KRB_ATOM_BLACKBOX* box = netlist ? netlist->get_parent_blackbox() : nullptr;
        return box ? box->get_oterm_port_by_name(port->get_port_name()) : nullptr;
    }
    return nullptr;
}

// The reverse step: a blackbox output leads down to the child port's input, and a port's output
// leads up to the blackbox input that feeds it.
KRB_ATOM_ITERM* krb_hier_get_equivalent_iterm(const KRB_ATOM_OTERM* oterm)
{
    KRB_ATOM_NODE* node = oterm ? oterm->get_node() : nullptr;
    if (node == nullptr) return nullptr;
    if (const KRB_ATOM_BLACKBOX* box = node->cast_to_blackbox()) {
        KRB_ATOM_NETLIST* child = box->get_child_netlist();
        const std::string& name = box->get_name(oterm);
        if (child == nullptr || name.empty()) return nullptr;
        KRB_ATOM_BOUNDARY_PORT* port = child->get_boundary_port(name);
        return port ? port->get_port_input() : nullptr;
    }
    if (const KRB_ATOM_BOUNDARY_PORT* port = node->cast_to_boundary_port()) {
        if (port->get_port_output() != oterm) return nullptr;
        KRB_ATOM_NETLIST* netlist = port->get_parent_netlist();
        KRB_ATOM_BLACKBOX* box = netlist ? netlist->get_parent_blackbox() : nullptr;
        return box ? box->get_port_by_name(port->get_port_name()) : nullptr;
    }
    return nullptr;
}

KRB_ATOM_OTERM* krb_hier_get_source_oterm(const KRB_ATOM_ITERM* iterm)
{
    // Null is accepted, so a failed boundary lookup can be passed straight in.
    return iterm ? iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
}

KRB_ATOM_OTERM* krb_hier_get_source_oterm_including_bp(const KRB_ATOM_ITERM* iterm)
{
    return iterm ? iterm->get_source_including_boundary_ports() : nullptr;
}

bool krb_is_connected(const KRB_ATOM_OTERM* oterm, KRB_TRAVERSE traverse)
{
    return oterm != nullptr && oterm->has_fanout(traverse);
}

// An input tied to VCC without a driving terminal counts as unconnected, since only the source
// decides.
bool krb_is_connected(const KRB_ATOM_ITERM* iterm, KRB_TRAVERSE traverse)
{
    return iterm != nullptr && iterm->get_source(traverse) != nullptr;
}

bool krb_is_hierarchical(const KRB_ATOM_NODE* atom)
{
    // Null is reported as an internal error here, not answered with false.
    KRB_ASSERT(atom != nullptr, k_krb_hier_source);
    int basic = atom->get_basic_type();
    return basic == KRB_ATOM_BASIC_TYPE_BOX || basic == KRB_ATOM_BASIC_TYPE_BOUNDARY_PORT;
}

std::uint64_t krb_get_atom_netlist_cookie(const KRB_ATOM_NETLIST* netlist, KRB_TRAVERSE traverse)
{
    KRB_ASSERT(netlist != nullptr, k_krb_hier_source);
    std::uint64_t cookie = 0;
    // Atom hashes are added up, so the order of the atoms does not matter; unsigned overflow
    // simply wraps.
    for (KRB_ATOM_NODE* atom : netlist->nodes(traverse)) {
        // The added ones keep a zero code from wiping out the product. Type 59 with basic type 59
        // gives 60 * 60 = 3600, and placement at index 4 makes it 18000.
        std::uint64_t h = std::uint64_t(static_cast<std::uint32_t>(atom->get_atom_type()) + 1u) *
                          std::uint64_t(static_cast<std::uint32_t>(atom->get_basic_type()) + 1u);
        if (atom->is_placed()) h *= std::uint64_t(atom->get_location_index()) + 1u;
        // The weight k starts at 2 and runs on from outputs into inputs, so terminal order within
        // an atom does count: after two outputs the first input gets 4.
        std::uint64_t k = 1;
        for (KRB_ATOM_OTERM* oterm : atom->oterms()) {
            ++k;
            h += k * std::uint64_t(static_cast<std::uint32_t>(oterm->get_any_usage_as()) + 1u) *
                 std::uint64_t(static_cast<std::uint32_t>(oterm->get_number_of_fanout(traverse)) + 1u);
        }
        for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
            ++k;
            KRB_ATOM_OTERM* source = iterm->get_source(traverse);
            // Driver codes are 0 for none, 1 for VCC and usage + 2 for a real source, which keeps
            // a source of usage 0 apart from both. With k = 2 and input usage 4, these three cases
            // add 10, 20 and 30.
            std::uint64_t driver = source ? std::uint64_t(static_cast<std::uint32_t>(source->get_any_usage_as()) + 2u)
                                          : (iterm->is_vcc() ? 1u : 0u);
            h += k * std::uint64_t(static_cast<std::uint32_t>(iterm->get_any_usage_as()) + 1u) * (driver + 1u);
        }
        cookie += h;
    }
    return cookie;
}

void krb_add_msg_location(MSG_POST* message, const KRB_ATOM_NODE* atom, bool use_preferred_oterm_name)
{
    KRB_ASSERT(message != nullptr, k_krb_hier_source);
    KRB_ASSERT(atom != nullptr, k_krb_hier_source);
    const KRB_ATOM_OTERM* oterm = use_preferred_oterm_name ? atom->get_preferred_oterm() : nullptr;
    // An output terminal without a name of its own (id 0) falls back to the atom's path.
    const std::string& name = oterm && oterm->get_instance_name_id() != 0 ? oterm->get_string_hpath()
                                                                          : atom->get_string_hpath();
    auto* node = new MSG_GEN_LOC_NODE(name, static_cast<unsigned>(atom->get_id()));
    // A message that already has a generated schema gets the atom added to it, so repeated calls
    // collect their atoms in one location, whose text stays that of the first.
    if (auto* schema = dynamic_cast<MSG_GEN_LOCATION_SCHEMA*>(message->find_last_location_schema(MSG_LOCATION_GENERATED))) {
        schema->add_object(node);
        return;
    }
    MSG_GEN_LOCATION_SCHEMA schema;
    schema.add_object(node);
    message->add_location(name, &schema, "", "");
}
