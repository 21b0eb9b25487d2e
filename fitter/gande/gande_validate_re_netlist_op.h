#pragma once
// The fitter's answers to the routing-element netlist check's device
// questions, and the check of the compile's routed netlist.
#include "db_krb_re/krb_re_netlist_validator.h"
#include "fitter/gande/gande_export.h"

#include <cstdint>
#include <unordered_map>

class DEV_BASIC_INFO;
class GANDE_ENV;
class MOLP_PLACE_INFO;
class MOLP_ROUTE_INFO;

class GANDE_EXPORT GANDE_RE_NETLIST_VALIDATOR_INTERFACE : public KRB_RE_NETLIST_VALIDATOR_INTERFACE {
public:
    // Reads the current device's basic, place and route information and the
    // fan-out limit (integer datum 21) of every element kind that has one.
    // A missing device, die or information is an internal error.
    explicit GANDE_RE_NETLIST_VALIDATOR_INTERFACE(GANDE_ENV* env);
    ~GANDE_RE_NETLIST_VALIDATOR_INTERFACE() override;

    bool check_single_driver() const override { return true; }
    bool check_driver_terminals() const override { return true; }
    // A node without a global id may drive only on a structured-ASIC
    // family; an element kind with the boolean datum 17 drives anything;
    // otherwise the routing graph must have the edge.
    bool can_drive(const KRB_RE_NODE& a, const KRB_RE_NODE& b) const override;
    // Family trait 157 of the compile's internal family.
    bool check_device_edges() const override;
    // Every family except the structured-ASIC ones.
    bool require_global_ids() const override;
    // The fan-out limit of the node's element kind; INT_MAX when it has none.
    int get_fanout_limit(const KRB_RE_NODE& node) const override;

private:
    GANDE_ENV* m_env;
    const DEV_BASIC_INFO* m_basic_info = nullptr;
    const MOLP_PLACE_INFO* m_place_info = nullptr;
    const MOLP_ROUTE_INFO* m_route_info = nullptr;
    std::unordered_map<std::uint16_t, int> m_limits;
};

// Checks the routing-element netlist of the environment's chip entry;
// returns when it is legal or the chip entry has none (nothing routed). An illegal netlist writes "Reason: ..." to the
// debug output and ends in the internal error "KRB_RE_NETLIST is not legal".
GANDE_EXPORT void gande_validate_re_netlist(GANDE_ENV* env);
