/*
 * Turns a pin's settings and the values stored in the buffer DAG into simulation netlists,
 * pre-driver delays and internal-node measurements. A netlist is built in the same steps each
 * time: drive-strength bits or the VOD and pre-emphasis settings choose the gates, voltages and
 * cell names choose a DAG node, a source is created for each gate in use, and the nodes are put in
 * a fixed port order for instantiate(). The delay methods read the same DAG entries without
 * building a netlist. Process, corner and core voltage come from the builder's process model at
 * the time of the call. Missing DAG nodes and unusable settings end in ZEB_INTERNAL_ERROR with the
 * caller's source name.
 */
#include "vrl/zeb/zeb_korvel_buffer_ops.h"

#include "db_hep/hep_atom_io.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_enum_table.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/h/zeb_buffer_netlist_builder_export.h"
#include "vrl/pak/pak_utils.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_micro_tnodes_utility.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl/zeb/zeb_value.h"
#include "vrl/zeb/zeb_value_utils.h"
#include "vrl_werbo/werbo_library.h"
#include "vrl_werbo/werbo_netlist.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>

using namespace zeb_buffer;

namespace {

// The gates of pull-up leg LEG of the 3-V buffer that exist at the VCCIO
// level: G, HV1, GB, HV0 at 1.8 V and below, G and GB above.
std::vector<ZEB_MICRO_TNODES_ENUM> three_volt_pull_up_gates(int leg, bool high_voltage)
{
    // Indexes 4 and 5 are the halves P4A and P4B of one leg. Callers copy bit 4 of the strength
    // word to bit 5, so both halves are on together.
    static const char* const LEGS_3V[6] = {"P0", "P1", "P2", "P3", "P4A", "P4B"};
    const std::string base = LEGS_3V[leg];
    if (high_voltage) return {tnode(base + "_G"), tnode(base + "_GB")};
    return {tnode(base + "_G"), tnode(base + "_HV1"), tnode(base + "_GB"), tnode(base + "_HV0")};
}

bool is_hv0_gate(ZEB_MICRO_TNODES_ENUM gate)
{
    // The test for more than four characters keeps size() - 4 from wrapping around on a short
    // name.
    const std::string name = zeb_get_debug_string(gate);
    return name.size() > 4 && name.compare(name.size() - 4, 4, "_HV0") == 0;
}

} // namespace

ZEB_KORVEL_BUFFER_OPS::ZEB_KORVEL_BUFFER_OPS(ZEB_BUFFER_NETLIST_BUILDER& builder, const char* source)
    : m_builder(builder), m_source(source)
{
}

// ---- supplies ---------------------------------------------------------------

double ZEB_KORVEL_BUFFER_OPS::supply_voltage(const PAK_PIN* pin, int level, DEV_POWER_SUPPLY_ENUM supply) const
{
    return zeb_buffer::supply_voltage(pin, level, m_builder.get_process_model()->get_process(), supply, m_source);
}

double ZEB_KORVEL_BUFFER_OPS::supply_voltage(const PAK_PIN* pin, DEV_POWER_SUPPLY_ENUM supply) const
{
    // Without an explicit level, the process model's present corner is used, so the result follows
    // the corner being simulated.
    return supply_voltage(pin, static_cast<int>(m_builder.get_process_model()->get_corner()), supply);
}

ZEB_MICRO_TNODES_ENUM ZEB_KORVEL_BUFFER_OPS::vccn_node(const PAK_PIN* pin, DEV_POWER_SUPPLY_ENUM supply) const
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", m_source);
    // The level is fixed at 2 here instead of following the corner, so a change of corner does not
    // by itself move the lookup to another voltage branch of the DAG.
    return voltage_node(supply_voltage(pin, 2, supply), m_source);
}

ZEB_MICRO_TNODES_ENUM ZEB_KORVEL_BUFFER_OPS::core_voltage_node() const
{
    // The voltage is turned into its user string and back into an enum, because the DAG is keyed
    // by nodes. A voltage whose text has no node is stopped here instead of failing later in a
    // lookup.
    const ZEB_MICRO_TNODES_ENUM node =
        tnode(zeb_get_user_string(m_builder.get_process_model()->get_voltage(ZEB_MICRO_TNODES_INVALID)));
    if (node == ZEB_MICRO_TNODES_INVALID)
        ZEB_INTERNAL_ERROR("zeb_micro_tnode_voltage != ZEB_MICRO_TNODES_INVALID", m_source);
    return node;
}

double ZEB_KORVEL_BUFFER_OPS::termination_voltage(const PAK_PIN* pin) const
{
    // VCCIO is handed over as a callback, so the shared routine can ask for the level at the
    // present corner itself.
    return zeb_buffer::termination_voltage(pin, [&] { return supply_voltage(pin, VCCIO); });
}

// ---- kinds ------------------------------------------------------------------

ZEB_MICRO_TNODES_ENUM ZEB_KORVEL_BUFFER_OPS::io_cell_type(const PAK_PIN* pin) const
{
    return zeb_buffer::io_cell_type(pin, m_source);
}

ZEB_MICRO_TNODES_ENUM ZEB_KORVEL_BUFFER_OPS::lvds_tile_standard_class(const PAK_PIN* pin) const
{
    // Differential pins are settled before the standard's description is needed, so a missing
    // description matters for single-ended pins only.
    if (pin->is_differential()) return pin->is_true_differential() ? ZEB_MICRO_TNODES_DIFF : ZEB_MICRO_TNODES_PDIFF;
    const DEV_IO_STANDARD_DESC* desc = standard_desc(pin);
    if (desc == nullptr) ZEB_INTERNAL_ERROR("desc != nullptr", m_source);
    // A standard with a reference voltage gets this class whatever its voltage type; the voltage
    // type decides for the rest.
    if (has_reference_voltage(desc)) return ZEB_MICRO_TNODES_XSTL18;
    return lvds_tile_input_class(desc->get_int_data(DEV_IO_STANDARD_DESC_INT_VOLTAGE_TYPE), m_source);
}

ZEB_MICRO_TNODES_ENUM ZEB_KORVEL_BUFFER_OPS::three_volt_standard_class(const PAK_PIN* pin) const
{
    // Checked before the general differential test, which would otherwise class a true
    // differential pin as PDIFF.
    if (pin->is_true_differential()) ZEB_INTERNAL_ERROR("3VIO doesn't support true differential standards.", m_source);
    if (pin->is_differential()) return ZEB_MICRO_TNODES_PDIFF;
    const DEV_IO_STANDARD_DESC* desc = standard_desc(pin);
    if (desc == nullptr) ZEB_INTERNAL_ERROR("desc != nullptr", m_source);
    return three_volt_input_class(desc->get_int_data(DEV_IO_STANDARD_DESC_INT_VOLTAGE_TYPE),
                                  has_reference_voltage(desc), m_source);
}

ZEB_MICRO_TNODES_ENUM ZEB_KORVEL_BUFFER_OPS::unknown_cell(ZEB_MICRO_TNODES_ENUM cell) const
{
    // The number is printed first because the error text below does not carry it.
    zeb_debug_printf("Unknown cell enum: %i\n", static_cast<int>(cell));
    ZEB_INTERNAL_ERROR("Unknown cell name.", m_source);
    return ZEB_MICRO_TNODES_INVALID;
}

// Finds the DAG node that stands for the pin's drive strength. Termination wins over current: the
// current strength is used when the OCT setting is off, has no name or has no matching node.
ZEB_MICRO_TNODES_ENUM ZEB_KORVEL_BUFFER_OPS::drive_strength_node(const PAK_PIN* pin)
{
    PAK_DRIVE_STRENGTH strength = pin->get_drive_strength();
    PAK_UTILS::resolve_drive_strength(standard_desc(pin), strength);
    // A calibrated OCT value is replaced by its non-calibrated counterpart, so both lead to the
    // same node. The change is made on the local copy, not on the pin.
    if (HEP_ATOM_IO::is_calibrated_oct(strength.m_oct_impedance))
        strength.m_oct_impedance = HEP_ATOM_IO::translate_to_non_calibrated_oct(strength.m_oct_impedance);
    const char* current = dev_enum_table(DEV_ENUM_CURRENT_STRENGTH).get_debug_string(strength.m_current_strength);
    const char* oct = dev_enum_table(DEV_ENUM_OCT_IMPEDANCE_MATCHING).get_debug_string(strength.m_oct_impedance);
    const ZEB_MICRO_TNODES_ENUM oct_node = oct == nullptr ? ZEB_MICRO_TNODES_INVALID : tnode(oct);
    if (oct_node == ZEB_MICRO_TNODES_OFF || oct_node == ZEB_MICRO_TNODES_INVALID) return tnode(current ? current : "");
    return oct_node;
}

// Reads the pull-up and pull-down words stored for one cell, standard and strength. Pull-up is
// first in the pair, the order that the netlist and delay methods unpack.
std::pair<int, int> ZEB_KORVEL_BUFFER_OPS::strength_bits(const ZEB_BUFFER_DAG* dag, ZEB_MICRO_TNODES_ENUM cell,
                                                         ZEB_MICRO_TNODES_ENUM standard,
                                                         ZEB_MICRO_TNODES_ENUM strength) const
{
    ZEB_BUFFER_DAG::NODE node = dag->along(dag->root(), {cell, standard, strength});
    if (node == nullptr) ZEB_INTERNAL_ERROR("micro_tree != nullptr", m_source);
    return {static_cast<int>(dag->get_data(node, {ZEB_MICRO_TNODES_PU}, m_source)),
            static_cast<int>(dag->get_data(node, {ZEB_MICRO_TNODES_PD}, m_source))};
}

// ---- 3-V buffer -------------------------------------------------------------

bool ZEB_KORVEL_BUFFER_OPS::three_volt_uses_stored_bits(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                        bool overwrite)
{
    // One of three conditions is enough: a calibrated output OCT, a parallel OCT set-up, or a
    // caller that asks for it with overwrite.
    return HEP_ATOM_IO::is_calibrated_oct(pin->get_output_oct_impedance()) || setup->is_parallel_oct() || overwrite;
}

// Finds the slowest selected gate on each side, adds that side's input delay and returns the
// larger sum. With 100 + 50 for P and 120 + 20 for N, the sums are 150 and 140, and the result is
// 150e-12.
double ZEB_KORVEL_BUFFER_OPS::three_volt_predriver_delay(const ZEB_BUFFER_DAG* dag, const ZEB_SIMULATION_SETUP* setup,
                                                         const PAK_PIN* pin, std::pair<int, int> bits) const
{
    const ZEB_MICRO_TNODES_ENUM edge = edge_node(setup->is_rise());
    const ZEB_MICRO_TNODES_ENUM slew = zeb_get_micro_tnode_enum_for_slew_rate(pin->get_slew_rate());
    auto [up, down] = bits;
    // Copies bit 4 to bit 5, since leg 4 is split into two halves. Word 19 (010011) becomes 51
    // (110011), which selects legs 0, 1, 4 and 5.
    up |= (up & 16) << 1;
    down |= (down & 16) << 1;
    const ZEB_MICRO_TNODES_ENUM cell = tnode(pin->get_family_based_cell_name());
    const ZEB_MICRO_TNODES_ENUM core = core_voltage_node();
    const ZEB_MICRO_TNODES_ENUM vccn = vccn_node(pin, VCCIO);
    if (vccn == ZEB_MICRO_TNODES_INVALID) ZEB_INTERNAL_ERROR("vccn_node != ZEB_MICRO_TNODES_INVALID", m_source);
    // Decides which pull-up gates are looked up below: above 1.8 V the HV gates are left out of
    // the list.
    const bool high_voltage = is_high_voltage_node(vccn, m_source);
    ZEB_BUFFER_DAG::NODE node = dag->along(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, core, vccn});
    if (node == nullptr) ZEB_INTERNAL_ERROR("root != nullptr", m_source);
    // A side with no selected leg keeps 0, so its input delay alone enters the final comparison.
    double p = 0.0;
    double n = 0.0;
    for (int leg = 0; leg < 6; ++leg) {
        if ((up >> leg) & 1) {
            for (ZEB_MICRO_TNODES_ENUM gate : three_volt_pull_up_gates(leg, high_voltage)) {
                // HV0 loads the pre-driver but does not set its delay.
                if (is_hv0_gate(gate)) continue;
                p = std::max(p, static_cast<double>(
                                    dag->get_data(node, {gate, ZEB_MICRO_TNODES_DELAY, slew, edge}, m_source)));
            }
        }
        if ((down >> leg) & 1) {
            const ZEB_MICRO_TNODES_ENUM gate = tnode("N" + std::to_string(leg));
            n = std::max(n, static_cast<double>(
                                dag->get_data(node, {gate, ZEB_MICRO_TNODES_DELAY, slew, edge}, m_source)));
        }
    }
    const double p_in = dag->get_data(node, {ZEB_MICRO_TNODES_1P, ZEB_MICRO_TNODES_DIN, edge}, m_source);
    const double n_in = dag->get_data(node, {ZEB_MICRO_TNODES_1N, ZEB_MICRO_TNODES_DIN, edge}, m_source);
    // The input delay is added per side before the comparison. Taking the maxima separately could
    // pair the P input with an N gate.
    return std::max(p_in + p, n_in + n) * 1e-12;
}

// Builds 35 ports: four gates for each of the six pull-up legs, one for each of the six pull-down
// legs, then the bias, supplies, reference and pad. Both strength words must be positive on entry.
void ZEB_KORVEL_BUFFER_OPS::build_three_volt_netlist(const ZEB_BUFFER_DAG* dag, const ZEB_SIMULATION_SETUP* setup,
                                                     const PAK_PIN* pin, std::pair<int, int> bits,
                                                     ZEB_MICRO_TNODES_ENUM decoder, const NODES& nodes) const
{
    WERBO_WAVSIM_NETLIST* netlist = nodes.netlist;
    WERBO_NODE* reference = nodes.reference;
    WERBO_NODE* vccpd = nodes.vccpd;
    const std::string& instance = nodes.instance;
    const std::string pin_name = pin->get_pin_name();
    auto [up, down] = bits;
    // Has to come before the words are cleared for input IBIS, or that deliberate zero would be
    // reported as missing strength bits.
    if (up <= 0 || down <= 0) {
        const ZEB_MICRO_TNODES_ENUM standard = io_standard_node(pin->get_io_standard());
        zeb_debug_printf("IO Standard %s missing drive strength bits. Detected on node name %s's pin\n",
                         standard == ZEB_MICRO_TNODES_INVALID ? "?" : zeb_get_debug_string(standard),
                         pin_name.c_str());
        ZEB_INTERNAL_ERROR("bit_settings.first > 0 && bit_settings.second > 0", m_source);
    }
    up |= (up & 16) << 1;
    down |= (down & 16) << 1;
    // With both words at zero no gate is driven, and all leg ports fall back to their fixed ties.
    if (setup->is_input_ibis()) up = down = 0;

    const ZEB_MICRO_TNODES_ENUM cell = tnode(pin->get_family_based_cell_name());
    if (cell == ZEB_MICRO_TNODES_INVALID) ZEB_INTERNAL_ERROR("io_cell_name != ZEB_MICRO_TNODES_INVALID", m_source);
    const double gate_supply = supply_voltage(pin, VCCPD);
    const ZEB_MICRO_TNODES_ENUM core = core_voltage_node();
    if (dag->root() == nullptr) ZEB_INTERNAL_ERROR("micro_tree != nullptr", m_source);
    if (decoder == ZEB_MICRO_TNODES_INVALID) ZEB_INTERNAL_ERROR("io_decoder_name != ZEB_MICRO_TNODES_INVALID", m_source);
    const ZEB_MICRO_TNODES_ENUM edge = edge_node(setup->is_rise());
    const double model =
        dag->get_data(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, decoder, ZEB_MICRO_TNODES_MODEL, edge}, m_source);
    // Five digits are printed, so the copied bit 5 shows in the decimal value only: word 51
    // appears as 10011 (51).
    if (cfg_is_on("zeb_verbose_debug_msgs", false)) {
        zeb_debug_printf("+'ve bits %s (%d)   -'ve bits %s (%d)\n", bits_text(up, 5).c_str(), up,
                         bits_text(down, 5).c_str(), down);
        zeb_debug_printf("pwlmappings used !model=%d\n", static_cast<int>(model));
    }
    const ZEB_MICRO_TNODES_ENUM vccn = vccn_node(pin, VCCIO);
    const bool high_voltage = is_high_voltage_node(vccn, m_source);
    ZEB_BUFFER_DAG::NODE x = dag->along(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, core, vccn});
    if (x == nullptr) ZEB_INTERNAL_ERROR("root != nullptr", m_source);
    WERBO_NODE* vbias = netlist->get_node_by_name(instance + ".vbias", true);
    // The bias is the mean of the falling and rising entries, so it is the same constant for both
    // edges. Entries of 0.8 and 1.0 would give 0.9.
    const double vbias_level = (dag->get_data(x, {ZEB_MICRO_TNODES_VBIAS, ZEB_MICRO_TNODES_FALL}, m_source) +
                                dag->get_data(x, {ZEB_MICRO_TNODES_VBIAS, ZEB_MICRO_TNODES_RISE}, m_source)) /
                               2.0;
    netlist->create_dc_source(vbias, reference, vbias_level, "", 0);
    const double r_p = dag->get_data(x, {ZEB_MICRO_TNODES_1P, ZEB_MICRO_TNODES_DIN, edge}, m_source);
    const double r_n = dag->get_data(x, {ZEB_MICRO_TNODES_1N, ZEB_MICRO_TNODES_DIN, edge}, m_source);

    // The half supply comes from VCCPD, since these gates swing over the pre-driver supply and not
    // over VCCIO.
    const ZEB_KORVEL_GATE_DRIVER driver{netlist, reference, dag, x,
                                        zeb_get_micro_tnode_enum_for_slew_rate(pin->get_slew_rate()), edge,
                                        gate_supply / 2.0, nodes.t0, m_source};
    auto drive = [&](WERBO_NODE* at, ZEB_MICRO_TNODES_ENUM dag_gate, bool pull_up) {
        // Parallel OCT is tested first, so its fixed levels win even if the set-up also counts as
        // switching. P gates then get the gate supply and N gates get 0; in the static case below,
        // both sides share one level.
        if (setup->is_parallel_oct())
            driver.level(at, pull_up ? gate_supply : 0.0);
        else if (setup->is_switching())
            driver.switching(at, dag_gate, pull_up ? r_p : r_n);
        else
            driver.level(at, setup->is_rise() ? 0.0 : gate_supply);
    };

    static const char* const LEGS_3V[6] = {"P0", "P1", "P2", "P3", "P4A", "P4B"};
    // This is the port order of a pull-up leg. It is not the order in which
    // three_volt_pull_up_gates lists the gates, so the two lists cannot be swapped.
    static const char* const PORT_GATES[4] = {"_G", "_GB", "_HV0", "_HV1"};
    std::vector<WERBO_NODE*> ports;
    for (int leg = 0; leg < 6; ++leg) {
        const bool set = (up >> leg) & 1;
        for (const char* suffix : PORT_GATES) {
            const std::string gate_name = std::string(LEGS_3V[leg]) + suffix;
            const bool is_hv = suffix[1] == 'H';
            // An unused _G or _HV1 is tied to the reference and an unused _GB to vccpd. _HV0
            // depends on the voltage: reference above 1.8 V, vccpd otherwise. The suffixes are
            // compared as std::string because == on two char pointers would compare addresses.
            WERBO_NODE* fallback = reference;
            if (std::string(suffix) == "_GB") fallback = vccpd;
            if (std::string(suffix) == "_HV0") fallback = high_voltage ? reference : vccpd;
            // At the high voltage the HV gates are tied off even on a selected leg, which agrees
            // with the gates that the delay calculation considers.
            if (!set || (high_voltage && is_hv)) {
                ports.push_back(fallback);
                continue;
            }
            const ZEB_MICRO_TNODES_ENUM gate = tnode(gate_name);
            WERBO_NODE* at = driver.gate_node(instance, gate);
            drive(at, gate, true);
            ports.push_back(at);
        }
    }
    for (int leg = 0; leg < 6; ++leg) {
        if (!((down >> leg) & 1)) {
            ports.push_back(vccpd);
            continue;
        }
        // The circuit node and the DAG entry have different names: leg 2 uses the node ".n2n" but
        // reads its timing under "N2". That is why gate_node() is not used here.
        WERBO_NODE* at = netlist->get_node_by_name(instance + ".n" + std::to_string(leg) + "n", true);
        drive(at, tnode("N" + std::to_string(leg)), false);
        ports.push_back(at);
    }
    ports.insert(ports.end(), {vbias, nodes.vccio, vccpd, reference, nodes.pad});
    const std::vector<double> parameters = {model};
    instantiate(setup, netlist, "single_ended_3vio", "single_ended_3vio_data", ports, instance, &parameters);
}

// ---- LVDS output ------------------------------------------------------------

std::vector<ZEB_MICRO_TNODES_ENUM> ZEB_KORVEL_BUFFER_OPS::lvds_out_gates(ZEB_MICRO_TNODES_ENUM vod,
                                                                         ZEB_MICRO_TNODES_ENUM preemphasis,
                                                                         const char* source)
{
    // The first gate of each P and N group is always in use, and the VOD setting adds further
    // legs. The kicker and NTBN gates join unless pre-emphasis is off. Both the delay and the
    // netlist code start from this list.
    std::vector<ZEB_MICRO_TNODES_ENUM> gates = {ZEB_MICRO_TNODES_PINA_GATE_P_1, ZEB_MICRO_TNODES_PINA_GATE_N_1,
                                                ZEB_MICRO_TNODES_PINB_GATE_P_1, ZEB_MICRO_TNODES_PINB_GATE_N_1};
    append_vod_leg_gates(gates, vod, source);
    if (preemphasis != ZEB_MICRO_TNODES_A_IOB_LVDSOUT_PRE_EMP_OFF)
        gates.insert(gates.end(), {ZEB_MICRO_TNODES_KUPA_GATE, ZEB_MICRO_TNODES_KUPB_GATE, ZEB_MICRO_TNODES_KDNA_GATE,
                                   ZEB_MICRO_TNODES_KDNB_GATE, ZEB_MICRO_TNODES_NTBN1_A, ZEB_MICRO_TNODES_NTBN1_B,
                                   ZEB_MICRO_TNODES_NTBN8_A, ZEB_MICRO_TNODES_NTBN8_B});
    return gates;
}

ZEB_BUFFER_DAG::NODE ZEB_KORVEL_BUFFER_OPS::lvds_out_node(const ZEB_BUFFER_DAG* dag, const PAK_PIN* pin,
                                                          ZEB_MICRO_TNODES_ENUM kind) const
{
    const ZEB_MICRO_TNODES_ENUM cell = tnode(pin->get_cell_name());
    if (cell == ZEB_MICRO_TNODES_INVALID) ZEB_INTERNAL_ERROR("io_cell_name != ZEB_MICRO_TNODES_INVALID", m_source);
    // Pre-emphasis and VOD are part of the path, so the gate entries below this node hold for one
    // combination of the two. Either setting without a matching branch raises the error below.
    ZEB_BUFFER_DAG::NODE node = dag->along(
        dag->root(), {cell, kind, ZEB_MICRO_TNODES_A_IOB_LVDSOUT_PRE_EMP, preemphasis_node(pin->get_preemphasis(), m_source),
                      ZEB_MICRO_TNODES_A_IOB_LVDSOUT_VOD, vod_node(pin->get_vod(), m_source)});
    if (node == nullptr) ZEB_INTERNAL_ERROR("root != nullptr", m_source);
    return node;
}

// Takes the largest delay among the gates that lvds_out_gates lists. Unlike the 3-V calculation
// there is no separate input delay to add and no slew key in the path.
double ZEB_KORVEL_BUFFER_OPS::lvds_out_predriver_delay(const ZEB_BUFFER_DAG* dag, ZEB_BUFFER_DAG::NODE node,
                                                       const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) const
{
    const ZEB_MICRO_TNODES_ENUM edge = edge_node(setup->is_rise());
    double delay = DBL_MIN;
    for (ZEB_MICRO_TNODES_ENUM gate : lvds_out_gates(vod_node(pin->get_vod(), m_source),
                                                     preemphasis_node(pin->get_preemphasis(), m_source), m_source))
        delay = std::max(delay, static_cast<double>(dag->get_data(node, {ZEB_MICRO_TNODES_DELAY, gate, edge}, m_source)));
    return delay * 1e-12;
}

// Makes 26 ports in a fixed order. The node x must come from the same pre-emphasis and VOD
// settings as the pin, because the gates are chosen from the pin and their timing is read from x.
void ZEB_KORVEL_BUFFER_OPS::build_lvds_out_netlist(const ZEB_BUFFER_DAG* dag, ZEB_BUFFER_DAG::NODE x,
                                                   const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                   const NODES& nodes, WERBO_NODE* pad_complement,
                                                   const std::string& circuit, const std::string& entry,
                                                   const std::vector<double>* parameters) const
{
    WERBO_WAVSIM_NETLIST* netlist = nodes.netlist;
    WERBO_NODE* reference = nodes.reference;
    WERBO_NODE* vccio = nodes.vccio;
    const ZEB_MICRO_TNODES_ENUM preemphasis = preemphasis_node(pin->get_preemphasis(), m_source);
    const ZEB_MICRO_TNODES_ENUM vod = vod_node(pin->get_vod(), m_source);
    if (cfg_is_on("zeb_verbose_debug_msgs", false))
        zeb_debug_printf("Pre-emphasis: %s, VOD: %s, Termination: %d\n", zeb_get_debug_string(preemphasis),
                         zeb_get_debug_string(vod), pin->get_termination());
    const ZEB_MICRO_TNODES_ENUM edge = edge_node(setup->is_rise());
    // LVDS output gates swing over VCCIO, unlike the 3-V and tile gates, which use VCCPD.
    const double half = supply_voltage(pin, VCCIO) / 2.0;

    // The _1 gates and the kickers always, the _2 and _3 gates as the VOD
    // select says, the NTBN gates unless pre-emphasis is off.
    std::vector<ZEB_MICRO_TNODES_ENUM> used = {ZEB_MICRO_TNODES_KUPA_GATE, ZEB_MICRO_TNODES_KUPB_GATE,
                                               ZEB_MICRO_TNODES_KDNA_GATE, ZEB_MICRO_TNODES_KDNB_GATE};
    // With pre-emphasis on, the kickers are in this list too, and the search keeps them from being
    // added twice. The list only answers whether a gate is in use; the port order comes from the
    // loops further down.
    for (ZEB_MICRO_TNODES_ENUM gate : lvds_out_gates(vod, preemphasis, m_source))
        if (std::find(used.begin(), used.end(), gate) == used.end()) used.push_back(gate);
    auto port = [&](ZEB_MICRO_TNODES_ENUM gate, WERBO_NODE* fallback) {
        // A gate that is not in use returns its tie before the DAG is read, so it needs no timing
        // entry there.
        if (std::find(used.begin(), used.end(), gate) == used.end()) return fallback;
        // The prefix is fixed and equals the instance name passed to instantiate() at the end;
        // nodes.instance plays no part.
        WERBO_NODE* at = netlist->get_node_by_name("mbuf." + lower_name(gate), true);
        const double rise_time = dag->get_data(x, {ZEB_MICRO_TNODES_RISETIME, gate, edge}, m_source);
        const double delay = dag->get_data(x, {ZEB_MICRO_TNODES_DELAY, gate, edge}, m_source);
        // The slope and delay are scaled as in switching(), but no reference delay is added.
        netlist->create_tanh_source(at, reference, half, 1e8 * rise_time, delay * 1e-12 + nodes.t0, half, "", 0);
        return at;
    };
    // The two pads come first. Unused P gates are then tied to vccio and unused N gates to the
    // reference, with a reference port between the two groups.
    std::vector<WERBO_NODE*> ports = {nodes.pad, pad_complement};
    for (ZEB_MICRO_TNODES_ENUM g : {ZEB_MICRO_TNODES_PINA_GATE_P_1, ZEB_MICRO_TNODES_PINA_GATE_P_2, ZEB_MICRO_TNODES_PINA_GATE_P_3,
                                    ZEB_MICRO_TNODES_PINB_GATE_P_1, ZEB_MICRO_TNODES_PINB_GATE_P_2, ZEB_MICRO_TNODES_PINB_GATE_P_3})
        ports.push_back(port(g, vccio));
    ports.push_back(reference);
    for (ZEB_MICRO_TNODES_ENUM g : {ZEB_MICRO_TNODES_PINA_GATE_N_1, ZEB_MICRO_TNODES_PINA_GATE_N_2, ZEB_MICRO_TNODES_PINA_GATE_N_3,
                                    ZEB_MICRO_TNODES_PINB_GATE_N_1, ZEB_MICRO_TNODES_PINB_GATE_N_2, ZEB_MICRO_TNODES_PINB_GATE_N_3})
        ports.push_back(port(g, reference));
    for (ZEB_MICRO_TNODES_ENUM g : {ZEB_MICRO_TNODES_NTBN1_A, ZEB_MICRO_TNODES_NTBN1_B, ZEB_MICRO_TNODES_NTBN8_A, ZEB_MICRO_TNODES_NTBN8_B})
        ports.push_back(port(g, vccio));
    // The vccio tie is not reached for these four gates, because the kickers are put in the used
    // list at the start.
    for (ZEB_MICRO_TNODES_ENUM g : {ZEB_MICRO_TNODES_KUPA_GATE, ZEB_MICRO_TNODES_KUPB_GATE, ZEB_MICRO_TNODES_KDNA_GATE,
                                    ZEB_MICRO_TNODES_KDNB_GATE})
        ports.push_back(port(g, vccio));
    // A static select port: vccio when pre-emphasis is ON, the reference otherwise.
    ports.push_back(preemphasis == ZEB_MICRO_TNODES_A_IOB_LVDSOUT_PRE_EMP_ON ? vccio : reference);
    ports.push_back(vccio);
    ports.push_back(reference);
    instantiate(setup, netlist, circuit, entry, ports, "mbuf", parameters);
}

// ---- DAG-only results -------------------------------------------------------

ZEB_SIMULATION_RESULTS* ZEB_KORVEL_BUFFER_OPS::output_enable_results(const ZEB_BUFFER_DAG* dag,
                                                                     const PAK_PIN* pin) const
{
    // Needs no netlist: location, standard, drive strength and slew rate are translated to DAG
    // keys, and the shared routine reads the results from there.
    ZEB_BUFFER_DAG::NODE root = dag->root();
    if (root == nullptr) ZEB_INTERNAL_ERROR("root != nullptr", m_source);
    const DEV_IO_STANDARD_DESC* desc = standard_desc(pin);
    if (desc == nullptr) ZEB_INTERNAL_ERROR("desc != nullptr", m_source);
    PAK_DRIVE_STRENGTH strength = pin->get_drive_strength();
    PAK_UTILS::resolve_drive_strength(desc, strength);
    // Locations 1 and 2 read the VIO branch and 3 and 4 the HIO branch. Other values are refused,
    // since there is no branch to fall back on.
    const ZEB_MICRO_TNODES_ENUM loc = pin->get_location() == 1 || pin->get_location() == 2 ? ZEB_MICRO_TNODES_VIO
                                      : pin->get_location() == 3 || pin->get_location() == 4 ? ZEB_MICRO_TNODES_HIO
                                                                                               : ZEB_MICRO_TNODES_INVALID;
    if (loc == ZEB_MICRO_TNODES_INVALID) ZEB_INTERNAL_ERROR("Unknown location", m_source);
    const ZEB_MICRO_TNODES_ENUM standard = io_standard_node(pin->get_io_standard());
    if (standard == ZEB_MICRO_TNODES_INVALID) ZEB_INTERNAL_ERROR("io_standard_enum != ZEB_MICRO_TNODES_INVALID", m_source);
    const char* current = dev_enum_table(DEV_ENUM_CURRENT_STRENGTH).get_debug_string(strength.m_current_strength);
    const char* oct = dev_enum_table(DEV_ENUM_OCT_IMPEDANCE_MATCHING).get_debug_string(strength.m_oct_impedance);
    const bool oct_set = strength.m_oct_impedance != DEV_OCT_IMPEDANCE_MATCHING_OFF;
    // The OCT name is used when OCT is set and the current strength otherwise. A calibrated OCT
    // value keeps its own name here, whereas drive_strength_node translates it first.
    const ZEB_MICRO_TNODES_ENUM ds = tnode(oct_set ? (oct ? oct : "") : (current ? current : ""));
    if (ds == ZEB_MICRO_TNODES_INVALID) ZEB_INTERNAL_ERROR("drive_strength_enum != ZEB_MICRO_TNODES_INVALID", m_source);
    return zeb_buffer::output_enable_results(dag, loc, standard, ds,
                                             zeb_get_micro_tnode_enum_for_slew_rate(pin->get_slew_rate()), m_source);
}

// Adds one wire segment to running totals, so the caller must set rise and fall before the first
// call. The values stay in the DAG's own unit, and a missing path raises condition as the error
// text before either total changes.
void ZEB_KORVEL_BUFFER_OPS::add_wire(const ZEB_BUFFER_DAG* dag, const std::vector<ZEB_MICRO_TNODES_ENUM>& path,
                                     const char* condition, double& rise, double& fall) const
{
    ZEB_BUFFER_DAG::NODE extra = dag->along(dag->root(), path);
    if (extra == nullptr) ZEB_INTERNAL_ERROR(condition, m_source);
    rise += dag->get_data(extra, {ZEB_MICRO_TNODES_RISE}, m_source);
    fall += dag->get_data(extra, {ZEB_MICRO_TNODES_FALL}, m_source);
}

// ---- revision-A LVDS-tile legs ---------------------------------------------

bool lvds_tile_leg_grouped(int word, int position)
{
    // Maps positions to word bits in binary weight: bits 0 to 4 switch one position each, bit 5
    // two, bit 6 four and bit 7 eight, 19 in all. Word 32 turns on positions 5 and 6, whereas the
    // count coding in build_lvds_tile_buffer_netlist would turn on 4 and 5.
    static const int LEG_BIT[19] = {0, 1, 2, 3, 4, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7};
    // The range tests stand before the table access, and && stops there, so a position outside 0
    // to 18 gives false without reading the table.
    return word > 0 && position >= 0 && position < 19 && ((word >> LEG_BIT[position]) & 1) != 0;
}

// Returns the gate ending in P first and the one ending in N second; s_pair puts an S before that
// last letter. The position is not checked, so callers must keep it within LEGS.
std::vector<ZEB_MICRO_TNODES_ENUM> lvds_tile_gate_pair(char side, int position, bool s_pair)
{
    const std::string leg = std::string(1, side) + LEGS[position] + (s_pair ? "S" : "");
    return {tnode(leg + "P"), tnode(leg + "N")};
}

// ---- sources and instances --------------------------------------------------

WERBO_NODE* ZEB_KORVEL_GATE_DRIVER::gate_node(const std::string& instance, ZEB_MICRO_TNODES_ENUM gate) const
{
    // The name is built from instance and gate alone, so two calls with the same pair ask for the
    // same node, and the instance prefix keeps buffers in one netlist apart.
    return netlist->get_node_by_name(instance + "." + lower_name(gate), true);
}

// Both delays are in the DAG's unit and are scaled together, while t0 is added unscaled. A gate
// delay of 40, a reference delay of 60 and t0 = 1e-9 put the edge at 1.1e-9.
void ZEB_KORVEL_GATE_DRIVER::switching(WERBO_NODE* at, ZEB_MICRO_TNODES_ENUM dag_gate, double reference_delay) const
{
    const double d = dag->get_data(node, {dag_gate, ZEB_MICRO_TNODES_DELAY, slew, edge}, source);
    const double s = dag->get_data(node, {dag_gate, ZEB_MICRO_TNODES_RISETIME, slew, edge}, source);
    // The DAG's rise time carries the edge's sign (negative for a gate that
    // falls).
    netlist->create_tanh_source(at, reference, half_swing, s * 1e8, (d + reference_delay) * 1e-12 + t0, half_swing,
                                "", 0);
}

void ZEB_KORVEL_GATE_DRIVER::level(WERBO_NODE* at, double volts) const
{
    // Holds the gate at a constant voltage measured against the reference node, with no delay or
    // slew involved.
    netlist->create_dc_source(at, reference, volts, "", 0);
}

// Last step of a netlist build. The ports are matched by position, so their order and number must
// fit the circuit named here, and a refused instance is raised as an error.
void ZEB_KORVEL_BUFFER_OPS::instantiate(const ZEB_SIMULATION_SETUP* setup, WERBO_WAVSIM_NETLIST* netlist,
                                        const std::string& circuit, const std::string& entry,
                                        const std::vector<WERBO_NODE*>& ports, const std::string& instance,
                                        const std::vector<double>* parameters) const
{
    netlist->print_debug("\n// Instantiate sub-circuit entry");
    const bool ok = netlist->create_subcircuit_instance(m_builder.get_buffer_circuit(setup, circuit),
                                                        m_builder.get_buffer_models(entry), ports, instance,
                                                        cfg_is_on("zeb_dump_io_simulation_waveforms", false),
                                                        cfg_is_on("zeb_verbose_debug_msgs", false), parameters, 0);
    if (!ok) ZEB_INTERNAL_ERROR("instance != nullptr", m_source);
}

// Strengths 2 to 4 give the strength minus one, and -1, 0 and 1 all give 0. Other values raise an
// error, so a new strength needs a case here before it can be simulated.
double ZEB_KORVEL_BUFFER_OPS::preemphasis_level(int strength) const
{
    switch (strength) {
    case -1: case 0: case 1: return 0.0;
    case 2: return 1.0;
    case 3: return 2.0;
    case 4: return 3.0;
    default: break;
    }
    ZEB_INTERNAL_ERROR("Unknown pre-emphasis select", m_source);
    return 0.0;
}

// Writes the highest bit first and drops bits at or above count: word 5 with count 8 gives
// 00000101.
std::string ZEB_KORVEL_BUFFER_OPS::bits_text(int word, int count)
{
    std::string text;
    for (int bit = count - 1; bit >= 0; --bit) text += ((word >> bit) & 1) ? '1' : '0';
    return text;
}

// ---- measurements -----------------------------------------------------------

bool ZEB_KORVEL_BUFFER_OPS::wants_measurements(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                               WERBO_WAVSIM_NETLIST* netlist,
                                               WERBO_MEASUREMENT_SET* measurements) const
{
    // Null arguments are errors, not a reason to answer false; false means just that the set-up is
    // not AIOT.
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != nullptr", m_source);
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", m_source);
    if (netlist == nullptr) ZEB_INTERNAL_ERROR("netlist != nullptr", m_source);
    if (measurements == nullptr) ZEB_INTERNAL_ERROR("measurement_set != nullptr", m_source);
    if (!setup->is_aiot()) return false;
    // Checked after the AIOT test, so a pin is not held to this requirement when nothing is to be
    // measured.
    require_configuration_bit_model(pin, m_source);
    return true;
}

// Measures the P gates and P kickers at half of VCCIO, and the N gates and N kickers at half of
// VCCPD. rt_first is the number of leading positions whose gates carry RT names.
void ZEB_KORVEL_BUFFER_OPS::gate_measurements(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                              WERBO_WAVSIM_NETLIST* netlist, WERBO_MEASUREMENT_SET* measurements,
                                              int rt_first) const
{
    const double half_io = supply_voltage(pin, VCCIO) / 2.0;
    const double half_pd = supply_voltage(pin, VCCPD) / 2.0;
    const bool rise = setup->is_rise();
    auto gate = [rt_first](const char* side, int position) {
        // With rt_first = 6, positions 0 to 5 give RT_ names and 6 to 18 give RS_ names.
        return tnode(std::string(position < rt_first ? "RT_" : "RS_") + side + "GATE" + LEGS[position]);
    };
    for (int i = 0; i < 19; ++i) add_node_measurement(netlist, measurements, gate("P", i), half_io, rise);
    for (int i = 0; i < 19; ++i) add_node_measurement(netlist, measurements, gate("N", i), half_pd, rise);
    for (const char* k : {"KICKP_RS_F", "KICKP_RS_G", "KICKP_RS_H"})
        add_node_measurement(netlist, measurements, tnode(k), half_io, rise);
    for (const char* k : {"KICKN_RS_F", "KICKN_RS_G", "KICKN_RS_H"})
        add_node_measurement(netlist, measurements, tnode(k), half_pd, rise);
}

// All nodes are measured at half of VCCIO, but the two pads move in opposite directions, so the
// PINB gates get the inverted edge flag and the PINA gates the plain one.
void ZEB_KORVEL_BUFFER_OPS::differential_measurements(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                      WERBO_WAVSIM_NETLIST* netlist,
                                                      WERBO_MEASUREMENT_SET* measurements) const
{
    const double half_io = supply_voltage(pin, VCCIO) / 2.0;
    const bool rise = setup->is_rise();
    // NTBN1_A and NTBN8_A belong to this group in spite of their letter; their B counterparts go
    // with the PINA gates.
    for (const char* g : {"PINB_GATE_P_1", "PINB_GATE_P_2", "PINB_GATE_P_3", "PINB_GATE_N_1", "PINB_GATE_N_2",
                          "PINB_GATE_N_3", "KUPB_GATE", "KDNB_GATE", "NTBN1_A", "NTBN8_A"})
        add_node_measurement(netlist, measurements, tnode(g), half_io, !rise);
    for (const char* g : {"PINA_GATE_P_1", "PINA_GATE_P_2", "PINA_GATE_P_3", "PINA_GATE_N_1", "PINA_GATE_N_2",
                          "PINA_GATE_N_3", "KUPA_GATE", "KDNA_GATE", "NTBN1_B", "NTBN8_B"})
        add_node_measurement(netlist, measurements, tnode(g), half_io, rise);
}

// ---- LVDS-tile netlists ----------------------------------------------------

void ZEB_KORVEL_BUFFER_OPS::adjust_lvds_tile_bits(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, int slew,
                                                  std::pair<int, int>& bits) const
{
    // These names refer to the caller's pair, so the changes below reach the caller.
    auto& [up, down] = bits;
    if (up <= 0 || down <= 0) {
        zeb_debug_printf("IO Standard %s missing drive strength bits. Detected on node name %s's pin\n",
                         std::to_string(pin->get_io_standard()).c_str(), pin->get_pin_name().c_str());
        // Missing bits are always printed but are an error only when neither a calibrated output
        // OCT nor parallel OCT is in play. In those cases the zero or negative word goes on, and
        // the tile builder selects no leg for it.
        if (!HEP_ATOM_IO::is_calibrated_oct(pin->get_output_oct_impedance()) && !setup->is_parallel_oct())
            ZEB_INTERNAL_ERROR("bit_settings.first > 0 && bit_settings.second > 0", m_source);
    }
    // Comes after the check above, so words cleared on purpose are not reported as missing.
    if (setup->is_input_ibis()) up = down = 0;
    if (setup->is_for_slow_med_res_calc() && (slew == 2 || slew == 3)) {
        // Clears bits 4 to 7 and so the extended legs they count. Word 53 (0x35) becomes 5, which
        // leaves positions 0 and 2. The slew tested is the caller's value, after any replacement
        // by 2.
        up &= ~0xf0;
        down &= ~0xf0;
    }
}

double ZEB_KORVEL_BUFFER_OPS::lvds_tile_reference_delay(const ZEB_BUFFER_DAG* dag, ZEB_MICRO_TNODES_ENUM cell,
                                                        ZEB_MICRO_TNODES_ENUM side, bool pseudo_open_drain,
                                                        ZEB_MICRO_TNODES_ENUM edge) const
{
    // The path runs through the core voltage and not through VCCIO, so the lookup starts at the
    // root. Pseudo open drain has one more level, which must go in before the edge because the
    // edge is the last key.
    std::vector<ZEB_MICRO_TNODES_ENUM> path = {cell, ZEB_MICRO_TNODES_OUTPUT, core_voltage_node(), side,
                                               ZEB_MICRO_TNODES_DIN};
    if (pseudo_open_drain) path.push_back(ZEB_MICRO_TNODES_POD12);
    path.push_back(edge);
    return dag->get_data(dag->root(), path, m_source);
}

// ---- debug lines ------------------------------------------------------------

void ZEB_KORVEL_BUFFER_OPS::lvds_tile_debug(const ZEB_SIMULATION_SETUP* setup, const std::string& pin_name)
{
    // A set-up for a netlist key prints no edge, while a real run names the rising or falling one.
    if (setup->is_for_netlist_key())
        zeb_debug_printf("Building netlist key in lvdsio_buffer_netlist_builder for pin %s\n", pin_name.c_str());
    else
        zeb_debug_printf("Running lvdsio_buffer_netlist_builder for pin %s, %s\n", pin_name.c_str(),
                         setup->is_rise() ? "rising" : "falling");
}

void ZEB_KORVEL_BUFFER_OPS::lvds_tile_bits_debug(int up, int down, double model)
{
    // Eight digits cover the four single-leg bits and the four count bits of a tile word; the
    // decimal value also shows bits above them.
    zeb_debug_printf("+'ve bits %s (%d)   -'ve bits %s (%d)\n", bits_text(up, 8).c_str(), up,
                     bits_text(down, 8).c_str(), down);
    zeb_debug_printf("pwlmappings used !model=%d\n", static_cast<int>(model));
}
