// Tests of the device elements of a routing element's fan-ins and fan-outs:
// an element is never half of one kind and half of another.
#include "vlg_kolv/kolv.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_molp/molp_types.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_re_tree_annotator.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* DAX_RE_NEIGHBOURS_SOURCE = "vrl/dax/dax_re_tree_annotator_neighbours";

// The elements of a gid's fan-ins (or fan-outs), in graph order.
std::vector<DEV_ELEMENT_ENUM> dax_re_neighbour_elements(const MOLP_ROUTE_INFO* info, unsigned gid, bool fanins)
{
    // No route info, a gid that is not a router id and a gid without an element all give an empty
    // list, just like an element that has no neighbours.
    std::vector<DEV_ELEMENT_ENUM> out;
    if (info == nullptr || !molp_is_router_id(gid) || info->get_route_element(gid) == nullptr) return out;
    auto it = fanins ? info->begin_fanin_gids(gid) : info->begin_fanout_gids(gid);
    const auto end = fanins ? info->end_fanin_gids(gid) : info->end_fanout_gids(gid);
    for (; it != end; ++it) {
        const MOLP_GID neighbour = *it;
        // A neighbour in the graph without an element means broken route data, so the process
        // stops instead of leaving it out and letting the rest seem uniform.
        if (info->get_route_element(neighbour) == nullptr) {
            DAX_INTERNAL_ERROR("elem_desc", DAX_RE_NEIGHBOURS_SOURCE);
            std::abort();
        }
        out.push_back(static_cast<DEV_ELEMENT_ENUM>(info->get_dev_element_from_gid(neighbour)));
    }
    return out;
}

// Gives true if all neighbours are wanted and false if none is. With three fan-ins, 3 matches give
// true, 0 give false, and 1 or 2 abort with a text that lists what was found.
bool dax_re_neighbours_match(const MOLP_ROUTE_INFO* info, unsigned gid, bool fanins,
                             const std::vector<DEV_ELEMENT_ENUM>& wanted, const std::string& wanted_text)
{
    const std::vector<DEV_ELEMENT_ENUM> found = dax_re_neighbour_elements(info, gid, fanins);
    // Without this line an element with no neighbours would count as a full match, since 0 matches
    // equal 0 found.
    if (found.empty()) return false;
    std::size_t matches = 0;
    for (DEV_ELEMENT_ENUM e : found)
        if (std::find(wanted.begin(), wanted.end(), e) != wanted.end()) ++matches;
    if (matches == found.size()) return true;
    if (matches == 0) return false;
    const std::string text = std::string("Expected all ") + (fanins ? "fanins" : "fanouts") + " of GID " +
                             info->get_name(gid) + " to be of type " + wanted_text +
                             " or not that type, but found " + dax_join_element_names(found);
    DAX_INTERNAL_ERROR(text.c_str(), DAX_RE_NEIGHBOURS_SOURCE);
    std::abort();
}

} // namespace

std::string dax_join_element_names(const std::vector<DEV_ELEMENT_ENUM>& elements)
{
    std::string out;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i != 0) out += ',';
        const char* name = kolv_get_debug_string(elements[i]);
        // An element without a debug name appears as its number, so the list still has one entry
        // per neighbour.
        out += name != nullptr ? name : std::to_string(static_cast<int>(elements[i]));
    }
    return out;
}

bool DAX_RE_TREE_ANNOTATOR::fanin_dev_elem_is_any_of(unsigned gid, const std::vector<DEV_ELEMENT_ENUM>& elements) const
{
    // The fan-ins need not be alike: with 281 and 911 in the list, one fan-in of each still gives
    // true. A fan-in outside the list beside one inside it aborts.
    return dax_re_neighbours_match(m_route_info, gid, true, elements, dax_join_element_names(elements));
}

bool DAX_RE_TREE_ANNOTATOR::fanin_dev_elem_equals(unsigned gid, DEV_ELEMENT_ENUM element) const
{
    return dax_re_neighbours_match(m_route_info, gid, true, {element}, dax_join_element_names({element}));
}

bool DAX_RE_TREE_ANNOTATOR::fanout_dev_elem_equals(unsigned gid, DEV_ELEMENT_ENUM element) const
{
    // Same rule as for the fan-ins, applied to the fan-outs: none at all gives false, and a
    // mixture aborts.
    return dax_re_neighbours_match(m_route_info, gid, false, {element}, dax_join_element_names({element}));
}
