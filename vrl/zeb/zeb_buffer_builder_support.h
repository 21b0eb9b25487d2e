#pragma once
// Pieces the family buffer netlist builders share: micro-tnodes of pin
// settings, the names of the legs of the LVDS-tile buffers, the voltage
// node of a supply level, the supply level of a process, and the
// measurement of one internal buffer node.
#include "vrl/pak/pak_enums.h"
#include "vlg_dev/dev_enums.h"
#include "vrl/h/zeb_enums.h"
#include "vrl/h/zeb_micro_tnodes_enum.h"

#include <string>
#include <vector>

class PAK_PIN;
class WERBO_MEASUREMENT_SET;
class WERBO_WAVSIM_NETLIST;

namespace zeb_buffer {

constexpr auto VCCIO = static_cast<DEV_POWER_SUPPLY_ENUM>(1);
constexpr auto VCCPD = static_cast<DEV_POWER_SUPPLY_ENUM>(2);

// The 19 legs of each side of the LVDS-tile buffers, in port order.
inline constexpr const char* LEGS[19] = {"0",  "1",  "2",  "3",  "4",  "5A", "5B", "6A", "6B", "6C",
                                         "6D", "7A", "7B", "7C", "7D", "7E", "7F", "7G", "7H"};

// Whether the device has DQS-related buffers (trait 35) and the pin is
// DQS-related.
bool dqs_related(const PAK_PIN* pin);
// Pins outside the configuration-bit model have no simulation data: an
// internal error naming the pin's IC I/O cell.
void require_configuration_bit_model(const PAK_PIN* pin, const char* source);
// The micro-tnode named NAME (any case); invalid for an unknown name.
ZEB_MICRO_TNODES_ENUM tnode(const std::string& name);
// The micro-tnode named NAME; an unknown name is an internal error naming it.
ZEB_MICRO_TNODES_ENUM known_tnode(const std::string& name, const char* source);
ZEB_MICRO_TNODES_ENUM edge_node(bool rise);
// The select's micro-tnode; a select without one is an internal error.
ZEB_MICRO_TNODES_ENUM input_select_node(PAK_INPUT_SELECT_ENUM select, const char* source);
ZEB_MICRO_TNODES_ENUM preemphasis_node(PAK_PREEMPHASIS_SELECT_ENUM select, const char* source);
ZEB_MICRO_TNODES_ENUM vod_node(PAK_VOD_SELECT_ENUM select, const char* source);
// The micro-tnode of a device I/O standard (its debug name).
ZEB_MICRO_TNODES_ENUM io_standard_node(DEV_IO_STANDARD_ENUM standard);
// The lower-case debug name of a micro-tnode.
std::string lower_name(ZEB_MICRO_TNODES_ENUM node);
// 1200MV ... 3300MV for the truncated millivolts of VOLTS; others are the
// internal error "Unknown voltage '%.4fV'".
ZEB_MICRO_TNODES_ENUM voltage_node(double volts, const char* source);
// Whether the 3-V buffer's VCCIO node is above 1.8 V (3000MV, 2500MV);
// a node without 3-V buffer data (3300MV, others) is the internal error
// "Unknown VCCIO voltage.".
bool is_high_voltage_node(ZEB_MICRO_TNODES_ENUM vccn, const char* source);
// The supply-row index of a process: 1 for SS, TT and II, 3 for FF.
int process_level(ZEB_PROCESS_ENUM process, const char* source);
// Measures the first crossing of THRESHOLD at the node "mbuf.<debug name>"
// or, when the netlist lacks it, "mbuf.<user name>", as "delay_<debug
// name>"; nothing for the invalid micro-tnode or a node in neither form.
void add_node_measurement(WERBO_WAVSIM_NETLIST* netlist, WERBO_MEASUREMENT_SET* measurements,
                          ZEB_MICRO_TNODES_ENUM node, double threshold, bool rising);

// Appends the LVDS output's second and third leg gates (_2, _3 of both pins)
// that the VOD select turns on; an unknown select is an internal error.
void append_vod_leg_gates(std::vector<ZEB_MICRO_TNODES_ENUM>& gates, ZEB_MICRO_TNODES_ENUM vod, const char* source);

} // namespace zeb_buffer
