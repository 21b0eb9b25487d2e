#pragma once
// The parts of periphery-to-core transfer placement that need no design:
// a group's constraint record and its description, the register site
// behind a LAB routing element, the retry scheme that asks the routing
// solver for a group's paths, the UIB/ESRAM clock-domain tries, publishing
// solved routes as routing constraints, and the transfer report table.
#include "fitter/holma/holma_export.h"
#include "h/fom_forest.h"
#include "kfm_big/big_time.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class BOXAL_LOCKED_CONSTRAINT;
class KUB_TABLE_OBJECT;

using HOLMA_P2C_FOREST = FOM::FOREST<int, int>;

// The unset delays of a constraint record: -1 ps each.
HOLMA_EXPORT const BIG_TIME& holma_p2c_unset_max_delay();
HOLMA_EXPORT const BIG_TIME& holma_p2c_unset_min_delay();

// One transfer group's constraint record.
struct HOLMA_EXPORT HOLMA_P2C_MATRIX {
    int max_wire = -1;
    int min_wire = -1;
    BIG_TIME max_delay = holma_p2c_unset_max_delay();
    BIG_TIME min_delay = holma_p2c_unset_min_delay();
    // Locked against retiming: the group is routed even when wire-only.
    bool no_touch = false;
    int partition_id = -1;
    // x, y, sub-location of a register the user locked exactly; -1s for none.
    std::array<int, 3> fixed_location{-1, -1, -1};
    // The register's locked region when it is smaller than the device.
    std::shared_ptr<BOXAL_LOCKED_CONSTRAINT> region_constraint;

    // Both delays unset.
    bool is_wire_only() const;
    bool has_location() const { return fixed_location[0] != -1 || fixed_location[1] != -1 || fixed_location[2] != -1; }
};
// All fields equal; two regions are equal when both are empty or both have
// the same bounds.
HOLMA_EXPORT bool operator==(const HOLMA_P2C_MATRIX& a, const HOLMA_P2C_MATRIX& b);

// The text that names a group's constraint in messages ("within 3 routing
// wire(s) from the periphery", ...).
HOLMA_EXPORT std::string holma_p2c_describe_transfer_constraint(const HOLMA_P2C_MATRIX& matrix);

// Whether an automatic transfer's slack window of MIN to MAX ps is tight
// enough to be optimised when the slack estimation decides: at most
// 1000 ps wide, or starting at 900 to 1300 ps, and ending by 2800 ps.
HOLMA_EXPORT bool holma_p2c_slack_window_is_tight(int min, int max);

// A delay as the routing solver takes it: seconds, -3e38 for none.
HOLMA_EXPORT float holma_p2c_delay_seconds(const BIG_TIME& delay);

// The register sub-location behind a LAB input routing element of index
// INDEX on base family FAMILY, and whether its wire LUT is to be disabled;
// -1 when the index has no register (the caller stops the run). INDEX is
// the element's index (134 + the register input number, see
// HOLMA_P2C_FIRST_LEIM_INDEX); an index below 80 is read as the input
// number itself.
HOLMA_EXPORT int holma_p2c_register_sub_location(int family, int index, bool& wirelut_disable);
// The register sub-location behind a LAB output routing element on base
// family FAMILY (index 94 on family 45, 90 elsewhere, + the output number
// k, LABOUTT[0..19] then LABOUTB[0..19]): k / 2 + 1 + k; -1 when the index
// is not a LAB output.
HOLMA_EXPORT int holma_c2p_register_sub_location(int family, int index);

// One routing-solver request: solves DESTINATIONS (route node ids), appends
// the unsolved ones to LEFTOVERS and returns the forest of paths found.
using HOLMA_P2C_SOLVE =
    std::function<HOLMA_P2C_FOREST(const std::vector<int>& destinations, bool last_try, std::vector<int>& leftovers)>;

// A group's paths: one solve, then up to EFFORT levels of retries that
// solve the leftovers alone (the tough set, always a last try) and the
// others again (the working set, a last try on the last level). Stops when
// nothing is left, the group is below two, every destination failed, or a
// level made no progress.
HOLMA_EXPORT HOLMA_P2C_FOREST holma_p2c_solve_group(const std::vector<int>& destinations, int effort, bool verbose,
                                                    const HOLMA_P2C_SOLVE& solve);

// One UIB/ESRAM solver request with a wire limit.
using HOLMA_P2C_WIRE_SOLVE =
    std::function<HOLMA_P2C_FOREST(const std::vector<int>& destinations, int max_wires, std::vector<int>& leftovers)>;
// A clock domain's paths: all with one wire; when some fail, the others
// again with one wire and the failed ones with up to three. Anything still
// unsolved is an internal error.
HOLMA_EXPORT HOLMA_P2C_FOREST holma_p2c_solve_uib_esram_domain(const std::vector<int>& destinations, bool verbose,
                                                               const HOLMA_P2C_WIRE_SOLVE& solve);

// Sorts FOREST, merges it into NETWORK and, when HARD, adds the value of
// every node of FOREST to HARD_NODES.
HOLMA_EXPORT void holma_p2c_publish_routing(HOLMA_P2C_FOREST& forest, HOLMA_P2C_FOREST& network,
                                            std::unordered_set<int>& hard_nodes, bool hard, bool verbose);

// The root of FOREST's tree ROOT walked down to its leaf; every node on the
// way has exactly one child (internal error otherwise).
HOLMA_EXPORT int holma_p2c_chain_leaf(const HOLMA_P2C_FOREST& forest, int root);
// Removes the trees of ROOTS from FOREST.
HOLMA_EXPORT void holma_p2c_remove_trees(HOLMA_P2C_FOREST& forest, const std::vector<int>& roots);

// The transfer report rows: (from, to) pairs per direction with the status
// of their core register (the second name for p2c, the first for c2p).
struct HOLMA_P2C_REPORT_DATA {
    const std::vector<std::pair<std::string, std::string>>* p2c_rows = nullptr;
    const std::vector<std::pair<std::string, std::string>>* c2p_rows = nullptr;
    std::unordered_map<std::string, int>* p2c_status = nullptr;
    std::unordered_map<std::string, int>* c2p_status = nullptr;
};
// "Not Optimized", "Placed but Not Routed", "Placed and Routed".
HOLMA_EXPORT const char* holma_p2c_status_text(int status);
// Fills TABLE with the header (when it has no rows), the section rows and
// one row per transfer. A register without a status reads "Not Optimized".
HOLMA_EXPORT void holma_p2c_fill_report_table(KUB_TABLE_OBJECT* table, const HOLMA_P2C_REPORT_DATA& data);
