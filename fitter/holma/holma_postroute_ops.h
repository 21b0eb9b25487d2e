#pragma once
// What the routing stages offer outside the stage runner: the route-stage
// operations of the compiler's post-route step, and the routing-database
// services that the retiming and finalisation stages call.
#include "fitter/holma/holma_export.h"
#include "vlg_molp/molp_types.h"

#include <cstdint>
#include <vector>

class GANDE_ENV;
class MOLP_ROUTE_INFO;

class HOLMA_EXPORT HOLMA_POSTROUTE_OPS {
public:
    // On the hub of GANDE_ENV::get_env (none: internal error "m_env"): the
    // clock-skew operation as the switches ask, automatic delay chains, the
    // periphery's current strengths, the PLL delay chains, the registers'
    // power-up values and the transceiver deskew. Always true.
    static bool run_route_stage_ops();
    static void reset_quickmend_to_current();
};

// A routing node that drives more than its element allows.
struct HOLMA_FANOUT_LIMIT_VIOLATION {
    std::uint32_t global_id;
    std::uint32_t element; // the low 16 bits: the element kind
    int limit;
    int used;
};

// Turns the chip's three routing-element networks into its single routing
// (once: nothing when that form is already current), leaving the networks
// empty.
HOLMA_EXPORT void holma_convert_routing();
// The chip's single routing made from its three networks, which keep their
// routing (nothing when the single routing is already current).
HOLMA_EXPORT void holma_fill_routing_from_networks();
// The port-map check (on parts with more than one partition, not on base
// family 45, not in the Leapahead analysis) and the fan-out limit scan; a
// violation is the internal error "Fanout limits violated. See debug
// output for details." unless "holma_prevent_fanout_limit_check_assert".
HOLMA_EXPORT void holma_check_routing_and_j4h4_database();
// The routing nodes whose fan-out exceeds the element's limit (integer
// datum 21 of its element description), over the chip entry's routing.
HOLMA_EXPORT std::vector<HOLMA_FANOUT_LIMIT_VIOLATION> holma_collect_fanout_limit_violations(GANDE_ENV* env);
// Base family 45's own limits: a LAB routing element (282) at a root of the
// routing drives five; a LAB line (279) that feeds no LAB routing element
// drives one; -1 for any other node.
HOLMA_EXPORT int holma_adjusted_fanout_limit(const MOLP_ROUTE_INFO* route_info, MOLP_GID gid, bool is_root);
