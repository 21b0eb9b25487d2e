// The Miradonte buffers: which legs a pin drives, their pre-driver delay,
// the netlists that drive them and the measurements of internal nodes.
#include "vrl/zeb/zeb_miradonte_buffer_netlist_builder.h"

#include "db_hep/hep_atom_io.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/zeb/zeb_buffer_builder_support.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_micro_tnodes_utility.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl_werbo/werbo_library.h"
#include "vrl_werbo/werbo_netlist.h"

#include <algorithm>
#include <atomic>
#include <cfloat>

using namespace zeb_buffer;

namespace {

// Builds the sub-circuit netlists of the 3-V, LVDS I/O and true-differential buffers, and computes
// their pre-driver delays. A pin's bit masks or VOD select choose which gates are driven; the DAG
// gives each gate's delay and rise time; the remaining gates are tied to a supply or ground. The
// ports then go to instantiate in the fixed order of the sub-circuit. Delay methods and builders
// use the same gate tables and DAG paths, so a change to one usually needs the same change in the
// other. DAG delays are in picoseconds, results and T0 in seconds.
const char* const ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE = "vrl/zeb/zeb_miradonte_buffer_netlist_builder";

// Both the delay and the netlist dispatch use this test, so the two are for the same buffer. A
// cell other than these two counts as LVDS I/O.
bool zeb_miradonte_buffer_netlists_is_3vio_cell(ZEB_MICRO_TNODES_ENUM cell)
{
    return cell == ZEB_MICRO_TNODES_IO_3VIO_DED_X17 || cell == ZEB_MICRO_TNODES_IO_3VIO_BUFFER;
}

// ---- gate tables ------------------------------------------------------------

// The 3-V buffer's pull-up gates of ROW in table order (G, HV1, GB, HV0);
// above 1.8 V only G and GB exist (invalid in the others' places).
std::vector<ZEB_MICRO_TNODES_ENUM> pull_up_gates_3vio(int row, bool high_voltage)
{
    // Rows 4 and 5 are the two halves P4A and P4B, which widen switches together from mask bit 4.
    static const char* const ROWS[6] = {"P0", "P1", "P2", "P3", "P4A", "P4B"};
    const std::string r = ROWS[row];
    // Four entries are returned in either case, so callers can index them: 0 is G, 1 is HV1, 2 is
    // GB and 3 is HV0. Callers must test for INVALID before asking the DAG about a gate.
    return {tnode(r + "_G"), high_voltage ? ZEB_MICRO_TNODES_INVALID : tnode(r + "_HV1"), tnode(r + "_GB"),
            high_voltage ? ZEB_MICRO_TNODES_INVALID : tnode(r + "_HV0")};
}

ZEB_MICRO_TNODES_ENUM pull_down_gate_3vio(int bit) { return tnode("N" + std::to_string(bit)); }

// Masks of the 3-V buffer: bit 4 also switches row 5.
int widen(int mask) { return mask | ((mask & 16) << 1); }

// A zero or negative mask switches nothing. Without the sign test, a mask of -1 would have each of
// its bits set and would drive all the legs.
bool bit_set(int mask, int bit) { return mask > 0 && ((mask >> bit) & 1) != 0; }

// The LVDS I/O buffer's rows: main, slew pull-up and slew pull-down gate
// (rows 0 to 2 have only the main gate); rows 7 and 8 both belong to bit 7.
constexpr int LVDSIO_ROWS = 9;

int lvdsio_bit_of_row(int row) { return row < 7 ? row : 7; }

// Index 0 is the main gate, 1 the slew pull-up and 2 the slew pull-down; the idle ties in
// build_lvdsio_buffer_netlist rely on these positions. Pull-up row 4 gives P4P, P4SP and P4SN,
// pull-down row 7 gives N7AN, N7ASP and N7ASN, and pull-down row 2 gives only N2N.
std::vector<ZEB_MICRO_TNODES_ENUM> lvdsio_row(bool pull_up, int row)
{
    static const char* const UP[LVDSIO_ROWS] = {"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P7A"};
    static const char* const DOWN[LVDSIO_ROWS] = {"N0", "N1", "N2", "N3", "N4", "N5", "N6", "N7A", "N7B"};
    const std::string base = pull_up ? UP[row] : DOWN[row];
    const std::string main = base + (pull_up ? "P" : "N");
    if (row < 3) return {tnode(main)};
    return {tnode(main), tnode(base + "SP"), tnode(base + "SN")};
}

std::string bits_text(int mask, int count)
{
    std::string text;
    // Writes the highest bit first and drops bits at COUNT and above: 53 is 110101 in binary, so
    // with a count of 5 the text is "10101".
    for (int bit = count - 1; bit >= 0; --bit) {
        text += ((mask >> bit) & 1) ? '1' : '0';
    }
    return text;
}

// Drives gate nodes as the set-up asks: DC levels for the parallel-OCT and
// non-switching set-ups, else a tanh edge whose delay and rise time the DAG
// gives for the gate.
struct GATE_DRIVER {
    // The builders fill this struct by position, so the order of the members matters. SLEW and
    // EDGE have the same type, as do VCCPD and T0, and swapping either pair would still compile.
    // The pointers are borrowed for the length of one build.
    const ZEB_SIMULATION_SETUP* setup;
    WERBO_WAVSIM_NETLIST* netlist;
    WERBO_NODE* gnd;
    const ZEB_BUFFER_DAG* dag;
    // The node that holds the per-gate data, read as gate, then DELAY or RISETIME, then slew, then
    // edge. Its own path differs between the two single-ended buffers.
    ZEB_BUFFER_DAG::NODE node;
    ZEB_MICRO_TNODES_ENUM slew;
    ZEB_MICRO_TNODES_ENUM edge;
    // The high level of the driven gates in volts, at the model's corner and not the nominal one.
    double vccpd;
    double t0;

    // The group decides the DC level of a driven gate. PULL_UP_COMPLEMENT is for the GB and HV0
    // gates of the 3-V buffer, which are held opposite to G and HV1. Switching set-ups ignore the
    // group.
    enum GROUP { PULL_UP, PULL_UP_COMPLEMENT, PULL_DOWN };

    void drive(WERBO_NODE* at, ZEB_MICRO_TNODES_ENUM gate, GROUP group, double base_delay) const
    {
        const bool rise = setup->is_rise();
        // Parallel termination is tested first and so wins over the switching state. Each driven
        // gate then gets the opposite of its idle tie: pull-up gates go to VCCPD, complement and
        // pull-down gates to 0 V.
        if (setup->is_parallel_oct()) {
            level(at, group == PULL_UP ? vccpd : 0.0);
        } else if (!setup->is_switching()) {
            // For a rising set-up the complement gates sit at VCCPD and the pull-up and pull-down
            // gates at 0 V; a falling set-up reverses all three.
            const bool high = group == PULL_UP_COMPLEMENT ? rise : !rise;
            level(at, high ? vccpd : 0.0);
        } else {
            const double delay = dag->get_data(node, {gate, ZEB_MICRO_TNODES_DELAY, slew, edge}, ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
            const double rise_time = dag->get_data(node, {gate, ZEB_MICRO_TNODES_RISETIME, slew, edge}, ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
            // The half supply serves as both centre and amplitude, so the edge swings between 0
            // and VCCPD. The start time adds the gate's delay to the input delay of its side, then
            // T0: 120 + 30 ps with T0 at 1e-9 gives 1.15e-9 s.
            netlist->create_tanh_source(at, gnd, vccpd * 0.5, rise_time * 1e8, (delay + base_delay) * 1e-12 + t0,
                                        vccpd * 0.5, "", 0);
        }
    }
    void level(WERBO_NODE* at, double volts) const { netlist->create_dc_source(at, gnd, volts, "", 0); }
};

} // namespace

void ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::instantiate(const ZEB_SIMULATION_SETUP* setup,
                                                       WERBO_WAVSIM_NETLIST* netlist, const std::string& circuit,
                                                       const std::string& entry,
                                                       const std::vector<WERBO_NODE*>& ports,
                                                       const std::string& instance,
                                                       const std::vector<double>& parameters)
{
    // The libraries are read straight from the members, so they must be loaded before this call.
    // Only the circuit library depends on the set-up; the model entry comes from m_buffer_models
    // in both cases.
    const WERBO_WAVSIM_LIBRARY* library = setup->is_for_netlist_key() ? m_netlist_key_circuit_models : m_circuit_models;
    if (library == nullptr) ZEB_INTERNAL_ERROR("circuit != nullptr", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    const WERBO_WAVSIM_SUB_CIRCUIT* buffer_circuit = werbo_wavsim_get_sub_circuit(library, circuit);
    if (buffer_circuit == nullptr) ZEB_INTERNAL_ERROR("buffer_circuit != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    const WERBO_WAVSIM_LIBRARY_ENTRY* buffer_models = werbo_wavsim_get_library_entry(m_buffer_models, entry);
    if (buffer_models == nullptr) ZEB_INTERNAL_ERROR("buffer_models != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    // A missing supply node would leave a port unconnected.
    if (std::find(ports.begin(), ports.end(), nullptr) != ports.end()) ZEB_INTERNAL_ERROR("node != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    netlist->print_debug("\n// Instantiate sub-circuit entry");
    // PORTS is matched by position, so the callers must push the nodes in the order in which the
    // sub-circuit declares them. Waveform dumps and verbose messages are both off unless
    // configured.
    const bool made = netlist->create_subcircuit_instance(
        buffer_circuit, buffer_models, ports, instance, cfg_is_on("zeb_dump_io_simulation_waveforms", false),
        cfg_is_on("zeb_verbose_debug_msgs", false), &parameters, 0);
    if (!made) ZEB_INTERNAL_ERROR("instance != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
}

// ---- pre-driver delays ------------------------------------------------------

double ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::get_single_ended_predriver_delay(const ZEB_SIMULATION_SETUP* setup,
                                                                              const PAK_PIN* pin)
{
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    // The helpers do not repeat the null checks above, so they should be reached through this
    // method.
    return zeb_miradonte_buffer_netlists_is_3vio_cell(tnode(pin->get_family_based_cell_name())) ? get_3vio_predriver_delay(setup, pin)
                                                                   : get_lvdsio_predriver_delay(setup, pin);
}

// Takes the slowest driven gate on each side, adds that side's input delay and returns the larger
// sum in seconds. With inputs of 100 and 90 ps and slowest gates of 40 and 60 ps, the sums are 140
// and 150, so the result is 1.5e-10.
double ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::get_3vio_predriver_delay(const ZEB_SIMULATION_SETUP* setup,
                                                                      const PAK_PIN* pin)
{
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    if (dag == nullptr || dag->root() == nullptr) ZEB_INTERNAL_ERROR("micro_tree != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    // With calibrated or parallel termination the masks come from the pin's stored bit settings;
    // otherwise they are read from the DAG by drive strength.
    const bool stored = HEP_ATOM_IO::is_calibrated_oct(pin->get_output_oct_impedance()) || setup->is_parallel_oct();
    const auto bits = stored ? pin->get_bit_settings() : get_drive_strength_bits(pin);
    // Bit 4 is copied to bit 5: a mask of 21 becomes 53, which switches rows 0, 2, 4 and 5.
    const int up = widen(bits.first);
    const int down = widen(bits.second);
    const ZEB_MICRO_TNODES_ENUM cell = tnode(pin->get_family_based_cell_name());
    const ZEB_MICRO_TNODES_ENUM vccn = get_vccn_node(pin, VCCIO);
    // The gate data of this buffer lies under core voltage and VCCIO, while the LVDS I/O buffer
    // keeps its own under VCCPD.
    ZEB_BUFFER_DAG::NODE node = dag->along(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, get_core_voltage_node(), vccn});
    if (node == nullptr) ZEB_INTERNAL_ERROR("root != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    const bool high_voltage = is_high_voltage_node(vccn, ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    const ZEB_MICRO_TNODES_ENUM edge = edge_node(setup->is_rise());
    const ZEB_MICRO_TNODES_ENUM slew = zeb_get_micro_tnode_enum_for_slew_rate(get_effective_slew_rate(pin));
    auto delay_of = [&](ZEB_MICRO_TNODES_ENUM gate) {
        return static_cast<double>(dag->get_data(node, {gate, ZEB_MICRO_TNODES_DELAY, slew, edge}, ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE));
    };
    // Starting from 0 means that a side without driven gates adds nothing, and its input delay
    // alone competes in the final maximum.
    double p = 0.0;
    double n = 0.0;
    for (int row = 0; row < 6; ++row) {
        // Above 1.8 V the HV1 and HV0 entries are INVALID and have to be skipped, as they name no
        // gate to look up.
        if (bit_set(up, row))
            for (ZEB_MICRO_TNODES_ENUM gate : pull_up_gates_3vio(row, high_voltage))
                if (gate != ZEB_MICRO_TNODES_INVALID) p = std::max(p, delay_of(gate));
        if (bit_set(down, row)) n = std::max(n, delay_of(pull_down_gate_3vio(row)));
    }
    // Both input delays are read even when a side has no driven gate, so the DAG must hold 1P and
    // 1N for this cell and voltage.
    const double p_in = dag->get_data(node, {ZEB_MICRO_TNODES_1P, ZEB_MICRO_TNODES_DIN, edge}, ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    const double n_in = dag->get_data(node, {ZEB_MICRO_TNODES_1N, ZEB_MICRO_TNODES_DIN, edge}, ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    return std::max(p_in + p, n_in + n) * 1e-12;
}

// Works like get_3vio_predriver_delay, but with the stored bit settings in all cases and with gate
// and input delays read from different branches of the DAG.
double ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::get_lvdsio_predriver_delay(const ZEB_SIMULATION_SETUP* setup,
                                                                        const PAK_PIN* pin)
{
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    if (dag == nullptr || dag->root() == nullptr) ZEB_INTERNAL_ERROR("micro_tree != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    auto [up, down] = pin->get_bit_settings();
    // If either mask is missing, both are replaced. 64 is bit 6 alone, so masks of 0 and 12 both
    // become 64 and the delay is that of rows P6 and N6. The netlist builder has no such default.
    if (up <= 0 || down <= 0) up = down = 64;
    // This buffer's data is keyed by the pin's cell name, not by the family-based name used for
    // the 3-V cells.
    const ZEB_MICRO_TNODES_ENUM cell = tnode(pin->get_cell_name());
    ZEB_BUFFER_DAG::NODE node = dag->along(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, get_vccn_node(pin, VCCPD)});
    if (node == nullptr) ZEB_INTERNAL_ERROR("root != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    const ZEB_MICRO_TNODES_ENUM edge = edge_node(setup->is_rise());
    const ZEB_MICRO_TNODES_ENUM slew = zeb_get_micro_tnode_enum_for_slew_rate(get_effective_slew_rate(pin));
    auto largest = [&](bool pull_up, int mask) {
        double delay = 0.0;
        // Row 8 (the second row of bit 7) does not count.
        for (int row = 0; row < 8; ++row) {
            if (!bit_set(mask, lvdsio_bit_of_row(row))) continue;
            const std::vector<ZEB_MICRO_TNODES_ENUM> gates = lvdsio_row(pull_up, row);
            // The slew gates switch only at the fastest setting, the same rule by which
            // build_lvdsio_buffer_netlist drives them. At other settings only the main gate, at
            // index 0, can set the delay.
            const size_t used = slew == ZEB_MICRO_TNODES_F ? gates.size() : 1;
            for (size_t g = 0; g < used; ++g)
                delay = std::max(delay, static_cast<double>(dag->get_data(
                                            node, {gates[g], ZEB_MICRO_TNODES_DELAY, slew, edge}, ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE)));
        }
        return delay;
    };
    const double p = largest(true, up);
    const double n = largest(false, down);
    const ZEB_MICRO_TNODES_ENUM core = get_core_voltage_node();
    // The input delays depend on the core voltage, so their path starts again at the root instead
    // of at NODE, which is keyed by VCCPD.
    const double p_in = dag->get_data(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, core, ZEB_MICRO_TNODES_1P, ZEB_MICRO_TNODES_DIN, edge}, ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    const double n_in = dag->get_data(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, core, ZEB_MICRO_TNODES_1N, ZEB_MICRO_TNODES_DIN, edge}, ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    // The sides are summed before they are compared, because the slower gate may belong to the
    // side with the faster input. The factor turns picoseconds into seconds.
    return std::max(p_in + p, n_in + n) * 1e-12;
}

// Shared by the delay method and the netlist builder, so both check the pin alike and read the
// same node. LEGS is an output: it receives the gates that the VOD select switches on, ready for
// lvds_gates.
ZEB_BUFFER_DAG::NODE ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::lvds_node(const PAK_PIN* pin,
                                                                    std::vector<ZEB_MICRO_TNODES_ENUM>& legs)
{
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    // The selects are checked before the DAG is read: a select the buffer
    // does not have is that error, whatever the DAG holds.
    const ZEB_MICRO_TNODES_ENUM vod_key = zeb_get_micro_tnode_enum_for_vod_select(pin->get_vod());
    // The leg gates are appended, so what the caller's vector held before has to go first.
    legs.clear();
    append_vod_leg_gates(legs, vod_key, ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE, 1);
    const PAK_PREEMPHASIS_SELECT_ENUM preemphasis = pin->get_preemphasis();
    // Just ON, OFF and NONE are accepted here. The MEDIUM and HIGH values that preemphasis_code
    // knows are for the single-ended buffer and are an error on this one.
    if (preemphasis != PAK_PREEMPHASIS_SELECT_ON && preemphasis != PAK_PREEMPHASIS_SELECT_OFF &&
        preemphasis != PAK_PREEMPHASIS_SELECT_NONE)
        ZEB_INTERNAL_ERROR("Unknown preemphasis select", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    const ZEB_MICRO_TNODES_ENUM preemphasis_key = zeb_get_micro_tnode_enum_for_preemphasis_select(preemphasis);
    if (dag == nullptr || dag->root() == nullptr) ZEB_INTERNAL_ERROR("micro_tree != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    ZEB_BUFFER_DAG::NODE node =
        dag->along(dag->root(), {tnode(pin->get_cell_name()), ZEB_MICRO_TNODES_LVDS, preemphasis_key, vod_key});
    if (node == nullptr) ZEB_INTERNAL_ERROR("root != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    if (m_verbose_debug_msgs) {
        // The termination only names itself here: an unset one is no error.
        const int termination = pin->get_termination();
        // The termination is tested for a negative value first, since its key lookup is defined
        // for 0 to 2 only.
        zeb_debug_printf("Pre-emphasis: %s, VOD: %s, Termination: %s\n", zeb_get_debug_string(preemphasis_key),
                         zeb_get_debug_string(vod_key),
                         termination < 0 ? "?"
                                         : zeb_get_debug_string(zeb_get_micro_tnode_enum_for_termination(termination)));
    }
    return node;
}

namespace {

// The true-differential buffer's gates: the four pin gates, the VOD legs,
// the kickers (driven always; in the pre-driver delay only with
// pre-emphasis), and the NTBN gates unless pre-emphasis is off.
std::vector<ZEB_MICRO_TNODES_ENUM> lvds_gates(const std::vector<ZEB_MICRO_TNODES_ENUM>& legs, bool preemphasis_off,
                                              bool kickers_always)
{
    // The order of this list does not matter: one caller takes a maximum over it and the other
    // only searches it. The port order is set in build_true_differential_buffer_netlist.
    std::vector<ZEB_MICRO_TNODES_ENUM> gates = {ZEB_MICRO_TNODES_PINA_GATE_P, ZEB_MICRO_TNODES_PINA_GATE_N,
                                                ZEB_MICRO_TNODES_PINB_GATE_P, ZEB_MICRO_TNODES_PINB_GATE_N};
    gates.insert(gates.end(), legs.begin(), legs.end());
    // With pre-emphasis off, the delay method passes false and leaves the kickers out, while the
    // netlist builder passes true and drives them.
    if (kickers_always || !preemphasis_off)
        gates.insert(gates.end(), {ZEB_MICRO_TNODES_KUPA_GATE, ZEB_MICRO_TNODES_KUPB_GATE, ZEB_MICRO_TNODES_KDNA_GATE,
                                   ZEB_MICRO_TNODES_KDNB_GATE});
    // Only PAK_PREEMPHASIS_SELECT_OFF makes the flag true, so a pin with select NONE has its NTBN
    // gates driven.
    if (!preemphasis_off)
        gates.insert(gates.end(), {ZEB_MICRO_TNODES_NTBN1_A, ZEB_MICRO_TNODES_NTBN1_B, ZEB_MICRO_TNODES_NTBN8_A,
                                   ZEB_MICRO_TNODES_NTBN8_B});
    return gates;
}

} // namespace

double ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::get_true_differential_predriver_delay(const ZEB_SIMULATION_SETUP* setup,
                                                                                   const PAK_PIN* pin)
{
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    std::vector<ZEB_MICRO_TNODES_ENUM> legs;
    // This call also validates the VOD and pre-emphasis selects, so it must come before the gates
    // are listed.
    ZEB_BUFFER_DAG::NODE node = lvds_node(pin, legs);
    // One flag serves all builders and threads, and the atomic exchange lets just one caller
    // print. It is evaluated only in verbose mode, so a quiet call does not use up the message.
    static std::atomic<bool> s_banner{false};
    if (m_verbose_debug_msgs && !s_banner.exchange(true)) {
        zeb_debug_printf("****** HACK WARNING ******\n");
        zeb_debug_printf("\t%s(%d) contains a hack by %s.\n", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE, __LINE__, "the I/O simulation team");
        zeb_debug_printf("\tIt should be fixed by %s.\n", "the time I fix LVDS termination");
        zeb_debug_printf("**** END HACK WARNING ****\n");
    }
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    const ZEB_MICRO_TNODES_ENUM edge = edge_node(setup->is_rise());
    // DBL_MIN is the smallest positive normal double, not the most negative one, so the maximum
    // starts just above zero.
    double delay = DBL_MIN;
    // The key order here is DELAY, gate, edge. The single-ended buffers put the gate first and add
    // a slew key, so the two lookups are not interchangeable. No separate input delay is added
    // either.
    for (ZEB_MICRO_TNODES_ENUM gate : lvds_gates(legs, pin->get_preemphasis() == PAK_PREEMPHASIS_SELECT_OFF, false))
        delay = std::max(delay, static_cast<double>(dag->get_data(node, {ZEB_MICRO_TNODES_DELAY, gate, edge}, ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE)));
    return delay * 1e-12;
}

// ---- netlists ---------------------------------------------------------------

void ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::build_buffer_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                                WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* pad,
                                                                WERBO_NODE* gnd, WERBO_NODE* vccn, WERBO_NODE* vccpd,
                                                                std::string instance_name, double t0)
{
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    if (netlist == nullptr) ZEB_INTERNAL_ERROR("netlist != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    // The same cell test as in the delay method. INSTANCE_NAME becomes the prefix of the internal
    // node names, so it should differ between buffers that share a netlist.
    if (zeb_miradonte_buffer_netlists_is_3vio_cell(tnode(pin->get_family_based_cell_name())))
        build_3vio_buffer_netlist(setup, pin, netlist, pad, gnd, vccn, vccpd, instance_name, t0);
    else
        build_lvdsio_buffer_netlist(setup, pin, netlist, pad, gnd, vccn, vccpd, instance_name, t0);
}

namespace {

// Only prints, whether or not verbose messages are on, and leaves the outcome to the caller: the
// 3-V builder carries on, while the LVDS I/O builder goes on only for pseudo-open-drain standards.
void report_missing_bits(const PAK_PIN* pin, const std::string& instance)
{
    const char* standard = zeb_get_debug_string(io_standard_node(pin->get_io_standard()));
    zeb_debug_printf("IO Standard %s missing drive strength bits. Detected on node name %s's pin\n",
                     standard != nullptr ? standard : "?", instance.c_str());
}

} // namespace

// Decides the masks, biases the buffer, then pushes one port per gate, driven or tied. That makes
// 35 ports: four for each of six pull-up rows, six pull-down gates and five for bias, supplies and
// pad.
void ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::build_3vio_buffer_netlist(const ZEB_SIMULATION_SETUP* setup,
                                                                     const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist,
                                                                     WERBO_NODE* pad, WERBO_NODE* gnd,
                                                                     WERBO_NODE* vccn, WERBO_NODE* vccpd,
                                                                     const std::string& instance, double t0)
{
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    if (m_verbose_debug_msgs) zeb_debug_printf("Running 3vio_buffer_netlist_builder for pin %s\n", pin->get_pin_name().c_str());
    // The stored bits win if the caller asked for them through overwrite_bit_settings, if the pin
    // is one that uses them, or if the termination is calibrated or parallel. Otherwise the drive
    // strength gives the masks.
    const bool stored = m_overwrite_bit_settings || uses_stored_bit_settings(pin) || HEP_ATOM_IO::is_calibrated_oct(pin->get_output_oct_impedance()) ||
                        setup->is_parallel_oct();
    auto [up, down] = stored ? pin->get_bit_settings() : get_drive_strength_bits(pin);
    // This has to run before the masks are cleared for an input set-up below, or each such set-up
    // would be reported as missing its bits.
    if (up < 1 || down < 1) report_missing_bits(pin, instance);
    up = widen(up);
    down = widen(down);
    // With both masks at 0 no gate is driven, so the buffer is present on the pad with all its
    // legs at their idle ties.
    if (setup->is_input_ibis()) up = down = 0;

    if (dag == nullptr || dag->root() == nullptr) ZEB_INTERNAL_ERROR("micro_tree != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    const ZEB_MICRO_TNODES_ENUM cell = tnode(pin->get_family_based_cell_name());
    const ZEB_MICRO_TNODES_ENUM edge = edge_node(setup->is_rise());
    double model = dag->get_data(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, get_io_decoder_type(pin),
                                               ZEB_MICRO_TNODES_MODEL, edge}, ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    // The IBIS flow overrides the DAG's model number. The value is 1 for this buffer but 0 for the
    // LVDS I/O buffer.
    if (is_ibis_flow()) model = 1.0;
    const ZEB_MICRO_TNODES_ENUM vccn_key = get_vccn_node(pin, VCCIO);
    ZEB_BUFFER_DAG::NODE node_v =
        dag->along(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, get_core_voltage_node(), vccn_key});
    if (node_v == nullptr) ZEB_INTERNAL_ERROR("root != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    WERBO_NODE* vbias = netlist->get_node_by_name(instance + ".vbias", true);
    // One DC source serves both edges, so the bias is the mean of the fall and rise values: 1.2
    // and 1.4 would give 1.3.
    const double bias = (static_cast<double>(dag->get_data(node_v, {ZEB_MICRO_TNODES_VBIAS, ZEB_MICRO_TNODES_FALL}, ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE)) +
                         dag->get_data(node_v, {ZEB_MICRO_TNODES_VBIAS, ZEB_MICRO_TNODES_RISE}, ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE)) / 2.0;
    netlist->create_dc_source(vbias, gnd, bias, "", 0);
    // These are the input delays that get_3vio_predriver_delay adds as well. The driver adds them
    // to each gate's own delay, P_BASE for the pull-up rows and N_BASE for the pull-down gates.
    const double p_base = dag->get_data(node_v, {ZEB_MICRO_TNODES_1P, ZEB_MICRO_TNODES_DIN, edge}, ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    const double n_base = dag->get_data(node_v, {ZEB_MICRO_TNODES_1N, ZEB_MICRO_TNODES_DIN, edge}, ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    if (m_verbose_debug_msgs) {
        // The text shows five digits while the number is the widened mask, so a mask of 21 prints
        // as 10101 (53).
        zeb_debug_printf("+'ve bits %s (%d)   -'ve bits %s (%d)\n", bits_text(up, 5).c_str(), up,
                         bits_text(down, 5).c_str(), down);
        zeb_debug_printf("pwlmappings used !model=%d\n", static_cast<int>(model));
    }
    const bool high_voltage = is_high_voltage_node(vccn_key, ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);

    // The DAG node was chosen by nominal voltages, but the drive level is VCCPD at the model's
    // corner.
    const GATE_DRIVER driver{setup, netlist, gnd, dag, node_v, zeb_get_micro_tnode_enum_for_slew_rate(get_effective_slew_rate(pin)),
                             edge, get_supply_voltage(pin, VCCPD), t0};
    auto port = [&](ZEB_MICRO_TNODES_ENUM gate, bool driven, GATE_DRIVER::GROUP group, double base, WERBO_NODE* tie) {
        // An idle gate shares its supply node and gets no node or source of its own. The same
        // holds for a gate that does not exist at this voltage, even when its row is switched on.
        if (!driven || gate == ZEB_MICRO_TNODES_INVALID) return tie;
        WERBO_NODE* at = netlist->get_node_by_name(instance + "." + lower_name(gate), true);
        driver.drive(at, gate, group, base);
        return at;
    };
    std::vector<WERBO_NODE*> ports;
    for (int row = 0; row < 6; ++row) {
        // The table order differs from the port order G, GB, HV0, HV1, hence the indices 0, 2, 3,
        // 1 below. Reordering either one alone would connect gates to the wrong ports.
        const std::vector<ZEB_MICRO_TNODES_ENUM> g = pull_up_gates_3vio(row, high_voltage); // G, HV1, GB, HV0
        const bool on = bit_set(up, row);
        ports.push_back(port(g[0], on, GATE_DRIVER::PULL_UP, p_base, gnd));
        ports.push_back(port(g[2], on, GATE_DRIVER::PULL_UP_COMPLEMENT, p_base, vccpd));
        // HV0 has two ties: ground above 1.8 V, where the gate does not exist, and VCCPD
        // otherwise, like the GB gate of an idle row. HV1 is tied to ground in both cases.
        ports.push_back(port(g[3], on, GATE_DRIVER::PULL_UP_COMPLEMENT, p_base, high_voltage ? gnd : vccpd));
        ports.push_back(port(g[1], on, GATE_DRIVER::PULL_UP, p_base, gnd));
    }
    // All six pull-down gates idle at VCCPD. Gate N5 follows N4, because widen copied bit 4 into
    // bit 5.
    for (int bit = 0; bit < 6; ++bit)
        ports.push_back(port(pull_down_gate_3vio(bit), bit_set(down, bit), GATE_DRIVER::PULL_DOWN, n_base, vccpd));
    // The supplies come after the gates and the pad is last, as the sub-circuit expects its ports
    // by position.
    ports.insert(ports.end(), {vbias, vccn, vccpd, gnd, pad});
    instantiate(setup, netlist, "single_ended_3vio", "single_ended_3vio_data", ports, instance, {model});
}

namespace {

// Codes the select as a number for the sub-circuit's parameter list. An unset select counts as
// off, so both give 0; ON gives 1, MEDIUM 2 and HIGH 3.
double preemphasis_code(PAK_PREEMPHASIS_SELECT_ENUM select)
{
    switch (select) {
    case PAK_PREEMPHASIS_SELECT_INVALID: return 0.0;
    case PAK_PREEMPHASIS_SELECT_ON: return 1.0;
    case PAK_PREEMPHASIS_SELECT_OFF: return 0.0;
    case PAK_PREEMPHASIS_SELECT_MEDIUM: return 2.0;
    case PAK_PREEMPHASIS_SELECT_HIGH: return 3.0;
    default: break;
    }
    ZEB_INTERNAL_ERROR("Unknown preemphasis select", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    return 0.0;
}

} // namespace

// Drives or ties the nine pull-up rows, then the nine pull-down rows. Three rows of one gate and
// six rows of three make 21 ports a side; with the supplies, ground and pad the sub-circuit gets
// 46.
void ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::build_lvdsio_buffer_netlist(const ZEB_SIMULATION_SETUP* setup,
                                                                       const PAK_PIN* pin,
                                                                       WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* pad,
                                                                       WERBO_NODE* gnd, WERBO_NODE* vccn,
                                                                       WERBO_NODE* vccpd, const std::string& instance,
                                                                       double t0)
{
    const PAK_PREEMPHASIS_SELECT_ENUM preemphasis = pin->get_preemphasis();
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    if (m_verbose_debug_msgs) zeb_debug_printf("Running lvdsio_buffer_netlist_builder for pin %s\n", pin->get_pin_name().c_str());
    auto [up, down] = pin->get_bit_settings();
    // Unlike the 3-V builder, this one treats missing bits as an internal error. Only
    // pseudo-open-drain standards may lack them, and a side with a zero mask then stays idle.
    if (up < 1 || down < 1) {
        report_missing_bits(pin, instance);
        if (!pin->is_pseudo_open_drain_io_std())
            ZEB_INTERNAL_ERROR("bit_settings.first > 0 && bit_settings.second > 0", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    }
    // Cleared after the check, so that an input set-up still has the pin's stored bits checked.
    if (setup->is_input_ibis()) up = down = 0;

    if (dag == nullptr || dag->root() == nullptr) ZEB_INTERNAL_ERROR("micro_tree != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    const ZEB_MICRO_TNODES_ENUM cell = tnode(pin->get_cell_name());
    const ZEB_MICRO_TNODES_ENUM edge = edge_node(setup->is_rise());
    // The model number is read under the fixed key DDRIO_0; the pin's own decoder type plays no
    // part, as it does in the 3-V buffer.
    double model = dag->get_data(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, ZEB_MICRO_TNODES_DDRIO_0,
                                               ZEB_MICRO_TNODES_MODEL, edge}, ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    if (is_ibis_flow()) model = 0.0;
    ZEB_BUFFER_DAG::NODE node_v = dag->along(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, get_vccn_node(pin, VCCPD)});
    if (node_v == nullptr) ZEB_INTERNAL_ERROR("root != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    const ZEB_MICRO_TNODES_ENUM core = get_core_voltage_node();
    // As in get_lvdsio_predriver_delay, the input delays hang under the core voltage and the gate
    // data under VCCPD, so they are read from the root.
    const double p_base = dag->get_data(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, core, ZEB_MICRO_TNODES_1P, ZEB_MICRO_TNODES_DIN, edge}, ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    const double n_base = dag->get_data(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, core, ZEB_MICRO_TNODES_1N, ZEB_MICRO_TNODES_DIN, edge}, ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    const int slew = get_effective_slew_rate(pin);
    // For this calculation the slew settings M and S keep only rows 0 to 3. The masks clear bits 4
    // to 9 and 4 to 8, so 255 becomes 15 on both sides. It runs after the missing-bits check, so
    // masks emptied here are not reported.
    if (setup->is_for_slow_med_res_calc() && (slew == 2 || slew == 3)) {
        up &= ~0x3F0;
        down &= ~0x1F0;
    }
    if (m_verbose_debug_msgs) {
        zeb_debug_printf("+'ve bits %s (%d)   -'ve bits %s (%d)\n", bits_text(up, 8).c_str(), up,
                         bits_text(down, 8).c_str(), down);
        zeb_debug_printf("pwlmappings used !model=%d\n", static_cast<int>(model));
    }

    const GATE_DRIVER driver{setup, netlist, gnd, dag, node_v, zeb_get_micro_tnode_enum_for_slew_rate(slew), edge,
                             get_supply_voltage(pin, VCCPD), t0};
    // Setting 0 is the fastest. It decides both whether the slew gates are driven and where the
    // idle ones are tied.
    const bool slew_zero = slew == 0;
    std::vector<WERBO_NODE*> ports;
    // The pull-up ports must all come before the pull-down ports, and within a row main comes
    // before SP and SN.
    for (bool pull_up : {true, false}) {
        const int mask = pull_up ? up : down;
        for (int row = 0; row < LVDSIO_ROWS; ++row) {
            const std::vector<ZEB_MICRO_TNODES_ENUM> gates = lvdsio_row(pull_up, row);
            const bool on = bit_set(mask, lvdsio_bit_of_row(row));
            for (size_t g = 0; g < gates.size(); ++g) {
                // The slew gates of a row that is switched on are still idle unless the setting is
                // 0; only its main gate is driven at every setting.
                if (on && (g == 0 || slew_zero)) {
                    WERBO_NODE* at = netlist->get_node_by_name(instance + "." + lower_name(gates[g]), true);
                    // All gates of a row share one group, so in a set-up with DC levels the main
                    // and slew gates sit at the same voltage.
                    driver.drive(at, gates[g], pull_up ? GATE_DRIVER::PULL_UP : GATE_DRIVER::PULL_DOWN,
                                 pull_up ? p_base : n_base);
                    ports.push_back(at);
                    continue;
                }
                // Idle gates: main 0, slew pull-up 1, slew pull-down 2.
                WERBO_NODE* tie = nullptr;
                // Pull-up gates idle at ground and pull-down gates at VCCPD. Away from slew
                // setting 0 one slew gate per row flips: SP to VCCPD on the pull-up side, SN to
                // ground on the pull-down side. A pull-up row that is on at setting 2 thus has
                // main driven, SP at VCCPD and SN at ground.
                if (pull_up)
                    tie = g == 1 ? (slew_zero ? gnd : vccpd) : gnd;
                else
                    tie = g == 2 ? (slew_zero ? vccpd : gnd) : vccpd;
                ports.push_back(tie);
            }
        }
    }
    ports.insert(ports.end(), {vccn, vccpd, gnd, pad});
    // This flag is separate from the one in the true-differential delay method, so each message
    // can appear once in a run.
    static std::atomic<bool> s_banner{false};
    if (m_verbose_debug_msgs && !s_banner.exchange(true)) {
        zeb_debug_printf("****** HACK WARNING ******\n");
        zeb_debug_printf("\t%s(%d) contains a hack by %s and is tracked by case %d\n", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE, __LINE__,
                         "the I/O simulation team", 255486);
        zeb_debug_printf("\tDescription: %s.\n", "Teplo10 SE kicker delay is hard-coded to medium (2).");
        zeb_debug_printf("**** END HACK WARNING ****\n");
    }
    // The sub-circuit takes these by position: model, IBIS flag, rising flag, pre-emphasis code,
    // and last the kicker delay, fixed at medium as the message above tells.
    const std::vector<double> parameters = {model, setup->is_ibis() ? 1.0 : 0.0, setup->is_rise() ? 1.0 : 0.0,
                                            preemphasis_code(preemphasis), 2.0};
    instantiate(setup, netlist, "single_ended", "single_ended_data", ports, instance, parameters);
}

void ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::build_true_differential_buffer_netlist(
    const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* pad,
    WERBO_NODE* padb, WERBO_NODE* gnd, WERBO_NODE* vccn, WERBO_NODE* vccpd, std::string, double t0)
{
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    if (netlist == nullptr) ZEB_INTERNAL_ERROR("netlist != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    std::vector<ZEB_MICRO_TNODES_ENUM> legs;
    // Checks the selects and fills LEGS before anything is added to the netlist.
    ZEB_BUFFER_DAG::NODE node = lvds_node(pin, legs);
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    // Passing true keeps the kickers in the list even with pre-emphasis off, so they never fall
    // back to their tie below.
    const std::vector<ZEB_MICRO_TNODES_ENUM> used =
        lvds_gates(legs, pin->get_preemphasis() == PAK_PREEMPHASIS_SELECT_OFF, true);
    const ZEB_MICRO_TNODES_ENUM edge = edge_node(setup->is_rise());
    const double half = get_supply_voltage(pin, VCCPD) * 0.5;
    // A gate in the list gets its own node and edge, the others get TIE. Unlike GATE_DRIVER, this
    // makes a tanh edge whatever the set-up's switching or termination state is.
    auto port = [&](ZEB_MICRO_TNODES_ENUM gate, WERBO_NODE* tie) {
        if (std::find(used.begin(), used.end(), gate) == used.end()) return tie;
        WERBO_NODE* at = netlist->get_node_by_name("mbuf." + lower_name(gate), true);
        const double delay = dag->get_data(node, {ZEB_MICRO_TNODES_DELAY, gate, edge}, ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
        const double rise_time = dag->get_data(node, {ZEB_MICRO_TNODES_RISETIME, gate, edge}, ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
        // The table delay is the whole delay here, with no input delay to add: 250 ps with T0 at
        // 1e-9 starts the edge at 1.25e-9 s. HALF again gives a swing from 0 to VCCPD.
        netlist->create_tanh_source(at, gnd, half, rise_time * 1e8, delay * 1e-12 + t0, half, "", 0);
        return at;
    };
    std::vector<WERBO_NODE*> ports = {pad, padb};
    // Three groups of four gates give twelve ports. The names are composed as text, so the
    // suffixes have to match the micro-tnode names that append_vod_leg_gates yields, or a switched
    // leg would be tied instead of driven.
    for (const char* suffix : {"", "_1", "_2"}) {
        const std::string s = suffix;
        // The base gates are always driven; the VOD legs idle at VCCIO
        // (pull-up) and ground (pull-down).
        ports.push_back(port(tnode("PINA_GATE_P" + s), vccn));
        ports.push_back(port(tnode("PINA_GATE_N" + s), gnd));
        ports.push_back(port(tnode("PINB_GATE_P" + s), vccn));
        ports.push_back(port(tnode("PINB_GATE_N" + s), gnd));
    }
    // Only the NTBN gates can end up at VCCIO, and only with pre-emphasis off. The kicker order
    // here, KDN before KUP, is the sub-circuit's port order and differs from the order in
    // lvds_gates.
    for (ZEB_MICRO_TNODES_ENUM g : {ZEB_MICRO_TNODES_NTBN1_A, ZEB_MICRO_TNODES_NTBN1_B, ZEB_MICRO_TNODES_NTBN8_A,
                                    ZEB_MICRO_TNODES_NTBN8_B, ZEB_MICRO_TNODES_KDNA_GATE, ZEB_MICRO_TNODES_KDNB_GATE,
                                    ZEB_MICRO_TNODES_KUPA_GATE, ZEB_MICRO_TNODES_KUPB_GATE})
        ports.push_back(port(g, vccn));
    // VCCIO fills two ports in a row. With the two pads, twelve pin gates and eight others, this
    // makes 26 ports.
    ports.insert(ports.end(), {vccn, vccn, vccpd, gnd});
    // Only the IBIS flag varies among the four parameters.
    instantiate(setup, netlist, "lvds_out", "lvds_out_data", ports, "mbuf", {setup->is_ibis() ? 1.0 : 0.0, 0.0, 0.0, 0.0});
}

// ---- measurements -----------------------------------------------------------

void ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::generate_measurements(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                                 WERBO_WAVSIM_NETLIST* netlist,
                                                                 WERBO_MEASUREMENT_SET* measurements)
{
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    if (netlist == nullptr) ZEB_INTERNAL_ERROR("netlist != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    if (measurements == nullptr) ZEB_INTERNAL_ERROR("measurement_set != NULL", ZEB_MIRADONTE_BUFFER_NETLISTS_SOURCE);
    // For other set-ups the measurement set is left as it came in, which is a normal outcome and
    // not an error.
    if (!setup->is_aiot()) return;
    // A pseudo-differential pin passes neither test and gets no internal node measurements.
    if (!pin->is_differential())
        generate_single_ended_node_measurements(setup, pin, netlist, measurements);
    else if (pin->is_true_differential())
        generate_differential_node_measurements(setup, pin, netlist, measurements);
}

void ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::generate_single_ended_node_measurements(const ZEB_SIMULATION_SETUP* setup,
                                                                                   const PAK_PIN* pin,
                                                                                   WERBO_WAVSIM_NETLIST* netlist,
                                                                                   WERBO_MEASUREMENT_SET* measurements)
{
    // Each threshold is half a supply at the model's corner, so a VCCIO of 1.8 V is measured at
    // 0.9 V.
    const double half_vccn = get_supply_voltage(pin, VCCIO) * 0.5;
    const double half_vccpd = get_supply_voltage(pin, VCCPD) * 0.5;
    const bool rise = setup->is_rise();
    // Turns each name into its micro-tnode, so a name added to the lists below needs an entry in
    // that enum.
    auto measure = [&](const std::vector<std::string>& keys, double threshold, bool rising) {
        for (const std::string& k : keys) add_node_measurement(netlist, measurements, tnode(k), threshold, rising, false);
    };
    // These lists are longer than the rows that build_lvdsio_buffer_netlist drives: P6A, P7B and
    // P7C, for example, are not in its gate table.
    std::vector<std::string> up_legs = {"P0P", "P1P", "P2P"};
    for (const char* leg : {"P3", "P4", "P5", "P6", "P6A", "P7", "P7A", "P7B", "P7C"})
        for (const char* end : {"P", "SP", "SN"}) up_legs.push_back(std::string(leg) + end);
    std::vector<std::string> down_legs = {"N0N", "N1N", "N2N"};
    for (const char* leg : {"N3", "N4", "N5", "N6", "N7", "N8"})
        for (const char* end : {"N", "SP", "SN"}) down_legs.push_back(std::string(leg) + end);
    std::vector<std::string> up_gates;
    for (const char* g : {"0", "1", "2", "3", "4", "5", "6", "6A", "7", "7A", "7B", "7C"})
        up_gates.push_back(std::string("PGATE") + g);
    std::vector<std::string> down_gates;
    for (int i = 0; i <= 8; ++i) down_gates.push_back("NGATE" + std::to_string(i));
    // The leg nodes are measured against the set-up's edge and the PGATE and NGATE nodes with it:
    // a rising set-up looks for falling legs and rising gates. Only the PGATE nodes use half of
    // VCCIO; the other three groups use half of VCCPD.
    measure(up_legs, half_vccpd, !rise);
    measure(down_legs, half_vccpd, !rise);
    measure(up_gates, half_vccn, rise);
    measure(down_gates, half_vccpd, rise);
}

void ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::generate_differential_node_measurements(const ZEB_SIMULATION_SETUP* setup,
                                                                                   const PAK_PIN* pin,
                                                                                   WERBO_WAVSIM_NETLIST* netlist,
                                                                                   WERBO_MEASUREMENT_SET* measurements)
{
    const double half_vccn = get_supply_voltage(pin, VCCIO) * 0.5;
    const bool rise = setup->is_rise();
    // Each pass measures ten nodes of one side, all in the same direction and at half of VCCIO.
    for (const char side : {'B', 'A'}) {
        const std::string s(1, side);
        const std::string other = side == 'B' ? "A" : "B";
        std::vector<std::string> keys;
        for (const char* pn : {"P", "N"})
            for (const char* leg : {"", "_1", "_2"}) keys.push_back("PIN" + s + "_GATE_" + pn + leg);
        // The NTBN nodes are taken from the other side: NTBN1_A and NTBN8_A are measured with the
        // B gates, against the edge, and the B ones with the A gates.
        keys.insert(keys.end(), {"KUP" + s + "_GATE", "KDN" + s + "_GATE", "NTBN1_" + other, "NTBN8_" + other});
        // The B side switches against the edge, the A side with it.
        for (const std::string& k : keys)
            add_node_measurement(netlist, measurements, tnode(k), half_vccn, side == 'B' ? !rise : rise, false);
    }
}
