// The names of the device library's enumerations (values in dev_enums.h).
#include "vlg_dev/dev_enum_table.h"
#include "vlg_dev/dev_enums.h"

#include "kfm_msg/msg_internal_error.h"

#include <memory>

namespace {

// Builds the name table of one kind with plain new. The caller owns the result; the TABLES
// constructor puts it straight into a unique_ptr. An entry is a value, a debug name and a user
// name, and the user name may be null. The value is written in the entry itself, so an entry's
// position in the list says nothing about its code.
DEV_ENUM_TABLE* make_table(DEV_ENUM_KIND kind)
{
    // With no default label, a compiler that checks enum switches can point out a kind added to
    // DEV_ENUM_KIND without a table here. Each kind below DEV_ENUM_KIND_COUNT needs a case that
    // returns, because the TABLES constructor asks for all of them at the first lookup. One
    // forgotten kind is therefore hit whichever table the caller wanted.
    switch (kind) {
    // Some family names begin with another one: RMQIV with RMQ, KORVELA with KORVEL, MIRADONTEA
    // with MIRADONTE. Code that matches names has to compare the whole text, since a test for the
    // start KORVEL would also accept KORVELA. The user names add spaces, as in "Korvel A", so they
    // cannot be derived from the debug names by changing case.
    case DEV_ENUM_FAMILY:
        return new DEV_ENUM_TABLE("FAMILY_", DEV_FAMILY_MAX,
                                  {{DEV_FAMILY_INVALID, "INVALID", nullptr},
                                   {DEV_FAMILY_LORMA, "LORMA", "Lorma"},
                                   {DEV_FAMILY_TEPLOVGZ, "TEPLOVGZ", "Teplov GZ"},
                                   {DEV_FAMILY_MIRADONTEA, "MIRADONTEA", "Miradonte A"},
                                   {DEV_FAMILY_RMQ, "RMQ", "RMQ"},
                                   {DEV_FAMILY_RMQIV, "RMQIV", "RMQ IV"},
                                   {DEV_FAMILY_KORVELA, "KORVELA", "Korvel A"},
                                   {DEV_FAMILY_KORVEL, "KORVEL", "Korvel"},
                                   {DEV_FAMILY_MIRADONTE, "MIRADONTE", "Miradonte"},
                                   {DEV_FAMILY_GROVANTV, "GROVANTV", "Grovant V"}});
    // Besides the enumerators, the list holds kinds entered by plain number: 281, 286, 287, 1929
    // and 1931. They are named values like the others, so dev_get_element_enums passes 281 on as a
    // cast DEV_ELEMENT_ENUM, while it drops INVALID, GENERIC and PLACER. An entry added here
    // therefore also adds a kind to what that function returns.
    case DEV_ENUM_ELEMENT:
        // The debug name is not always the tail of the enumerator: DEV_ELEMENT_IBUF is IO_INBUF
        // and DEV_ELEMENT_OBUF is IO_OUTBUF. User names are not unique either. LAB_LINE and
        // BLOCK_LINE are both "block input line", so that text cannot be turned back into one
        // kind, and several kinds have no user name at all.
        return new DEV_ENUM_TABLE(
            "ELEMENT_", DEV_ELEMENT_MAX,
            {{DEV_ELEMENT_INVALID, "INVALID", nullptr},
             {DEV_ELEMENT_IO, "IO", "I/O block"},
             {DEV_ELEMENT_LAB, "LAB", "logic array block"},
             {DEV_ELEMENT_IO_BANK, "IO_BANK", "I/O bank"},
             {DEV_ELEMENT_SMALL_EAB, "SMALL_EAB", "small memory block"},
             {DEV_ELEMENT_MEDIUM_EAB, "MEDIUM_EAB", "memory block"},
             {DEV_ELEMENT_LARGE_EAB, "LARGE_EAB", "large memory block"},
             {DEV_ELEMENT_MAC, "MAC", "multiply-accumulate block"},
             {DEV_ELEMENT_RPI, "RPI", nullptr},
             {DEV_ELEMENT_LOCAL_INTERCONNECT, "LOCAL_INTERCONNECT", "local interconnect"},
             {DEV_ELEMENT_H_WIRE_SHORT, "H_WIRE_SHORT", "short horizontal wire"},
             {DEV_ELEMENT_V_WIRE_SHORT, "V_WIRE_SHORT", "short vertical wire"},
             {DEV_ELEMENT_H_WIRE_LONG, "H_WIRE_LONG", "long horizontal wire"},
             {DEV_ELEMENT_LAB_LINE, "LAB_LINE", "block input line"},
             {DEV_ELEMENT_WIRE_MUX, "WIRE_MUX", "wire multiplexer"},
             {281, "LEIM", "block input multiplexer"},
             {DEV_ELEMENT_LAB_RE, "LAB_RE", "LAB port"},
             {DEV_ELEMENT_MAC_RE, "MAC_RE", "DSP block port"},
             {DEV_ELEMENT_EAB_RE, "EAB_RE", "memory block port"},
             {DEV_ELEMENT_IO_RE, "IO_RE", "I/O port"},
             {286, "PIPE_IN", "pipelining input"},
             {287, "PIPE_CHAIN", "pipelining chain element"},
             {DEV_ELEMENT_MPFE_H_OUT, "MPFE_H_OUT", nullptr},
             {DEV_ELEMENT_V_WIRE_LONG, "V_WIRE_LONG", "long vertical wire"},
             {DEV_ELEMENT_CLOCK_SPINE, "CLOCK_SPINE", "clock spine"},
             {DEV_ELEMENT_CLOCK_ROW, "CLOCK_ROW", "row clock"},
             {DEV_ELEMENT_SPINE_TAP_RE, "SPINE_TAP_RE", "spine tap"},
             {DEV_ELEMENT_LCELL_COMB, "LCELL_COMB", "combinational cell"},
             {DEV_ELEMENT_FF, "FF", "register"},
             {DEV_ELEMENT_IBUF, "IO_INBUF", "input buffer"},
             {DEV_ELEMENT_OBUF, "IO_OUTBUF", "output buffer"},
             {DEV_ELEMENT_QX, "QX", "QX block"},
             {DEV_ELEMENT_LUTRAM, "LUTRAM", "LUT RAM cell"},
             {DEV_ELEMENT_IO_PAD, "IO_PAD", "I/O pad"},
             {DEV_ELEMENT_IO_REG, "IO_REG", "I/O register"},
             {DEV_ELEMENT_IO_OUTPUT_ENABLE_PATH, "IO_OUTPUT_ENABLE_PATH", nullptr},
             {DEV_ELEMENT_IO_OUTPUT_PATH, "IO_OUTPUT_PATH", nullptr},
             {DEV_ELEMENT_IO_INPUT_PATH, "IO_INPUT_PATH", nullptr},
             {DEV_ELEMENT_GLOBAL_LOCAL_SEL, "GLOBAL_LOCAL_SEL", nullptr},
             {DEV_ELEMENT_BLOCK_LINE, "BLOCK_LINE", "block input line"},
             {DEV_ELEMENT_DSP, "DSP", "DSP block"},
             {1929, "PMUX", "pipelining multiplexer"},
             {1931, "PIPE_REG", "pipelining register"},
             {DEV_ELEMENT_H16, "H16", "horizontal wire of length 16"},
             {DEV_ELEMENT_V16, "V16", "vertical wire of length 16"},
             {DEV_ELEMENT_B1000A_RE, "B1000A_RE", nullptr},
             {DEV_ELEMENT_REDMUX, "REDMUX", "redundancy multiplexer"},
             {DEV_ELEMENT_GENERIC, "GENERIC", nullptr},
             {DEV_ELEMENT_PLACER, "PLACER", nullptr}});
    // Only the sub-location has a user name. X, Y and Z leave it null, so code that builds a
    // message from the user names in this table has to cope with null for the plain coordinates.
    case DEV_ENUM_LOCATION:
        return new DEV_ENUM_TABLE("LOCATION_", DEV_LOCATION_MAX,
                                  {{DEV_LOCATION_INVALID, "INVALID", nullptr},
                                   {DEV_LOCATION_X, "X", nullptr},
                                   {DEV_LOCATION_Y, "Y", nullptr},
                                   {DEV_LOCATION_SUB_LOC, "SUB_LOC", "sub-location"},
                                   {DEV_LOCATION_Z, "Z", nullptr}});
    // NORMAL, ANY and NORMAL_OR_ANY are three separate entries, so a comparison with NORMAL alone
    // does not cover NORMAL_OR_ANY. User names exist for NORMAL, MLAB and the two I/O
    // implementations; LAB, EMPTY and the two ANY values have none.
    case DEV_ENUM_PHYS_IMPL:
        return new DEV_ENUM_TABLE("PHYS_IMPL_", DEV_PHYS_IMPL_MAX,
                                  {{DEV_PHYS_IMPL_INVALID, "INVALID", nullptr},
                                   {DEV_PHYS_IMPL_NORMAL, "NORMAL", "normal"},
                                   {DEV_PHYS_IMPL_LAB, "LAB", nullptr},
                                   {DEV_PHYS_IMPL_MLAB, "MLAB", "memory LAB"},
                                   {DEV_PHYS_IMPL_DEDICATED_IO, "DEDICATED_IO", "dedicated I/O"},
                                   {DEV_PHYS_IMPL_SOC_IO, "SOC_IO", "processor I/O"},
                                   {DEV_PHYS_IMPL_NORMAL_OR_ANY, "NORMAL_OR_ANY", nullptr},
                                   {DEV_PHYS_IMPL_EMPTY, "EMPTY", nullptr},
                                   {DEV_PHYS_IMPL_ANY, "ANY", nullptr}});
    // User names follow two patterns here: LVTTL_2_5V reads "2.5-V LVTTL", but LVCMOS_2_5V down to
    // LVCMOS_1_2V read as a bare voltage such as "1.8 V". The same text is the user name of level
    // 30 in the voltage table, so a user name identifies a value only together with its kind.
    case DEV_ENUM_IO_STANDARD:
        // SSTL_12 (31), DIFF_SSTL_12 (50), POD12 (70) and DIFF_POD12 (71) are entered by number
        // through a cast. These numbers must stay clear of the values of the other entries,
        // because two entries with one value would give it two names. INVALID and NONE are
        // separate entries, so "no standard" and "not a standard" can be told apart.
        return new DEV_ENUM_TABLE("IO_STANDARD_", DEV_IO_STANDARD_MAX,
                                  {{DEV_IO_STANDARD_INVALID, "INVALID", nullptr},
                                   {DEV_IO_STANDARD_NONE, "NONE", nullptr},
                                   {DEV_IO_STANDARD_LVTTL_3_3V, "LVTTL_3_3V", "3.3-V LVTTL"},
                                   {DEV_IO_STANDARD_LVCMOS_3_3V, "LVCMOS_3_3V", "3.3-V LVCMOS"},
                                   {DEV_IO_STANDARD_LVTTL_3_0V, "LVTTL_3_0V", "3.0-V LVTTL"},
                                   {DEV_IO_STANDARD_LVCMOS_3_0V, "LVCMOS_3_0V", "3.0-V LVCMOS"},
                                   {DEV_IO_STANDARD_LVTTL_2_5V, "LVTTL_2_5V", "2.5-V LVTTL"},
                                   {DEV_IO_STANDARD_LVCMOS_2_5V, "LVCMOS_2_5V", "2.5 V"},
                                   {DEV_IO_STANDARD_LVCMOS_1_8V, "LVCMOS_1_8V", "1.8 V"},
                                   {DEV_IO_STANDARD_LVCMOS_1_5V, "LVCMOS_1_5V", "1.5 V"},
                                   {DEV_IO_STANDARD_LVCMOS_1_2V, "LVCMOS_1_2V", "1.2 V"},
                                   {DEV_IO_STANDARD_SSTL_2_CLASS_I, "SSTL_2_CLASS_I", "SSTL-2 Class I"},
                                   {DEV_IO_STANDARD_SSTL_2_CLASS_II, "SSTL_2_CLASS_II", "SSTL-2 Class II"},
                                   {DEV_IO_STANDARD_SSTL_18_CLASS_I, "SSTL_18_CLASS_I", "SSTL-18 Class I"},
                                   {DEV_IO_STANDARD_SSTL_18_CLASS_II, "SSTL_18_CLASS_II", "SSTL-18 Class II"},
                                   {DEV_IO_STANDARD_SSTL_15, "SSTL_15", "SSTL-15"},
                                   {DEV_IO_STANDARD_SSTL_135, "SSTL_135", "SSTL-135"},
                                   {static_cast<DEV_IO_STANDARD_ENUM>(31), "SSTL_12", "SSTL-12"},
                                   {DEV_IO_STANDARD_HSTL_18, "HSTL_18", "1.8-V HSTL"},
                                   {DEV_IO_STANDARD_HSTL_15, "HSTL_15", "1.5-V HSTL"},
                                   {DEV_IO_STANDARD_DIFF_SSTL_15, "DIFF_SSTL_15", "Differential SSTL-15"},
                                   {DEV_IO_STANDARD_DIFF_SSTL_135, "DIFF_SSTL_135", "Differential SSTL-135"},
                                   {static_cast<DEV_IO_STANDARD_ENUM>(50), "DIFF_SSTL_12", "Differential SSTL-12"},
                                   {DEV_IO_STANDARD_LVDS, "LVDS", nullptr},
                                   {static_cast<DEV_IO_STANDARD_ENUM>(70), "POD12", "1.2-V POD"},
                                   {static_cast<DEV_IO_STANDARD_ENUM>(71), "DIFF_POD12", "Differential 1.2-V POD"},
                                   {DEV_IO_STANDARD_BLVDS, "BLVDS", "Bus LVDS"},
                                   {DEV_IO_STANDARD_SUB_LVDS, "SUB_LVDS", "Sub-LVDS"},
                                   {DEV_IO_STANDARD_SLVS, "SLVS", nullptr},
                                   {DEV_IO_STANDARD_GENERIC, "GENERIC", nullptr}});
    // Debug names write levels below one volt in millivolts and the others in volts, with an
    // underscore for the decimal point: 12 is 850MV, 15 is 1_0V and 24 is 1_2V. Codes 39 to 42 are
    // VID levels whose user name gives the voltage in brackets. Code 39 (VID2) and code 10 (800MV)
    // both show 0.8 V, yet they are different values.
    case DEV_ENUM_VOLTAGE: {
        // Numeric supply levels; the user name is the level in volts.
        static const struct { int value; const char* debug; const char* user; } levels[] = {
            {2, "400MV", "0.4 V"},   {3, "450MV", "0.45 V"},  {4, "500MV", "0.5 V"},   {5, "550MV", "0.55 V"},
            {6, "600MV", "0.6 V"},   {7, "650MV", "0.65 V"},  {8, "700MV", "0.7 V"},   {9, "750MV", "0.75 V"},
            {10, "800MV", "0.8 V"},  {11, "820MV", "0.82 V"}, {12, "850MV", "0.85 V"}, {13, "900MV", "0.9 V"},
            {14, "950MV", "0.95 V"}, {15, "1_0V", "1.0 V"},   {16, "1_03V", "1.03 V"}, {17, "1_05V", "1.05 V"},
            {18, "1_08V", "1.08 V"}, {19, "1_1V", "1.1 V"},   {20, "1_12V", "1.12 V"}, {21, "1_13V", "1.13 V"},
            {22, "1_15V", "1.15 V"}, {23, "1_18V", "1.18 V"}, {24, "1_2V", "1.2 V"},   {25, "1_25V", "1.25 V"},
            {26, "1_3V", "1.3 V"},   {27, "1_35V", "1.35 V"}, {28, "1_4V", "1.4 V"},   {29, "1_5V", "1.5 V"},
            {30, "1_8V", "1.8 V"},   {31, "2_0V", "2.0 V"},   {32, "2_1V", "2.1 V"},   {33, "2_4V", "2.4 V"},
            {34, "2_5V", "2.5 V"},   {35, "3_0V", "3.0 V"},   {36, "3_3V", "3.3 V"},   {37, "3_6V", "3.6 V"},
            {38, "5_0V", "5.0 V"},   {39, "VID2", "VID (0.8 V)"}, {40, "VID3", "VID (0.85 V)"},
            {41, "VID3_LOW", "VID (0.82 V)"}, {42, "VID3_HIGH", "VID (0.9 V)"}, {43, "1_6V", "1.6 V"},
            {44, "2_8V", "2.8 V"}};
        // Codes rise with the voltage only up to 38, which is 5.0 V. After the VID levels come 43
        // for 1.6 V and 44 for 2.8 V, so comparing two codes does not compare two voltages: 43 is
        // above 30, yet 1.6 V is below 1.8 V. Code 48, the 0.6 V reference, is separate from code
        // 6, the 0.6 V level.
        std::vector<DEV_ENUM_NAME> names = {{DEV_VOLTAGE_INVALID, "INVALID", nullptr},
                                            {DEV_VOLTAGE_NONE, "NONE", nullptr},
                                            {DEV_VOLTAGE_AUTO, "AUTO", "Auto"},
                                            {DEV_VOLTAGE_HALF_VCCIO, "HALF_VCCIO", "VCCIO/2"},
                                            {DEV_VOLTAGE_VCCIO, "VCCIO", nullptr},
                                            {48, "0_6V_VREF", "0.6 V reference"}};
        // Appends the numeric levels behind the six entries above: 43 rows, codes 2 to 44, bring
        // the list to 49. Only the name pointers are copied. They refer to string literals, which
        // live as long as the program, so the list can be handed on when this block ends.
        for (const auto& l : levels) names.push_back({l.value, l.debug, l.user});
        return new DEV_ENUM_TABLE("VOLTAGE_", DEV_VOLTAGE_MAX, std::move(names));
    }
    // These debug names start with a digit, so they can form an identifier only behind the prefix,
    // as in CURRENT_STRENGTH_2MA. DEFAULT and MAXIMUM are settings and not amounts. The steps are
    // uneven, 2 mA up to 12MA and then 4 mA up to 24MA, so the next strength has to be looked up
    // and cannot be computed by adding a fixed step.
    case DEV_ENUM_CURRENT_STRENGTH:
        return new DEV_ENUM_TABLE("CURRENT_STRENGTH_", DEV_CURRENT_STRENGTH_MAX,
                                  {{DEV_CURRENT_STRENGTH_INVALID, "INVALID", nullptr},
                                   {DEV_CURRENT_STRENGTH_DEFAULT, "DEFAULT", "Default"},
                                   {DEV_CURRENT_STRENGTH_2MA, "2MA", "2mA"},
                                   {DEV_CURRENT_STRENGTH_4MA, "4MA", "4mA"},
                                   {DEV_CURRENT_STRENGTH_6MA, "6MA", "6mA"},
                                   {DEV_CURRENT_STRENGTH_8MA, "8MA", "8mA"},
                                   {DEV_CURRENT_STRENGTH_10MA, "10MA", "10mA"},
                                   {DEV_CURRENT_STRENGTH_12MA, "12MA", "12mA"},
                                   {DEV_CURRENT_STRENGTH_16MA, "16MA", "16mA"},
                                   {DEV_CURRENT_STRENGTH_20MA, "20MA", "20mA"},
                                   {DEV_CURRENT_STRENGTH_24MA, "24MA", "24mA"},
                                   {DEV_CURRENT_STRENGTH_MAXIMUM, "MAXIMUM", "Maximum Current Strength"}});
    // The entries after OFF come from dev_oct_settings.def: each setting line there becomes one
    // entry of code, name and user name, and the fourth argument is not used here. The table of
    // DEV_ENUM_IO_STANDARD_DESC_BOOL reads the same lines for the matching support flags, so one
    // line added to the .def file reaches both tables.
    case DEV_ENUM_OCT_IMPEDANCE_MATCHING:
        // As a made-up example, DEV_OCT_SETTING(7, ABC, "Abc", 90) would become {7, "ABC", "Abc"}
        // here, as #name turns the argument into a string. The macro brings its own comma, so the
        // setting lines need none, and the comma left before the closing brace is legal. The
        // #undef is needed because the same macro is defined again further down with a different
        // body.
        return new DEV_ENUM_TABLE(
            "OCT_", DEV_OCT_IMPEDANCE_MATCHING_MAX,
            {{DEV_OCT_IMPEDANCE_MATCHING_INVALID, "INVALID", nullptr},
             {DEV_OCT_IMPEDANCE_MATCHING_OFF, "OFF", "Off"},
#define DEV_OCT_SETTING(code, name, user_name, desc_bool) {code, #name, user_name},
#include "vlg_dev/dev_oct_settings.def"
#undef DEV_OCT_SETTING
            });
    // Entered by plain number, so the compiler cannot notice if a setting is renumbered in the
    // enumeration; both places have to change together. OFF (5) is a setting of its own, distinct
    // from DEFAULT (1) and INVALID (0). LOW, MEDIUM and HIGH rise from 2 to 4, but a comparison of
    // codes would rank OFF above HIGH.
    case DEV_ENUM_OUTPUT_DUTY_CYCLE:
        return new DEV_ENUM_TABLE("DUTY_CYCLE_", DEV_OUTPUT_DUTY_CYCLE_MAX,
                                  {{0, "INVALID", nullptr},
                                   {1, "DEFAULT", "Default"},
                                   {2, "LOW", "Low"},
                                   {3, "MEDIUM", "Medium"},
                                   {4, "HIGH", "High"},
                                   {5, "OFF", "Off"}});
    // A digit in a debug name is text and not a promise about the value, which is that of the
    // enumerator. User names exist only for MIN, TT, II, SS and FF, in lower case, so code that
    // prints a numbered grade has to work from the debug name. DEV_TIMING_CONDITIONS::speed_grades
    // holds values of this enumeration.
    case DEV_ENUM_SPEED:
        // The names cannot be generated by pairing each base with each suffix: TT has a SCALED and
        // an ENG2 form but no ENG form, and FAST and FASTEST exist for FF alone. Each form is a
        // separate value, so a comparison with DEV_SPEED_TT does not match DEV_SPEED_TTSCALED.
        return new DEV_ENUM_TABLE("SPEED_", DEV_SPEED_MAX,
                                  {{DEV_SPEED_INVALID, "INVALID", nullptr},
                                   {DEV_SPEED_1, "1", nullptr},
                                   {DEV_SPEED_2, "2", nullptr},
                                   {DEV_SPEED_3, "3", nullptr},
                                   {DEV_SPEED_4, "4", nullptr},
                                   {DEV_SPEED_5, "5", nullptr},
                                   {DEV_SPEED_6, "6", nullptr},
                                   {DEV_SPEED_7, "7", nullptr},
                                   {DEV_SPEED_8, "8", nullptr},
                                   {DEV_SPEED_MIN, "MIN", "min"},
                                   {DEV_SPEED_TT, "TT", "tt"},
                                   {DEV_SPEED_II, "II", "ii"},
                                   {DEV_SPEED_SS, "SS", "ss"},
                                   {DEV_SPEED_FF, "FF", "ff"},
                                   {DEV_SPEED_TTSCALED, "TTSCALED", nullptr},
                                   {DEV_SPEED_IISCALED, "IISCALED", nullptr},
                                   {DEV_SPEED_SSSCALED, "SSSCALED", nullptr},
                                   {DEV_SPEED_FFSCALED, "FFSCALED", nullptr},
                                   {DEV_SPEED_12, "12", nullptr},
                                   {DEV_SPEED_FF_FAST, "FF_FAST", nullptr},
                                   {DEV_SPEED_FF_FASTEST, "FF_FASTEST", nullptr},
                                   {DEV_SPEED_II_ENG, "II_ENG", nullptr},
                                   {DEV_SPEED_SS_ENG, "SS_ENG", nullptr},
                                   {DEV_SPEED_FF_ENG, "FF_ENG", nullptr},
                                   {DEV_SPEED_TT_ENG2, "TT_ENG2", nullptr},
                                   {DEV_SPEED_II_ENG2, "II_ENG2", nullptr},
                                   {DEV_SPEED_SS_ENG2, "SS_ENG2", nullptr},
                                   {DEV_SPEED_FF_ENG2, "FF_ENG2", nullptr}});
    // A corner's name is its supply followed by its temperature, and an N before the temperature
    // marks a minus sign: 900MV_N40C is shown as "900mV -40C Model". Supplies stay in millivolts
    // even above one volt, as in 1100MV_85C, while the voltage table writes that level as 1_1V, so
    // the two spellings cannot be matched as text.
    case DEV_ENUM_TIMING_MODEL:
        // The VID3A and VID3B corners carry a supply name where the others have a number, so code
        // that takes the voltage from the front of the debug name would fail on them.
        // DEV_TIMING_CONDITIONS starts its three default corners as INVALID, which therefore has
        // to remain distinct from the real corners.
        return new DEV_ENUM_TABLE(
            "TIMING_MODEL_", DEV_TIMING_MODEL_MAX,
            {{DEV_TIMING_MODEL_INVALID, "INVALID", nullptr},
             {DEV_TIMING_MODEL_900MV_100C, "900MV_100C", "900mV 100C Model"},
             {DEV_TIMING_MODEL_900MV_85C, "900MV_85C", "900mV 85C Model"},
             {DEV_TIMING_MODEL_900MV_0C, "900MV_0C", "900mV 0C Model"},
             {DEV_TIMING_MODEL_900MV_N40C, "900MV_N40C", "900mV -40C Model"},
             {DEV_TIMING_MODEL_900MV_25C, "900MV_25C", "900mV 25C Model"},
             {DEV_TIMING_MODEL_900MV_110C, "900MV_110C", "900mV 110C Model"},
             {DEV_TIMING_MODEL_850MV_100C, "850MV_100C", "850mV 100C Model"},
             {DEV_TIMING_MODEL_850MV_0C, "850MV_0C", "850mV 0C Model"},
             {DEV_TIMING_MODEL_1100MV_85C, "1100MV_85C", "1100mV 85C Model"},
             {DEV_TIMING_MODEL_1100MV_0C, "1100MV_0C", "1100mV 0C Model"},
             {DEV_TIMING_MODEL_VID3A_100C, "VID3A_100C", "VID3A 100C Model"},
             {DEV_TIMING_MODEL_VID3A_0C, "VID3A_0C", "VID3A 0C Model"},
             {DEV_TIMING_MODEL_VID3B_100C, "VID3B_100C", "VID3B 100C Model"}});
    // The user name is the debug name with only its first letter in capitals. These are grades and
    // not degrees; the temperature of a timing corner is part of the timing model's name, as in
    // 900MV_85C.
    case DEV_ENUM_TEMPERATURE:
        return new DEV_ENUM_TABLE("TEMPERATURE_", DEV_TEMPERATURE_MAX,
                                  {{DEV_TEMPERATURE_INVALID, "INVALID", nullptr},
                                   {DEV_TEMPERATURE_COMMERCIAL, "COMMERCIAL", "Commercial"},
                                   {DEV_TEMPERATURE_INDUSTRIAL, "INDUSTRIAL", "Industrial"},
                                   {DEV_TEMPERATURE_EXTENDED, "EXTENDED", "Extended"},
                                   {DEV_TEMPERATURE_AUTOMOTIVE, "AUTOMOTIVE", "Automotive"},
                                   {DEV_TEMPERATURE_MILITARY, "MILITARY", "Military"}});
    // GENERIC is the revision a new DEV_TIMING_CONDITIONS starts with, so a device whose timing
    // conditions were not set reports GENERIC and not INVALID. A test for "nothing was set" can
    // therefore not rely on INVALID.
    case DEV_ENUM_GRADE_REVISION:
        return new DEV_ENUM_TABLE("GRADE_REVISION_", DEV_GRADE_REVISION_MAX,
                                  {{DEV_GRADE_REVISION_INVALID, "INVALID", nullptr},
                                   {DEV_GRADE_REVISION_GENERIC, "GENERIC", "generic"},
                                   {DEV_GRADE_REVISION_PMODEL, "PMODEL", "pmodel"}});
    // The user names fix the axes: x grows to the right and y grows upwards, so DOWN lowers y.
    // Code that counts rows from the top has to turn y round before it uses UP or DOWN.
    // UNSUPPORTED, shown as "no fixed direction", is an entry apart from INVALID, so the two
    // should not be treated as one case.
    case DEV_ENUM_DIRECTION:
        return new DEV_ENUM_TABLE("DIRECTION_", DEV_DIRECTION_MAX,
                                  {{DEV_DIRECTION_INVALID, "INVALID", nullptr},
                                   {DEV_DIRECTION_RIGHT, "RIGHT", "towards larger x"},
                                   {DEV_DIRECTION_LEFT, "LEFT", "towards smaller x"},
                                   {DEV_DIRECTION_DOWN, "DOWN", "towards smaller y"},
                                   {DEV_DIRECTION_UP, "UP", "towards larger y"},
                                   {DEV_DIRECTION_UNSUPPORTED, "UNSUPPORTED", "no fixed direction"},
                                   {DEV_DIRECTION_PLACER, "PLACER", nullptr}});
    // Apart from the supplies themselves there are no user names, as the debug names are the usual
    // rail names. VCCIO is also a debug name in the voltage table, where it stands beside
    // HALF_VCCIO as a voltage. The prefixes VOLTAGE_ and POWER_SUPPLY_ tell the two apart, the
    // bare name does not.
    case DEV_ENUM_POWER_SUPPLY:
        return new DEV_ENUM_TABLE("POWER_SUPPLY_", DEV_POWER_SUPPLY_MAX,
                                  {{DEV_POWER_SUPPLY_INVALID, "INVALID", nullptr},
                                   {DEV_POWER_SUPPLY_VCC, "VCC", nullptr},
                                   {DEV_POWER_SUPPLY_GND, "GND", nullptr},
                                   {DEV_POWER_SUPPLY_VCCIO, "VCCIO", nullptr},
                                   {DEV_POWER_SUPPLY_VCCPD, "VCCPD", nullptr},
                                   {DEV_POWER_SUPPLY_VREF, "VREF", nullptr},
                                   {DEV_POWER_SUPPLY_VCCPGM, "VCCPGM", nullptr}});
    // IO is also the debug name of an element kind, whose user name is "I/O block" where this one
    // is "I/O". A bare IO in a log or an input file therefore needs its kind, or its prefix, to be
    // understood.
    case DEV_ENUM_POWER_REGION:
        return new DEV_ENUM_TABLE("POWER_REGION_", DEV_POWER_REGION_MAX,
                                  {{DEV_POWER_REGION_INVALID, "INVALID", nullptr},
                                   {DEV_POWER_REGION_CORE, "CORE", "core"},
                                   {DEV_POWER_REGION_IO, "IO", "I/O"}});
    // The rule numbers have gaps: 0, 3, 6, 8, 9 and 10 are named. They must not be used as
    // positions in this list, where rule 8 is the fourth entry, and a loop over all numbers up to
    // the last one meets numbers without a name.
    case DEV_ENUM_IO_RULE:
        // Unlike most tables here, this one has no INVALID entry. Rule 0 is a real rule,
        // NUM_PINS_NOT_EXCEED_LOC_AVAILABLE, so a zero-initialised rule number silently means that
        // rule and cannot serve as "no rule".
        return new DEV_ENUM_TABLE("IO_RULE_", DEV_IO_RULE_MAX,
                                  {{0, "NUM_PINS_NOT_EXCEED_LOC_AVAILABLE", nullptr},
                                   {3, "IO_BANK_SUPPORT_VCCIO", nullptr},
                                   {6, "CHECK_UNAVAILABLE_LOC", nullptr},
                                   {8, "LOC_SUPPORT_IO_STD", nullptr},
                                   {9, "LOC_SUPPORT_IO_DIR", nullptr},
                                   {10, "LOC_SUPPORT_CURRENT_STRENGTH", nullptr}});
    // Here 0 is INVALID, in contrast to the rule numbers, where 0 is a real rule. VOLTAGE is the
    // name of category 3 and is unrelated to the codes of the voltage table, where 3 is 0.45 V.
    case DEV_ENUM_IO_RULE_CATEGORY:
        return new DEV_ENUM_TABLE("IO_RULE_CATEGORY_", DEV_IO_RULE_CATEGORY_MAX,
                                  {{0, "INVALID", nullptr},
                                   {1, "PIN_AVAILABILITY", "Pin Availability"},
                                   {2, "IO_PROPERTIES", "I/O Properties"},
                                   {3, "VOLTAGE", "Voltage"},
                                   {4, "SIGNAL_INTEGRITY", "Signal Integrity"},
                                   {5, "OTHER", "Other"}});
    // The scale runs downwards: CRITICAL is 1, HIGH is 2 and MEDIUM is 3. Sorting by ascending
    // code puts the gravest rules first, but INVALID (0) would come before them. A filter such as
    // "at least HIGH" has to ask for 1 <= code <= 2 and not for code >= 2.
    case DEV_ENUM_IO_RULE_SEVERITY:
        return new DEV_ENUM_TABLE("IO_RULE_SEVERITY_", DEV_IO_RULE_SEVERITY_MAX,
                                  {{0, "INVALID", nullptr},
                                   {1, "CRITICAL", "Critical"},
                                   {2, "HIGH", "High"},
                                   {3, "MEDIUM", "Medium"}});
    // Code 1 is PIN here, CRITICAL among the severities and PIN_AVAILABILITY among the categories.
    // A code looked up under the wrong kind therefore gives a believable but wrong name and no
    // error. PAIR, the pin pair, comes after CHIP, so the codes are not ordered by size of the
    // area.
    case DEV_ENUM_IO_RULE_AREA:
        return new DEV_ENUM_TABLE("IO_RULE_AREA_", DEV_IO_RULE_AREA_MAX,
                                  {{0, "INVALID", nullptr},
                                   {1, "PIN", "Pin"},
                                   {2, "BANK", "I/O bank"},
                                   {3, "CHIP", "Chip"},
                                   {4, "PAIR", "Pin pair"}});
    // This enumeration has no _MAX constant in use here; the limit is made from its END value plus
    // one, while the other tables pass a _MAX constant unchanged. There is no INVALID entry
    // either. UNCHECKED and INAPPLICABLE are results of their own, so "not FAIL" is not the same
    // as PASS.
    case DEV_ENUM_IO_RULE_STATUS:
        return new DEV_ENUM_TABLE("IO_RULE_STATUS_", DEV_IO_RULE_STATUS_END + 1,
                                  {{DEV_IO_RULE_STATUS_PASS, "PASS", "Pass"},
                                   {DEV_IO_RULE_STATUS_FAIL, "FAIL", "Fail"},
                                   {DEV_IO_RULE_STATUS_UNCHECKED, "UNCHECKED", "Unchecked"},
                                   {DEV_IO_RULE_STATUS_INAPPLICABLE, "INAPPLICABLE", "Inapplicable"}});
    // Traits are sparse numbers, and three of them, 126, 144 and 222, are entered without an
    // enumerator. Their names exist only in this list, so searching the code for a
    // DEV_FAMILY_TRAIT_ constant does not find these entries.
    case DEV_ENUM_FAMILY_TRAIT:
        // The user names are descriptions and not the debug names in lower case:
        // HAS_KRB_RE_NETWORK_PRESERVATION_SUPPORT is shown as "routing network preservation
        // support". The leading HAS_ is dropped from all of them, so text meant for users cannot
        // be turned back into a debug name by rule.
        return new DEV_ENUM_TABLE(
            "FAMILY_TRAIT_", DEV_FAMILY_TRAIT_MAX,
            {{DEV_FAMILY_TRAIT_HAS_TECHNOLOGY_MIGRATION_SUPPORT, "HAS_TECHNOLOGY_MIGRATION_SUPPORT",
              "technology migration support"},
             {DEV_FAMILY_TRAIT_HAS_PRE_FITTER_ZUD_SUPPORT, "HAS_PRE_FITTER_ZUD_SUPPORT", "pre fitter zud support"},
             {DEV_FAMILY_TRAIT_HAS_KRB_RE_NETWORK_PRESERVATION_SUPPORT, "HAS_KRB_RE_NETWORK_PRESERVATION_SUPPORT",
              "routing network preservation support"},
             {126, "HAS_SPLIT_IO_ATOM", "split I/O atom"},
             {144, "HAS_POWER_TILES", "power tiles"},
             {222, "HAS_CONFIGURATION_BIT_FLOW", "configuration-bit based I/O flow"}});
    // No device trait has a name, yet the case still returns a table, with an empty list. Leaving
    // the case out would send the loop in TABLES to the internal error below, and there would be
    // no table to hand out for this kind.
    case DEV_ENUM_DEVICE_TRAIT:
        return new DEV_ENUM_TABLE("DEVICE_TRAIT_", DEV_DEVICE_TRAIT_MAX, {});
    // Part traits are in the same position as device traits: the table exists with its prefix and
    // limit but without entries, so naming a trait takes no more than an entry between the braces.
    case DEV_ENUM_PART_TRAIT:
        return new DEV_ENUM_TABLE("PART_TRAIT_", DEV_PART_TRAIT_MAX, {});
    // BOOL_ is the prefix of six kinds: pad, pad information, pin, I/O standard description,
    // element description and basic information. The prefixed name alone therefore does not say
    // which table it belongs to; the caller has to know the kind before looking up a name or a
    // value.
    case DEV_ENUM_PAD_BOOL:
        // Only IS_BONDED, the four sides, VREF, DQS and DQ have user names; the remaining flags
        // leave it null. Some flags name a range of signals while a neighbour has its own flag:
        // DATA7TO1 leaves out DATA0, and AVST_DATA15TO0 and AVST_DATA31TO16 split one bus, so a
        // test for the whole bus has to look at both.
        return new DEV_ENUM_TABLE("BOOL_", DEV_PAD_BOOL_MAX,
                                  {{DEV_PAD_BOOL_IS_BONDED, "IS_BONDED", "bonded out"},
                                   {DEV_PAD_BOOL_TOP, "TOP", "top"},
                                   {DEV_PAD_BOOL_BOTTOM, "BOTTOM", "bottom"},
                                   {DEV_PAD_BOOL_LEFT, "LEFT", "left"},
                                   {DEV_PAD_BOOL_RIGHT, "RIGHT", "right"},
                                   {DEV_PAD_BOOL_VREF, "VREF", "VREF pad"},
                                   {DEV_PAD_BOOL_DQS, "DQS", "DQS pad"},
                                   {DEV_PAD_BOOL_DQS_RELATED, "DQS_RELATED", nullptr},
                                   {DEV_PAD_BOOL_DQ, "DQ", "DQ pad"},
                                   {DEV_PAD_BOOL_LVDS_INPUT, "LVDS_INPUT", nullptr},
                                   {DEV_PAD_BOOL_LVDS_OUTPUT, "LVDS_OUTPUT", nullptr},
                                   {DEV_PAD_BOOL_LVDS_POSITIVE, "LVDS_POSITIVE", nullptr},
                                   {DEV_PAD_BOOL_CRC_ERROR, "CRC_ERROR", nullptr},
                                   {DEV_PAD_BOOL_SPLIT_LVDS_INPUT, "SPLIT_LVDS_INPUT", nullptr},
                                   {DEV_PAD_BOOL_SPLIT_LVDS_OUTPUT, "SPLIT_LVDS_OUTPUT", nullptr},
                                   {DEV_PAD_BOOL_HPS, "HPS", nullptr},
                                   {DEV_PAD_BOOL_HPS_SHARED, "HPS_SHARED", nullptr},
                                   {DEV_PAD_BOOL_GPIO, "GPIO", nullptr},
                                   {DEV_PAD_BOOL_REFCLK, "REFCLK", nullptr},
                                   {DEV_PAD_BOOL_JTAG, "JTAG", nullptr},
                                   {DEV_PAD_BOOL_JTAG_TMS, "JTAG_TMS", nullptr},
                                   {DEV_PAD_BOOL_JTAG_TDI, "JTAG_TDI", nullptr},
                                   {DEV_PAD_BOOL_JTAG_TDO, "JTAG_TDO", nullptr},
                                   {DEV_PAD_BOOL_JTAG_TCK, "JTAG_TCK", nullptr},
                                   {DEV_PAD_BOOL_PROGRAMMING, "PROGRAMMING", nullptr},
                                   {DEV_PAD_BOOL_HSSI_INPUT, "HSSI_INPUT", nullptr},
                                   {DEV_PAD_BOOL_HSSI_OUTPUT, "HSSI_OUTPUT", nullptr},
                                   {DEV_PAD_BOOL_HSSI_POSITIVE, "HSSI_POSITIVE", nullptr},
                                   {DEV_PAD_BOOL_INIT_DONE, "INIT_DONE", nullptr},
                                   {DEV_PAD_BOOL_DEV_CLRN, "DEV_CLRN", nullptr},
                                   {DEV_PAD_BOOL_DEV_OE, "DEV_OE", nullptr},
                                   {DEV_PAD_BOOL_CLKUSR, "CLKUSR", nullptr},
                                   {DEV_PAD_BOOL_DATA7TO1, "DATA7TO1", nullptr},
                                   {DEV_PAD_BOOL_DATA0, "DATA0", nullptr},
                                   {DEV_PAD_BOOL_SCE, "SCE", nullptr},
                                   {DEV_PAD_BOOL_DCLK, "DCLK", nullptr},
                                   {DEV_PAD_BOOL_NCEO, "NCEO", nullptr},
                                   {DEV_PAD_BOOL_MSEL, "MSEL", nullptr},
                                   {DEV_PAD_BOOL_DUAL_PURPOSE_PROGRAMMING, "DUAL_PURPOSE_PROGRAMMING", nullptr},
                                   {DEV_PAD_BOOL_DEDICATED_CONFIGURATION, "DEDICATED_CONFIGURATION", nullptr},
                                   {DEV_PAD_BOOL_DUAL_PURPOSE_CONFIGURATION, "DUAL_PURPOSE_CONFIGURATION", nullptr},
                                   {DEV_PAD_BOOL_PR_REQUEST, "PR_REQUEST", nullptr},
                                   {DEV_PAD_BOOL_PR_READY, "PR_READY", nullptr},
                                   {DEV_PAD_BOOL_PR_ERROR, "PR_ERROR", nullptr},
                                   {DEV_PAD_BOOL_AS_DATA0, "AS_DATA0", nullptr},
                                   {DEV_PAD_BOOL_AS_DATA1, "AS_DATA1", nullptr},
                                   {DEV_PAD_BOOL_AS_DATA2_3, "AS_DATA2_3", nullptr},
                                   {DEV_PAD_BOOL_PR_DONE, "PR_DONE", nullptr},
                                   {DEV_PAD_BOOL_SDM, "SDM", nullptr},
                                   {DEV_PAD_BOOL_IO_3V, "IO_3V", nullptr},
                                   {DEV_PAD_BOOL_OSC_CLK_1, "OSC_CLK_1", nullptr},
                                   {DEV_PAD_BOOL_AS_X1_CLK, "AS_X1_CLK", nullptr},
                                   {DEV_PAD_BOOL_AS_X1_DATA0, "AS_X1_DATA0", nullptr},
                                   {DEV_PAD_BOOL_AS_X1_NCSO, "AS_X1_NCSO", nullptr},
                                   {DEV_PAD_BOOL_AVST_READY, "AVST_READY", nullptr},
                                   {DEV_PAD_BOOL_AVST_DATA15TO0, "AVST_DATA15TO0", nullptr},
                                   {DEV_PAD_BOOL_AVST_DATA31TO16, "AVST_DATA31TO16", nullptr},
                                   {DEV_PAD_BOOL_AVST_CLK, "AVST_CLK", nullptr},
                                   {DEV_PAD_BOOL_AVST_VALID, "AVST_VALID", nullptr}});
    // INT_ is shared by seven kinds. IO_BANK_ID appears both here and among the integer items of a
    // pin, under two different enumerations, so the value of one must not be used to ask for the
    // other even though the names are equal.
    case DEV_ENUM_PAD_INT:
        return new DEV_ENUM_TABLE("INT_", DEV_PAD_INT_MAX,
                                  {{DEV_PAD_INT_ELEMENT_GLOBAL_ID, "ELEMENT_GLOBAL_ID", nullptr},
                                   {DEV_PAD_INT_PIN_ID, "PIN_ID", nullptr},
                                   {DEV_PAD_INT_IO_BANK_ID, "IO_BANK_ID", nullptr},
                                   {DEV_PAD_INT_DIFF_PARTNER_PAD_ID, "DIFF_PARTNER_PAD_ID", nullptr},
                                   {DEV_PAD_INT_IO_DECODER_NUMBER, "IO_DECODER_NUMBER", nullptr}});
    // NAME and TYPE_NAME are not unique to pads: the string items of a pin also have a TYPE_NAME,
    // and those of the die information also have a NAME. IC_IO_CELL_NAME and IC_IO_BLOCK_CELL_NAME
    // differ by one word and are separate items.
    case DEV_ENUM_PAD_STRING:
        return new DEV_ENUM_TABLE("STRING_", DEV_PAD_STRING_MAX,
                                  {{DEV_PAD_STRING_NAME, "NAME", nullptr},
                                   {DEV_PAD_STRING_TYPE_NAME, "TYPE_NAME", nullptr},
                                   {DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME, "AUXILIARY_FUNCTION_NAME", nullptr},
                                   {DEV_PAD_STRING_IO_DECODER_NAME, "IO_DECODER_NAME", nullptr},
                                   {DEV_PAD_STRING_IC_IO_CELL_NAME, "IC_IO_CELL_NAME", nullptr},
                                   {DEV_PAD_STRING_IC_IO_BLOCK_CELL_NAME, "IC_IO_BLOCK_CELL_NAME", nullptr},
                                   {DEV_PAD_STRING_IO_CATEGORY, "IO_CATEGORY", nullptr}});
    // The order of the words differs between the two sides: the kinds and enumerators say 2D_INT,
    // while the prefix is INT_2D_. Text searches for one spelling miss the other.
    case DEV_ENUM_PAD_2D_INT:
        return new DEV_ENUM_TABLE("INT_2D_", DEV_PAD_2D_INT_MAX,
                                  {{DEV_PAD_2D_INT_CURRENT_STRENGTH_RECORDS, "CURRENT_STRENGTH_RECORDS", nullptr}});
    // Items of the pad information are a kind apart from the items of a single pad, although both
    // tables use BOOL_. Input and output termination tables have a flag each, so the presence of
    // one says nothing about the other.
    case DEV_ENUM_PAD_INFO_BOOL:
        return new DEV_ENUM_TABLE(
            "BOOL_", DEV_PAD_INFO_BOOL_MAX,
            {{DEV_PAD_INFO_BOOL_HAS_INPUT_TERMINATION_TABLES, "HAS_INPUT_TERMINATION_TABLES", nullptr},
             {DEV_PAD_INFO_BOOL_HAS_OUTPUT_TERMINATION_TABLES, "HAS_OUTPUT_TERMINATION_TABLES", nullptr}});
    // IO_BANK_COUNT is an item of the pad information, while IO_BANK_ID belongs to the integer
    // items of a pad and of a pin. Looking for the count under DEV_ENUM_PAD_INT finds no such
    // name, although the prefix INT_ is the same.
    case DEV_ENUM_PAD_INFO_INT:
        return new DEV_ENUM_TABLE("INT_", DEV_PAD_INFO_INT_MAX,
                                  {{DEV_PAD_INFO_INT_IO_BANK_COUNT, "IO_BANK_COUNT", nullptr},
                                   {DEV_PAD_INFO_INT_IO_PITCH, "IO_PITCH", nullptr}});
    // IOBANK_NAMES is written without an underscore between IO and BANK, unlike IO_BANK_COUNT,
    // IO_BANK_ID and IO_BANK_IDS in the neighbouring tables. The spelling matters when an item is
    // looked up by name.
    case DEV_ENUM_PAD_INFO_VEC_STRING:
        return new DEV_ENUM_TABLE("VEC_STRING_", DEV_PAD_INFO_VEC_STRING_MAX,
                                  {{DEV_PAD_INFO_VEC_STRING_IOBANK_NAMES, "IOBANK_NAMES", nullptr}});
    // DUTY_CYCLE_CONTROL is also an item of the I/O standard description, and DUTY_CYCLE_DELAY
    // differs from that table's DUTY_CYCLE_DELAYS only by the final S. The kind decides which is
    // meant, and a copied name may fit one table and not the other.
    case DEV_ENUM_PAD_INFO_2D_INT:
        return new DEV_ENUM_TABLE(
            "INT_2D_", DEV_PAD_INFO_2D_INT_MAX,
            {{DEV_PAD_INFO_2D_INT_DEFAULT_IOSTD_FOR_VOLTAGE, "DEFAULT_IOSTD_FOR_VOLTAGE", nullptr},
             {DEV_PAD_INFO_2D_INT_SLEW_RATE_CONTROL_CURRENT_STRENGTHS, "SLEW_RATE_CONTROL_CURRENT_STRENGTHS", nullptr},
             {DEV_PAD_INFO_2D_INT_CURRENT_STRENGTH_COST, "CURRENT_STRENGTH_COST", nullptr},
             {DEV_PAD_INFO_2D_INT_DUTY_CYCLE_CONTROL, "DUTY_CYCLE_CONTROL", nullptr},
             {DEV_PAD_INFO_2D_INT_DUTY_CYCLE_DELAY, "DUTY_CYCLE_DELAY", nullptr}});
    // IS_VCCIO and IS_VCCIO3V_IO are separate flags, so a check that means both kinds of supply
    // pin has to ask for both. The IS_ in the debug name follows the enumerator, whereas the pad
    // flags use a bare VREF where this table has IS_VREF.
    case DEV_ENUM_PIN_BOOL:
        return new DEV_ENUM_TABLE("BOOL_", DEV_PIN_BOOL_MAX,
                                  {{DEV_PIN_BOOL_IS_VCCIO, "IS_VCCIO", nullptr},
                                   {DEV_PIN_BOOL_IS_VCCIO3V_IO, "IS_VCCIO3V_IO", nullptr},
                                   {DEV_PIN_BOOL_IS_VCCPD, "IS_VCCPD", nullptr},
                                   {DEV_PIN_BOOL_IS_VREF, "IS_VREF", nullptr}});
    // SUPPLY_TYPE and CARRIED_SUPPLY are two items, so a reader of pin data has to choose between
    // them; the names give no sign that one stands in for the other. IO_BANK_ID holds one bank,
    // and the list of banks is found under DEV_ENUM_PIN_VEC_INT.
    case DEV_ENUM_PIN_INT:
        return new DEV_ENUM_TABLE("INT_", DEV_PIN_INT_MAX,
                                  {{DEV_PIN_INT_IO_BANK_ID, "IO_BANK_ID", nullptr},
                                   {DEV_PIN_INT_SUPPLY_TYPE, "SUPPLY_TYPE", nullptr},
                                   {DEV_PIN_INT_CARRIED_SUPPLY, "CARRIED_SUPPLY", nullptr},
                                   {DEV_PIN_INT_POWER_REGION, "POWER_REGION", nullptr}});
    // A pin is named through USER_PIN_NAME, while a pad has a plain NAME item. Code that handles
    // both has to switch the item along with the kind.
    case DEV_ENUM_PIN_STRING:
        return new DEV_ENUM_TABLE("STRING_", DEV_PIN_STRING_MAX,
                                  {{DEV_PIN_STRING_USER_PIN_NAME, "USER_PIN_NAME", nullptr},
                                   {DEV_PIN_STRING_TYPE_NAME, "TYPE_NAME", nullptr}});
    // IO_BANK_IDS, in the plural, is the list form beside the single IO_BANK_ID of the pin's
    // integer items. One letter separates the two names, and the kind separates their types: a
    // vector of integers here, one integer there.
    case DEV_ENUM_PIN_VEC_INT:
        return new DEV_ENUM_TABLE("VEC_INT_", DEV_PIN_VEC_INT_MAX,
                                  {{DEV_PIN_VEC_INT_IO_BANK_IDS, "IO_BANK_IDS", nullptr}});
    // Several flags look alike but are separate: IS_DIFFERENTIAL and IS_TRUE_DIFFERENTIAL, or
    // INPUT_OPERATION_ONLY and INPUT_ONLY_ON_HIO. The use of a true differential buffer is also
    // split into one flag for input and one for output, so each direction has to be asked for on
    // its own.
    case DEV_ENUM_IO_STANDARD_DESC_BOOL:
        // The OCT lines are read a second time, now using the fourth argument as the value. The
        // made-up line DEV_OCT_SETTING(7, ABC, "Abc", 90) would give {90, "SUPPORTS_ABC_OCT",
        // nullptr}, since adjacent string literals are joined. As dev_oct_settings.def is included
        // twice in this unit, it has to stay without an include guard, or this table would lose
        // its support flags.
        return new DEV_ENUM_TABLE(
            "BOOL_", DEV_IO_STANDARD_DESC_BOOL_MAX,
            {{DEV_IO_STANDARD_DESC_BOOL_IS_DEFAULT, "IS_DEFAULT", nullptr},
             {DEV_IO_STANDARD_DESC_BOOL_IS_DIFFERENTIAL, "IS_DIFFERENTIAL", nullptr},
             {DEV_IO_STANDARD_DESC_BOOL_IS_TRUE_DIFFERENTIAL, "IS_TRUE_DIFFERENTIAL", nullptr},
             {DEV_IO_STANDARD_DESC_BOOL_NOT_ALLOWED_AS_DEFAULT, "NOT_ALLOWED_AS_DEFAULT", nullptr},
             {DEV_IO_STANDARD_DESC_BOOL_INPUT_ONLY_ON_HIO, "INPUT_ONLY_ON_HIO", nullptr},
             {DEV_IO_STANDARD_DESC_BOOL_INPUT_OPERATION_ONLY, "INPUT_OPERATION_ONLY", nullptr},
             {DEV_IO_STANDARD_DESC_BOOL_OUTPUT_OPERATION_ONLY, "OUTPUT_OPERATION_ONLY", nullptr},
             {DEV_IO_STANDARD_DESC_BOOL_USE_TRUE_DIFFERENTIAL_INPUT_BUFFER, "USE_TRUE_DIFFERENTIAL_INPUT_BUFFER",
              nullptr},
             {DEV_IO_STANDARD_DESC_BOOL_USE_TRUE_DIFFERENTIAL_OUTPUT_BUFFER, "USE_TRUE_DIFFERENTIAL_OUTPUT_BUFFER",
              nullptr},
             {DEV_IO_STANDARD_DESC_BOOL_IS_PSEUDO_OPEN_DRAIN, "IS_PSEUDO_OPEN_DRAIN", nullptr},
             {DEV_IO_STANDARD_DESC_BOOL_VOLTAGE_ROW_HAS_DIRECTION_OFFSET, "VOLTAGE_ROW_HAS_DIRECTION_OFFSET",
              nullptr},
#define DEV_OCT_SETTING(code, name, user_name, desc_bool) {desc_bool, "SUPPORTS_" #name "_OCT", nullptr},
#include "vlg_dev/dev_oct_settings.def"
#undef DEV_OCT_SETTING
            });
    // VOLTAGE_TYPE, VIO_VOLTAGE_TYPE and VREF_VOLTAGE are three items, so "the voltage" of a
    // standard is ambiguous until one is chosen. The voltage row offset exists once for input and
    // once for output, and VOLTAGE_ROW_HAS_DIRECTION_OFFSET is a flag among the boolean items.
    case DEV_ENUM_IO_STANDARD_DESC_INT:
        return new DEV_ENUM_TABLE(
            "INT_", DEV_IO_STANDARD_DESC_INT_MAX,
            {{DEV_IO_STANDARD_DESC_INT_VOLTAGE_TYPE, "VOLTAGE_TYPE", nullptr},
             {DEV_IO_STANDARD_DESC_INT_VIO_VOLTAGE_TYPE, "VIO_VOLTAGE_TYPE", nullptr},
             {DEV_IO_STANDARD_DESC_INT_VREF_VOLTAGE, "VREF_VOLTAGE", nullptr},
             {DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT, "CURRENT_SET_DEFAULT", nullptr},
             {DEV_IO_STANDARD_DESC_INT_DEFAULT_OUTPUT_LOAD, "DEFAULT_OUTPUT_LOAD", nullptr},
             {DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT, "DEFAULT_OCT", nullptr},
             {DEV_IO_STANDARD_DESC_INT_INPUT_VOLTAGE_ROW_OFFSET, "INPUT_VOLTAGE_ROW_OFFSET", nullptr},
             {DEV_IO_STANDARD_DESC_INT_OUTPUT_VOLTAGE_ROW_OFFSET, "OUTPUT_VOLTAGE_ROW_OFFSET", nullptr}});
    // The items describe a circuit between a near and a far end. The sets are not symmetrical: the
    // transmission line appears as NEAR_TLINE_ and as plain TLINE_, with no FAR_TLINE_, and a
    // series capacitor exists for the near end only. Names for one end can therefore not be made
    // by swapping NEAR and FAR.
    case DEV_ENUM_IO_STANDARD_DESC_STRING:
        return new DEV_ENUM_TABLE("STRING_", DEV_IO_STANDARD_DESC_STRING_MAX,
                                  {{DEV_IO_STANDARD_DESC_STRING_NEAR_PULLUP_R, "NEAR_PULLUP_R", nullptr},
                                   {DEV_IO_STANDARD_DESC_STRING_NEAR_PULLDOWN_R, "NEAR_PULLDOWN_R", nullptr},
                                   {DEV_IO_STANDARD_DESC_STRING_NEAR_C, "NEAR_C", nullptr},
                                   {DEV_IO_STANDARD_DESC_STRING_NEAR_SERIES_R, "NEAR_SERIES_R", nullptr},
                                   {DEV_IO_STANDARD_DESC_STRING_NEAR_TLINE_L_PER_LENGTH, "NEAR_TLINE_L_PER_LENGTH",
                                    nullptr},
                                   {DEV_IO_STANDARD_DESC_STRING_NEAR_TLINE_C_PER_LENGTH, "NEAR_TLINE_C_PER_LENGTH",
                                    nullptr},
                                   {DEV_IO_STANDARD_DESC_STRING_NEAR_TLINE_LENGTH, "NEAR_TLINE_LENGTH", nullptr},
                                   {DEV_IO_STANDARD_DESC_STRING_TLINE_L_PER_LENGTH, "TLINE_L_PER_LENGTH", nullptr},
                                   {DEV_IO_STANDARD_DESC_STRING_TLINE_C_PER_LENGTH, "TLINE_C_PER_LENGTH", nullptr},
                                   {DEV_IO_STANDARD_DESC_STRING_TLINE_LENGTH, "TLINE_LENGTH", nullptr},
                                   {DEV_IO_STANDARD_DESC_STRING_FAR_PULLUP_R, "FAR_PULLUP_R", nullptr},
                                   {DEV_IO_STANDARD_DESC_STRING_FAR_PULLDOWN_R, "FAR_PULLDOWN_R", nullptr},
                                   {DEV_IO_STANDARD_DESC_STRING_FAR_C, "FAR_C", nullptr},
                                   {DEV_IO_STANDARD_DESC_STRING_FAR_SERIES_R, "FAR_SERIES_R", nullptr},
                                   {DEV_IO_STANDARD_DESC_STRING_TERMINATION_V, "TERMINATION_V", nullptr},
                                   {DEV_IO_STANDARD_DESC_STRING_NEAR_SERIES_C, "NEAR_SERIES_C", nullptr},
                                   {DEV_IO_STANDARD_DESC_STRING_NEAR_DIFFERENTIAL_R, "NEAR_DIFFERENTIAL_R", nullptr},
                                   {DEV_IO_STANDARD_DESC_STRING_FAR_DIFFERENTIAL_R, "FAR_DIFFERENTIAL_R", nullptr}});
    // Pull-up and pull-down have separate bit settings for the drive strength, and the input
    // thresholds have one item for low and one for high. A change to one item of such a pair
    // leaves the other as it was, so code that edits them has to handle both.
    case DEV_ENUM_IO_STANDARD_DESC_2D_INT:
        return new DEV_ENUM_TABLE(
            "INT_2D_", DEV_IO_STANDARD_DESC_2D_INT_MAX,
            {{DEV_IO_STANDARD_DESC_2D_INT_PULLUP_BIT_SETTINGS_FOR_DRIVE_STRENGTH,
              "PULLUP_BIT_SETTINGS_FOR_DRIVE_STRENGTH", nullptr},
             {DEV_IO_STANDARD_DESC_2D_INT_PULLDOWN_BIT_SETTINGS_FOR_DRIVE_STRENGTH,
              "PULLDOWN_BIT_SETTINGS_FOR_DRIVE_STRENGTH", nullptr},
             {DEV_IO_STANDARD_DESC_2D_INT_SUPPLY_VOLTAGES, "SUPPLY_VOLTAGES", nullptr},
             {DEV_IO_STANDARD_DESC_2D_INT_INPUT_THRESHOLD_LOW, "INPUT_THRESHOLD_LOW", nullptr},
             {DEV_IO_STANDARD_DESC_2D_INT_INPUT_THRESHOLD_HIGH, "INPUT_THRESHOLD_HIGH", nullptr},
             {DEV_IO_STANDARD_DESC_2D_INT_SLEW_RATES, "SLEW_RATES", nullptr},
             {DEV_IO_STANDARD_DESC_2D_INT_DUTY_CYCLE_CONTROL, "DUTY_CYCLE_CONTROL", nullptr},
             {DEV_IO_STANDARD_DESC_2D_INT_DUTY_CYCLE_DELAYS, "DUTY_CYCLE_DELAYS", nullptr},
             {DEV_IO_STANDARD_DESC_2D_INT_PRE_EMPHASIS, "PRE_EMPHASIS", nullptr},
             {DEV_IO_STANDARD_DESC_2D_INT_VOD, "VOD", nullptr}});
    // These name the boolean items a DEV_ELEMENT_DESC carries through DEV_DATA.
    // NO_THIRD_COORDINATE is phrased in the negative, so false means that the third coordinate is
    // in use; UNCHECKED_FANOUT is likewise true when a check is left out.
    case DEV_ENUM_ELEMENT_DESC_BOOL:
        return new DEV_ENUM_TABLE("BOOL_", DEV_ELEMENT_DESC_BOOL_MAX,
                                  {{DEV_ELEMENT_DESC_BOOL_HAS_SRAM_LOADS, "HAS_SRAM_LOADS", nullptr},
                                   {DEV_ELEMENT_DESC_BOOL_IS_PLACEABLE, "IS_PLACEABLE", nullptr},
                                   {DEV_ELEMENT_DESC_BOOL_IS_COMPOSITE, "IS_COMPOSITE", nullptr},
                                   {DEV_ELEMENT_DESC_BOOL_IS_REGION, "IS_REGION", nullptr},
                                   {DEV_ELEMENT_DESC_BOOL_UNCHECKED_FANOUT, "UNCHECKED_FANOUT", nullptr},
                                   {DEV_ELEMENT_DESC_BOOL_NO_THIRD_COORDINATE, "NO_THIRD_COORDINATE", nullptr},
                                   {DEV_ELEMENT_DESC_BOOL_LUTRAM_INPUT_CE_SHARED, "LUTRAM_INPUT_CE_SHARED", nullptr}});
    // The entries are not sorted by code: 20 stands before MAX_FANOUT and 12 comes last. Items 20
    // and 12 have no enumerator in this list, so code that needs them has to pass the number, and
    // the number must agree with the one written here.
    case DEV_ENUM_ELEMENT_DESC_INT:
        return new DEV_ENUM_TABLE("INT_", DEV_ELEMENT_DESC_INT_MAX,
                                  {{DEV_ELEMENT_DESC_INT_NUM_SUB_LOCATIONS, "NUM_SUB_LOCATIONS", nullptr},
                                   {DEV_ELEMENT_DESC_INT_MAX_RAM_ADDRESS_WIDTH, "MAX_RAM_ADDRESS_WIDTH", nullptr},
                                   // The class of a routing element kind: 1 block port,
                                   // 2 RAM/DSP port, 4 long wire, 5 short wire, 6 LAB or
                                   // block input line, 7 LAB output, 11 wire multiplexer.
                                   {20, "ROUTING_CLASS", nullptr},
                                   {DEV_ELEMENT_DESC_INT_MAX_FANOUT, "MAX_FANOUT", nullptr},
                                   // HEP_DEV_UTPL_UTIL::UTPL_LAB_TYPE_ELEMENT_INT
                                   {12, "UTPL_LAB_TYPE", nullptr}});
    // USER_NAME is an item that belongs to an element description and is data of the device. It is
    // not the user name in the entries of DEV_ENUM_ELEMENT, which is fixed text in this source, so
    // the two may differ for one element kind.
    case DEV_ENUM_ELEMENT_DESC_STRING:
        return new DEV_ENUM_TABLE("STRING_", DEV_ELEMENT_DESC_STRING_MAX,
                                  {{DEV_ELEMENT_DESC_STRING_TIMING_NAME, "TIMING_NAME", nullptr},
                                   {DEV_ELEMENT_DESC_STRING_USER_NAME, "USER_NAME", nullptr}});
    // This is the one kind with the prefix STRING_2D_. Its single item holds rows of text, in
    // contrast to the items of the STRING_ kinds, which are single strings.
    case DEV_ENUM_ELEMENT_DESC_2D_STRING:
        return new DEV_ENUM_TABLE(
            "STRING_2D_", DEV_ELEMENT_DESC_2D_STRING_MAX,
            {{DEV_ELEMENT_DESC_2D_STRING_MULTI_PURPOSE_ELEMENTS, "MULTI_PURPOSE_ELEMENTS", nullptr}});
    // REGION_EXTENT is kept as rows of integers, while the flag that marks an element as a region,
    // IS_REGION, is found among the boolean items. Code that deals with regions therefore reads
    // from two kinds.
    case DEV_ENUM_ELEMENT_DESC_2D_INT:
        return new DEV_ENUM_TABLE("INT_2D_", DEV_ELEMENT_DESC_2D_INT_MAX,
                                  {{DEV_ELEMENT_DESC_2D_INT_REGION_EXTENT, "REGION_EXTENT", nullptr}});
    // Neighbouring names cover different cases: FORCE_SLEW_RATE_FOR_OCT and
    // FORCE_SLEW_RATE_FOR_CALIBRATED_OCT are separate flags, as are the duty cycle control and
    // duty cycle delay ones. A condition written for one member of such a pair does not include
    // the other.
    case DEV_ENUM_BASIC_INFO_BOOL:
        return new DEV_ENUM_TABLE(
            "BOOL_", DEV_BASIC_INFO_BOOL_MAX,
            {{DEV_BASIC_INFO_BOOL_DYNAMIC_OCT_SUPPORTED, "DYNAMIC_OCT_SUPPORTED", nullptr},
             {DEV_BASIC_INFO_BOOL_HAS_OUTPUT_DUTY_CYCLE_CONTROL, "HAS_OUTPUT_DUTY_CYCLE_CONTROL", nullptr},
             {DEV_BASIC_INFO_BOOL_HAS_OUTPUT_DUTY_CYCLE_DELAY, "HAS_OUTPUT_DUTY_CYCLE_DELAY", nullptr},
             {DEV_BASIC_INFO_BOOL_FORCE_SLEW_RATE_FOR_OCT, "FORCE_SLEW_RATE_FOR_OCT", nullptr},
             {DEV_BASIC_INFO_BOOL_ALLOW_CRCBLOCK_WITHOUT_WOB, "ALLOW_CRCBLOCK_WITHOUT_WOB", nullptr},
             {DEV_BASIC_INFO_BOOL_FORCE_SLEW_RATE_FOR_CALIBRATED_OCT, "FORCE_SLEW_RATE_FOR_CALIBRATED_OCT", nullptr},
             {DEV_BASIC_INFO_BOOL_HAS_PAD_TO_REG_CASCADE_DELAY_CHAIN, "HAS_PAD_TO_REG_CASCADE_DELAY_CHAIN", nullptr},
             {DEV_BASIC_INFO_BOOL_HAS_AUTO_DELAY_CHAIN, "HAS_AUTO_DELAY_CHAIN", nullptr},
             {DEV_BASIC_INFO_BOOL_IO_BUFFER_DELAY_CHAIN_EDGES, "IO_BUFFER_DELAY_CHAIN_EDGES", nullptr},
             {DEV_BASIC_INFO_BOOL_NO_DQ_DQS_DELAY_CHAINS, "NO_DQ_DQS_DELAY_CHAINS", nullptr},
             {DEV_BASIC_INFO_BOOL_DIRECT_DELAY_CHAIN_KINDS, "DIRECT_DELAY_CHAIN_KINDS", nullptr},
             {DEV_BASIC_INFO_BOOL_SPLIT_INPUT_REGISTER_DELAY_CHAINS, "SPLIT_INPUT_REGISTER_DELAY_CHAINS", nullptr},
             {DEV_BASIC_INFO_BOOL_PLL_AUTO_DELAY_CHAIN, "PLL_AUTO_DELAY_CHAIN", nullptr},
             {DEV_BASIC_INFO_BOOL_NO_SLEW_RATE_CONTROL_WITH_PARALLEL_OCT, "NO_SLEW_RATE_CONTROL_WITH_PARALLEL_OCT",
              nullptr}});
    // PLL_AUTO_DELAY_CHAIN_SUPPORT is an integer item, while PLL_AUTO_DELAY_CHAIN is a flag of the
    // boolean table just above. The pad-to-register delay likewise has a fine and a coarse step,
    // and neither can be read in place of the other.
    case DEV_ENUM_BASIC_INFO_INT:
        return new DEV_ENUM_TABLE(
            "INT_", DEV_BASIC_INFO_INT_MAX,
            {{DEV_BASIC_INFO_INT_SPEED_GRADE, "SPEED_GRADE", nullptr},
             {DEV_BASIC_INFO_INT_PAD_TO_REG_FINE_STEP, "PAD_TO_REG_FINE_STEP", nullptr},
             {DEV_BASIC_INFO_INT_PAD_TO_REG_COARSE_STEP, "PAD_TO_REG_COARSE_STEP", nullptr},
             {DEV_BASIC_INFO_INT_MAX_LAB_CONTROL_SIGNALS, "MAX_LAB_CONTROL_SIGNALS", nullptr},
             {DEV_BASIC_INFO_INT_THIRD_DIMENSION_ENUM, "THIRD_DIMENSION_ENUM", nullptr},
             {DEV_BASIC_INFO_INT_PLL_AUTO_DELAY_CHAIN_SUPPORT, "PLL_AUTO_DELAY_CHAIN_SUPPORT", nullptr}});
    // DELAY_CHAINS holds rows of integers. Whether a device has or lacks certain delay chains is
    // stated by flags of DEV_ENUM_BASIC_INFO_BOOL, such as HAS_AUTO_DELAY_CHAIN and
    // NO_DQ_DQS_DELAY_CHAINS.
    case DEV_ENUM_BASIC_INFO_2D_INT:
        return new DEV_ENUM_TABLE("INT_2D_", DEV_BASIC_INFO_2D_INT_MAX,
                                  {{DEV_BASIC_INFO_2D_INT_DELAY_CHAINS, "DELAY_CHAINS", nullptr}});
    // CATEGORY, SEVERITY and AREA share their names with the three rule enumerations above, but
    // here they are names of items. A value of this kind says which fact of a rule is asked for;
    // it is not itself a category, a severity or an area.
    case DEV_ENUM_IO_RULE_INT:
        return new DEV_ENUM_TABLE("INT_", DEV_IO_RULE_INT_MAX,
                                  {{DEV_IO_RULE_INT_CATEGORY, "CATEGORY", nullptr},
                                   {DEV_IO_RULE_INT_SEVERITY, "SEVERITY", nullptr},
                                   {DEV_IO_RULE_INT_AREA, "AREA", nullptr}});
    // The texts of an I/O rule are items of data, IDENTIFIER and DESCRIPTION. That is separate
    // from DEV_ENUM_IO_RULE, whose entries carry a debug name and a null user name, so no readable
    // description of a rule can be had from that table.
    case DEV_ENUM_IO_RULE_STRING:
        return new DEV_ENUM_TABLE("STRING_", DEV_IO_RULE_STRING_MAX,
                                  {{DEV_IO_RULE_STRING_IDENTIFIER, "IDENTIFIER", nullptr},
                                   {DEV_IO_RULE_STRING_DESCRIPTION, "DESCRIPTION", nullptr}});
    // NAME and TIMING_NAME are the text items of a global id in the die information. TIMING_NAME
    // is also an item of the element description, under another enumeration, so the two values are
    // not interchangeable.
    case DEV_ENUM_DIE_INFO_STRING:
        return new DEV_ENUM_TABLE("STRING_", DEV_DIE_INFO_STRING_MAX,
                                  {{DEV_DIE_INFO_STRING_NAME, "NAME", nullptr},
                                   {DEV_DIE_INFO_STRING_TIMING_NAME, "TIMING_NAME", nullptr}});
    // The count is listed so that the switch covers the whole enumeration without a default label.
    // The loop in TABLES stops one short of it, so this case is reached only if make_table is
    // called with the count itself; it then leaves the switch and goes on to the report.
    case DEV_ENUM_KIND_COUNT:
        break;
    }
    MSG_INTERNAL_ERROR::report("kind >= 0 && kind < DEV_ENUM_KIND_COUNT", "DEV", "platform/vlg_dev/dev_enum_names",
                               __LINE__);
}

// Owns one table for each kind, indexed by the value of the kind. This relies on the kinds being
// numbered from 0 without gaps up to DEV_ENUM_KIND_COUNT, because the array has exactly that many
// slots.
struct TABLES {
    std::unique_ptr<DEV_ENUM_TABLE> tables[DEV_ENUM_KIND_COUNT];
    TABLES()
    {
        // Builds all tables at once, so later lookups change nothing and need no lock. If building
        // one throws, the unique_ptr array frees those already made.
        for (int k = 0; k < DEV_ENUM_KIND_COUNT; ++k) tables[k].reset(make_table(static_cast<DEV_ENUM_KIND>(k)));
    }
};

} // namespace

// Returns the table by reference and keeps ownership. The reference stays valid until static
// objects are destroyed at program exit, so callers may hold on to it but must not delete the
// table. The first call pays for building the tables of all kinds; later calls only index an
// array.
const DEV_ENUM_TABLE& dev_enum_table(DEV_ENUM_KIND kind)
{
    // make_table runs inside this initialisation and must not call dev_enum_table, not even for
    // another kind: entering the function again while its static is still being built is undefined
    // behaviour. If the build throws, the static counts as not initialised and the next call tries
    // again.
    static const TABLES s_tables; // built once, thread-safe
    // An enumeration variable can hold a number outside its named values, for instance after a
    // cast from an integer, so both ends are tested. DEV_ENUM_KIND_COUNT itself is refused, as the
    // last slot is one below it.
    if (kind < 0 || kind >= DEV_ENUM_KIND_COUNT)
        MSG_INTERNAL_ERROR::report("kind >= 0 && kind < DEV_ENUM_KIND_COUNT", "DEV", "platform/vlg_dev/dev_enum_names",
                                   __LINE__);
    // For a kind in range the pointer is set, as the constructor filled the slots from 0 to
    // DEV_ENUM_KIND_COUNT - 1. Callers see the table as const, which lets several threads share
    // it.
    return *s_tables.tables[kind];
}
