/*
 * Answers questions about the compiler's settings, called variables, from tables built into the
 * program. A query by id goes through find, which searches the catalogue by binary search, and
 * then reads one field of the row or falls back to a fixed answer for an unknown id. Queries by
 * name fold the text to upper case and scan. Enumerated values have a shared word list and, for a
 * few variables, a list of their own that takes its place. The tables are built at first use and
 * are constant after that, so pointers into them stay good while the program runs.
 */
#include "db_wob/wob_variable.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace {

// One row of the catalogue. The rows are filled by position, so the order of the fields is part of
// the table: a field added in the middle means a change to each row, and two neighbouring fields
// of the same type can be swapped without a complaint from the compiler.
struct WOB_VARIABLE_INFO {
    // The search key of find: unique, and ascending from row to row.
    int id;
    // Written in upper case without the "WOB_VARIABLE_TYPE_" prefix, because name lookup compares
    // it with text that has been folded and stripped that way.
    const char* user_name;
    const char* ui_name;
    int value_type;
    bool takes_target;
    // Independent of takes_target: DUPLICATE_ATOM has both set, while PR_BASE_BLOCK_FILE takes
    // several values but no target.
    bool multiple_values;
    // Set for the two path settings, MULTICYCLE and CUT_PATH, which also take a target.
    bool src_dest;
    std::vector<int> section_types; // empty: the project section only
    std::vector<int> families;      // empty: every family
    unsigned long long traits;      // bit n = trait n
    const char* file_kind; // what a file-valued variable names
    // Empty in the rows whose traits are 0 and filled in the others, so a new row with FIT traits
    // should name an action as well.
    const char* smart_action;
};

// Short names for the rows below. The first seven are value types and P, R and C are section
// types, but they are all plain int, so a letter of the wrong kind in the value type column or the
// section list still compiles.
constexpr int B = WOB_VALUE_TYPE_BOOL;
constexpr int S = WOB_VALUE_TYPE_STRING;
constexpr int F = WOB_VALUE_TYPE_FILE;
constexpr int I = WOB_VALUE_TYPE_INT;
constexpr int ES = WOB_VALUE_TYPE_ENUM_SET;
constexpr int E = WOB_VALUE_TYPE_ENUM;
constexpr int T = WOB_VALUE_TYPE_TIME;
constexpr int P = WOB_SECTION_TYPE_PROJECT;
constexpr int R = WOB_SECTION_TYPE_REVISION;
constexpr int C = WOB_SECTION_TYPE_CHIP;
// Family numbers, in the same numbering that callers pass to wob_variable_includes_family. A row
// that lists families uses these, and its setting is refused for the families it leaves out.
constexpr int KORVEL_A = 25;
constexpr int KORVEL = 45;
constexpr int MIRADONTE_A = 15;
constexpr int MIRADONTE = 47;

// Trait 1: read by the fitter. Trait 2: changing it needs a new fit.
constexpr unsigned FIT = (1u << 1) | (1u << 2);
// Board trace settings: the symbolic or non-positive values a setting
// admits besides a positive number (trait 55 "short", 56 "half vccio" and
// "vccio", 57 "open", 58 zero, 59 a negative number).
constexpr unsigned long long BOARD_SHORT = 1ull << 55;
// The suffix matters: bits 55 to 59 lie outside a 32-bit unsigned, so a plain 1u shifted this far
// would be undefined. For the same reason the traits field is an unsigned long long.
constexpr unsigned long long BOARD_TRACKING = 1ull << 56;
constexpr unsigned long long BOARD_OPEN = 1ull << 57;
constexpr unsigned long long BOARD_ZERO = 1ull << 58;
constexpr unsigned long long BOARD_NEGATIVE = 1ull << 59;
// The groups below add to FIT the special values that one kind of board setting admits. A shunt
// resistor may be left open, so for BOARD_MODEL_NEAR_PULLUP_R traits 1, 2 and 57 test true and
// trait 55, "short", tests false.
constexpr unsigned long long BOARD_SHUNT_R = FIT | BOARD_OPEN;
// The near series capacitance, 1741, uses this group too, so a change here reaches it as well as
// the series resistors.
constexpr unsigned long long BOARD_SERIES_R = FIT | BOARD_SHORT;
constexpr unsigned long long BOARD_CAPACITOR = FIT | BOARD_OPEN | BOARD_ZERO;
// A line may have zero length, capacitance or inductance, but none of the symbolic values.
constexpr unsigned long long BOARD_LINE = FIT | BOARD_ZERO;
// The termination voltage is the one group that admits the supply words and a negative number;
// "short" is the only special value it leaves out.
constexpr unsigned long long BOARD_VOLTAGE = FIT | BOARD_OPEN | BOARD_TRACKING | BOARD_ZERO | BOARD_NEGATIVE;

// The catalogue of variables, shared by the lookups by id and by name. Rows must stay in ascending
// order of id: find relies on it, and a row out of place could be missed by id while the name scan
// still finds it. A new row belongs at its number, not at the end; 1750, for instance, goes
// between 1747 and 1800.
const std::vector<WOB_VARIABLE_INFO>& catalogue()
{
    // Built once, when the first lookup needs it, and kept until the program ends. In each row the
    // three flags after the value type are target, multiple values and source/destination, in that
    // order; then come the sections, the families (an empty list admits them all), the traits, the
    // file kind and the action. DUPLICATE_ATOM reads true, true, false: it takes a target and
    // several values, but no source and destination.
    static const std::vector<WOB_VARIABLE_INFO> table = {
        {139, "PROJECT_OUTPUT_DIRECTORY", "Project Output Directory", S, false, false, false, {P}, {}, 0, "directory", ""},
        {189, "LOCATION", "Location", S, true, false, false, {C}, {}, FIT, "", "place"},
        {242, "BOARD_TRACE_DELAY", "Board Trace Delay", T, true, false, false, {C}, {}, FIT, "", "timing"},
        {253, "AUTO_REGISTER_DUPLICATION", "Auto Register Duplication", B, false, false, false, {R}, {}, FIT, "", "fit"},
        {301, "IO_FIXED_PIN_DELAY", "I/O Fixed Pin Delay", B, true, false, false, {C}, {}, FIT, "", "timing"},
        {308, "ENABLE_INIT_DONE_OUTPUT", "Enable INIT_DONE Output", B, false, false, false, {P}, {}, FIT, "", "fit"},
        {309, "ENABLE_DEVICE_WIDE_RESET", "Enable Device-Wide Reset", B, false, false, false, {P}, {KORVEL_A, KORVEL}, FIT, "", "fit"},
        {313, "EMULATION_FLOW", "Emulation Flow", B, false, false, false, {R}, {}, FIT, "", "fit"},
        {355, "FAMILY", "Device Family", S, false, false, false, {P}, {}, FIT, "", "compile"},
        {494, "MAX_FANOUT", "Maximum Fan-Out", I, true, false, false, {C}, {}, FIT, "", "fit"},
        {518, "IGNORE_MAX_FANOUT", "Ignore Maximum Fan-Out", B, true, false, false, {C}, {}, FIT, "", "fit"},
        {570, "PR_POF_ID_REGISTER", "PR Programming-File ID Register", B, true, false, false, {C, WOB_SECTION_TYPE_GENERATED}, {}, FIT, "", "fit"},
        {571, "HIERARCHICAL_PR_POF_ID", "Hierarchical PR Programming-File ID", B, false, false, false, {P}, {}, FIT, "", "fit"},
        {572, "STATIC_PR_POF_ID", "Static-Region PR Programming-File ID", B, false, false, false, {P}, {}, FIT, "", "fit"},
        {589, "DISALLOW_RAW_IOPLL", "Disallow Raw I/O PLL Primitives", B, false, false, false, {P}, {}, FIT, "", "fit"},
        {595, "WRITE_EQUIVALENCE_SCRIPTS", "Write Equivalence Scripts", B, false, false, false, {P}, {}, 0, "", ""},
        {620, "PLL_DELAY_CHAIN_MODE", "PLL Delay Chain Mode", E, true, false, false, {C}, {}, FIT, "", "fit"},
        {625, "PLL_COMPENSATED_OUTPUT", "PLL Compensated Output", B, true, false, false, {C}, {MIRADONTE_A, MIRADONTE, KORVEL_A, KORVEL}, FIT, "", "fit"},
        {626, "KEEP_COUNTER", "Keep Counter", B, true, false, false, {C}, {}, FIT, "", "fit"},
        {649, "IO_TOGGLE_CLASS", "I/O Toggle Class", E, true, false, false, {C}, {}, FIT, "", "fit"},
        {658, "IO_BANK_VCCIO", "I/O Bank VCCIO", S, false, false, false, {WOB_SECTION_TYPE_IO_BANK}, {}, FIT, "", "fit"},
        {711, "DEVICE_INITIALIZATION_CLOCK", "Device Initialization Clock Source", E, false, false, false, {P}, {MIRADONTE_A, MIRADONTE, KORVEL_A, KORVEL}, FIT, "", "fit"},
        {726, "DATA0_MODE", "DATA0 Pin Mode", E, false, false, false, {P}, {}, FIT, "", "fit"},
        {753, "OPTIMIZE_HOLD_TIMING", "Optimize Hold Timing", E, false, false, false, {P}, {}, FIT, "", "fit"},
        {754, "FAST_CORNER_ANALYSIS", "Fast Corner Analysis", B, false, false, false, {P}, {}, FIT, "", "timing"},
        {763, "PHYSICAL_SYNTHESIS_EFFORT", "Physical Synthesis Effort", E, false, false, false, {P}, {}, FIT, "", "fit"},
        {765, "TIMING_DRIVEN_COMPILE", "Timing-Driven Compilation", E, false, false, false, {P}, {}, FIT, "", "fit"},
        {768, "MERGE_DSP_BLOCKS", "Merge DSP Blocks", B, false, false, false, {P}, {}, FIT, "", "fit"},
        {781, "SEED", "Fitter Seed", I, false, false, false, {P}, {}, FIT, "", "fit"},
        {785, "P2C_REGISTER_DEPOPULATION", "Periphery-to-Core Register Depopulation", E, true, false, false, {C}, {}, FIT, "", "fit"},
        {786, "C2P_REGISTER_DEPOPULATION", "Core-to-Periphery Register Depopulation", E, true, false, false, {C}, {}, FIT, "", "fit"},
        {787, "TRANSFER_OPTIMIZATION", "Transfer Optimization", E, true, false, false, {C}, {}, FIT, "", "fit"},
        {788, "UIB_TRANSFER", "UIB Transfer", ES, true, false, false, {C}, {}, FIT, "", "fit"},
        {789, "PERIPHERY_TO_CORE_MAX_WIRES", "Max Wires for Periphery Core Transfer", I, true, false, false, {C}, {}, FIT, "", "fit"},
        {790, "PERIPHERY_TO_CORE_NO_TOUCH_MAX_WIRES", "No-Touch Max Wires for Periphery Core Transfer", I, true, false, false, {C}, {}, FIT, "", "fit"},
        {791, "PERIPHERY_TO_CORE_MIN_WIRES", "Min Wires for Periphery Core Transfer", I, true, false, false, {C}, {}, FIT, "", "fit"},
        {792, "PERIPHERY_TO_CORE_MAX_DELAY", "Max Delay for Periphery Core Transfer", T, true, false, false, {C}, {}, FIT, "", "fit"},
        {793, "PERIPHERY_TO_CORE_MIN_DELAY", "Min Delay for Periphery Core Transfer", T, true, false, false, {C}, {}, FIT, "", "fit"},
        {794, "CORE_TO_PERIPHERY_MAX_WIRES", "Max Wires for Core Periphery Transfer", I, true, false, false, {C}, {}, FIT, "", "fit"},
        {795, "PERIPHERY_ROUTING", "Periphery Routing", E, true, false, false, {C}, {}, FIT, "", "fit"},
        {796, "CORE_TO_PERIPHERY_NO_TOUCH_MAX_WIRES", "No-Touch Max Wires for Core Periphery Transfer", I, true, false, false, {C}, {}, FIT, "", "fit"},
        {797, "CORE_TO_PERIPHERY_MIN_WIRES", "Min Wires for Core Periphery Transfer", I, true, false, false, {C}, {}, FIT, "", "fit"},
        {798, "CORE_TO_PERIPHERY_MAX_DELAY", "Max Delay for Core Periphery Transfer", T, true, false, false, {C}, {}, FIT, "", "fit"},
        {799, "CORE_TO_PERIPHERY_MIN_DELAY", "Min Delay for Core Periphery Transfer", T, true, false, false, {C}, {}, FIT, "", "fit"},
        {814, "IO_CURRENT_STRENGTH", "Current Strength", S, true, false, false, {C}, {}, FIT, "", "fit"},
        {839, "IO_STANDARD", "I/O Standard", S, true, false, false, {C}, {}, FIT, "", "fit"},
        {840, "IO_VREF_MODE", "I/O VREF Mode", E, true, false, false, {C}, {}, FIT, "", "fit"},
        {841, "IO_VREF_SETTING", "I/O VREF Setting", I, true, false, false, {C}, {}, FIT, "", "fit"},
        {845, "IO_PAD_OPTION", "I/O Pad Option", B, true, false, false, {C}, {}, FIT, "", "fit"},
        {846, "ENABLE_BUS_HOLD", "Bus Hold", B, true, false, false, {C}, {}, FIT, "", "fit"},
        {855, "AUTO_DELAY_CHAINS", "Auto Delay Chains", B, false, false, false, {P}, {}, FIT, "", "fit"},
        {856, "AUTO_DELAY_CHAINS_HIGH_FANOUT", "Auto Delay Chains for High Fan-Out Input Pins", E, false, false, false, {P}, {}, FIT, "", "fit"},
        {866, "DUPLICATE_ATOM", "Duplicate Atom", S, true, true, false, {C}, {}, FIT, "", "fit"},
        {891, "ROUTING_CONSTRAINT_FILE", "Routing Constraint File", F, false, false, false, {P}, {}, FIT, "routing constraints", "route"},
        {893, "IO_PLACEMENT_OPTIMIZATION", "I/O Placement Optimization", B, false, false, false, {P}, {}, FIT, "", "fit"},
        {915, "FITTER_EFFORT", "Fitter Effort", E, false, false, false, {P}, {}, FIT, "", "fit"},
        {927, "REGISTER_PACKING", "Register Packing", E, true, false, false, {C}, {}, FIT, "", "fit"},
        {967, "WEAK_PULL_UP", "Weak Pull-Up Resistor", S, true, false, false, {C}, {}, FIT, "", "fit"},
        {968, "WEAK_PULL_DOWN", "Weak Pull-Down Resistor", S, true, false, false, {C}, {}, FIT, "", "fit"},
        {978, "DQS_WIDTH", "DQS Width", E, true, false, false, {C}, {}, FIT, "", "fit"},
        {982, "DQ_GROUP", "DQ Group", E, true, false, false, {C}, {}, FIT, "", "fit"},
        {985, "INPUT_TERMINATION", "Input Termination", S, true, false, false, {C}, {}, FIT, "", "fit"},
        {986, "OUTPUT_TERMINATION", "Output Termination", S, true, false, false, {C}, {}, FIT, "", "fit"},
        {987, "IO_SLEW_RATE_SETTING", "I/O Slew Rate Setting", I, true, false, false, {C}, {}, FIT, "", "fit"},
        {989, "PREEMPHASIS_SETTING", "Pre-Emphasis Setting", I, true, false, false, {C}, {}, FIT, "", "fit"},
        {990, "VOD_SETTING", "Differential Output Voltage Setting", I, true, false, false, {C}, {}, FIT, "", "fit"},
        {1017, "CONFIGURATION_VCCIO_LEVEL", "Configuration Voltage", S, false, false, false, {P}, {KORVEL_A, KORVEL}, FIT, "", "fit"},
        {1021, "RESERVE_PIN", "Reserve Pin", S, true, false, false, {C}, {}, FIT, "", "fit"},
        {1024, "CRC_ERROR_OPEN_DRAIN", "CRC Error Open Drain", B, false, false, false, {P}, {KORVEL_A, KORVEL}, FIT, "", "fit"},
        {1052, "PR_POF_ID_CHECK", "PR Programming-File ID Check", B, false, false, false, {P}, {}, FIT, "", "fit"},
        {1058, "ENABLE_TRI_STATE_SPI", "Tri-State SPI Pins", B, false, false, false, {P}, {}, FIT, "", "fit"},
        {1075, "PERIPHERY_SEED", "Periphery Placement Seed", I, false, false, false, {P}, {}, FIT, "", "fit"},
        {1089, "PLL_OUTPUT_COUNTER_DELAY_SETTING", "PLL Output Counter Delay Chain Setting", I, true, false, false, {C}, {MIRADONTE_A, MIRADONTE, KORVEL_A, KORVEL}, FIT, "", "fit"},
        {1090, "PLL_INPUT_FEEDBACK_DELAY_SETTING", "PLL Input/Feedback Delay Chain Setting", I, true, false, false, {C}, {MIRADONTE_A, MIRADONTE, KORVEL_A, KORVEL}, FIT, "", "fit"},
        {1091, "PLL_LVDS_DELAY_SETTING", "PLL LVDS Delay Chain Setting", I, true, false, false, {C}, {MIRADONTE_A, MIRADONTE, KORVEL_A, KORVEL}, FIT, "", "fit"},
        {1099, "PARTITION_PIN", "Partition Pin", B, true, false, false, {WOB_SECTION_TYPE_PARTITION}, {}, FIT, "", "fit"},
        {1104, "IO_3V_COMPATIBLE", "3 V Compatible I/O", B, true, false, false, {C}, {}, FIT, "", "fit"},
        {1106, "PARTIAL_RECONFIGURATION_ID", "Partial Reconfiguration ID", S, true, false, false, {C, WOB_SECTION_TYPE_GENERATED}, {}, FIT, "", "fit"},
        {1107, "ENABLE_FORMAL_VERIFICATION", "Enable Formal Verification", B, false, false, false, {P}, {}, 0, "", ""},
        {1113, "EARLY_RESYNTHESIS", "Early Resynthesis", B, false, false, false, {P}, {MIRADONTE_A, MIRADONTE}, FIT, "", "fit"},
        {1114, "PR_SECURE_MASKS", "Partial Reconfiguration Secure Masks", B, false, false, false, {P}, {}, FIT, "", "fit"},
        {1117, "ENABLE_INTERMEDIATE_SNAPSHOTS", "Enable Intermediate Snapshots", B, false, false, false, {P}, {}, 0, "", ""},
        {1119, "HYPER_RETIMING", "Hyper Retiming", E, true, false, false, {C}, {}, FIT, "", "fit"},
        {1121, "HOLD_FIXUP_AFTER_RETIMING", "Hold Fix-Up After Retiming", E, true, false, false, {C}, {}, FIT, "", "fit"},
        {1122, "CLOCK_ROUTE_LOCATION", "Clock Route Location", S, true, false, false, {C}, {}, FIT, "", "route"},
        {1123, "ULTRA_RETIMER", "Ultra Retimer", B, false, false, false, {P}, {}, FIT, "", "fit"},
        {1297, "STRICT_PARTITION_REGIONS", "Strict Partition Regions", B, false, false, false, {P}, {}, FIT, "", "fit"},
        {1306, "PR_BASE_REVISION_FILE", "PR Base Revision File", S, false, false, false, {P, WOB_SECTION_TYPE_GENERATED}, {}, FIT, "", "assemble"},
        {1307, "PR_BASE_BLOCK_FILE", "PR Base Block File", S, false, true, false, {P, WOB_SECTION_TYPE_GENERATED}, {}, FIT, "", "assemble"},
        {1428, "PROBE_ROUTING_OVERUSE", "Probe Routing May Overuse", B, false, false, false, {P}, {}, FIT, "", "route"},
        {1442, "ALLOW_ROUTING_OVERUSE", "Allow Routing Overuse", B, false, false, false, {P}, {}, FIT, "", "route"},
        {1510, "PIN_ATTRIBUTE", "Pin Attribute", S, true, true, false, {C}, {}, FIT, "", "fit"},
        {1704, "SINK_LUT_INSERTION", "Sink LUT Insertion", B, true, false, false, {C}, {}, FIT, "", "fit"},
        {1707, "PR_WIRELUT", "PR Wire-LUT", B, true, false, false, {C}, {}, FIT, "", "fit"},
        {1714, "PARTITION_REGION", "Partition Region", I, true, false, false, {C}, {}, FIT, "", "fit"},
        {1719, "FAST_PRESERVE", "Fast Preserve", S, true, false, false, {P, C}, {}, FIT, "", "compile"},
        {1724, "OUTPUT_IO_TIMING_NEAR_END_VMEAS", "Output I/O Timing Near-End Vmeas", S, true, false, false, {C}, {}, FIT, "", "timing"},
        {1725, "OUTPUT_IO_TIMING_FAR_END_VMEAS", "Output I/O Timing Far-End Vmeas", S, true, false, false, {C}, {}, FIT, "", "timing"},
        {1726, "BOARD_MODEL_NEAR_PULLUP_R", "Board Trace Near Pull-up Resistance", S, true, false, false, {C}, {}, BOARD_SHUNT_R, "", "timing"},
        {1727, "BOARD_MODEL_NEAR_PULLDOWN_R", "Board Trace Near Pull-down Resistance", S, true, false, false, {C}, {}, BOARD_SHUNT_R, "", "timing"},
        {1728, "BOARD_MODEL_NEAR_C", "Board Trace Near Capacitance", S, true, false, false, {C}, {}, BOARD_CAPACITOR, "", "timing"},
        {1729, "BOARD_MODEL_NEAR_SERIES_R", "Board Trace Near Series Resistance", S, true, false, false, {C}, {}, BOARD_SERIES_R, "", "timing"},
        {1730, "BOARD_MODEL_NEAR_TLINE_C_PER_LENGTH", "Board Trace Near Line Capacitance per Length", S, true, false, false, {C}, {}, BOARD_LINE, "", "timing"},
        {1731, "BOARD_MODEL_NEAR_TLINE_L_PER_LENGTH", "Board Trace Near Line Inductance per Length", S, true, false, false, {C}, {}, BOARD_LINE, "", "timing"},
        {1732, "BOARD_MODEL_NEAR_TLINE_LENGTH", "Board Trace Near Line Length", S, true, false, false, {C}, {}, BOARD_LINE, "", "timing"},
        {1733, "BOARD_MODEL_TLINE_C_PER_LENGTH", "Board Trace Far Line Capacitance per Length", S, true, false, false, {C}, {}, BOARD_LINE, "", "timing"},
        {1734, "BOARD_MODEL_TLINE_L_PER_LENGTH", "Board Trace Far Line Inductance per Length", S, true, false, false, {C}, {}, BOARD_LINE, "", "timing"},
        {1735, "BOARD_MODEL_TLINE_LENGTH", "Board Trace Far Line Length", S, true, false, false, {C}, {}, BOARD_LINE, "", "timing"},
        {1736, "BOARD_MODEL_FAR_SERIES_R", "Board Trace Far Series Resistance", S, true, false, false, {C}, {}, BOARD_SERIES_R, "", "timing"},
        {1737, "BOARD_MODEL_FAR_C", "Board Trace Far Capacitance", S, true, false, false, {C}, {}, BOARD_CAPACITOR, "", "timing"},
        {1738, "BOARD_MODEL_FAR_PULLUP_R", "Board Trace Far Pull-up Resistance", S, true, false, false, {C}, {}, BOARD_SHUNT_R, "", "timing"},
        {1739, "BOARD_MODEL_FAR_PULLDOWN_R", "Board Trace Far Pull-down Resistance", S, true, false, false, {C}, {}, BOARD_SHUNT_R, "", "timing"},
        {1740, "BOARD_MODEL_TERMINATION_V", "Board Trace Termination Voltage", S, true, false, false, {C}, {}, BOARD_VOLTAGE, "", "timing"},
        {1741, "BOARD_MODEL_NEAR_SERIES_C", "Board Trace Near Series Capacitance", S, true, false, false, {C}, {}, BOARD_SERIES_R, "", "timing"},
        {1742, "BOARD_MODEL_NEAR_DIFFERENTIAL_R", "Board Trace Near Differential Resistance", S, true, false, false, {C}, {}, BOARD_SHUNT_R, "", "timing"},
        {1743, "BOARD_MODEL_FAR_DIFFERENTIAL_R", "Board Trace Far Differential Resistance", S, true, false, false, {C}, {}, BOARD_SHUNT_R, "", "timing"},
        {1744, "BOARD_MODEL_NAME", "Board Model Name", S, true, false, false, {C}, {}, FIT, "", "timing"},
        {1745, "BOARD_DESCRIPTION_FILE", "Board Description File", F, true, false, false, {C}, {}, FIT, "board", "timing"},
        {1746, "BOARD_DESCRIPTION_SIGNAL", "Board Description Signal", S, true, false, false, {C}, {}, FIT, "", "timing"},
        {1747, "BOARD_DESCRIPTION_MODEL", "Board Description Model", S, true, false, false, {C}, {}, FIT, "", "timing"},
        {1800, "MULTICYCLE", "Multicycle", I, true, false, true, {C}, {}, FIT, "", "timing"},
        {1801, "CUT_PATH", "Cut Path", B, true, false, true, {C}, {}, FIT, "", "timing"},
        {1811, "OUTPUT_DELAY_CHAIN", "Output Delay Chain", I, true, false, false, {C}, {}, FIT, "", "fit"},
        {1812, "OE_DELAY_CHAIN", "Output Enable Delay Chain", I, true, false, false, {C}, {}, FIT, "", "fit"},
        {1813, "INPUT_DELAY_CHAIN", "Input Delay Chain", I, true, false, false, {C}, {}, FIT, "", "fit"},
        {1814, "IO_12_LANE_INPUT_DELAY_CHAIN", "I/O Lane Input Delay Chain", I, true, false, false, {C}, {}, FIT, "", "fit"},
        {1815, "TCOE_DELAY_CHAIN", "Output Enable Delay", B, true, false, false, {C}, {}, FIT, "", "fit"},
        {2001, "DEVICE", "Device", S, false, false, false, {P}, {}, FIT, "", "compile"},
        {2002, "PARTITION_MEMBER_PATH", "Partition Member Path", S, true, false, false, {WOB_SECTION_TYPE_PARTITION}, {}, FIT, "", "compile"},
        {2003, "RECONFIGURABLE_REGION_PARTITION", "Reconfigurable Region Partition", B, true, false, false, {WOB_SECTION_TYPE_PARTITION}, {}, FIT, "", "compile"},
        {2004, "VIRTUAL_PIN", "Virtual Pin", B, true, false, false, {C}, {}, FIT, "", "fit"},
        {2005, "SLEW_RATE", "Slew Rate", I, true, false, false, {C}, {}, FIT, "", "fit"},
        {2006, "GLOBAL_ROUTING_USE", "Global Routing Use", E, true, false, false, {C}, {}, FIT, "", "fit"},
        {2007, "FMAX_REQUIREMENT", "Fmax Requirement", I, true, false, false, {C, P}, {}, FIT, "", "timing"},
        {2101, "CORRAL_REGION_STATE", "Corral Region State", S, false, false, false, {WOB_SECTION_TYPE_CORRAL_REGION}, {}, FIT, "", "fit"},
        {2102, "CORRAL_REGION_ORIGIN", "Corral Region Origin", S, false, false, false, {WOB_SECTION_TYPE_CORRAL_REGION}, {}, FIT, "", "fit"},
        {2103, "CORRAL_REGION_WIDTH", "Corral Region Width", I, false, false, false, {WOB_SECTION_TYPE_CORRAL_REGION}, {}, FIT, "", "fit"},
        {2104, "CORRAL_REGION_HEIGHT", "Corral Region Height", I, false, false, false, {WOB_SECTION_TYPE_CORRAL_REGION}, {}, FIT, "", "fit"},
        {2105, "CORRAL_REGION_PARENT", "Corral Region Parent", S, false, false, false, {WOB_SECTION_TYPE_CORRAL_REGION}, {}, FIT, "", "fit"},
        {2106, "CORRAL_REGION_RESERVED", "Corral Region Reserved", B, false, false, false, {WOB_SECTION_TYPE_CORRAL_REGION}, {}, FIT, "", "fit"},
        {2107, "CORRAL_REGION_MEMBER", "Corral Region Member", S, true, false, false, {WOB_SECTION_TYPE_CORRAL_REGION}, {}, FIT, "", "fit"},
        {2201, "MUV_CLOCK_PERIOD", "Clock Period", S, true, false, false, {C}, {}, FIT, "", "timing"},
        {2411, "POST_FIT_TAP", "Post-Fit Tap", S, true, false, false, {C}, {}, FIT, "", "fit"},
        {2501, "EDA_NETLIST_WRITER_OUTPUT_DIR", "EDA Netlist Writer Output Directory", S, false, false, false, {P}, {}, 0, "directory", ""},
        {2502, "EDA_NETLIST_WRITER_NETLIST_TYPE", "EDA Netlist Writer Netlist Type", I, false, false, false, {P}, {}, 0, "", ""},
        {2503, "USE_YEM_DATABASES", "Keep Compile Databases as Archives", B, false, false, false, {P}, {}, 0, "", ""},
    };
    return table;
}

// Returns the row of a variable, or null for an id the catalogue doesn't have. Callers must test
// for null before they read a field. The pointer leads into the static table, so it is not to be
// freed and may be kept.
const WOB_VARIABLE_INFO* find(int variable)
{
    const auto& table = catalogue();
    // lower_bound gives the first row whose id is not less than the one asked for, which need not
    // be an equal one: a search for 190 stops at the row of 242.
    auto it = std::lower_bound(table.begin(), table.end(), variable,
                               [](const WOB_VARIABLE_INFO& v, int id) { return v.id < id; });
    // The end test has to come first, since 4000 lies past the last row and there is no row to
    // read; the id test then turns a near miss into null.
    return it != table.end() && it->id == variable ? &*it : nullptr;
}

std::string upper(const std::string& text)
{
    std::string out = text;
    // toupper is only defined for EOF and values an unsigned char can hold, so a char that may be
    // negative is converted first. Without the cast a byte above 127 could give undefined
    // behaviour.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The words shared by enumerated variables without a list of their own, by value. Words must be in
// upper case and unique: the reverse lookup folds its input and returns the first match in
// ascending order of value. Spaces count, so "GLOBAL CLOCK" is found and "GLOBAL_CLOCK" is not.
const std::map<int, std::string>& enum_names()
{
    static const std::map<int, std::string> names = {
        {0, "OFF"},          {1, "ON"},          {2, "LCELL_PERIPHERY_ROUTER"},
        {3, "NORMAL"},       {52, "UIB_TRANSFER"}, {85, "AUTO"},
        {101, "EXTRA"},      {155, "DIFFERENTIAL"}, {199, "ALL_PATHS"},
        {261, "FAST_FIT"},   {262, "AUTO_FIT"},   {263, "STANDARD_FIT"}, {272, "NONE"},
        {491, "NETLIST_ONLY"},
        {300, "GLOBAL CLOCK"}, {301, "REGIONAL CLOCK"}, {302, "PERIPHERY CLOCK"},
    };
    return names;
}

// The enumerated variables that take words of their own, not every name of
// the list above: each word with its value.
const std::map<int, std::vector<std::pair<int, std::string>>>& variable_words()
{
    // A word can stand for different values under different variables, so a value means something
    // only together with its variable. "ON" is 101 for 765, 2 for 856 and 1 in the shared list; 3
    // is "OFF" for both of these variables but "NORMAL" in the shared list. A variable with an
    // entry here no longer takes the shared words, so the entry must hold each word it accepts. An
    // entry doesn't depend on the value type: 1021 has one although its row says string.
    static const std::map<int, std::vector<std::pair<int, std::string>>> words = {
        // The PLL's delay chains: set by the delay-chain optimiser, or kept
        // as they are (the PLL affects no timing edge the optimiser weighs).
        {620, {{85, "AUTO"}, {144, "KEEP"}}},
        // High fan-out input pins: their delay chains optimised too, or kept.
        {856, {{2, "ON"}, {3, "OFF"}}},
        // Timing-driven compilation: off, on, or on in its second mode
        // (known by its number only).
        {765, {{101, "ON"}, {3, "OFF"}, {102, "102"}}},
        // The fitter's effort: a fast fit, an auto fit where the family has
        // one, or the standard fit at full effort.
        {915, {{261, "FAST_FIT"}, {262, "AUTO_FIT"}, {263, "STANDARD_FIT"}}},
        // A reserved pin: how the pad is left.
        {1021,
         {{12, "AS INPUT TRI-STATED"},
          {13, "AS OUTPUT DRIVING GROUND"},
          {14, "AS OUTPUT DRIVING VCC"},
          {15, "AS OUTPUT DRIVING AN UNSPECIFIED SIGNAL"},
          {16, "AS VREF"},
          {17, "AS NETSOUNDER OUTPUT"},
          {18, "AS BIDIRECTIONAL"}}},
    };
    return words;
}

// Section names in both directions. The project section is spelled "GLOBAL", so the text "PROJECT"
// names no section.
const std::map<int, std::string>& section_names()
{
    static const std::map<int, std::string> names = {
        {WOB_SECTION_TYPE_PROJECT, "GLOBAL"},
        {WOB_SECTION_TYPE_REVISION, "REVISION"},
        {WOB_SECTION_TYPE_IO_BANK, "IO_BANK"},
        {WOB_SECTION_TYPE_BOARD, "BOARD"},
        {WOB_SECTION_TYPE_CHIP, "CHIP"},
        {WOB_SECTION_TYPE_GENERATED, "GENERATED"},
        {WOB_SECTION_TYPE_DEFAULT_TIMING_REQUIREMENTS, "DEFAULT_TIMING_REQUIREMENTS"},
        {WOB_SECTION_TYPE_PARTITION, "PARTITION"},
        {WOB_SECTION_TYPE_CORRAL_REGION, "CORRAL_REGION"},
    };
    return names;
}

} // namespace

// An unknown id counts as a plain string, so a caller that must tell it from a real string
// variable has to check in another way, for example by an empty user name.
int wob_get_value_type(int variable)
{
    const WOB_VARIABLE_INFO* v = find(variable);
    return v ? v->value_type : WOB_VALUE_TYPE_STRING;
}

// An empty result means that the id is unknown, since each row of the catalogue has a name.
std::string wob_get_variable_user_name(int variable)
{
    const WOB_VARIABLE_INFO* v = find(variable);
    return v ? v->user_name : "";
}

std::string wob_get_variable_ui_name_string(int variable)
{
    const WOB_VARIABLE_INFO* v = find(variable);
    return v ? v->ui_name : "";
}

// Adds the prefix that wob_string_to_variable_type_enum takes off again: 781 gives
// "WOB_VARIABLE_TYPE_SEED", and that text reads back as 781. An unknown id gives an empty string,
// not a bare prefix.
std::string wob_variable_type_to_string(int variable)
{
    const WOB_VARIABLE_INFO* v = find(variable);
    return v ? std::string("WOB_VARIABLE_TYPE_") + v->user_name : "";
}

// Reads a variable's name in upper or lower case, with or without the prefix. Catalogue names are
// tried first and second names after them, so a second name can't hide a variable's own name. Text
// that matches neither gives WOB_VARIABLE_TYPE_NONE.
int wob_string_to_variable_type_enum(const std::string& name)
{
    std::string key = upper(name);
    const std::string prefix = "WOB_VARIABLE_TYPE_";
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // a leading prefix. It runs on the folded text, which is why the prefix may come in lower
    // case.
    if (key.rfind(prefix, 0) == 0) key = key.substr(prefix.size());
    // The rows are sorted by id, not by name, so this has to go through them one by one.
    for (const WOB_VARIABLE_INFO& v : catalogue())
        if (key == v.user_name) return v.id;
    // Second names some variables are known by as well.
    static const std::pair<const char*, int> aliases[] = {{"PRPOF_ID_VALUE", 1106}};
    // Second names must be in upper case like the catalogue's. The prefix is already off, so
    // "wob_variable_type_prpof_id_value" reads as 1106 too.
    for (const auto& [alias, id] : aliases)
        if (key == alias) return id;
    return WOB_VARIABLE_TYPE_NONE;
}

// As with the other yes-or-no queries below, an unknown id answers false, which a caller can't
// tell from a known variable that lacks the property.
bool wob_variable_takes_multiple_values(int variable)
{
    const WOB_VARIABLE_INFO* v = find(variable);
    return v && v->multiple_values;
}

bool wob_variable_takes_target(int variable)
{
    const WOB_VARIABLE_INFO* v = find(variable);
    return v && v->takes_target;
}

bool wob_variable_takes_src_dest(int variable)
{
    const WOB_VARIABLE_INFO* v = find(variable);
    return v && v->src_dest;
}

// A row without families fits them all, so LOCATION passes for any number, even one that no row
// mentions. EARLY_RESYNTHESIS lists 15 and 47: 47 passes and 45 doesn't. An unknown variable fits
// no family.
bool wob_variable_includes_family(int variable, int family)
{
    const WOB_VARIABLE_INFO* v = find(variable);
    if (!v) return false;
    return v->families.empty() ||
           std::find(v->families.begin(), v->families.end(), family) != v->families.end();
}

// Returns a copy of the row's list, in the row's order; FAST_PRESERVE gives project, then chip. An
// unknown id answers with the project section, so a result of that kind doesn't prove that the
// variable exists.
std::vector<int> wob_get_variable_section_types(int variable)
{
    const WOB_VARIABLE_INFO* v = find(variable);
    if (!v) return {WOB_SECTION_TYPE_PROJECT};
    return v->section_types;
}

bool wob_test_variable_trait_of(int variable, int trait)
{
    const WOB_VARIABLE_INFO* v = find(variable);
    // Shifting a 64-bit value by a negative count or by 64 and more is undefined, so the range is
    // tested before the shift. FIT is 6, binary 110: trait 1 gives 6 >> 1 = 3, whose low bit is
    // set, while trait 3 gives 0. The & binds tighter than &&, so the bit is taken before the
    // conditions are joined.
    return v && trait >= 0 && trait < 64 && (v->traits >> trait) & 1u;
}

// Gives 0 for an unknown variable, 5 for one whose sections are all partition or corral region,
// and 1 for the rest. PARTITION_PIN and CORRAL_REGION_WIDTH give 5, DEVICE gives 1. One section of
// another kind is enough to bring a variable back to 1.
int wob_get_file_category(int variable)
{
    const WOB_VARIABLE_INFO* v = find(variable);
    if (!v) return 0;
    // all_of is true for an empty list, so without the emptiness test a row that names no section
    // would land in category 5.
    const bool compiler_kept = !v->section_types.empty() &&
                               std::all_of(v->section_types.begin(), v->section_types.end(), [](int t) {
                                   return t == WOB_SECTION_TYPE_PARTITION || t == WOB_SECTION_TYPE_CORRAL_REGION;
                               });
    return compiler_kept ? 5 : 1;
}

// Empty both for an unknown id and for a variable whose row names no action, such as
// USE_YEM_DATABASES.
std::string wob_get_variable_cmp_smart_action_string(int variable)
{
    const WOB_VARIABLE_INFO* v = find(variable);
    return v ? v->smart_action : "";
}

// Knows the shared words only. A value that exists just in a variable's own list, such as 144 for
// "KEEP", gives an empty string, and 3 gives "NORMAL" even where the variable calls it "OFF". For
// those variables use the list from wob_get_variable_enum_words.
std::string wob_enum_type_to_string(int value)
{
    auto it = enum_names().find(value);
    return it == enum_names().end() ? "" : it->second;
}

// The reverse of wob_enum_type_to_string for the shared list: "fast_fit" gives 261. Numbers
// written as text are not accepted here.
int wob_string_to_enum_value(const std::string& name)
{
    std::string key = upper(name);
    for (const auto& [value, text] : enum_names())
        if (text == key) return value;
    return WOB_ENUM_VALUE_INVALID;
}

// Null doesn't mean an error: it says that the variable has no words of its own, and
// wob_variable_word_value takes it as the sign to use the shared list. It is also what an unknown
// id gives. The list belongs to the static table.
const std::vector<std::pair<int, std::string>>* wob_get_variable_enum_words(int variable)
{
    const auto found = variable_words().find(variable);
    return found != variable_words().end() ? &found->second : nullptr;
}

// Turns the text of an enumerated setting into its value under the given variable. The variable
// has to be passed because the same word can differ: "on" gives 101 for 765, 2 for 856 and 1 for a
// variable without its own list.
int wob_variable_word_value(int variable, const std::string& text)
{
    const std::vector<std::pair<int, std::string>>* words = wob_get_variable_enum_words(variable);
    // A variable's own list replaces the shared one and isn't added to it: "normal" gives 3 for
    // 753, which has no list, but is invalid for 620, whose words are AUTO and KEEP.
    if (words == nullptr) return wob_string_to_enum_value(text);
    const std::string key = upper(text);
    // The value itself is accepted as text too, but only in its plain decimal form: for 765 "3"
    // gives 3, while "03" matches nothing. This holds just for variables with their own list; for
    // the others "3" is invalid.
    for (const auto& [value, word] : *words)
        if (word == key || std::to_string(value) == text) return value;
    return WOB_ENUM_VALUE_INVALID;
}

// A section type without an entry gives an empty string, which wob_string_to_section_type reads
// back as invalid.
std::string wob_section_type_to_string(int section_type)
{
    auto it = section_names().find(section_type);
    return it == section_names().end() ? "" : it->second;
}

// Folds case like the other name lookups, so "global" gives the project section. Text without a
// match gives WOB_SECTION_TYPE_INVALID, not the project section that unknown variables fall back
// to.
int wob_string_to_section_type(const std::string& name)
{
    std::string key = upper(name);
    for (const auto& [type, text] : section_names())
        if (text == key) return type;
    return WOB_SECTION_TYPE_INVALID;
}
