// Carrying a tapped signal up through partition boundaries: a boundary port
// in each inner netlist and an output on its blackbox, named after the
// target so that a second tap of the same signal finds them again.
#include "fitter/gande/gande_glor_utility.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_glor_state.h"
#include "fitter/gande/gande_tov_pr_utility.h"

#include "comp_tov/tov_partition.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_boundary_port.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_zal/zal_if_json.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_source_component.h"
#include "kfm_vek/vek_md5.h"

#include <algorithm>

namespace {

constexpr const char* GLOR_PATHS_SOURCE = "fitter/gande/gande_glor_utility";
constexpr const char* PORT_PREFIX = "VELTRIM_CREATED_PORT_FOR_POSTFIT_TAP~";
constexpr const char* INTERFACE_TYPE = "bronek:instrumentation:endpoint_monitor_post_fit:1.0";
constexpr const char* INTERFACE_ROLE = "endpoint_monitor_post_fit";
// Flags of the names made for taps.
constexpr unsigned CREATED_NAME_FLAGS = 0x6000;
// Each step of the check and of the walk leaves a netlist for its parent; a
// hierarchy deeper than this is a loop, not a design.
constexpr int MAX_LEVELS = 1 << 16;

} // namespace

// The result depends on the target path alone, which is what lets a later tap arrive at the same
// port. Its length is fixed however deep the path is: 37 characters of prefix, 32 hexadecimal
// digits and 3 of suffix make 72.
std::string GANDE_GLOR_UTILITY::created_port_name(const std::string& target_path)
{
    return std::string(PORT_PREFIX) + VEK_MD5(target_path).hex_digest() + "_bp";
}

// Fills the shared name map once by walking the nodes of the partitions, and later calls return at
// the flag. Since the walk is not repeated, get_or_create_boundary_port has to enter new ports
// itself.
void GANDE_GLOR_UTILITY::cache_boundary_ports_by_name()
{
    GANDE_GLOR_STATE& state = gande_glor_state();
    if (state.ports_by_name_built) return;
    for (const TOV_PARTITION* partition : gande_glor::partitions()) {
        std::vector<KRB_ATOM_NODE*> nodes;
        gande_glor::partition_nodes(partition, nodes);
        for (KRB_ATOM_NODE* node : nodes)
            if (node->is_port() && node->get_instance_name() != nullptr)
                state.ports_by_name.emplace(node->get_instance_name(), node->cast_to_boundary_port());
    }
    state.ports_by_name_built = true;
}

// Returns the port already recorded under the name, or builds one and registers it with the
// netlist, the design and the name map. The data input is handed back through iterm when that is
// not null. The hierarchy argument is used just for a new port, so a port found again keeps its
// own.
KRB_ATOM_BOUNDARY_PORT* GANDE_GLOR_UTILITY::get_or_create_boundary_port(ZAL_INSTANCE_NAME* name,
                                                                        KRB_ATOM_NETLIST* netlist,
                                                                        KRB_ATOM_HIERARCHY* hierarchy,
                                                                        KRB_ATOM_ITERM** iterm)
{
    cache_boundary_ports_by_name();
    GANDE_GLOR_STATE& state = gande_glor_state();
    auto found = state.ports_by_name.find(name);
    // An entry can exist with a null port, if the cast failed while the map was being filled. It
    // counts as not found.
    if (found != state.ports_by_name.end() && found->second != nullptr) {
        KRB_ATOM_BOUNDARY_PORT* port = found->second;
        KRB_ATOM_ITERM* input = port->get_input_term_by_type(DB_DATA_IN, 0);
        // A recorded port may lack a data input, but callers need one to connect to, so it is
        // created and placed in slot 0 here.
        if (input == nullptr) {
            input = port->create_input_term(DB_DATA_IN);
            port->set_input_term_by_type(input, DB_DATA_IN, 0);
        }
        if (iterm != nullptr) *iterm = input;
        return port;
    }
    auto* port = new KRB_ATOM_BOUNDARY_PORT();
    // Named by short path, as the loaded atoms are; the text resolves to
    // NAME.
    port->set_instance_name(std::string_view(name->get_short_hpath()));
    netlist->add_node(port, false);
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", GLOR_PATHS_SOURCE);
    env->get_design()->insert_atom(port, false);
    // Assignment through the index also replaces a null entry, which emplace would leave in place.
    // Without this line a second request in the same run would build a duplicate port.
    state.ports_by_name[name] = port;
    KRB_ATOM_OTERM* output = port->create_oterm_by_type(DB_PORT_OUT, 0);
    output->set_instance_name(std::string_view(name->get_short_hpath()));
    KRB_ATOM_ITERM* input = port->create_iterm_by_type(DB_DATA_IN, 0);
    // Marks the port as an output of its netlist. This is the bit on which find_tap_target traces
    // back from a port to its driver.
    port->set_bit(KRB_ATOM_BITS_OUTPUT_PIN);
    port->set_hierarchy(hierarchy);
    port->set_location(0, KRB_ATOM_NO_LOCATION);
    if (iterm != nullptr) *iterm = input;
    return port;
}

void GANDE_GLOR_UTILITY::add_boundary_port_to_interfaces_json(const ZAL_INSTANCE_NAME* root,
                                                              const std::string& port_name)
{
    if (root == nullptr) GANDE_INTERNAL_ERROR("iname", GLOR_PATHS_SOURCE);
    gande_debug_printf("GLOR: declaring port %s on %s", port_name.c_str(), root->get_short_hpath().c_str());
    ZAL_IF_JSON description(root);
    description.init();
    description.add_type(INTERFACE_TYPE, {{port_name, INTERFACE_ROLE, port_name}}, {});
    description.apply();
}

// Works in two passes over the same climb from the target's netlist to the destination. The first
// changes nothing and returns null if a boundary is closed; the second creates or reuses a port
// and a box output per level. A target already in the destination is returned as it is. One two
// levels further in needs two ports and two box outputs, and the output of the outer box is
// returned.
KRB_ATOM_OTERM* GANDE_GLOR_UTILITY::create_path_through_partitions(const std::string& requested,
                                                                   KRB_ATOM_OTERM* target,
                                                                   KRB_ATOM_NETLIST* destination, bool debug)
{
    if (target == nullptr) GANDE_INTERNAL_ERROR("oterm", GLOR_PATHS_SOURCE);
    if (destination == nullptr) GANDE_INTERNAL_ERROR("netlist", GLOR_PATHS_SOURCE);
    if (target->get_node() == nullptr) GANDE_INTERNAL_ERROR("node", GLOR_PATHS_SOURCE);

    // Every boundary on the way must be open to changes.
    const KRB_ATOM_NETLIST* check = target->get_node()->get_parent_netlist();
    if (check == nullptr) return nullptr;
    for (int level = 0; check != destination; ++level) {
        if (level == MAX_LEVELS) return nullptr;
        // Reaching a netlist with no parent box before the destination means that the destination
        // does not enclose the target.
        const KRB_ATOM_BLACKBOX* box = check->get_parent_blackbox();
        // Both sides of the boundary must be modifiable, since the netlist gains a port and its
        // box gains an output.
        if (box == nullptr || !box->is_modifiable() || !check->is_modifiable()) return nullptr;
        // No new port may cross into a reconfigurable partition's boundary.
        if (const GANDE_TOV_PR_UTILITY* pr = GANDE_TOV_PR_UTILITY::get_existing_instance()) {
            std::uint32_t pid = 0;
            if (pr->get_pr_pid_of_node(box, pid)) return nullptr;
        }
        check = box->get_parent_netlist();
        if (check == nullptr) return nullptr;
    }

    // Computed once from the original target and used at each level, so the name does not change
    // as current moves outward.
    const std::string port_name = created_port_name(gande_glor::oterm_path(target));
    if (port_name.size() <= std::char_traits<char>::length(PORT_PREFIX)) GANDE_INTERNAL_ERROR("name_ok", GLOR_PATHS_SOURCE);

    KRB_ATOM_OTERM* current = target;
    KRB_ATOM_NETLIST* netlist = target->get_node()->get_parent_netlist();
    while (netlist != destination) {
        ZAL_NAMESPACE* ns = netlist->get_namespace();
        if (ns == nullptr) GANDE_INTERNAL_ERROR("name_space", GLOR_PATHS_SOURCE);
        // The port lies beside the netlist's other ports, below its instance.
        const ZAL_INSTANCE_NAME* current_name = current->get_instance_name();
        // Entity and component are taken from the signal being carried: the target in the first
        // round, the output of the box just left in later ones. Either text stays empty if the
        // name has no component.
        const ZAL_SOURCE_COMPONENT* component =
            current_name != nullptr ? current_name->get_source_component() : nullptr;
        const std::string entity =
            component != nullptr && !component->get_entities().empty() ? component->get_entities().front().name : "";
        const std::string component_name = component != nullptr ? component->get_name() : "";
        ZAL_INSTANCE_NAME* bp_name =
            ns->create_instance_name(port_name, entity, component_name, netlist->get_instance_name());
        if (bp_name == nullptr) GANDE_INTERNAL_ERROR("bp_iname", GLOR_PATHS_SOURCE);
        bp_name->set_flag(CREATED_NAME_FLAGS);

        KRB_ATOM_ITERM* bp_iterm = nullptr;
        KRB_ATOM_BOUNDARY_PORT* port =
            get_or_create_boundary_port(bp_name, netlist, current->get_node()->get_hierarchy(), &bp_iterm);
        // Declared on the partition the port leads out of.
        add_boundary_port_to_interfaces_json(netlist->get_instance_name(), port_name);
        if (port == nullptr) GANDE_INTERNAL_ERROR("bp_atom", GLOR_PATHS_SOURCE);
        if (bp_iterm == nullptr) GANDE_INTERNAL_ERROR("bp_iterm", GLOR_PATHS_SOURCE);
        if (debug)
            gande_debug_printf("Created port %s (%d) for target %s", gande_glor::node_path(port).c_str(), port->get_id(),
                               requested.c_str());
        // A port found again may already be driven, and then it keeps its connection. Just an
        // undriven one is attached, and the source is read back to confirm that the link was made.
        if (bp_iterm->get_source(KRB_TRAVERSE::LOCAL) == nullptr) {
            current->insert_fanout(bp_iterm);
            if (bp_iterm->get_source(KRB_TRAVERSE::LOCAL) != current)
                GANDE_INTERNAL_ERROR("bp_iterm->get_source( KRB_TRAVERSE::LOCAL ) == oterm", GLOR_PATHS_SOURCE);
        }

        // The first pass has already established that this box and its parent netlist exist along
        // the whole climb, which is why the box is used here without a test.
        KRB_ATOM_BLACKBOX* box = netlist->get_parent_blackbox();
        KRB_ATOM_NETLIST* outer = box->get_parent_netlist();
        ZAL_NAMESPACE* outer_ns = outer != nullptr ? outer->get_namespace() : nullptr;
        if (outer_ns == nullptr) GANDE_INTERNAL_ERROR("name_space", GLOR_PATHS_SOURCE);
        ZAL_INSTANCE_NAME* box_name = box->get_instance_name();
        ZAL_INSTANCE_NAME* out_name = outer_ns->create_instance_name(port_name, "", "", box_name);
        if (out_name == nullptr) GANDE_INTERNAL_ERROR("oterm_iname", GLOR_PATHS_SOURCE);
        out_name->set_flag(CREATED_NAME_FLAGS);

        KRB_ATOM_OTERM* box_out = nullptr;
        unsigned largest = 0;
        bool any = false;
        // One loop does two jobs: it looks for an output left by an earlier tap and finds the
        // largest literal index in use. Names are compared as pointers, so reuse depends on
        // create_instance_name returning the same object for the same path.
        for (KRB_ATOM_OTERM* o : box->oterms()) {
            if (o == nullptr) continue;
            if (o->get_instance_name() == out_name) box_out = o;
            largest = any ? std::max(largest, o->get_literal_index()) : o->get_literal_index();
            any = true;
        }
        if (box_out == nullptr) {
            box_out = box->create_output_term(DB_PORT_OUT);
            if (box_out == nullptr) GANDE_INTERNAL_ERROR("bbox_oterm", GLOR_PATHS_SOURCE);
            box_out->set_instance_name(std::string_view(out_name->get_short_hpath()));
            // The new output goes after the largest index, not into a gap: with 0, 1 and 4 in use
            // it gets 5. The separate any flag tells a box without outputs, which starts at 0,
            // from one whose largest index is 0.
            box_out->set_literal_index(any ? largest + 1 : 0);
        }
        // Done for a reused output as well as a new one, so the port name is bound to the output
        // in either case.
        box->set_port_by_name(port_name, nullptr, box_out);
        // The box output becomes the signal to carry through the next boundary, and outer the
        // netlist it lies in. The two must advance together, because the next round connects
        // current to a port created in netlist.
        current = box_out;
        netlist = outer;
    }
    return current;
}
