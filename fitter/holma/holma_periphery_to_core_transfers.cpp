/*
 * Collects the helpers around periphery-to-core and core-to-periphery transfers: comparing and
 * describing their constraints, mapping port indexes to register positions, solving groups with
 * retries, publishing the routes and reporting the outcome. The two solving functions do no
 * routing themselves; they call a solver passed in by the caller, split the destinations by what
 * it left over, and merge the partial forests. Publishing then merges a forest into a network and
 * can record its nodes as hard. The remaining functions are independent of each other, apart from
 * the shared unset-delay markers.
 */
#include "fitter/holma/holma_periphery_to_core_transfers.h"

#include "db_kub/kub_util.h"
#include "fitter_boxal/boxal_locked_constraint.h"
#include "fitter/gande/gande_default_c2p_solver.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_forest.h"
#include "fitter/holma/holma_periphery_to_core_placement_ports.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* HP2CT_SOURCE = "fitter/holma/holma_periphery_to_core_placement";

// The ids of ALL that are not in REMOVED, ascending.
std::vector<int> hp2ct_without(const std::vector<int>& all, const std::vector<int>& removed)
{
    // Duplicates in ALL survive, and ids in REMOVED that ALL lacks have no effect. Sorting gives
    // the solver the same order however the working set was put together.
    const std::unordered_set<int> gone(removed.begin(), removed.end());
    std::vector<int> kept;
    for (const int id : all)
        if (gone.count(id) == 0) kept.push_back(id);
    std::sort(kept.begin(), kept.end());
    return kept;
}

void hp2ct_merge_into(HOLMA_P2C_FOREST& to, HOLMA_P2C_FOREST& from)
{
    // Both forests are sorted before the merge, so FROM is modified as well and not just read.
    holma_fom_forest_sort(from);
    holma_fom_forest_sort(to);
    holma_fom_forest_merge_from(to, from, false);
}

} // namespace

const BIG_TIME& holma_p2c_unset_max_delay()
{
    // A delay of -1 ps marks the limit as not set. The tests for it compare by value, so a
    // constraint that really held -1 ps would count as unset.
    static const BIG_TIME unset(-1, BIG_TIME_UNIT_PS);
    return unset;
}

const BIG_TIME& holma_p2c_unset_min_delay()
{
    static const BIG_TIME unset(-1, BIG_TIME_UNIT_PS);
    return unset;
}

bool HOLMA_P2C_MATRIX::is_wire_only() const
{
    // Both delays must be unset; a single delay limit already makes this a delay constraint, and
    // its wire counts are then left out of the description.
    return max_delay == holma_p2c_unset_max_delay() && min_delay == holma_p2c_unset_min_delay();
}

bool operator==(const HOLMA_P2C_MATRIX& a, const HOLMA_P2C_MATRIX& b)
{
    if (a.max_wire != b.max_wire || a.min_wire != b.min_wire || a.max_delay != b.max_delay ||
        a.min_delay != b.min_delay || a.no_touch != b.no_touch || a.partition_id != b.partition_id ||
        a.fixed_location != b.fixed_location)
        return false;
    const BOXAL_LOCKED_CONSTRAINT* ra = a.region_constraint.get();
    const BOXAL_LOCKED_CONSTRAINT* rb = b.region_constraint.get();
    // Regions are compared by their bounds, so two separate objects covering the same rectangle
    // are equal. Two missing regions are equal too, but a missing one never equals a present one.
    if (ra == nullptr || rb == nullptr) return ra == rb;
    return ra->get_xmin() == rb->get_xmin() && ra->get_xmax() == rb->get_xmax() && ra->get_ymin() == rb->get_ymin() &&
           ra->get_ymax() == rb->get_ymax();
}

std::string holma_p2c_describe_transfer_constraint(const HOLMA_P2C_MATRIX& m)
{
    if (m.is_wire_only()) {
        char text[128];
        // A minimum below one wire is no real restriction, so just the maximum is named: 0 and 3
        // read as "within 3", 1 and 3 as "between 1 and 3".
        if (m.min_wire < 1) {
            std::snprintf(text, sizeof text, "within %d routing wire(s) from the periphery", m.max_wire);
            return text;
        }
        std::snprintf(text, sizeof text, "between %d and %d routing wire(s) from the periphery", m.min_wire,
                      m.max_wire);
        return text;
    }
    // At least one delay is set at this point, so an unset minimum means that the maximum is set.
    if (m.min_delay == holma_p2c_unset_min_delay())
        return "within the delay range of " + m.max_delay.to_string(BIG_TIME_UNIT_PS) + " from the periphery";
    return "within the delay between " + m.min_delay.to_string(BIG_TIME_UNIT_PS) + " and " +
           m.max_delay.to_string(BIG_TIME_UNIT_PS) + " from the periphery";
}

bool holma_p2c_slack_window_is_tight(int min, int max)
{
    // Widths in 64 bits: the window ends come from slack sums.
    const long long width = static_cast<long long>(max) - min;
    // A window of 1500 to 2500 is tight by its width of 1000. One of 1000 to 2700 is wider but
    // still tight because of where it starts, and 1000 to 2900 is not, because it ends above 2800.
    // An empty window has a negative width and so passes the width test.
    return (width <= 1000 || (900 <= min && min <= 1300)) && max <= 2800;
}

float holma_p2c_delay_seconds(const BIG_TIME& delay)
{
    const int ps = delay.convert_to_vrl_delay();
    // An undefined delay becomes a value close to the lowest float, which sorts below any real
    // delay.
    if (ps == BIG_TIME_UNDEFINED_VRL_DELAY) return -3e38f;
    return static_cast<float>(ps * 1e-12);
}

int holma_p2c_register_sub_location(int family, int index, bool& wirelut_disable)
{
    wirelut_disable = false;
    // Indexes of the second range are moved down to start at 0, so both ranges share the mapping
    // below.
    if (index >= HOLMA_P2C_FIRST_LEIM_INDEX) {
        index -= HOLMA_P2C_FIRST_LEIM_INDEX;
        if (index >= HOLMA_P2C_LEIM_INPUTS) return -1;
    }
    if (index < 0) return -1;
    // Each row of 8 indexes maps to 6 positions, of which offsets 1, 2, 4 and 5 are used, and the
    // limits in the cases stop after row 9. For family 47, index 14 is row 1 with remainder 6,
    // giving position 10 with wirelut_disable set; for family 45, index 11 is row 1 with remainder
    // 3, giving 7, also with it set.
    const int r = index % 8;
    const int row = index / 8;
    if (family == 47) {
        switch (r) {
        case 0: return index <= 72 ? row * 6 + 1 : -1;
        case 1: wirelut_disable = true; return index <= 73 ? row * 6 + 2 : -1;
        case 6: wirelut_disable = true; return index <= 78 ? row * 6 + 4 : -1;
        case 7: return index <= 79 ? row * 6 + 5 : -1;
        default: return -1;
        }
    }
    if (family == 45) {
        switch (r) {
        case 0: return index <= 72 ? row * 6 + 2 : -1;
        case 3: wirelut_disable = true; return index <= 75 ? row * 6 + 1 : -1;
        case 4: wirelut_disable = true; return index <= 76 ? row * 6 + 4 : -1;
        case 7: return index <= 79 ? row * 6 + 5 : -1;
        default: return -1;
        }
    }
    return -1;
}

int holma_c2p_register_sub_location(int family, int index)
{
    const int first = GANDE_DEFAULT_C2P_SOLVER::first_output_index(family);
    if (!GANDE_DEFAULT_C2P_SOLVER::is_lab_output_index(family, index)) return -1;
    const int k = index - first;
    // Skips every third position: k = 0, 1, 2, 3, 4 gives 1, 2, 4, 5, 7.
    return k / 2 + 1 + k;
}

HOLMA_P2C_FOREST holma_p2c_solve_group(const std::vector<int>& destinations, int effort, bool verbose,
                                       const HOLMA_P2C_SOLVE& solve)
{
    std::vector<int> leftovers;
    HOLMA_P2C_FOREST result = solve(destinations, false, leftovers);
    if (leftovers.empty()) return result;
    // The first forest is dropped because the destinations it did solve go into the working set
    // and are solved again without the difficult ones.
    result.clear();
    HOLMA_P2C_FOREST tough;
    HOLMA_P2C_FOREST working;
    std::vector<int> working_set = hp2ct_without(destinations, leftovers);
    std::size_t n = destinations.size();
    int level = 0;
    long previous = -1;
    bool stuck = false;
    while (level < effort) {
        // Stops when nothing is left over, when the last solve failed for its whole set, or when
        // the tough set failed completely and the number of leftovers did not change, since
        // another level would then repeat the same work.
        if (leftovers.empty() || n < 2 || leftovers.size() == n ||
            (stuck && static_cast<long>(leftovers.size()) == previous))
            break;
        if (verbose)
            holma_debug_printf("LEVEL %d, we got %d leftovers, starting another try", level,
                               static_cast<int>(leftovers.size()));
        previous = static_cast<long>(leftovers.size());
        std::vector<int> tough_failures;
        // The leftovers are solved on their own first. Those that fail again rejoin the working
        // set: of 10 destinations with 3 leftovers, one tough failure makes a working set of 7 + 1
        // = 8.
        tough = solve(leftovers, true, tough_failures);
        if (!tough_failures.empty()) {
            if (verbose)
                holma_debug_printf("failed to find solution for tough set, adding %d leftovers to working set to run again",
                                   static_cast<int>(tough_failures.size()));
            working_set.insert(working_set.end(), tough_failures.begin(), tough_failures.end());
        }
        // Has to be computed before leftovers is cleared for the next solve.
        stuck = tough_failures.size() == leftovers.size();
        leftovers.clear();
        working = solve(working_set, level == effort - 1, leftovers);
        // Solved tough destinations are final and merged at once, as they do not return to the
        // working set. The working forest is replaced at every level, so just the last one is
        // merged, after the loop; merging it here would add the same destinations repeatedly.
        hp2ct_merge_into(result, tough);
        // Taken before the leftovers are removed, so that the loop test compares them with the
        // size of the set just solved.
        n = working_set.size();
        working_set = hp2ct_without(working_set, leftovers);
        ++level;
    }
    hp2ct_merge_into(result, working);
    return result;
}

HOLMA_P2C_FOREST holma_p2c_solve_uib_esram_domain(const std::vector<int>& destinations, bool verbose,
                                                  const HOLMA_P2C_WIRE_SOLVE& solve)
{
    std::vector<int> leftovers;
    HOLMA_P2C_FOREST first = solve(destinations, 1, leftovers);
    if (leftovers.empty()) return first;
    if (verbose) holma_debug_printf("We got %d leftovers, starting another try", static_cast<int>(leftovers.size()));
    // The destinations that succeeded are solved again alone with the same limit, and the
    // leftovers separately with 3 instead of 1. Unlike the group solve there is no further retry:
    // a leftover from either part is an internal error.
    const std::vector<int> easy = hp2ct_without(destinations, leftovers);
    std::vector<int> easy_leftovers;
    HOLMA_P2C_FOREST easy_forest = solve(easy, 1, easy_leftovers);
    if (!easy_leftovers.empty()) HOLMA_INTERNAL_ERROR("tough_set_leftovers.empty()", HP2CT_SOURCE);
    std::vector<int> tough_leftovers;
    HOLMA_P2C_FOREST tough_forest = solve(leftovers, 3, tough_leftovers);
    if (!tough_leftovers.empty()) {
        if (verbose)
            for (const int id : tough_leftovers)
                holma_debug_printf("leftover: %u", static_cast<unsigned>(id) | 0x80000000u);
        HOLMA_INTERNAL_ERROR("tough_set_leftovers.empty()", HP2CT_SOURCE);
    }
    hp2ct_merge_into(easy_forest, tough_forest);
    return easy_forest;
}

void holma_p2c_publish_routing(HOLMA_P2C_FOREST& forest, HOLMA_P2C_FOREST& network, std::unordered_set<int>& hard_nodes,
                               bool hard, bool verbose)
{
    holma_fom_forest_sort(forest);
    // The caller may pass the network itself as the forest, which must not be merged into itself.
    // In that case a hard publish marks the nodes of the whole network.
    if (&forest != &network) holma_fom_forest_merge_from(network, forest, false);
    if (!hard) {
        if (verbose) holma_debug_printf("publish as soft!");
        return;
    }
    if (verbose) holma_debug_printf("publish as hard!");
    // Records the data value of each node, not its id within the forest, and skips free slots.
    // Earlier entries of hard_nodes are kept.
    for (const int id : forest)
        if (!forest.is_free(id)) hard_nodes.insert(forest.data(id));
}

int holma_p2c_chain_leaf(const HOLMA_P2C_FOREST& forest, int root)
{
    int leaf = root;
    while (!forest.is_leaf(leaf)) {
        // Differing first and last children mean a branch, which has no single leaf to return. A
        // root without children is its own leaf.
        if (forest.first_child(leaf) != forest.last_child(leaf))
            HOLMA_INTERNAL_ERROR("network.get_num_children(leaf_id) == 1", HP2CT_SOURCE);
        leaf = forest.first_child(leaf);
    }
    return leaf;
}

void holma_p2c_remove_trees(HOLMA_P2C_FOREST& forest, const std::vector<int>& roots)
{
    for (const int root : roots) forest.erase_subtree(root);
}

const char* holma_p2c_status_text(int status)
{
    switch (status) {
    case 1: return "Placed but Not Routed";
    case 2: return "Placed and Routed";
    default: return "Not Optimized";
    }
}

void holma_p2c_fill_report_table(KUB_TABLE_OBJECT* table, const HOLMA_P2C_REPORT_DATA& data)
{
    // The header is added just to an empty table, so repeated calls append their rows below the
    // same header.
    if (table->get_number_of_rows() == 0)
        table->add_row(kub_create_row({KUB_REC_FROM_HDR, KUB_REC_TO_HDR, KUB_REC_STATUS_HDR, KUB_ROW_END}));
    // A missing or empty list leaves out its section title too. When there are rows, the matching
    // status map must be set, as it is read for each row.
    if (data.p2c_rows != nullptr && !data.p2c_rows->empty()) {
        table->add_row(kub_create_row({"Periphery to Core Transfer", "", "", KUB_ROW_END}));
        for (const auto& [periphery, reg] : *data.p2c_rows)
            table->add_row(kub_create_row(
                {periphery.c_str(), reg.c_str(), holma_p2c_status_text((*data.p2c_status)[reg]), KUB_ROW_END}));
    }
    if (data.c2p_rows != nullptr && !data.c2p_rows->empty()) {
        table->add_row(kub_create_row({"Core to Periphery Transfer", "", "", KUB_ROW_END}));
        // The columns follow the direction of the transfer, so the register comes first here, but
        // the status is still looked up by register name as above.
        for (const auto& [reg, periphery] : *data.c2p_rows)
            table->add_row(kub_create_row(
                {reg.c_str(), periphery.c_str(), holma_p2c_status_text((*data.c2p_status)[reg]), KUB_ROW_END}));
    }
}
