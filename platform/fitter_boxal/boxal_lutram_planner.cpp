/*
 * Chooses RAM slices that fit a LUTRAM and hands them to the registered conversion utility. One
 * pass over the netlist filters the atoms and fills three parallel vectors, so index i in each of
 * them describes the same slice. Slices whose inputs other than data have equal signatures share a
 * group key. Converting plans afresh from the netlist it is given, then passes the vectors on as
 * plain arrays.
 */
#include "fitter_boxal/boxal_lutram_planner.h"

#include "db_krb_atom/krb_atom_family_forms.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_utilities.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace {

// What a slice shares with the other slices of its memory: the driver (or
// tie) of every input but its data.
using SIGNATURE = std::vector<std::tuple<int, unsigned, const void*, int>>;

// Sorting makes the result independent of the order in which an atom lists its inputs, so two
// slices compare equal when the same sources reach the same ports and bits.
SIGNATURE signature_of(const KRB_ATOM_NODE* ram)
{
    SIGNATURE signature;
    for (const KRB_ATOM_ITERM* iterm : ram->iterms()) {
        if (iterm->is_used_as(DB_PORT_A_DATA_IN)) continue;
        // The tie code keeps an input tied high (1) from matching one tied low (2) or an untied
        // one (0), even where their source pointers are equal.
        const int tie = iterm->is_vcc() ? 1 : iterm->is_gnd() ? 2 : 0;
        signature.emplace_back(static_cast<int>(iterm->get_any_usage_as()), iterm->get_literal_index(),
                               static_cast<const void*>(iterm->get_source()), tie);
    }
    std::sort(signature.begin(), signature.end());
    return signature;
}

// A LUTRAM takes its data from registers (a register that feeds other
// logic too gets a copy of its own): a slice whose data comes straight from
// logic or a pin stays a RAM block.
bool data_is_registered(const KRB_ATOM_NODE* ram)
{
    for (const KRB_ATOM_ITERM* iterm : ram->iterms()) {
        if (!iterm->is_used_as(DB_PORT_A_DATA_IN) || iterm->is_vcc() || iterm->is_gnd()) continue;
        const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
        // An undriven data input does not rule the slice out; a source without a node, or whose
        // node is no flip-flop, does.
        if (source == nullptr) continue;
        const KRB_ATOM_NODE* driver = source->get_node();
        if (driver == nullptr || !driver->is_ff()) return false;
    }
    return true;
}

} // namespace

BOXAL_LUTRAM_PLAN BOXAL_LUTRAM_PLANNER::plan(const KRB_ATOM_NETLIST* netlist)
{
    BOXAL_LUTRAM_PLAN plan;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_BASIC_INFO* basic_info = device != nullptr ? device->get_basic_info() : nullptr;
    const DEV_ELEMENT_DESC* lutram = basic_info != nullptr ? basic_info->get_element_by_enum(DEV_ELEMENT_LUTRAM) : nullptr;
    // The datum is checked for before it is read below. A device without it yields an empty plan,
    // which convert treats as nothing to do.
    if (netlist == nullptr || lutram == nullptr || !lutram->is_valid_int_enum(DEV_ELEMENT_DESC_INT_MAX_RAM_ADDRESS_WIDTH))
        return plan;
    const int max_width = lutram->get_int_data(DEV_ELEMENT_DESC_INT_MAX_RAM_ADDRESS_WIDTH);
    std::map<SIGNATURE, std::pair<int, int>> groups; // signature -> (key, next data bit)
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (!atom->is_ram() || !atom->is_modifiable()) continue;
        const int address = krb_get_ram_width(atom, KRB_RAM_WIDTH_PORT_A_ADDRESS);
        const int data = krb_get_ram_width(atom, KRB_RAM_WIDTH_PORT_A_DATA);
        if (address <= 0 || address > max_width || data > 1 || !data_is_registered(atom)) continue;
        // The group count is read before the insertion, so new signatures get keys 0, 1, 2 in
        // netlist order. For a known signature the new pair is dropped and the iterator points at
        // the existing group.
        auto [it, added] = groups.emplace(signature_of(atom), std::make_pair(static_cast<int>(groups.size()), 0));
        (void)added;
        plan.rams.push_back(atom);
        plan.group_keys.push_back(it->second.first);
        // Three slices of which the first and third share a signature get keys 0, 1, 0 and bits 0,
        // 0, 1.
        plan.data_bits.push_back(it->second.second++);
    }
    return plan;
}

bool BOXAL_LUTRAM_PLANNER::convert(KRB_ATOM_NETLIST* netlist, bool permanently,
                                   std::vector<std::pair<int, int>>* new_atom_ids, int* num_planned)
{
    BOXAL_LUTRAM_PLAN plan = BOXAL_LUTRAM_PLANNER::plan(netlist);
    // The count is reported even when no utility is registered; the call then returns true without
    // converting anything.
    if (num_planned != nullptr) *num_planned = static_cast<int>(plan.rams.size());
    BOXAL_LUT_RAM_UTILITY* util = BOXAL_ENV::get_lut_ram_utility();
    if (plan.rams.empty() || util == nullptr) return true;
    std::vector<int> first(plan.rams.size(), -1);
    return util->perform_lutram_conversion(plan.rams.data(), static_cast<int>(plan.rams.size()), new_atom_ids,
                                           first.data(), plan.data_bits.data(), plan.group_keys.data(), permanently);
}
