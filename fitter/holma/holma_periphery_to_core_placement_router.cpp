// The LCELL periphery router of the periphery-to-core transfer optimiser:
// a wire LUT the user marks "LCELL_PERIPHERY_ROUTER" that drives a
// periphery input goes into a LAB cell whose LAB output element reaches
// that input, and its route is kept for the router.
//
// The route's elements are added to the blocked locations by their own
// routing gids (bit 31 set, so they never clash with the block gids of
// pipelining registers): the route search skips exactly those elements, so
// a later search routes around this route, while the other ports of the
// LAB and of the periphery block stay usable.
#include "fitter/holma/holma_periphery_to_core_placement.h"

#include "db_hep/hep_atom_util.h"
#include "db_hep/hep_lcell_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_r9w/r9w_directives.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_forest.h"
#include "kfm_blix/blix.h"
#include "periph_marku/marku_env.h"
#include "periph_marku/marku_interfaces.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"

#include <deque>
#include <unordered_set>

namespace {

constexpr const char* HPR_SOURCE = "fitter/holma/holma_periphery_to_core_placement";
constexpr int HPR_PERIPHERY_ROUTING = 795;
constexpr int HPR_LCELL_PERIPHERY_ROUTER = 2;
constexpr int HPR_LAB_RE = 282;
constexpr int HPR_LCELL_COMB = 557;
// Basic-info integers: the LAB cell's inputs per half and its halves.
constexpr int HPR_LAB_CELL_A = 34;
constexpr int HPR_LAB_CELL_B = 33;
constexpr int HPR_WIRE_LUT_SHARED_INPUT = 17;

// An atom without an instance name counts as unmarked, and so does one whose option holds a value
// other than HPR_LCELL_PERIPHERY_ROUTER.
bool hpr_is_marked(const KRB_ATOM_NODE* atom)
{
    const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
    const auto* option =
        name != nullptr
            ? ZAL_DERIVED_OPTION<6, 0>::get_single_option(name, HPR_PERIPHERY_ROUTING, true, ZAL_PROCESSING_MARK_VISITED)
            : nullptr;
    return option != nullptr && option->get_value() == HPR_LCELL_PERIPHERY_ROUTER;
}

// Reads one device integer, and returns the fallback when the device, its basic info or the item
// itself is not there.
int hpr_basic_int(const DEV_DEVICE* device, int item, int fallback)
{
    const DEV_BASIC_INFO* info = device != nullptr ? device->get_basic_info() : nullptr;
    return info != nullptr && info->is_valid_int_enum(item) ? info->get_int_data(item) : fallback;
}

} // namespace

std::string HOLMA_PERIPHERY_TO_CORE_PLACEMENT::leim_to_lab_input_port_name(std::string name) const
{
    return holma_p2c_leim_to_lab_input_port_name(static_cast<int>(m_env->get_base_family_code()), name);
}

// Handles each marked wire LUT in turn: finds the routing element of the periphery input it
// drives, walks backwards from there, and offers each LAB element it meets to
// place_and_route_wire_lut until one is accepted. The periphery atoms must already be placed. LUTs
// that don't fit the pattern are skipped, but one whose walk finds no usable LAB output is an
// internal error.
void HOLMA_PERIPHERY_TO_CORE_PLACEMENT::run_lcell_periphery_router()
{
    if (m_atom_netlist == nullptr || m_route_info == nullptr) return;
    // The locations blocked before the first LUT is handled. They seed the visited set of each
    // walk, so the walk doesn't queue them as drivers.
    const std::unordered_set<MOLP_GID> base(m_pipelining_register_locations.begin(),
                                            m_pipelining_register_locations.end());
    std::vector<KRB_ATOM_NODE*> atoms;
    for (KRB_ATOM_NODE* atom : m_atom_netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) atoms.push_back(atom);
    for (KRB_ATOM_NODE* lut : atoms) {
        // The mark is tested last, so the option lookup, which asks for the option to be marked
        // visited, happens only for wire LUTs that have no location yet.
        if (lut->get_location_element() != 0 || !HEP_LCELL_UTIL::atom_is_wire_lut(lut) || !hpr_is_marked(lut))
            continue;
        const KRB_ATOM_OTERM* out = lut->get_output_term_by_type(DB_COMB_OUT, 0);
        // The LUT gets one route to one input, so an output with no fanout or with several is
        // passed over.
        if (out == nullptr || out->get_number_of_fanout(KRB_TRAVERSE::HIERARCHICAL) != 1) continue;
        const KRB_ATOM_ITERM* fanout = out->get_only_fanout_or_die(KRB_TRAVERSE::HIERARCHICAL);
        if (fanout == nullptr) HOLMA_INTERNAL_ERROR("fanout", HPR_SOURCE);
        const KRB_ATOM_NODE* destination = fanout->get_node();
        if (destination == nullptr) HOLMA_INTERNAL_ERROR("dst_node", HPR_SOURCE);
        // A marked LUT that drives an ordinary core atom is left alone without an error.
        if (!HEP_ATOM_UTIL::must_be_in_periphery(destination) && !HEP_ATOM_UTIL::is_periphery_ff(destination))
            continue;
        // The walk starts at the routing element of the destination's input, which depends on
        // where the destination sits, so an unplaced one can't be handled.
        if (destination->get_location_element() == 0)
            HOLMA_INTERNAL_ERROR("dst_node->get_location_element() != DEV_ELEMENT_INVALID", HPR_SOURCE);
        if (m_verbose)
            holma_debug_printf("working on lcell periphery router candidate: %d - %s", lut->get_id(),
                               lut->get_string_hpath().c_str());
        const int start = get_iterm_port_re_gid(destination, fanout, false);
        if (start == -1) {
            if (m_verbose) holma_debug_printf("couldn't find j4h4 top level port id, skipping");
            continue;
        }
        // Back from the input over the elements that drive each element, to
        // the first LAB output element that takes the LUT. The LABs' usable
        // outputs (LABOUTT/LABOUTB) are late ports: they drive their wires
        // through late edges only, so those are read too.
        std::unordered_set<MOLP_GID> visited(base);
        visited.max_load_factor(1.0f);
        // The start is queued without a look at the blocked set, so the walk begins even if the
        // input's own element is in it.
        visited.insert(MOLP_GID(start));
        // First in, first out makes the walk breadth-first: LAB outputs fewer elements away from
        // the input are tried before more distant ones.
        std::deque<MOLP_GID> queue{MOLP_GID(start)};
        bool done = false;
        while (!queue.empty() && !done) {
            const MOLP_GID g = queue.front();
            queue.pop_front();
            const MOLP_ROUTE_ELEMENT* element = m_route_info->get_route_element(g);
            if (element == nullptr) continue;
            // A refusal doesn't end the walk. The element's own drivers are still queued below,
            // and the next LAB element is tried in its turn.
            if (element->get_element_enum() == HPR_LAB_RE && place_and_route_wire_lut(lut, int(g), start)) {
                done = true;
                break;
            }
            const auto last = m_route_info->end_fanin_gids(g);
            for (auto it = m_route_info->begin_fanin_gids(g); it != last; ++it) {
                const MOLP_GID driver = *it;
                // Only an element not seen before is queued, so loops in the routing graph can't
                // keep the walk going for ever.
                if (visited.insert(driver).second) queue.push_back(driver);
            }
            const auto [late, late_end] = m_route_info->get_late_fanins(g);
            for (const MOLP_GID* it = late; it != late_end; ++it)
                if (visited.insert(*it).second) queue.push_back(*it);
        }
        if (done) continue;
        holma_debug_printf("Error: Unable to place and/or route LCELL with LCELL_PERIPHERY_ROUTER wob on %d - %s",
                           lut->get_id(), lut->get_string_hpath().c_str());
        HOLMA_INTERNAL_ERROR("Unable to place and/or route LCELL with LCELL_PERIPHERY_ROUTER wob", HPR_SOURCE);
    }
}

// Tries to put the LUT in the LAB cell behind one LAB routing element and to keep a route from
// there to the destination. False means that this element can't take the LUT and the caller may
// try another. The checks come first, then the lock, then the location, the mapping and the route;
// once the lock has succeeded, a failure is an internal error, because the LUT is already
// committed.
bool HOLMA_PERIPHERY_TO_CORE_PLACEMENT::place_and_route_wire_lut(KRB_ATOM_NODE* wirelut, int lab_re_gid,
                                                                 int destination_gid)
{
    if (!HEP_LCELL_UTIL::atom_is_wire_lut(wirelut))
        HOLMA_INTERNAL_ERROR("HEP_LCELL_UTIL::atom_is_wire_lut(wirelut_atom)", HPR_SOURCE);
    const MOLP_ROUTE_ELEMENT* element = m_route_info->get_route_element(MOLP_GID(lab_re_gid));
    if (element == nullptr) return false;
    const int index = element->get_index();
    const int first_output = holma_p2c_first_lab_output_index(static_cast<int>(m_env->get_base_family_code()));
    // LAB inputs have the same element type as outputs, so the index tells them apart. On family
    // 45 the outputs are 94 to 133, and 134 is already the first register input.
    if (index < first_output || index >= first_output + HOLMA_P2C_LAB_OUTPUTS) return false;
    if (element->get_element_enum() != HPR_LAB_RE) HOLMA_INTERNAL_ERROR("re_type == DEV_ELEMENT_LAB_RE", HPR_SOURCE);
    std::string port;
    // Checks the index range against the device data: an index within the range whose port is not
    // a LABOUTT or LABOUTB means the two disagree, which is an error and not a reason to try
    // elsewhere.
    if (!m_route_info->get_port_of_element(HPR_LAB_RE, index, nullptr, &port) ||
        (port.find("LABOUTT") == std::string::npos && port.find("LABOUTB") == std::string::npos))
        HOLMA_INTERNAL_ERROR("port.find(\"LABOUTT\") != std::string::npos || port.find(\"LABOUTB\") != std::string::npos",
                             HPR_SOURCE);
    const int x = element->get_x();
    const int y = element->get_y();
    const int k = index - first_output;
    // The whole LAB counts as taken once it has an entry, whichever output is asked for. The
    // lookup uses find because operator[] would create the entry and so mark the LAB as taken.
    if (m_placed_registers_by_lab.find(std::make_pair(x, y)) != m_placed_registers_by_lab.end()) {
        holma_debug_printf("(%d, %d) is taken by some other ff or lut, try another one", x, y);
        return false;
    }
    // For example, index 97 on family 45 with 4 cells and 2 halves gives k = 3, sub-location 3,
    // half 1 and port b1leout[1].
    const HOLMA_P2C_LAB_CELL_OUTPUT cell = HOLMA_P2C_LAB_CELL_OUTPUT::of_element_index(
        index, hpr_basic_int(m_device, HPR_LAB_CELL_A, 4), hpr_basic_int(m_device, HPR_LAB_CELL_B, 2), first_output);
    if (cell.sub_location < 0) return false; // the device's LAB cell counts make no cell
    const MOLP_GID labcell = m_place_info->get_global_id(0, x, y, cell.sub_location);
    // A LAB with fewer logic cells than LAB outputs has no cell (or a
    // register) at the sub-location of its higher outputs: those outputs
    // take no LUT, and the walk goes on to the next LAB output.
    if (labcell == MOLP_ILLEGAL_GID) {
        holma_debug_printf("(%d, %d) has no logic cell at sub-location %d, try another one", x, y, cell.sub_location);
        return false;
    }
    const MOLP_PLACE_BLOCK* block = m_place_info->get_place_block(labcell);
    if (block == nullptr) HOLMA_INTERNAL_ERROR("labcell_gid != DEV_ILLEGAL_GLOBAL_ID", HPR_SOURCE);
    if (static_cast<int>(block->get_element_enum()) != HPR_LCELL_COMB) {
        holma_debug_printf("(%d, %d) has no logic cell at sub-location %d, try another one", x, y, cell.sub_location);
        return false;
    }
    const KRB_ATOM_ITERM* input = HEP_LCELL_UTIL::get_wire_lut_iterm(wirelut);
    // A LUT whose input has this usage may only go in half 0. With 4 cells and 2 halves, k = 2 and
    // 3 are refused while k = 0, 1, 4 and 5 pass this test.
    if (input != nullptr && input->get_any_usage_as() == HPR_WIRE_LUT_SHARED_INPUT && cell.half == 1) return false;
    holma_debug_printf("wirelut %d is routing to lab re %d %d %d", wirelut->get_id(), x, y, k);
    MARKU_LOCATION_CONSTRAINTS* constraints = m_marku_env != nullptr ? m_marku_env->location_constraints() : nullptr;
    // The last point at which the element can be refused. Nothing above has changed the LUT or the
    // route records, so the caller can go on with its walk.
    if (constraints == nullptr || !constraints->try_lock_atom_to_gid(wirelut, labcell)) return false;
    // From here the LUT has a location element, so another run of the router would skip it.
    wirelut->set_location(static_cast<int>(block->get_element_enum()), labcell);
    // Records which output port of the cell the LUT uses; it has to match the LAB output element
    // from which the route starts.
    m_r9w->set_atom_mapping(wirelut->get_output_term_by_type(DB_COMB_OUT, 0), BLIX::use(1u, cell.port), false);
    m_r9w->set_atom_metadata(wirelut->get_id(), BLIX::use(4u, "LOCATION_LOCK"), BLIX::use(4u, "LOCKED"));

    const int source_node = m_route_info->get_node_id(0, MOLP_GID(lab_re_gid));
    const int destination_node = m_route_info->get_node_id(0, MOLP_GID(destination_gid));
    std::vector<int> path;
    // The backward walk shows only that the LAB output is connected to the input and doesn't keep
    // the way it took. This search runs forwards, from output to input, and supplies the nodes
    // themselves.
    if (!find_route_path(source_node, destination_node, path)) HOLMA_INTERNAL_ERROR("found_route", HPR_SOURCE);
    if (path.empty()) HOLMA_INTERNAL_ERROR("!routed_path.empty()", HPR_SOURCE);
    // Creates the entry that makes the check above refuse this LAB for later LUTs.
    m_placed_registers_by_lab[{x, y}].push_back(wirelut);

    FOM::FOREST<int> route;
    int previous = holma_fom_forest_new_node(route, path.front());
    // Each node becomes the child of the one before it, so the path a, b, c is stored as the chain
    // a to b to c. A path of one node leaves just the root.
    for (std::size_t i = 1; i < path.size(); ++i) previous = holma_fom_forest_add_child(route, previous, path[i]);
    for (const int node : path) {
        // Both ends of the path are included. This set holds global ids, while m_used_route_nodes
        // is indexed by node id, hence the conversion for one and not the other.
        m_pipelining_register_locations.insert(m_route_info->get_global_id(0, node));
        m_used_route_nodes[node] = true;
    }
    holma_fom_forest_sort(route);
    // Hands the finished chain to the routing network of the chip database entry, which is where
    // the route is kept.
    holma_fom_forest_merge_from(*m_chip_db_entry->get_crf_re_network(), route, false);
    ++m_lcell_router_placed;
    const ZAL_INSTANCE_NAME* name = wirelut->get_instance_name();
    holma_debug_printf("LCELL_PERIPHERY_ROUTER: Placed and routed wire LUT %s at GID %u",
                       name != nullptr ? name->get_short_hpath().c_str() : wirelut->get_string_hpath().c_str(),
                       labcell);
    return true;
}
