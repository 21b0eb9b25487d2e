// Verification of an interface partition's netlist: one box, at least one
// boundary port, global ports straight to the box, every other port through
// exactly one wire-LUT.
#include "fitter/gande/gande_tov_wirelut.h"
#include "fitter/gande/gande_tov_wirelut_common.h"

#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_boundary_port.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_msg.h"
#include "kfm_msg/msg_kinds.h"

#include <vector>

namespace {

constexpr int BOX_ATOM_TYPE = 309;
constexpr int BOUNDARY_PORT_ATOM_TYPE = 420;

// Result of one pass over the netlist. The box and the ports are borrowed from the netlist, so the
// scan must not outlive it; valid turns false as soon as an error message has been posted.
struct INTERFACE_SCAN {
    const KRB_ATOM_BLACKBOX* box = nullptr;
    std::vector<const KRB_ATOM_BOUNDARY_PORT*> boundary_ports;
    bool valid = true;
};

// Collects the box and the boundary ports in a single local walk and reports structural errors
// itself. Each box after the first posts its own message, so three boxes give two messages.
INTERFACE_SCAN scan_interface_netlist(const KRB_ATOM_NETLIST& netlist)
{
    INTERFACE_SCAN scan;
    const std::string name = wirelut_netlist_name(&netlist);
    for (const KRB_ATOM_NODE* atom : netlist.nodes(KRB_TRAVERSE::LOCAL)) {
        if (atom->get_atom_type() == BOX_ATOM_TYPE) {
            if (scan.box != nullptr) {
                wirelut_post_and_delete(msg_EGANDE_GANDE_TOV_WIRELUT_MULTIPLE_BLACKBOXES(name));
                scan.valid = false;
            } else {
                scan.box = atom->cast_to_blackbox();
            }
        } else if (atom->get_atom_type() == BOUNDARY_PORT_ATOM_TYPE) {
            scan.boundary_ports.push_back(atom->cast_to_boundary_port());
        }
    }
    // Both checks require that the scan is still valid, so a netlist with several boxes gets no
    // second kind of complaint. If box and ports are both missing, only the missing box is
    // reported.
    if (scan.valid && scan.box != nullptr && scan.boundary_ports.empty()) {
        wirelut_post_and_delete(msg_EGANDE_GANDE_TOV_WIRELUT_NO_BOUNDARY_PORTS(name));
        scan.valid = false;
    } else if (scan.valid && scan.box == nullptr) {
        wirelut_post_and_delete(msg_EGANDE_GANDE_TOV_WIRELUT_NO_BLACKBOX(name));
        scan.valid = false;
    }
    return scan;
}

// Counts driven inputs only; input terminals without a local source do not add to the result.
int local_fanin_count(const KRB_ATOM_NODE* atom)
{
    int count = 0;
    for (const KRB_ATOM_ITERM* iterm : atom->iterms())
        if (iterm->get_source(KRB_TRAVERSE::LOCAL) != nullptr) ++count;
    return count;
}

// Counts loads, not output terminals: a single output driving three inputs gives 3.
int local_fanout_count(const KRB_ATOM_NODE* atom)
{
    int count = 0;
    for (const KRB_ATOM_OTERM* oterm : atom->oterms()) count += oterm->get_number_of_fanout(KRB_TRAVERSE::LOCAL);
    return count;
}

// Exactly one of the two terminals must be given, and it selects the direction: the driver of the
// input, or the sole load of the output. Both or neither gives false.
bool connects_only_to_atom_type(const KRB_ATOM_ITERM* iterm, const KRB_ATOM_OTERM* oterm, int type)
{
    if (iterm != nullptr) {
        if (oterm != nullptr) return false;
        const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::LOCAL);
        return source != nullptr && source->get_node()->get_atom_type() == type;
    }
    if (oterm == nullptr || !oterm->has_fanout_exactly(1, KRB_TRAVERSE::LOCAL)) return false;
    return oterm->get_first_fanout(KRB_TRAVERSE::LOCAL)->get_node()->get_atom_type() == type;
}

bool check_global_port_connection(const KRB_ATOM_BOUNDARY_PORT* port)
{
    // Each terminal is looked up only when its count is exactly 1. A port with one driver and no
    // load passes its input alone; with one of each, both are set and the check fails; with two
    // loads and no driver, both are null and it fails too.
    const KRB_ATOM_ITERM* iterm = local_fanin_count(port) == 1 ? port->get_input_term_by_type(DB_DATA_IN) : nullptr;
    const KRB_ATOM_OTERM* oterm = local_fanout_count(port) == 1 ? port->get_output_term_by_type(DB_PORT_OUT) : nullptr;
    if (connects_only_to_atom_type(iterm, oterm, BOX_ATOM_TYPE)) return true;
    const KRB_ATOM_NETLIST* netlist = port->get_parent_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", WIRELUT_INSERTION_SOURCE);
    wirelut_post_and_delete(
        msg_EGANDE_GANDE_TOV_WIRELUT_BAD_BP_CONNECTION(port->get_string_hpath(), wirelut_netlist_name(netlist)));
    return false;
}

const KRB_ATOM_NODE* get_single_fanin_atom(const KRB_ATOM_NODE* atom)
{
    if (local_fanin_count(atom) != 1) return nullptr;
    for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
        const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::LOCAL);
        return source != nullptr ? source->get_node() : nullptr;
    }
    return nullptr;
}

const KRB_ATOM_NODE* get_single_fanout_atom(const KRB_ATOM_NODE* atom)
{
    if (local_fanout_count(atom) != 1) return nullptr;
    for (const KRB_ATOM_OTERM* oterm : atom->oterms()) {
        if (!oterm->has_fanout_exactly(1, KRB_TRAVERSE::LOCAL)) return nullptr;
        return oterm->get_first_fanout(KRB_TRAVERSE::LOCAL)->get_node();
    }
    return nullptr;
}

// Accepts two shapes: port to LUT to box for an input (0 fan-ins, 1 fan-out) and box to LUT to
// port for an output (1 and 0). The LUT is held to a single connection in the direction followed,
// so a LUT with a second load is refused. Unlike the global check, a failure posts no message.
bool check_wirelut_port_connection(const KRB_ATOM_BOUNDARY_PORT* port, const KRB_ATOM_BLACKBOX* box)
{
    const int fanins = local_fanin_count(port);
    const int fanouts = local_fanout_count(port);
    const KRB_ATOM_NODE* wirelut = nullptr;
    if (fanins == 0 && fanouts == 1) {
        wirelut = get_single_fanout_atom(port);
        if (wirelut == nullptr || get_single_fanout_atom(wirelut) != box) return false;
    } else if (fanins == 1 && fanouts == 0) {
        wirelut = get_single_fanin_atom(port);
        if (wirelut == nullptr || get_single_fanin_atom(wirelut) != box) return false;
    } else {
        return false;
    }
    // The topology alone would also accept some other cell between port and box, so the kind of
    // the middle cell is tested last.
    return wirelut->get_basic_type() == 306;
}

} // namespace

namespace GANDE_TOV_WIRELUT {

// Stops at the first port that fails, so at most one bad global port is reported per call. The box
// pointer is non-null here because a valid scan guarantees it.
bool wireluts_inserted_properly(const KRB_ATOM_NETLIST& netlist)
{
    const INTERFACE_SCAN scan = scan_interface_netlist(netlist);
    if (!scan.valid) return false;
    for (const KRB_ATOM_BOUNDARY_PORT* port : scan.boundary_ports) {
        const bool ok = is_boundary_port_global(port) ? check_global_port_connection(port)
                                                      : check_wirelut_port_connection(port, scan.box);
        if (!ok) return false;
    }
    return true;
}

} // namespace GANDE_TOV_WIRELUT
