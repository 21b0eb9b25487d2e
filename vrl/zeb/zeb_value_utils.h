#pragma once
// Static utilities of the I/O simulation library: the compiler facade hook
// and the facts of the compile and the current device the simulation needs,
// and the text form of simulation values.
#include "db_wob/wob_variable.h"
#include "vlg_dev/dev_data.h"
#include "vlg_dev/dev_enums.h"
#include "vrl/h/zeb_enums.h"
#include "vrl/zeb/zeb_export.h"
#include "vrl/zeb/zeb_value.h"

#include <string>
#include <utility>
#include <vector>

class CMP_FACADE;
class THR_MUTEX;
class DEV_IO_STANDARD_DESC;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_CHIP_DB_ENTRY;
class PAK_PIN;
class ZEB_MANAGER_BODY;
class ZEB_SIMULATION_RESULTS;

class ZEB_EXPORT ZEB_VALUE_UTILS {
public:
    // The timing library's facade; null until set.
    static void set_facade(CMP_FACADE* facade);
    static CMP_FACADE* get_facade();
    // Through the compilation's database entries; a null facade is an
    // internal error.
    static KRB_ATOM_NETLIST* get_atom_netlist(const CMP_FACADE* facade);
    static KRB_CHIP_DB_ENTRY* get_chip_entry(const CMP_FACADE* facade);
    // The compile's chip entry values; internal errors without a facade.
    static int get_max_junction_temperature();
    static int get_min_junction_temperature();
    static int get_nominal_core_voltage();

    // The current device's family and speed grade; internal errors when
    // there is no device or the value is invalid.
    static DEV_FAMILY_ENUM get_family();
    static DEV_SPEED_ENUM get_speed();
    // The package part of the current part's name ("F39" of "KVS10F39C2").
    static std::string get_package_name();
    // The setting zeb_customer_release when given; otherwise whether this
    // is a release build outside regression testing.
    static bool is_customer_release();

    // ---- advanced I/O analysis -------------------------------------------
    // Where is_advanced_io_analysis_enabled takes the family from: 0 and 1
    // the current device, 2 and more the family passed in.
    enum ACCESS_METHOD : int {
        ACCESS_METHOD_CURRENT_DEVICE = 0,
        ACCESS_METHOD_CURRENT_DEVICE_ALTERNATE = 1,
        ACCESS_METHOD_GIVEN_FAMILY = 2,
    };
    // Family trait 98.
    static bool is_advanced_io_analysis_supported();
    static bool is_advanced_io_analysis_supported(DEV_FAMILY_ENUM family);
    // (supported or force or ZEB_FORCE_ENABLE_AIOT) and not
    // ZEB_FORCE_DISABLE_AIOT; both switches are read on the first call.
    // FLAG has no effect.
    static bool is_advanced_io_analysis_enabled(int method, bool flag, bool force, DEV_FAMILY_ENUM family);

    // ---- loads (pF) ---------------------------------------------------------
    // With advanced analysis, the board model's effective load capped at
    // ZEB_MAX_EFFECTIVE_CAP_LOAD (default 10000; 0 or less: no cap), warning
    // 329004 once per pin name when capped; without it, the load recorded on
    // the pad. The atom forms make a pin for the call.
    static int get_io_output_load(const KRB_ATOM_NODE* atom);
    static int get_io_output_load(const PAK_PIN* pin);
    // The same for fmax derating, always from the board model, with its own
    // ceiling and warned pins.
    static int get_io_output_load_for_fmax_derating(const KRB_ATOM_NODE* atom);
    static int get_io_output_load_for_fmax_derating(const PAK_PIN* pin);
    static int get_effective_cap_loading(const PAK_PIN* pin);
    static int get_effective_cap_loading_for_fmax_derating(const PAK_PIN* pin);
    // The pin's board model (made with the advanced-I/O-timing set-up) gives
    // the effective loads. Tests can install a SOURCE that answers in its
    // place; nullptr goes back to the board model.
    using EFFECTIVE_CAP_LOAD_SOURCE = int (*)(const PAK_PIN* pin, bool for_fmax_derating);
    static void set_effective_cap_load_source(EFFECTIVE_CAP_LOAD_SOURCE source);

    // ---- board-model parameters -------------------------------------------
    static ZEB_VALUE get_board_model_parameter(const PAK_PIN* pin, ZEB_BOARD_MODEL_PARAMETER_ENUM parameter,
                                               bool use_default);
    // The pin's text, lower case; with a UNIT, followed by a blank and the
    // unit unless it is "open", "short", "half vccio" or "vccio".
    static std::string get_board_model_parameter_string(const PAK_PIN* pin, ZEB_BOARD_MODEL_PARAMETER_ENUM parameter,
                                                        const char* unit);
    // The device default of the atom's I/O standard; "invalid" without one.
    static std::string get_default_board_model_parameter_string(const KRB_ATOM_NODE* atom,
                                                                ZEB_BOARD_MODEL_PARAMETER_ENUM parameter,
                                                                const char* unit);
    // The descriptor items of a default board model: 2 .. 16, 18 and 19 for
    // a differential standard, 20 .. 24; empty without trait 98, default
    // descriptor, or for a transceiver-only standard.
    static std::vector<DEV_IO_STANDARD_DESC_STRING_DATA_ENUM> get_enums_for_default_board_model(
        DEV_FAMILY_ENUM family, DEV_IO_STANDARD_ENUM io_standard);
    static bool is_board_model_non_default(const KRB_ATOM_NODE* atom);
    // Whether the user assigned any of the 18 board parameters.
    static bool is_board_model_specified(const KRB_ATOM_NODE* atom);

    // ---- assignments ----------------------------------------------------------
    // On the atom's name, else its output's, else the board sections of its
    // I/O standard (the last wins); empty when none.
    static std::string get_user_wob_assignment_string(const KRB_ATOM_NODE* atom, WOB_VARIABLE_TYPE_ENUM variable);
    // Assignment 1723 of the atom's pad, else the project's; 512 when none.
    static WOB_ENUM_VALUE_ENUM get_output_io_timing_endpoint(const KRB_ATOM_NODE* atom);

    // ---- results --------------------------------------------------------------
    // b - a for every kind both hold; a new results body the caller owns.
    static ZEB_SIMULATION_RESULTS* get_difference(const ZEB_SIMULATION_RESULTS* a, const ZEB_SIMULATION_RESULTS* b);
    // A manager body for questions that need one, made on first use.
    static ZEB_MANAGER_BODY* get_helper_manager();
    static void destroy_helper_manager();

    // ---- I/O atoms (zeb_value_utils_io.cpp) -----------------------------------
    // Family trait 126: pads and buffers are separate atoms. Without it
    // the navigation below answers the atom it is given.
    static bool has_split_io_atom();
    static KRB_ATOM_NODE* get_io_pad(KRB_ATOM_NODE* atom);
    static KRB_ATOM_NODE* get_io_pad(KRB_ATOM_NODE* atom, bool positive);
    static KRB_ATOM_NODE* get_positive_pad(KRB_ATOM_NODE* atom) { return get_io_pad(atom, true); }
    static KRB_ATOM_NODE* get_negative_pad(KRB_ATOM_NODE* atom) { return get_io_pad(atom, false); }
    static KRB_ATOM_NODE* get_pad_from_buffer(KRB_ATOM_NODE* atom);
    static KRB_ATOM_NODE* get_positive_pad_from_buffer(KRB_ATOM_NODE* atom);
    static KRB_ATOM_NODE* get_negative_pad_from_buffer(KRB_ATOM_NODE* atom);
    static KRB_ATOM_NODE* get_buffer_from_pad(KRB_ATOM_NODE* atom);
    static KRB_ATOM_NODE* get_io_buffer(KRB_ATOM_NODE* atom);
    static KRB_ATOM_NODE* get_ibuf(KRB_ATOM_NODE* atom);
    static KRB_ATOM_NODE* get_obuf(KRB_ATOM_NODE* atom);
    static KRB_ATOM_NODE* get_complement(KRB_ATOM_NODE* atom);
    static bool is_positive_pad(KRB_ATOM_NODE* atom);
    static bool is_negative_pad(KRB_ATOM_NODE* atom);
    // The side of the positive pad (1 to 4); 1 when unplaced or unknown.
    static DEV_PAD_BOOL_DATA_ENUM get_location(KRB_ATOM_NODE* atom);
    static std::string get_pin_name(const KRB_ATOM_NODE* atom);
    // The positive pad's standard; below 2, the chip entry's default.
    static DEV_IO_STANDARD_ENUM get_io_standard(KRB_ATOM_NODE* atom);
    // The positive pad's strength; below 2, the descriptor's default.
    static DEV_CURRENT_STRENGTH_ENUM get_current_strength(KRB_ATOM_NODE* atom);
    // The output buffer's slew setting, else the descriptor's one-row
    // table 11, else -1.
    static int get_slew_rate(KRB_ATOM_NODE* atom);
    // For a pad side (1 and 2 one class, 3 and 4 the other) or a class
    // flag (false: sides 1 and 2); the first pad of the class with a
    // descriptor of the standard.
    static const DEV_IO_STANDARD_DESC* get_io_standard_desc(DEV_IO_STANDARD_ENUM io_standard,
                                                            DEV_PAD_BOOL_DATA_ENUM location);
    static const DEV_IO_STANDARD_DESC* get_io_standard_desc(DEV_IO_STANDARD_ENUM io_standard, bool second_class);
    // Column 2 of the first row with 1 in column 0 of voltage table 4, 7 or
    // 6 (the first there is); -1 when none.
    static int get_io_voltage(DEV_IO_STANDARD_ENUM io_standard);
    static bool is_differential(DEV_IO_STANDARD_ENUM io_standard);
    static bool is_true_differential(DEV_IO_STANDARD_ENUM io_standard);
    // The settings of drive tables 0 and 1 for the strength; (-1, -1)
    // without both tables.
    static std::pair<int, int> get_bit_settings(const DEV_IO_STANDARD_DESC* desc,
                                                DEV_CURRENT_STRENGTH_ENUM current_strength);
    // Rows {strength, impedance matching, setting}: the setting of the
    // strength's first row.
    static int get_bit_level_drive_strength(DEV_CURRENT_STRENGTH_ENUM current_strength, const DEV_INT_ROWS& rows);

    // Forgets the switches and ceilings read once and the warned pins. For
    // tests only.
    static void reset_for_test();

    // The value a text names: "open", "short", "half vccio", "vccio", "half
    // signal swing", "drive strength" (any case, blanks around ignored) or a
    // number with an optional scale suffix; INVALID when it reads as none.
    static ZEB_VALUE translate(const std::string& text);
    // SPICE notation: 1500 is "1.5k", 2.5e-12 "2.5p".
    static std::string number_to_spice(double x);

private:
    ZEB_VALUE_UTILS() {}
    static ZEB_VALUE translate_to_double(const std::string& text);
    static bool get_user_wob_assignment_as_string_helper(const KRB_ATOM_NODE* atom, WOB_VARIABLE_TYPE_ENUM variable,
                                                         std::string* out);
    static void get_global_bool_setting_from_wob(WOB_VARIABLE_TYPE_ENUM variable, bool& found, bool& value);
    static void get_global_enum_setting_from_wob(WOB_VARIABLE_TYPE_ENUM variable, bool& found, int& value);
    static void get_global_bool_setting_from_zal(WOB_VARIABLE_TYPE_ENUM variable, int section_kind, bool& found,
                                                 bool& value);
    static void get_global_enum_setting_from_zal(WOB_VARIABLE_TYPE_ENUM variable, int section_kind, bool& found,
                                                 int& value);
};

// The library-wide mutex around the hierarchy-database lookups of this
// library (made when the library loads).
THR_MUTEX* zeb_get_library_mutex();
