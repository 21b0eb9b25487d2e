#pragma once
// Pieces the family buffer netlist builders share: micro-tnodes of pin
// settings, the names of the legs of the LVDS-tile buffers, the voltage
// node of a supply level, the supply level of a process, and the
// measurement of one internal buffer node.
#include "vrl/pak/pak_enums.h"
#include "vlg_dev/dev_enums.h"
#include "vrl/h/zeb_enums.h"
#include "vrl/h/zeb_micro_tnodes_enum.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class DEV_IO_STANDARD_DESC;
class PAK_PIN;
class WERBO_MEASUREMENT_SET;
class WERBO_WAVSIM_LIBRARY;
class WERBO_WAVSIM_NETLIST;
class ZEB_BUFFER_DAG;
class ZEB_PROCESS_MODEL;
class ZEB_SIMULATION_RESULTS;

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
// or, when the netlist lacks it and USER_NAME_TOO, "mbuf.<user name>", as
// "delay_<debug name>"; nothing for the invalid micro-tnode or a node in
// neither form.
void add_node_measurement(WERBO_WAVSIM_NETLIST* netlist, WERBO_MEASUREMENT_SET* measurements,
                          ZEB_MICRO_TNODES_ENUM node, double threshold, bool rising, bool user_name_too = true);

// Appends the LVDS output's VOD leg gates (FIRST_LEG and the next one, of
// both pins) that the VOD select turns on: HIGH both, MEDHIGH the second,
// MEDLOW the first, LOW none (plain or A_IOB_LVDSOUT_VOD_ selects); any
// other select is the internal error "Unknown VOD select".
void append_vod_leg_gates(std::vector<ZEB_MICRO_TNODES_ENUM>& gates, ZEB_MICRO_TNODES_ENUM vod, const char* source,
                          int first_leg = 2);

// ---- loading ----------------------------------------------------------------

// The folder of the family's device database.
std::string database_dir(DEV_FAMILY_ENUM family);

// The family's debug name in lower case ("" for a family without one).
std::string lower_family_name(DEV_FAMILY_ENUM family);
// The device-database base name of WHAT ("circuits", "netlist_key",
// "models"; anything else names the DAG) for the lower-case family name FAM
// ("korvel_reva"): vlg_FAM_wavsim_circuits, ..._netlist_key_circuits,
// ..._<process>_<temperature>, vlg_FAM_aiot_<process>_<temperature>_<corner>.
std::string buffer_file_base_name(const std::string& fam, const char* what, const ZEB_PROCESS_MODEL* model);

// The libraries and the DAG a family builder loads: its own members.
struct BUFFER_MODELS {
    WERBO_WAVSIM_LIBRARY*& circuits;
    WERBO_WAVSIM_LIBRARY*& key_circuits;
    WERBO_WAVSIM_LIBRARY*& models;
    std::unique_ptr<ZEB_BUFFER_DAG>& dag;
};
// Loads what MODELS still lack (a load that failed part way is retried from
// where it stopped) from the folder of FAMILY under the base names that
// BASE_NAME gives for "circuits", "netlist_key", "models" and "dag". A
// library that cannot be loaded writes its full path to the debug output and
// is the internal error "Could not load wavsim sub circuits library" or
// "Could not load wavsim model library" (followed by ": " and the path when
// WITH_PATH); a missing DAG is the internal error
// "m_micro_tnodes_dag != <NULL_WORD>".
void load_buffer_models(const BUFFER_MODELS& models, DEV_FAMILY_ENUM family,
                        const std::function<std::string(const char*)>& base_name, const char* null_word,
                        const char* source, bool with_path = false);
// The custom board-trace library of the working folder; one that cannot be
// read is the internal error "m_custom_board_models != <NULL_WORD>".
WERBO_WAVSIM_LIBRARY* load_custom_board_models(const char* null_word, const char* source);
// MODELS take the DAG and the libraries given.
void adopt_buffer_models(const BUFFER_MODELS& models, std::unique_ptr<ZEB_BUFFER_DAG> dag,
                         WERBO_WAVSIM_LIBRARY* circuits, WERBO_WAVSIM_LIBRARY* key_circuits,
                         WERBO_WAVSIM_LIBRARY* libraries);

// ---- pins -------------------------------------------------------------------

// The descriptor of the pin's standard on its pad, else the standard's
// default one (a pin without a place); null without a standard.
const DEV_IO_STANDARD_DESC* standard_desc(const PAK_PIN* pin);
bool has_reference_voltage(const DEV_IO_STANDARD_DESC* desc);
// Input classes by the standard's voltage value: the LVDS-tile class of a
// standard without VREF (TTL18), and the 3-V buffer's classes with and
// without VREF. Other values write "Unknown voltage enum: %i" and are the
// internal error "Unknown voltage enum".
ZEB_MICRO_TNODES_ENUM lvds_tile_input_class(int voltage, const char* source);
ZEB_MICRO_TNODES_ENUM three_volt_input_class(int voltage, bool with_vref, const char* source);
// Volts of SUPPLY at CORNER: the nominal row (2) at the nominal corner, else
// the row of PROCESS; not above 0 is "Could not retrieve voltage".
double supply_voltage(const PAK_PIN* pin, int corner, ZEB_PROCESS_ENUM process, DEV_POWER_SUPPLY_ENUM supply,
                      const char* source);
// The pin's termination voltage of its board model: half or all of VCCIO
// (asked only then) when it tracks VCCIO, else its number.
double termination_voltage(const PAK_PIN* pin, const std::function<double()>& vccio);
// CLK for a clock pad (boolean 9), CFG for a configuration pad (126), else
// USR.
ZEB_MICRO_TNODES_ENUM io_cell_type(const PAK_PIN* pin, const char* source);

// ---- DAG answers ------------------------------------------------------------

// Both input slews of the pin; one of 0 or less (the fit would be infinite)
// is an internal error naming the pin.
std::pair<double, double> positive_input_slews(const PAK_PIN* pin, const char* source);
// trunc(A + B / sqrt(slew) + C / slew) of EDGE under DELAY.
int input_delay_fit(const ZEB_BUFFER_DAG* dag, const void* delay, ZEB_MICRO_TNODES_ENUM edge, double slew,
                    const char* source);
// New results: the fitted delays plus the truncated wire sums (both scaled
// by FACTOR unless it is 1), and the wire adders in seconds times FACTOR.
ZEB_SIMULATION_RESULTS* input_timing_results(int rise, int fall, double wire_rise, double wire_fall,
                                             double factor);
// New results with the output enable and disable times read at the root
// under location, standard, strength and slew (DAG units).
ZEB_SIMULATION_RESULTS* output_enable_results(const ZEB_BUFFER_DAG* dag, ZEB_MICRO_TNODES_ENUM location,
                                              ZEB_MICRO_TNODES_ENUM standard, ZEB_MICRO_TNODES_ENUM strength,
                                              ZEB_MICRO_TNODES_ENUM slew, const char* source);

} // namespace zeb_buffer
