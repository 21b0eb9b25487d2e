#pragma once
// Checks the legality of a routing-element netlist. The device questions
// the check needs come from the caller through
// KRB_RE_NETLIST_VALIDATOR_INTERFACE, so one check serves every family.
//
// Rules, each asked of the interface first, nodes in ascending global id:
// - every node has a valid routing-element global id (when required);
// - no node is driven by two nodes (one net per element), and a node that a
//   driver's output terminal leaves by is driven by no node (when asked);
// - every fan-out edge is one the device allows (when asked);
// - no node drives more nodes than the limit of its element.
// The first broken rule is described in the reason text.
#include <string>

class KRB_RE_NETLIST;
class KRB_RE_NODE;

class KRB_RE_NETLIST_VALIDATOR_INTERFACE {
public:
    virtual ~KRB_RE_NETLIST_VALIDATOR_INTERFACE() = default;
    // Whether a node may have at most one driving node.
    virtual bool check_single_driver() const = 0;
    // Whether a node holding a driver's output terminal may not be driven.
    virtual bool check_driver_terminals() const = 0;
    // Whether the device lets A drive B.
    virtual bool can_drive(const KRB_RE_NODE& a, const KRB_RE_NODE& b) const = 0;
    // Whether each fan-out edge is checked with can_drive.
    virtual bool check_device_edges() const = 0;
    // Whether every node must carry a valid global id.
    virtual bool require_global_ids() const = 0;
    // The most nodes NODE may drive; INT_MAX for no limit.
    virtual int get_fanout_limit(const KRB_RE_NODE& node) const = 0;
};

// True when NETLIST keeps every rule; otherwise false with REASON set.
bool krb_re_validate_re_netlist(const KRB_RE_NETLIST& netlist, const KRB_RE_NETLIST_VALIDATOR_INTERFACE& validator,
                                std::string& reason);
