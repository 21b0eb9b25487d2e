// The netlists and internal-node measurements of the Korvel buffers.
#include "vrl/zeb/zeb_korvel_buffer_netlist_builder.h"

#include "db_hep/hep_atom_io.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/zeb/zeb_buffer_builder_support.h"
#include "vrl/zeb/zeb_micro_tnodes_utility.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl_werbo/werbo_netlist.h"

#include <algorithm>
#include <array>

using namespace zeb_buffer;

namespace {

const char* const SOURCE = "vrl/zeb/zeb_korvel_buffer_netlist_builder";

void require_configuration_bit_model(const PAK_PIN* pin) { zeb_buffer::require_configuration_bit_model(pin, SOURCE); }

// Drives gate nodes with the sources the set-up asks for.
struct GATE_DRIVER {
    WERBO_WAVSIM_NETLIST* netlist;
    WERBO_NODE* reference;
    const ZEB_BUFFER_DAG* dag;
    ZEB_BUFFER_DAG::NODE node;
    ZEB_MICRO_TNODES_ENUM slew;
    ZEB_MICRO_TNODES_ENUM edge;
    double half_swing;
    double t0;

    WERBO_NODE* gate_node(const std::string& instance, ZEB_MICRO_TNODES_ENUM gate) const
    {
        return netlist->get_node_by_name(instance + "." + lower_name(gate), true);
    }
    // A tanh edge whose delay and rise time the DAG gives for DAG_GATE.
    void switching(WERBO_NODE* at, ZEB_MICRO_TNODES_ENUM dag_gate, double reference_delay) const
    {
        const double d = dag->get_data(node, {dag_gate, ZEB_MICRO_TNODES_DELAY, slew, edge}, SOURCE);
        const double s = dag->get_data(node, {dag_gate, ZEB_MICRO_TNODES_RISETIME, slew, edge}, SOURCE);
        // The DAG's rise time carries the edge's sign (negative for a gate
        // that falls).
        netlist->create_tanh_source(at, reference, half_swing, s * 1e8, (d + reference_delay) * 1e-12 + t0,
                                    half_swing, "", 0);
    }
    void level(WERBO_NODE* at, double volts) const { netlist->create_dc_source(at, reference, volts, "", 0); }
};

void instantiate(ZEB_BUFFER_NETLIST_BUILDER& builder, const ZEB_SIMULATION_SETUP* setup, WERBO_WAVSIM_NETLIST* netlist,
                 const std::string& circuit, const std::string& entry, const std::vector<WERBO_NODE*>& ports,
                 const std::string& instance, const std::vector<double>* parameters)
{
    netlist->print_debug("\n// Instantiate sub-circuit entry");
    const bool ok = netlist->create_subcircuit_instance(builder.get_buffer_circuit(setup, circuit),
                                                        builder.get_buffer_models(entry), ports, instance,
                                                        cfg_is_on("zeb_dump_io_simulation_waveforms", false),
                                                        cfg_is_on("zeb_verbose_debug_msgs", false), parameters, 0);
    if (!ok) ZEB_INTERNAL_ERROR("instance != nullptr", SOURCE);
}

double preemphasis_level(PAK_PREEMPHASIS_STRENGTH_ENUM strength)
{
    switch (static_cast<int>(strength)) {
    case -1: case 0: case 1: return 0.0;
    case 2: return 1.0;
    case 3: return 2.0;
    case 4: return 3.0;
    default: break;
    }
    ZEB_INTERNAL_ERROR("Unknown pre-emphasis select", SOURCE);
    return 0.0;
}

// The LVDS output's driven gates: the _1 gates and the kickers always, the _2
// and _3 gates as the VOD select says, the NTBN gates unless pre-emphasis
// is off.
std::vector<ZEB_MICRO_TNODES_ENUM> zeb_korvel_lvds_out_gate_list(ZEB_MICRO_TNODES_ENUM vod,
                                                                 ZEB_MICRO_TNODES_ENUM preemphasis)
{
    std::vector<ZEB_MICRO_TNODES_ENUM> gates = {
        ZEB_MICRO_TNODES_PINA_GATE_P_1, ZEB_MICRO_TNODES_PINA_GATE_N_1, ZEB_MICRO_TNODES_PINB_GATE_P_1,
        ZEB_MICRO_TNODES_PINB_GATE_N_1, ZEB_MICRO_TNODES_KUPA_GATE,     ZEB_MICRO_TNODES_KUPB_GATE,
        ZEB_MICRO_TNODES_KDNA_GATE,     ZEB_MICRO_TNODES_KDNB_GATE};
    zeb_buffer::append_vod_leg_gates(gates, vod, SOURCE);
    if (preemphasis != ZEB_MICRO_TNODES_A_IOB_LVDSOUT_PRE_EMP_OFF)
        gates.insert(gates.end(), {ZEB_MICRO_TNODES_NTBN1_A, ZEB_MICRO_TNODES_NTBN1_B, ZEB_MICRO_TNODES_NTBN8_A,
                                   ZEB_MICRO_TNODES_NTBN8_B});
    return gates;
}

std::string bits_text(int word, int count)
{
    std::string text;
    for (int bit = count - 1; bit >= 0; --bit) text += ((word >> bit) & 1) ? '1' : '0';
    return text;
}

} // namespace

void ZEB_KORVEL_BUFFER_NETLIST_BUILDER::build_buffer_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                             WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* pad,
                                                             WERBO_NODE* reference, WERBO_NODE* vccio,
                                                             WERBO_NODE* vccpd, std::string instance_name, double t0)
{
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != nullptr", SOURCE);
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", SOURCE);
    const ZEB_MICRO_TNODES_ENUM cell = tnode(pin->get_family_based_cell_name());
    if (cell == ZEB_MICRO_TNODES_IO_3VIO_DED_X17 || cell == ZEB_MICRO_TNODES_IO_3VIO_BUFFER)
        build_3v_buffer_netlist(setup, pin, netlist, pad, reference, vccio, vccpd, instance_name, t0);
    else
        build_lvds_tile_buffer_netlist(setup, pin, netlist, pad, reference, vccio, vccpd, instance_name, t0);
}

void ZEB_KORVEL_BUFFER_NETLIST_BUILDER::build_3v_buffer_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                                WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* pad,
                                                                WERBO_NODE* reference, WERBO_NODE* vccio,
                                                                WERBO_NODE* vccpd, const std::string& instance,
                                                                double t0)
{
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    const std::string pin_name = pin->get_pin_name();
    auto [up, down] = get_3v_bits(setup, pin, true);
    if (up <= 0 || down <= 0) {
        const char* standard = zeb_buffer::io_standard_node(pin->get_io_standard()) == ZEB_MICRO_TNODES_INVALID
                                   ? "?"
                                   : zeb_get_debug_string(io_standard_node(pin->get_io_standard()));
        zeb_debug_printf("IO Standard %s missing drive strength bits. Detected on node name %s's pin\n", standard,
                         pin_name.c_str());
        ZEB_INTERNAL_ERROR("bit_settings.first > 0 && bit_settings.second > 0", SOURCE);
    }
    up |= (up & 16) << 1;
    down |= (down & 16) << 1;
    if (setup->is_input_ibis()) up = down = 0;

    const ZEB_MICRO_TNODES_ENUM cell = tnode(pin->get_family_based_cell_name());
    if (cell == ZEB_MICRO_TNODES_INVALID) ZEB_INTERNAL_ERROR("io_cell_name != ZEB_MICRO_TNODES_INVALID", SOURCE);
    const double gate_supply = get_supply_voltage(pin, VCCPD);
    const ZEB_MICRO_TNODES_ENUM core = get_core_voltage_node();
    if (dag->root() == nullptr) ZEB_INTERNAL_ERROR("micro_tree != nullptr", SOURCE);
    const ZEB_MICRO_TNODES_ENUM decoder = get_io_decoder_type(pin);
    if (decoder == ZEB_MICRO_TNODES_INVALID) ZEB_INTERNAL_ERROR("io_decoder_name != ZEB_MICRO_TNODES_INVALID", SOURCE);
    const ZEB_MICRO_TNODES_ENUM edge = edge_node(setup->is_rise());
    const double model =
        dag->get_data(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, decoder, ZEB_MICRO_TNODES_MODEL, edge}, SOURCE);
    if (m_verbose_debug_msgs) {
        zeb_debug_printf("+'ve bits %s (%d)   -'ve bits %s (%d)\n", bits_text(up, 5).c_str(), up,
                         bits_text(down, 5).c_str(), down);
        zeb_debug_printf("pwlmappings used !model=%d\n", static_cast<int>(model));
    }
    const ZEB_MICRO_TNODES_ENUM vccn = get_vccn_node(pin, VCCIO);
    const bool high_voltage = zeb_buffer::is_high_voltage_node(vccn, SOURCE);
    ZEB_BUFFER_DAG::NODE x = dag->along(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, core, vccn});
    if (x == nullptr) ZEB_INTERNAL_ERROR("root != nullptr", SOURCE);
    WERBO_NODE* vbias = netlist->get_node_by_name(instance + ".vbias", true);
    const double vbias_level = (dag->get_data(x, {ZEB_MICRO_TNODES_VBIAS, ZEB_MICRO_TNODES_FALL}, SOURCE) +
                                dag->get_data(x, {ZEB_MICRO_TNODES_VBIAS, ZEB_MICRO_TNODES_RISE}, SOURCE)) /
                               2.0;
    netlist->create_dc_source(vbias, reference, vbias_level, "", 0);
    const double r_p = dag->get_data(x, {ZEB_MICRO_TNODES_1P, ZEB_MICRO_TNODES_DIN, edge}, SOURCE);
    const double r_n = dag->get_data(x, {ZEB_MICRO_TNODES_1N, ZEB_MICRO_TNODES_DIN, edge}, SOURCE);


    const GATE_DRIVER driver{netlist, reference, dag, x, zeb_get_micro_tnode_enum_for_slew_rate(pin->get_slew_rate()), edge,
                             gate_supply / 2.0, t0};
    auto drive = [&](WERBO_NODE* at, ZEB_MICRO_TNODES_ENUM dag_gate, bool pull_up) {
        if (setup->is_parallel_oct())
            driver.level(at, pull_up ? gate_supply : 0.0);
        else if (setup->is_switching())
            driver.switching(at, dag_gate, pull_up ? r_p : r_n);
        else
            driver.level(at, setup->is_rise() ? 0.0 : gate_supply);
    };

    static const char* const LEGS_3V[6] = {"P0", "P1", "P2", "P3", "P4A", "P4B"};
    static const char* const PORT_GATES[4] = {"_G", "_GB", "_HV0", "_HV1"};
    std::vector<WERBO_NODE*> ports;
    for (int leg = 0; leg < 6; ++leg) {
        const bool set = (up >> leg) & 1;
        for (const char* suffix : PORT_GATES) {
            const std::string gate_name = std::string(LEGS_3V[leg]) + suffix;
            const bool is_hv = suffix[1] == 'H';
            WERBO_NODE* fallback = reference;
            if (std::string(suffix) == "_GB") fallback = vccpd;
            if (std::string(suffix) == "_HV0") fallback = high_voltage ? reference : vccpd;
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
        WERBO_NODE* at = netlist->get_node_by_name(instance + ".n" + std::to_string(leg) + "n", true);
        drive(at, tnode("N" + std::to_string(leg)), false);
        ports.push_back(at);
    }
    ports.insert(ports.end(), {vbias, vccio, vccpd, reference, pad});
    const std::vector<double> parameters = {model};
    instantiate(*this, setup, netlist, "single_ended_3vio", "single_ended_3vio_data", ports, instance, &parameters);
}

void ZEB_KORVEL_BUFFER_NETLIST_BUILDER::build_lvds_tile_buffer_netlist(
    const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* pad,
    WERBO_NODE* reference, WERBO_NODE* vccio, WERBO_NODE* vccpd, const std::string& instance, double t0)
{
    require_configuration_bit_model(pin);
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    const std::string pin_name = pin->get_pin_name();
    if (m_verbose_debug_msgs) {
        if (setup->is_for_netlist_key())
            zeb_debug_printf("Building netlist key in lvdsio_buffer_netlist_builder for pin %s\n", pin_name.c_str());
        else
            zeb_debug_printf("Running lvdsio_buffer_netlist_builder for pin %s, %s\n", pin_name.c_str(),
                             setup->is_rise() ? "rising" : "falling");
    }
    int slew = pin->get_slew_rate();
    const auto slew_bits = pin->get_slew_bit();
    const int slew_bit_sum = slew_bits.first + slew_bits.second;
    if (slew_bit_sum == 1) slew = 2;
    const bool pod = pin->is_pseudo_open_drain_io_std();

    auto [up, down] = pin->get_bit_settings();
    if (up <= 0 || down <= 0) {
        zeb_debug_printf("IO Standard %s missing drive strength bits. Detected on node name %s's pin\n",
                         std::to_string(pin->get_io_standard()).c_str(), pin_name.c_str());
        if (!HEP_ATOM_IO::is_calibrated_oct(pin->get_output_oct_impedance()) && !setup->is_parallel_oct())
            ZEB_INTERNAL_ERROR("bit_settings.first > 0 && bit_settings.second > 0", SOURCE);
    }
    if (setup->is_input_ibis()) up = down = 0;
    if (setup->is_for_slow_med_res_calc() && (slew == 2 || slew == 3)) {
        up &= ~0xf0;
        down &= ~0xf0;
    }

    const double gate_supply = get_supply_voltage(pin, VCCPD);
    const ZEB_MICRO_TNODES_ENUM cell = tnode(pin->get_cell_name());
    if (cell == ZEB_MICRO_TNODES_INVALID) ZEB_INTERNAL_ERROR("io_cell_name != ZEB_MICRO_TNODES_INVALID", SOURCE);
    const ZEB_MICRO_TNODES_ENUM decoder = get_io_decoder_type(pin);
    const ZEB_MICRO_TNODES_ENUM edge = edge_node(setup->is_rise());
    const ZEB_MICRO_TNODES_ENUM core = get_core_voltage_node();
    const double model =
        dag->get_data(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, decoder, ZEB_MICRO_TNODES_MODEL, edge}, SOURCE);
    ZEB_BUFFER_DAG::NODE x =
        dag->along(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, ZEB_MICRO_TNODES_IOBUF0, get_vccn_node(pin, VCCIO)});
    if (x == nullptr) ZEB_INTERNAL_ERROR("root != nullptr", SOURCE);
    auto reference_delay = [&](ZEB_MICRO_TNODES_ENUM side) {
        std::vector<ZEB_MICRO_TNODES_ENUM> path = {cell, ZEB_MICRO_TNODES_OUTPUT, core, side, ZEB_MICRO_TNODES_DIN};
        if (pod) path.push_back(ZEB_MICRO_TNODES_POD12);
        path.push_back(edge);
        return static_cast<double>(dag->get_data(dag->root(), path, SOURCE));
    };
    const double r_p = reference_delay(ZEB_MICRO_TNODES_1P);
    const double r_n = reference_delay(ZEB_MICRO_TNODES_1N);
    if (m_verbose_debug_msgs) {
        zeb_debug_printf("+'ve bits %s (%d)   -'ve bits %s (%d)\n", bits_text(up, 8).c_str(), up,
                         bits_text(down, 8).c_str(), down);
        zeb_debug_printf("pwlmappings used !model=%d\n", static_cast<int>(model));
    }

    // Static levels outside switching set-ups.
    const ZEB_SIMULATION_TYPE_ENUM type = setup->get_type();
    double up_level = setup->is_rise() ? 0.0 : gate_supply;
    double down_level = up_level;
    if (type == ZEB_SIMULATION_TYPE_PARALLEL_OCT) {
        up_level = gate_supply;
        down_level = pod ? gate_supply : 0.0;
    } else if (type == ZEB_SIMULATION_TYPE_PARALLEL_OCT_CALIBRATION) {
        const bool high = !setup->is_rise() || pod;
        up_level = down_level = high ? gate_supply : 0.0;
    }

    const GATE_DRIVER driver{netlist, reference, dag, x, zeb_get_micro_tnode_enum_for_slew_rate(slew), edge, gate_supply / 2.0, t0};
    const bool slew_zero = slew == 0;
    // Position i of each side: legs 0-3 by bit, extended legs 4.. by count
    // (at most the 15 that exist).
    auto selected = [](int word, int position) {
        if (word <= 0) return false;
        if (position < 4) return ((word >> position) & 1) != 0;
        return position - 4 < std::min(word >> 4, 15);
    };
    std::vector<WERBO_NODE*> ports;
    for (char side : {'P', 'N'}) {
        const int word = side == 'P' ? up : down;
        const char* plain_end = side == 'P' ? "P" : "N";
        const char* s_end = side == 'P' ? "SN" : "SP";
        for (int position = 0; position < 19; ++position) {
            if (!selected(word, position)) {
                ports.push_back(side == 'P' ? reference : vccpd);
                continue;
            }
            const bool use_s = position >= 4 && slew_zero;
            const ZEB_MICRO_TNODES_ENUM gate = tnode(std::string(1, side) + LEGS[position] + (use_s ? s_end : plain_end));
            WERBO_NODE* at = driver.gate_node(instance, gate);
            if (setup->is_switching())
                driver.switching(at, gate, side == 'P' ? r_p : r_n);
            else
                driver.level(at, side == 'P' ? up_level : down_level);
            ports.push_back(at);
        }
    }
    ports.insert(ports.end(), {vccio, vccpd, reference, pad});

    double preemphasis = preemphasis_level(pin->get_preemphasis_strength());
    const int standard = static_cast<int>(pin->get_io_standard());
    if (preemphasis == 1.0 && (standard == 40 || standard == 91 || standard == 108 || standard == 110))
        preemphasis = 3.0;
    const std::vector<double> parameters = {model,
                                            dqs_related(pin) ? 1.0 : 0.0,
                                            static_cast<double>(slew_bit_sum),
                                            setup->is_rise() ? 1.0 : 0.0,
                                            preemphasis,
                                            static_cast<double>(pin->get_kicker_delay_bit()),
                                            pod ? 1.0 : 0.0,
                                            m_process_model->get_process() == ZEB_PROCESS_SS ? 1.0 : 0.0};
    instantiate(*this, setup, netlist, "single_ended", "single_ended_data", ports, instance, &parameters);
}

void ZEB_KORVEL_BUFFER_NETLIST_BUILDER::build_true_differential_buffer_netlist(
    const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* pad,
    WERBO_NODE* pad_complement, WERBO_NODE* reference, WERBO_NODE* vccio, WERBO_NODE*, std::string, double t0)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", SOURCE);
    require_configuration_bit_model(pin);
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != nullptr", SOURCE);
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    const ZEB_MICRO_TNODES_ENUM preemphasis = preemphasis_node(pin->get_preemphasis(), SOURCE);
    const ZEB_MICRO_TNODES_ENUM vod = vod_node(pin->get_vod(), SOURCE);
    if (m_verbose_debug_msgs)
        zeb_debug_printf("Pre-emphasis: %s, VOD: %s, Termination: %d\n", zeb_get_debug_string(preemphasis),
                         zeb_get_debug_string(vod), pin->get_termination());
    ZEB_BUFFER_DAG::NODE x = lvds_out_node(pin);
    const ZEB_MICRO_TNODES_ENUM edge = edge_node(setup->is_rise());
    const double half = get_supply_voltage(pin, VCCIO) / 2.0;

    const std::vector<ZEB_MICRO_TNODES_ENUM> used = zeb_korvel_lvds_out_gate_list(vod, preemphasis);
    auto port = [&](ZEB_MICRO_TNODES_ENUM gate, WERBO_NODE* fallback) {
        if (std::find(used.begin(), used.end(), gate) == used.end()) return fallback;
        WERBO_NODE* at = netlist->get_node_by_name("mbuf." + lower_name(gate), true);
        const double rise_time = dag->get_data(x, {ZEB_MICRO_TNODES_RISETIME, gate, edge}, SOURCE);
        const double delay = dag->get_data(x, {ZEB_MICRO_TNODES_DELAY, gate, edge}, SOURCE);
        netlist->create_tanh_source(at, reference, half, 1e8 * rise_time, delay * 1e-12 + t0, half, "", 0);
        return at;
    };
    std::vector<WERBO_NODE*> ports = {pad, pad_complement};
    for (ZEB_MICRO_TNODES_ENUM g : {ZEB_MICRO_TNODES_PINA_GATE_P_1, ZEB_MICRO_TNODES_PINA_GATE_P_2, ZEB_MICRO_TNODES_PINA_GATE_P_3,
                                    ZEB_MICRO_TNODES_PINB_GATE_P_1, ZEB_MICRO_TNODES_PINB_GATE_P_2, ZEB_MICRO_TNODES_PINB_GATE_P_3})
        ports.push_back(port(g, vccio));
    ports.push_back(reference);
    for (ZEB_MICRO_TNODES_ENUM g : {ZEB_MICRO_TNODES_PINA_GATE_N_1, ZEB_MICRO_TNODES_PINA_GATE_N_2, ZEB_MICRO_TNODES_PINA_GATE_N_3,
                                    ZEB_MICRO_TNODES_PINB_GATE_N_1, ZEB_MICRO_TNODES_PINB_GATE_N_2, ZEB_MICRO_TNODES_PINB_GATE_N_3})
        ports.push_back(port(g, reference));
    for (ZEB_MICRO_TNODES_ENUM g : {ZEB_MICRO_TNODES_NTBN1_A, ZEB_MICRO_TNODES_NTBN1_B, ZEB_MICRO_TNODES_NTBN8_A, ZEB_MICRO_TNODES_NTBN8_B})
        ports.push_back(port(g, vccio));
    for (ZEB_MICRO_TNODES_ENUM g : {ZEB_MICRO_TNODES_KUPA_GATE, ZEB_MICRO_TNODES_KUPB_GATE, ZEB_MICRO_TNODES_KDNA_GATE,
                                    ZEB_MICRO_TNODES_KDNB_GATE})
        ports.push_back(port(g, vccio));
    ports.push_back(preemphasis == ZEB_MICRO_TNODES_A_IOB_LVDSOUT_PRE_EMP_ON ? vccio : reference);
    ports.push_back(vccio);
    ports.push_back(reference);
    const std::vector<double> parameters = {dqs_related(pin) ? 1.0 : 0.0};
    instantiate(*this, setup, netlist, "lvds_out", "lvds_out_data", ports, "mbuf", &parameters);
}

// ---- measurements -----------------------------------------------------------

void ZEB_KORVEL_BUFFER_NETLIST_BUILDER::generate_measurements(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                              WERBO_WAVSIM_NETLIST* netlist,
                                                              WERBO_MEASUREMENT_SET* measurements)
{
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != nullptr", SOURCE);
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", SOURCE);
    if (netlist == nullptr) ZEB_INTERNAL_ERROR("netlist != nullptr", SOURCE);
    if (measurements == nullptr) ZEB_INTERNAL_ERROR("measurement_set != nullptr", SOURCE);
    if (!setup->is_aiot()) return;
    require_configuration_bit_model(pin);
    if (pin->is_differential() && pin->is_true_differential())
        generate_differential_aiot_measurements(setup, pin, netlist, measurements);
    else if (!pin->is_differential())
        generate_single_ended_aiot_measurements(setup, pin, netlist, measurements);
}

void ZEB_KORVEL_BUFFER_NETLIST_BUILDER::generate_single_ended_aiot_measurements(const ZEB_SIMULATION_SETUP* setup,
                                                                                const PAK_PIN* pin,
                                                                                WERBO_WAVSIM_NETLIST* netlist,
                                                                                WERBO_MEASUREMENT_SET* measurements)
{
    const double half_io = get_supply_voltage(pin, VCCIO) / 2.0;
    const double half_pd = get_supply_voltage(pin, VCCPD) / 2.0;
    const bool rise = setup->is_rise();
    for (const char* leg : LEGS) add_node_measurement(netlist, measurements, tnode(std::string("P") + leg + "P"), half_pd, !rise);
    for (const char* leg : LEGS) add_node_measurement(netlist, measurements, tnode(std::string("N") + leg + "N"), half_pd, !rise);
    auto gate = [](const char* side, int position) {
        const std::string leg = LEGS[position];
        const bool rt = position <= 5; // legs 0-4 and 5A are RT gates
        return tnode(std::string(rt ? "RT_" : "RS_") + side + "GATE" + leg);
    };
    for (int i = 0; i < 19; ++i) add_node_measurement(netlist, measurements, gate("P", i), half_io, rise);
    for (int i = 0; i < 19; ++i) add_node_measurement(netlist, measurements, gate("N", i), half_pd, rise);
    for (const char* k : {"KICKP_RS_F", "KICKP_RS_G", "KICKP_RS_H"}) add_node_measurement(netlist, measurements, tnode(k), half_io, rise);
    for (const char* k : {"KICKN_RS_F", "KICKN_RS_G", "KICKN_RS_H"}) add_node_measurement(netlist, measurements, tnode(k), half_pd, rise);
}

void ZEB_KORVEL_BUFFER_NETLIST_BUILDER::generate_differential_aiot_measurements(const ZEB_SIMULATION_SETUP* setup,
                                                                                const PAK_PIN* pin,
                                                                                WERBO_WAVSIM_NETLIST* netlist,
                                                                                WERBO_MEASUREMENT_SET* measurements)
{
    const double half_io = get_supply_voltage(pin, VCCIO) / 2.0;
    const bool rise = setup->is_rise();
    for (const char* g : {"PINB_GATE_P_1", "PINB_GATE_P_2", "PINB_GATE_P_3", "PINB_GATE_N_1", "PINB_GATE_N_2",
                          "PINB_GATE_N_3", "KUPB_GATE", "KDNB_GATE", "NTBN1_A", "NTBN8_A"})
        add_node_measurement(netlist, measurements, tnode(g), half_io, !rise);
    for (const char* g : {"PINA_GATE_P_1", "PINA_GATE_P_2", "PINA_GATE_P_3", "PINA_GATE_N_1", "PINA_GATE_N_2",
                          "PINA_GATE_N_3", "KUPA_GATE", "KDNA_GATE", "NTBN1_B", "NTBN8_B"})
        add_node_measurement(netlist, measurements, tnode(g), half_io, rise);
}
