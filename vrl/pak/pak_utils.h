#pragma once
// Static services of the pin oracle: the three numberings of the board-model
// parameters (simulation parameter, assignment variable, I/O standard
// descriptor string item), value text, the advanced-I/O-analysis switch,
// device and flow queries about pads and atoms, and the facade of the run.
#include "vlg_dev/dev_enums.h"
#include "vrl/h/zeb_enums.h"
#include "vrl/pak/pak_export.h"

#include <string>

class CMP_FACADE;
class DEV_IO_STANDARD_DESC;
class DEV_PAD;
class KRB_ATOM_NODE;
class PAK_DRIVE_STRENGTH;
class PAK_PIN;
class ZAL_INSTANCE_NAME;
class ZAL_NAMESPACE;
enum WOB_VARIABLE_TYPE_ENUM : int;

class PAK_EXPORT PAK_UTILS {
public:
    PAK_UTILS() = delete;

    // Where the family of an advanced-I/O-analysis query comes from; the
    // pin oracle's answer does not depend on it.
    enum ACCESS_METHOD : int {
        ACCESS_METHOD_CURRENT_DEVICE = 0,
        ACCESS_METHOD_CURRENT_DEVICE_ALTERNATE = 1,
        ACCESS_METHOD_GIVEN_FAMILY = 2,
    };

    // ---- board-model parameter numbering ---------------------------------
    // Descriptor items 2 .. 24 (20 .. 24: the output I/O timing variables).
    static WOB_VARIABLE_TYPE_ENUM translate_to_wob_enum(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item);
    static WOB_VARIABLE_TYPE_ENUM translate_to_wob_enum(ZEB_BOARD_MODEL_PARAMETER_ENUM parameter);
    // Assignment variables 1726 .. 1743.
    static DEV_IO_STANDARD_DESC_STRING_DATA_ENUM translate_to_dev_enum(WOB_VARIABLE_TYPE_ENUM variable);
    static DEV_IO_STANDARD_DESC_STRING_DATA_ENUM translate_to_dev_enum(ZEB_BOARD_MODEL_PARAMETER_ENUM parameter);
    static ZEB_BOARD_MODEL_PARAMETER_ENUM translate_to_zeb_enum(WOB_VARIABLE_TYPE_ENUM variable);
    // Descriptor items 2 .. 19.
    static ZEB_BOARD_MODEL_PARAMETER_ENUM translate_to_zeb_enum(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item);
    // The descriptor items 2 .. 19 of the board trace.
    static bool is_board_trace_enum(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item);

    // ---- numbers and text -------------------------------------------------
    // A number with an optional scale suffix (f p n u m k meg x g t, any
    // case); "open", "short", "half vccio" and every text that is no such
    // number give 0.0.
    static double translate_to_double(const std::string& text);
    // "1.5k", "2.5p", "3meg", "-20m", "0".
    static std::string number_to_spice(double value);
    // The value printed with the caller's format (as a truncated integer
    // when as_integer is set), followed by the unit as a second argument
    // when it is not null; "NA" when printing fails. At most 127 characters.
    static std::string get_double_value_as_string(double value, std::string format, const char* unit,
                                                  bool as_integer);

    // ---- assignments (pak_utils_assignments.cpp) ----------------------------
    // A user assignment of the variable for the atom: on the atom's own
    // instance name, else on the name of its designated output, else in the
    // board sections (kind 24) of the CAP instance named after the I/O
    // standard, where the last one wins. Found: true, and the text goes to
    // `out` when given; otherwise `out` is left as it was.
    static bool get_user_wob_assignment_as_string(const KRB_ATOM_NODE* atom, WOB_VARIABLE_TYPE_ENUM variable,
                                                  DEV_IO_STANDARD_ENUM io_standard, std::string* out);
    // The same for an enumerated variable, stopping at the first hit; the
    // board section is the one named by the standard's user text.
    static bool get_user_wob_assignment_as_enum(const KRB_ATOM_NODE* atom, WOB_VARIABLE_TYPE_ENUM variable,
                                                DEV_IO_STANDARD_ENUM io_standard, int& out);
    // For a variable whose assignments come plain or qualified by the first
    // or the second qualifier: the plain value when there is one, else the
    // first (choice set) or second qualified value; empty when none.
    static bool get_user_multi_wob_assignment_as_string(const KRB_ATOM_NODE* atom, WOB_VARIABLE_TYPE_ENUM variable,
                                                        DEV_IO_STANDARD_ENUM io_standard, bool first,
                                                        std::string* out);
    // Project settings of the open project; nothing happens without one.
    static void get_global_bool_setting_from_wob(WOB_VARIABLE_TYPE_ENUM variable, bool& found, bool& value);
    static void get_global_enum_setting_from_wob(WOB_VARIABLE_TYPE_ENUM variable, bool& found, int& value);
    static void get_global_string_setting_from_wob(WOB_VARIABLE_TYPE_ENUM variable, bool& found, std::string& value);
    // The setting in the CAP instance's section of the kind with the empty
    // name; both outputs stay as they were when there is no such section.
    static void get_global_bool_setting_from_zal(WOB_VARIABLE_TYPE_ENUM variable, int section_kind, bool& found,
                                                 bool& value);
    static void get_global_enum_setting_from_zal(WOB_VARIABLE_TYPE_ENUM variable, int section_kind, bool& found,
                                                 int& value);
    // The revision section's setting of a qualified variable, chosen as for
    // the multi lookup; `out` is always written.
    static void get_global_multi_string_setting_from_wob(WOB_VARIABLE_TYPE_ENUM variable, bool first, bool& found,
                                                         std::string& out);

    // ---- pin configurations (pak_utils_legality.cpp) ----------------------
    // Whether the pin's settings (standard, direction, drive, terminations,
    // differential use and the family's slew and pre-emphasis limits) are
    // legal on the pad; the first rule that fails makes them illegal.
    static bool is_configuration_legal(const DEV_PAD* pad, const PAK_PIN* pin);
    // The same on the pin's own pad.
    static bool is_configuration_legal(const PAK_PIN* pin);
    // Fills in the current strength and OCT the pin left to the standard
    // (the atom-utility library's rules); the descriptor is required.
    static void resolve_drive_strength(const DEV_IO_STANDARD_DESC* desc, PAK_DRIVE_STRENGTH& drive_strength);
    static void resolve_drive_strength(const DEV_IO_STANDARD_DESC* desc, DEV_CURRENT_STRENGTH_ENUM& current_strength,
                                       DEV_OCT_IMPEDANCE_MATCHING_ENUM& oct);

    // ---- configuration-bit model (pak_utils_bcm.cpp) ------------------------
    // Whether the pin of this I/O atom is read from the configuration-bit
    // model: a placed atom of family 45 whose I/O block instance is of an
    // "io48tilelvds" type. Needs the installed bundle with its chip.
    static bool enable_bcm_based_flow(const KRB_ATOM_NODE& atom);
    // The top-level configuration-bit instance at a location (global id) of
    // the current device, or at the atom's location; -1 when none is there.
    static int get_top_bcm_id(unsigned int location_index);
    static int get_top_bcm_id(const KRB_ATOM_NODE* atom);

    // ---- switches, families, flows ---------------------------------------
    // True unless the switch ZEB_FORCE_DISABLE_AIOT is on (read once).
    static bool is_advanced_io_analysis_enabled(ACCESS_METHOD method, bool flag, bool force, DEV_FAMILY_ENUM family);
    static bool is_advanced_io_analysis_enabled(int method, bool flag, bool force, DEV_FAMILY_ENUM family)
    {
        return is_advanced_io_analysis_enabled(static_cast<ACCESS_METHOD>(method), flag, force, family);
    }
    // Whether a pad of the current device can take the configuration-bit
    // flow.
    static bool supports_bcm_flow(const DEV_PAD* pad);
    // Whether the atom is an I/O buffer the timing treats as a regular one.
    static bool is_regular_io_buffer(const KRB_ATOM_NODE* atom);
    static bool is_terminated_standard(DEV_IO_STANDARD_ENUM io_standard);
    static bool pak_is_28nm_or_newer_family(DEV_FAMILY_ENUM family);
    // False when the item is not defined.
    static bool get_safe_bool(const DEV_IO_STANDARD_DESC* desc, DEV_IO_STANDARD_DESC_BOOL_DATA_ENUM item);
    static bool get_safe_bool(const DEV_PAD* pad, DEV_PAD_BOOL_DATA_ENUM item);

    // ---- the run -----------------------------------------------------------
    // The current device's family.
    static DEV_FAMILY_ENUM get_family();
    // Null without a running compile.
    static CMP_FACADE* get_facade();
    static ZAL_NAMESPACE* get_cap_inst();
    static ZAL_INSTANCE_NAME* get_zal_root_name();

    // The pin object of the Tcl package with that script id (the id must be
    // below the size of the package's pin table); null for a freed id.
    static PAK_PIN* get_tcl_pin_object(unsigned int id);

    // Forgets the switch read once and the banner printed once. For tests
    // only.
    static void reset_for_test();
};

// Whether the atom's enumerated generic attribute equals `value`. A read
// that fails is an internal error, or with `quiet` a debug line and false.
PAK_EXPORT bool hep_lof_enum_data_equals(const KRB_ATOM_NODE* atom, int attribute, int value, bool quiet);
