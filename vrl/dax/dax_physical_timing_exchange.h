#pragma once
// The exchange between a block's cell timing and the routing around it, one
// timing corner at a time: the loads the routing hangs on the block's output
// ports and the slews it delivers to its input ports go into the block's
// timing netlist before the cell timing is computed; afterwards the cells'
// output slews may go back into the routing's hop delays (or be compared
// with the routing's). Each visitor is called once per top-level port with
// the port's id, the routing-element hop at the port and the port's name;
// missing values skip the port, with a warning line when the debug switch
// is on.
//
// Also: the selection of the arcs that lie inside the device's own instance
// of a block netlist shared by several clock tiles.
#include "vlg_virsk/virsk_ids.h"
#include "vlg_virsk/virsk_port_conditions.h"
#include "vrl/dax/dax_export.h"
#include "vrl_roz/roz_delay_types.h"

class VIRSK_TIMING_NETLIST;

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

class ROZ_RE_HOP_DELAYS;
class ROZ_RE_HOP_MANAGER;
struct DAX_BLOCK_TYPE;

// Routing-element hop to its downstream capacitance.
using DAX_CAP_TABLE = std::unordered_map<int, ROZ_CAP>;
// Routing-element hop to one slew per corner (the caller's own slews).
using DAX_SLEW_TABLE = std::unordered_map<int, std::vector<ROZ_SLEW>>;

struct DAX_EXPORT DAX_OUTPUT_CAP_VISITOR {
    const DAX_CAP_TABLE* m_caps;
    VIRSK_PORT_CONDITIONS* m_netlist;
    std::size_t m_corner;
    const DAX_BLOCK_TYPE* m_block_type;

    // Sets the port's output load from the table; an element missing from
    // the table leaves the load as it was.
    void apply(VIRSK_PORT_ID port, int re, const std::string& name) const;
};

struct DAX_EXPORT DAX_INPUT_SLEW_VISITOR {
    const ROZ_RE_HOP_MANAGER* m_hops;
    const ROZ_RE_HOP_DELAYS* m_delays;
    const DAX_SLEW_TABLE* m_slews; // may be null
    VIRSK_PORT_CONDITIONS* m_netlist;
    std::size_t m_corner;
    const DAX_BLOCK_TYPE* m_block_type;

    // Sets the port's input slew from the caller's table, else from the
    // routing's slew at the input terminal; only a slew with all four values
    // is set. An element that reaches no input terminal is the internal
    // error "RE is not an iterm: <hop>".
    void apply(VIRSK_PORT_ID port, int re, const std::string& name) const;
};

struct DAX_EXPORT DAX_OUTPUT_SLEW_VISITOR {
    const ROZ_RE_HOP_MANAGER* m_hops;
    ROZ_RE_HOP_DELAYS* m_delays;
    VIRSK_PORT_CONDITIONS* m_netlist;
    std::size_t m_corner;
    const DAX_BLOCK_TYPE* m_block_type;
    // The block netlist itself, when the caller has it: a port without a
    // slew set then gives the slew the block's arcs carry to it.
    const VIRSK_TIMING_NETLIST* m_block = nullptr;

    // The cell's output slew of a port in the corner (all unset when the
    // cell gives none).
    VIRSK_PORT_CONDITIONS::VALUES cell_slew(VIRSK_PORT_ID port) const;
    // Prints the routing's slew at the output terminal beside the cell's
    // output slew; changes nothing.
    void compare(VIRSK_PORT_ID port, int re, const std::string& name) const;
    // Writes the cell's output slew as the routing's output-terminal slew,
    // only when the cell gave all four values. An element of no output
    // terminal is the internal error "re_oterm_id != ROZ_ILLEGAL_ID".
    void propagate(VIRSK_PORT_ID port, int re, const std::string& name) const;
};

// The instance a block netlist port lies in: the name cut before its second
// "/" (the whole name when it has none).
DAX_EXPORT std::string dax_port_instance_prefix(const std::string& port_name);
