#include "vrl/zeb/zeb_buffer_builder_support.h"

#include "kfm_gen/gen_string.h"
#include "vlg_dev/dev_enum_table.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl_werbo/werbo_measure_kinds.h"
#include "vrl_werbo/werbo_measurement.h"
#include "vrl_werbo/werbo_netlist.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace zeb_buffer {

bool dqs_related(const PAK_PIN* pin)
{
    return pin->test_device_trait(static_cast<DEV_DEVICE_TRAIT_ENUM>(35)) && pin->get_dqs_related();
}

void require_configuration_bit_model(const PAK_PIN* pin, const char* source)
{
    if (pin->is_veltrim_bcm_pin()) return;
    const std::string text = "Error: pins with IC IO cell name " + pin->get_ic_io_cell_name() +
                             " do not support AIOT. Please update to skip this pin or add support.";
    ZEB_INTERNAL_ERROR(text.c_str(), source);
}

ZEB_MICRO_TNODES_ENUM tnode(const std::string& name)
{
    if (name.empty()) return ZEB_MICRO_TNODES_INVALID;
    return zeb_get_zeb_micro_tnodes_enum_by_string(name.c_str());
}

ZEB_MICRO_TNODES_ENUM known_tnode(const std::string& name, const char* source)
{
    const ZEB_MICRO_TNODES_ENUM node = tnode(name);
    if (node == ZEB_MICRO_TNODES_INVALID) ZEB_INTERNAL_ERROR(("Unknown micro-tnode " + name).c_str(), source);
    return node;
}

void append_vod_leg_gates(std::vector<ZEB_MICRO_TNODES_ENUM>& gates, ZEB_MICRO_TNODES_ENUM vod, const char* source)
{
    bool second = false;
    bool third = false;
    switch (vod) {
    case ZEB_MICRO_TNODES_A_IOB_LVDSOUT_VOD_HIGH: second = third = true; break;
    case ZEB_MICRO_TNODES_A_IOB_LVDSOUT_VOD_MEDHIGH: third = true; break;
    case ZEB_MICRO_TNODES_A_IOB_LVDSOUT_VOD_MEDLOW: second = true; break;
    case ZEB_MICRO_TNODES_A_IOB_LVDSOUT_VOD_LOW: break;
    default: ZEB_INTERNAL_ERROR("Unknown VOD select", source);
    }
    if (second)
        gates.insert(gates.end(), {ZEB_MICRO_TNODES_PINA_GATE_P_2, ZEB_MICRO_TNODES_PINA_GATE_N_2,
                                   ZEB_MICRO_TNODES_PINB_GATE_P_2, ZEB_MICRO_TNODES_PINB_GATE_N_2});
    if (third)
        gates.insert(gates.end(), {ZEB_MICRO_TNODES_PINA_GATE_P_3, ZEB_MICRO_TNODES_PINA_GATE_N_3,
                                   ZEB_MICRO_TNODES_PINB_GATE_P_3, ZEB_MICRO_TNODES_PINB_GATE_N_3});
}

ZEB_MICRO_TNODES_ENUM edge_node(bool rise) { return rise ? ZEB_MICRO_TNODES_RISE : ZEB_MICRO_TNODES_FALL; }

ZEB_MICRO_TNODES_ENUM input_select_node(PAK_INPUT_SELECT_ENUM select, const char* source)
{
    switch (select) {
    case PAK_INPUT_SELECT_A_IOB_LVDSIN_OFF: return ZEB_MICRO_TNODES_A_IOB_LVDSIN_OFF;
    case PAK_INPUT_SELECT_A_IOB_LVDSIN_ON: return ZEB_MICRO_TNODES_A_IOB_LVDSIN_ON;
    case PAK_INPUT_SELECT_A_IOB_INBUF_DISABLED: return ZEB_MICRO_TNODES_A_IOB_INBUF_DISABLED;
    case PAK_INPUT_SELECT_A_IOB_INBUF_SELECT_VOLT_REF: return ZEB_MICRO_TNODES_A_IOB_INBUF_SELECT_VOLT_REF;
    case PAK_INPUT_SELECT_A_IOB_INBUF_SELECT_NON_VOLT_REF_LOW:
        return ZEB_MICRO_TNODES_A_IOB_INBUF_SELECT_NON_VOLT_REF_LOW;
    case PAK_INPUT_SELECT_A_IOB_INBUF_SELECT_NON_VOLT_REF_HIGH:
        return ZEB_MICRO_TNODES_A_IOB_INBUF_SELECT_NON_VOLT_REF_HIGH;
    case PAK_INPUT_SELECT_A_IOB_DQSIN_OFF: return ZEB_MICRO_TNODES_A_IOB_DQSIN_OFF;
    case PAK_INPUT_SELECT_A_IOB_DQSIN_ON: return ZEB_MICRO_TNODES_A_IOB_DQSIN_ON;
    default: break;
    }
    ZEB_INTERNAL_ERROR("Unknown input select", source);
    return ZEB_MICRO_TNODES_INVALID;
}

ZEB_MICRO_TNODES_ENUM preemphasis_node(PAK_PREEMPHASIS_SELECT_ENUM select, const char* source)
{
    switch (select) {
    case PAK_PREEMPHASIS_SELECT_NONE: return ZEB_MICRO_TNODES_NONE;
    case PAK_PREEMPHASIS_SELECT_A_IOB_LVDSOUT_PRE_EMP_ON: return ZEB_MICRO_TNODES_A_IOB_LVDSOUT_PRE_EMP_ON;
    case PAK_PREEMPHASIS_SELECT_A_IOB_LVDSOUT_PRE_EMP_OFF: return ZEB_MICRO_TNODES_A_IOB_LVDSOUT_PRE_EMP_OFF;
    default: break;
    }
    ZEB_INTERNAL_ERROR("Unknown preemphasis select", source);
    return ZEB_MICRO_TNODES_INVALID;
}

ZEB_MICRO_TNODES_ENUM vod_node(PAK_VOD_SELECT_ENUM select, const char* source)
{
    switch (select) {
    case PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_HIGH: return ZEB_MICRO_TNODES_A_IOB_LVDSOUT_VOD_HIGH;
    case PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_MEDHIGH: return ZEB_MICRO_TNODES_A_IOB_LVDSOUT_VOD_MEDHIGH;
    case PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_MEDLOW: return ZEB_MICRO_TNODES_A_IOB_LVDSOUT_VOD_MEDLOW;
    case PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_LOW: return ZEB_MICRO_TNODES_A_IOB_LVDSOUT_VOD_LOW;
    default: break;
    }
    ZEB_INTERNAL_ERROR("Unknown VOD select", source);
    return ZEB_MICRO_TNODES_INVALID;
}

ZEB_MICRO_TNODES_ENUM io_standard_node(DEV_IO_STANDARD_ENUM standard)
{
    const char* name = dev_enum_table(DEV_ENUM_IO_STANDARD).get_debug_string(standard);
    return name == nullptr ? ZEB_MICRO_TNODES_INVALID : tnode(name);
}

std::string lower_name(ZEB_MICRO_TNODES_ENUM node) { return gen_ascii_tolower(zeb_get_debug_string(node)); }

ZEB_MICRO_TNODES_ENUM voltage_node(double volts, const char* source)
{
    switch (static_cast<int>(volts * 1000.0)) {
    case 1200: return ZEB_MICRO_TNODES_1200MV;
    case 1250: return ZEB_MICRO_TNODES_1250MV;
    case 1350: return ZEB_MICRO_TNODES_1350MV;
    case 1500: return ZEB_MICRO_TNODES_1500MV;
    case 1800: return ZEB_MICRO_TNODES_1800MV;
    case 2500: return ZEB_MICRO_TNODES_2500MV;
    case 3000: return ZEB_MICRO_TNODES_3000MV;
    case 3300: return ZEB_MICRO_TNODES_3300MV;
    default: break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Unknown voltage '%.4fV'", volts);
    ZEB_INTERNAL_ERROR(text, source);
    return ZEB_MICRO_TNODES_INVALID;
}

bool is_high_voltage_node(ZEB_MICRO_TNODES_ENUM vccn, const char* source)
{
    switch (vccn) {
    case ZEB_MICRO_TNODES_3000MV:
    case ZEB_MICRO_TNODES_2500MV: return true;
    case ZEB_MICRO_TNODES_1800MV:
    case ZEB_MICRO_TNODES_1500MV:
    case ZEB_MICRO_TNODES_1350MV:
    case ZEB_MICRO_TNODES_1250MV:
    case ZEB_MICRO_TNODES_1200MV: return false;
    default: break;
    }
    ZEB_INTERNAL_ERROR("Unknown VCCIO voltage.", source);
    return false;
}

int process_level(ZEB_PROCESS_ENUM process, const char* source)
{
    switch (process) {
    case ZEB_PROCESS_SS:
    case ZEB_PROCESS_TT:
    case ZEB_PROCESS_II: return 1;
    case ZEB_PROCESS_FF: return 3;
    default: break;
    }
    const std::string text = std::string("Unknown process enum: '") +
                             (process >= 0 && process < 4 ? zeb_get_debug_string(process) : "INVALID") + "'";
    ZEB_INTERNAL_ERROR(text.c_str(), source);
    return 0;
}

void add_node_measurement(WERBO_WAVSIM_NETLIST* netlist, WERBO_MEASUREMENT_SET* measurements,
                          ZEB_MICRO_TNODES_ENUM node, double threshold, bool rising)
{
    if (node == ZEB_MICRO_TNODES_INVALID) return;
    const std::string name = lower_name(node);
    WERBO_NODE* found = netlist->find_node("mbuf." + name);
    if (found == nullptr) {
        const char* user = zeb_get_user_string(node);
        if (user == nullptr) return;
        found = netlist->find_node(std::string("mbuf.") + user);
        if (found == nullptr) return;
    }
    auto* meas = new WERBO_MEASURE_TIME();
    meas->set_target(found, threshold, 1, rising ? WERBO_EDGE_RISE : WERBO_EDGE_FALL, 0.0);
    measurements->add_measurement(meas, "delay_" + name);
}

} // namespace zeb_buffer
