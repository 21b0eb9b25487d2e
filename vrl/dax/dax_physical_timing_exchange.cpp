/*
 * Moves loads and slews between a block's timing netlist and the routing's hop data, one port and
 * one corner per call. Capacitances and input slews flow from the routing into the netlist; output
 * slews are read from the cell and either printed beside the routing's or written over them. A
 * slew crosses only when its four values are usable, otherwise the port is left as it was. The
 * visitors hold borrowed pointers and no state of their own, so the caller must keep the tables
 * and netlists alive and run the input side before the cell timing is computed.
 */
#include "vrl/dax/dax_physical_timing_exchange.h"

#include "vlg_virsk/virsk_timing_netlist.h"

#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_physical_timing_annotator.h"
#include "vrl/dax/dax_physical_timing_api_switches.h"
#include "vrl_roz/roz_re_hop.h"
#include "vrl_roz/roz_re_hop_manager.h"

#include <cmath>
#include <cstdio>

namespace {

// Source name passed with the internal errors raised here. It is not this file's path, and the
// timing graph code passes the same one, so the message text is what tells the errors apart.
constexpr const char* DAX_EXCHANGE_SOURCE = "vrl/dax/dax_physical_timing_api";

const char* dax_xchg_netlist_name(const DAX_BLOCK_TYPE* type)
{
    return type != nullptr ? type->m_netlist_type.c_str() : "";
}

void dax_xchg_print_values(const float v[4])
{
    dax_debug_printf("\tR:%e, F:%e, r:%e, f:%e", static_cast<double>(v[0]), static_cast<double>(v[1]),
                     static_cast<double>(v[2]), static_cast<double>(v[3]));
}

// Set and usable: a NaN, infinite or negative slew is as good as none.
bool dax_xchg_all_set(const float v[4])
{
    // One bad value rejects all four, while zero is accepted. The finite test is needed because a
    // NaN compares false both with the marker and with "< 0", so it would otherwise pass.
    for (int i = 0; i < 4; ++i)
        if (v[i] == ROZ_UNSET_FLOAT || !std::isfinite(v[i]) || v[i] < 0.0f) return false;
    return true;
}

VIRSK_PORT_CONDITIONS::VALUES dax_xchg_values(const float v[4]) { return {v[0], v[1], v[2], v[3]}; }

// Stops with an internal error unless the hop ends at an output terminal. The range test runs
// before the lookup, so with 10 hops an re of 10 or -1 never reaches get_oterm_for_re_hop().
void dax_xchg_require_oterm(const ROZ_RE_HOP_MANAGER* hops, int re)
{
    if (hops == nullptr || re < 0 || static_cast<std::size_t>(re) >= hops->get_num_hops() ||
        hops->get_oterm_for_re_hop(re) == nullptr)
        DAX_INTERNAL_ERROR("re_oterm_id != ROZ_ILLEGAL_ID", DAX_EXCHANGE_SOURCE);
}

} // namespace

// Both m_caps and m_netlist must be set. The table has one set of values per hop and no corner
// index, so it must already belong to m_corner, which only selects where the load is stored.
void DAX_OUTPUT_CAP_VISITOR::apply(VIRSK_PORT_ID port, int re, const std::string& name) const
{
    const bool debug = dax_physical_timing_switches().cap_annotation_debug;
    const auto found = m_caps->find(re);
    if (found == m_caps->end()) {
        if (debug)
            dax_debug_printf("WARNING: NETLIST=%s, RE=%d, PORT_NAME=%s DOES NOT HAVE ANY CAPACITANCE INFO FROM ROUTING",
                             dax_xchg_netlist_name(m_block_type), re, name.c_str());
        return;
    }
    // The capacitances go across as found, without the completeness test that slews get.
    const float* v = found->second.m_values;
    m_netlist->set_output_load(port, m_corner, dax_xchg_values(v));
    if (debug) {
        dax_debug_printf("CELL OUTPUT CAP FOR NETLIST=%s, RE=%d, PORT_NAME=%s", dax_xchg_netlist_name(m_block_type),
                         re, name.c_str());
        dax_xchg_print_values(v);
    }
}

void DAX_INPUT_SLEW_VISITOR::apply(VIRSK_PORT_ID port, int re, const std::string& name) const
{
    const bool debug = dax_physical_timing_switches().rc_to_cell_slew_propagation_debug;
    ROZ_SLEW slew;
    // With no table the iterator is only a placeholder; the null test that starts the next
    // condition keeps it from being compared or read.
    const auto found = m_slews != nullptr ? m_slews->find(re) : DAX_SLEW_TABLE::const_iterator();
    // An entry too short for the corner counts as missing: two slews and m_corner 2 fall through
    // to the routing. An entry that covers the corner is final, so if its values are incomplete
    // the port is skipped without trying the routing's slew.
    if (m_slews != nullptr && found != m_slews->end() && m_corner < found->second.size()) {
        slew = found->second[m_corner];
    } else {
        // The terminal check applies only on this fallback path; a hop served by the caller's
        // table is not looked up in m_hops.
        if (m_hops == nullptr || re < 0 || static_cast<std::size_t>(re) >= m_hops->get_num_hops() ||
            m_hops->get_iterm_for_re_hop(re) == nullptr) {
            char buffer[4096];
            std::snprintf(buffer, sizeof buffer, "RE is not an iterm: %d", re);
            DAX_INTERNAL_ERROR(buffer, DAX_EXCHANGE_SOURCE);
        }
        // A hop beyond the delay array leaves slew as constructed, and the test below decides
        // whether it is usable.
        if (m_delays != nullptr && static_cast<std::size_t>(re) < m_delays->size()) slew = m_delays->get_iterm_slew(re);
    }
    if (!dax_xchg_all_set(slew.m_values)) {
        if (debug)
            dax_debug_printf("WARNING: NETLIST=%s, RE=%d, PORT_NAME=%s DOES NOT HAVE ANY TRANSITION TIME PROPAGATED "
                             "FROM ROUTING",
                             dax_xchg_netlist_name(m_block_type), re, name.c_str());
        return;
    }
    m_netlist->set_input_slew(port, m_corner, dax_xchg_values(slew.m_values));
    if (debug) {
        dax_debug_printf("CELL INPUT SLEW FOR NETLIST=%s, RE=%d, PORT_NAME=%s", dax_xchg_netlist_name(m_block_type),
                         re, name.c_str());
        dax_xchg_print_values(slew.m_values);
    }
}

// This is the only reader of m_netlist in the visitor, so m_netlist may stay null when m_block is
// given.
VIRSK_PORT_CONDITIONS::VALUES DAX_OUTPUT_SLEW_VISITOR::cell_slew(VIRSK_PORT_ID port) const
{
    return m_block != nullptr ? m_block->get_output_slew(port, m_corner) : m_netlist->get_output_slew(port, m_corner);
}

// The hop check comes before the debug switch is read, so a wrong hop is an error even when
// nothing would be printed.
void DAX_OUTPUT_SLEW_VISITOR::compare(VIRSK_PORT_ID port, int re, const std::string& name) const
{
    dax_xchg_require_oterm(m_hops, re);
    const bool debug = dax_physical_timing_switches().rc_to_cell_slew_propagation_debug;
    ROZ_SLEW rc;
    if (m_delays != nullptr && static_cast<std::size_t>(re) < m_delays->size()) rc = m_delays->get_oterm_slew(re);
    if (!dax_xchg_all_set(rc.m_values)) {
        if (debug)
            dax_debug_printf("WARNING: NETLIST=%s, RE=%d, PORT_NAME=%s DOES NOT HAVE ANY INPUT TRANSITION TIME "
                             "PROPAGATED IN ROUTING ANNOTATION",
                             dax_xchg_netlist_name(m_block_type), re, name.c_str());
        return;
    }
    const VIRSK_PORT_CONDITIONS::VALUES cell = cell_slew(port);
    if (!debug) return;
    dax_debug_printf("COMPARING SLEW FOR NETLIST=%s, RE=%d, PORT_NAME=%s", dax_xchg_netlist_name(m_block_type), re,
                     name.c_str());
    dax_debug_printf("\tRC R:%e, CELL R:%e, RC F:%e, CELL F:%e, RC r:%e, CELL r:%e, RC f:%e, CELL f:%e",
                     static_cast<double>(rc.m_values[0]), static_cast<double>(cell[0]),
                     static_cast<double>(rc.m_values[1]), static_cast<double>(cell[1]),
                     static_cast<double>(rc.m_values[2]), static_cast<double>(cell[2]),
                     static_cast<double>(rc.m_values[3]), static_cast<double>(cell[3]));
}

void DAX_OUTPUT_SLEW_VISITOR::propagate(VIRSK_PORT_ID port, int re, const std::string& name) const
{
    dax_xchg_require_oterm(m_hops, re);
    const VIRSK_PORT_CONDITIONS::VALUES cell = cell_slew(port);
    // A cell slew with a missing value would overwrite the routing's slew
    // with the unset marker; only complete slews go across.
    if (!dax_xchg_all_set(cell.data())) return;
    // Without hop delays nothing is written, yet the debug lines below still show the cell's slew.
    if (m_delays != nullptr) m_delays->set_oterm_slew(re, ROZ_SLEW(cell[0], cell[1], cell[2], cell[3]));
    if (dax_physical_timing_switches().rc_to_cell_slew_propagation_debug) {
        dax_debug_printf("CELL OUTPUT SLEW FOR NETLIST=%s, RE=%d, PORT_NAME=%s", dax_xchg_netlist_name(m_block_type),
                         re, name.c_str());
        dax_xchg_print_values(cell.data());
    }
}

// Ports of one instance share this prefix, so comparing prefixes tells instances apart:
// "tile/u0/clk" gives "tile/u0", while "tile/u0" and "tile" come back whole.
std::string dax_port_instance_prefix(const std::string& port_name)
{
    const std::size_t first = port_name.find('/');
    if (first == std::string::npos) return port_name;
    const std::size_t second = port_name.find('/', first + 1);
    return second == std::string::npos ? port_name : port_name.substr(0, second);
}
