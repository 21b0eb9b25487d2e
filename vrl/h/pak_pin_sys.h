#pragma once
// The I/O pin of the pin oracle: one object per I/O pin of the design (read
// from the atom netlist or the configuration-bit model) or per free-standing
// pin whose settings it holds itself. Every pin belongs to the PAK_ORACLE
// that made it and reads the device through it; the oracle must outlive its
// pins. The pin kinds override the virtual operations below: the pure ones
// always, the ones whose base body reports "Function is not implemented"
// where the kind supports them. The other base bodies answer from the device
// database once the kind supplies the pin's own data (I/O standard,
// direction, location index, strengths, board-model parameters).
//
// Unset values: -1 for the pin enumerations and integers, (-1, -1) for bit
// pairs, all ones for the location index and the pad id, 0 for the device
// enumerations (I/O standard, current strength, OCT).
#include "vlg_dev/dev_enums.h"
#include "vrl/h/zeb_enums.h"
#include "vrl/pak/pak_drive_strength.h"
#include "vrl/pak/pak_enums.h"
#include "vrl/pak/pak_export.h"

#include <string>
#include <utility>
#include <vector>

class DEV_IO_STANDARD_DESC;
class DEV_PAD;
class HEP_ATOM_IO;
class KRB_ATOM_NODE;
class PAK_ORACLE;
enum WOB_VARIABLE_TYPE_ENUM : int;
enum KRB_IO_RESERVED_TYPE_ENUM : int;

using PAK_INT_PAIR = std::pair<int, int>;
using PAK_DOUBLE_PAIR = std::pair<double, double>;
using PAK_INT_ROWS = std::vector<std::vector<int>>;

class PAK_EXPORT PAK_PIN {
public:
    PAK_PIN(const PAK_PIN& other);
    PAK_PIN& operator=(const PAK_PIN& other);

    // ---- settings ------------------------------------------------------
    virtual DEV_IO_STANDARD_ENUM get_io_standard() const = 0;
    virtual void set_io_standard(DEV_IO_STANDARD_ENUM io_standard);
    virtual DEV_CURRENT_STRENGTH_ENUM get_current_strength() const = 0;
    virtual void set_current_strength(DEV_CURRENT_STRENGTH_ENUM current_strength);
    // By direction: an input's input OCT, an output's output OCT, 0 for a
    // bidirectional pin.
    virtual DEV_OCT_IMPEDANCE_MATCHING_ENUM get_oct_impedance() const;
    virtual void set_oct_impedance(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct);
    virtual DEV_OCT_IMPEDANCE_MATCHING_ENUM get_input_oct_impedance() const = 0;
    virtual void set_input_oct_impedance(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct);
    virtual DEV_OCT_IMPEDANCE_MATCHING_ENUM get_output_oct_impedance() const = 0;
    virtual void set_output_oct_impedance(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct);
    virtual PAK_DRIVE_STRENGTH get_drive_strength() const = 0;
    virtual void set_drive_strength(const PAK_DRIVE_STRENGTH& drive_strength);
    virtual PAK_IO_DIRECTION_ENUM get_io_direction() const = 0;
    virtual void set_io_direction(PAK_IO_DIRECTION_ENUM direction) = 0;
    virtual bool get_ram_bus_hold() const = 0;
    virtual void set_ram_bus_hold(bool value) = 0;
    virtual bool get_weak_pull_up() const = 0;
    virtual void set_weak_pull_up(bool value) = 0;
    virtual bool get_open_drain() const = 0;
    virtual void set_open_drain(bool value) = 0;
    virtual std::string get_pin_name() const = 0;
    virtual void set_pin_name(std::string name) = 0;

    // ---- cell, decoder and category names -------------------------------
    virtual std::string get_cell_name() const;
    virtual std::string get_ic_io_cell_name() const;
    virtual std::string get_decoder_name() const;
    virtual int get_io_decoder_number() const;
    virtual bool get_io_category(std::string& category) const;
    virtual std::string get_ibis_io_cell_name() const;
    virtual std::string get_family_based_cell_name() const;
    virtual KRB_ATOM_NODE* get_complement() const = 0;
    virtual std::string get_complement_pin_name() const = 0;
    virtual bool is_pseudo_open_drain_io_std() const;
    virtual bool has_preemphasis_support() const;
    virtual bool has_vod_support() const;

    // ---- configuration bits, slew, loads, location ----------------------
    virtual PAK_INT_PAIR get_bit_settings() const = 0;
    virtual void set_bit_settings(PAK_INT_PAIR bits) = 0;
    virtual void set_all_bits();
    virtual void set_no_bits();
    virtual PAK_INT_PAIR get_vbias_bit_settings() const;
    virtual void set_vbias_bit_settings(PAK_INT_PAIR bits);
    virtual int get_lvrten_bit() const;
    virtual int get_rbiasen_bit() const;
    virtual bool has_slew_rate() const;
    virtual PAK_SLEW_CONTROL_ENUM get_slew_rate() const = 0;
    virtual void set_slew_rate(PAK_SLEW_CONTROL_ENUM slew) = 0;
    virtual PAK_INT_PAIR get_slew_bit() const = 0;
    virtual int get_user_report_load() const = 0;
    virtual int get_default_report_load(DEV_IO_STANDARD_ENUM io_standard) const = 0;
    virtual unsigned int get_location_index() const = 0;
    virtual void set_location_index(unsigned int location_index) = 0;
    virtual bool get_differential_positive() const = 0;
    virtual bool get_pci_io_enabled() const = 0;
    virtual void set_pci_io_enabled(bool value) = 0;
    virtual PAK_VOD_SELECT_ENUM get_vod() const = 0;
    virtual void set_vod(PAK_VOD_SELECT_ENUM vod) = 0;
    virtual PAK_PREEMPHASIS_SELECT_ENUM get_preemphasis() const = 0;
    virtual void set_preemphasis(PAK_PREEMPHASIS_SELECT_ENUM value) = 0;
    virtual PAK_PREEMPHASIS_STRENGTH_ENUM get_preemphasis_strength() const = 0;
    virtual void set_preemphasis_strength(PAK_PREEMPHASIS_STRENGTH_ENUM value) = 0;
    virtual PAK_PREEMPHASIS_DURATION_ENUM get_preemphasis_duration() const = 0;
    virtual void set_preemphasis_duration(PAK_PREEMPHASIS_DURATION_ENUM value) = 0;
    virtual int get_kicker_delay_bit() const = 0;
    virtual int get_termination() const = 0;
    virtual void set_termination(int value) = 0;
    virtual PAK_INT_PAIR get_linearization_bit() const = 0;
    virtual PAK_INT_PAIR get_rt_bit_settings() const = 0;
    virtual int get_differential_termination() const = 0;
    virtual void set_differential_termination(int value) = 0;
    virtual PAK_DELAY_CHAIN_ENUM get_delay_chain() const = 0;
    virtual void set_delay_chain(PAK_DELAY_CHAIN_ENUM value) = 0;
    virtual PAK_INPUT_SELECT_ENUM get_lvdsin_select() const = 0;
    virtual PAK_INPUT_SELECT_ENUM get_se_input_select() const = 0;
    virtual PAK_INPUT_SELECT_ENUM get_dqsin_select() const = 0;

    // ---- board model and output I/O timing ------------------------------
    // The flag asks for the default value instead of the pin's own.
    virtual std::string get_board_model_parameter(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item,
                                                  bool use_default) const = 0;
    virtual std::string get_board_model_parameter(WOB_VARIABLE_TYPE_ENUM variable, bool use_default) const = 0;
    virtual std::string get_board_model_parameter(ZEB_BOARD_MODEL_PARAMETER_ENUM parameter, bool use_default) const;
    // The pin's value followed directly by the unit ("0.5F").
    virtual std::string get_board_model_parameter_string(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item) const;
    // The value, a blank and the unit ("0.5 F").
    virtual std::string get_board_model_parameter_string(ZEB_BOARD_MODEL_PARAMETER_ENUM parameter,
                                                         bool use_default) const;
    virtual std::string get_default_board_model_parameter(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item) const;
    virtual std::string get_default_board_model_parameter_string(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item) const;
    virtual bool is_board_model_parameter_set_by_user(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item) const = 0;
    virtual bool is_board_model_parameter_set_by_user(ZEB_BOARD_MODEL_PARAMETER_ENUM parameter) const;
    virtual void set_board_model_parameter(WOB_VARIABLE_TYPE_ENUM variable, std::string value) = 0;
    virtual std::string get_output_io_timing_parameter(WOB_VARIABLE_TYPE_ENUM variable, bool use_default) const = 0;
    virtual void set_output_io_timing_parameter(WOB_VARIABLE_TYPE_ENUM variable, std::string value,
                                                bool use_default) = 0;

    // ---- place and electrical class on the device -----------------------
    // The pad's side (1 top, 2 bottom, 3 left, 4 right), -1 without one.
    virtual DEV_PAD_BOOL_DATA_ENUM get_location() const;
    virtual bool get_lvds_input() const;
    virtual bool get_lvds_output() const;
    virtual bool get_lvds_positive() const;
    virtual bool get_vref_pad() const;
    virtual bool get_dqs_related() const;
    virtual int get_bank_id() const;
    virtual std::string get_io_bank() const;
    virtual std::string get_io_type() const;
    // The package pin name of the pad, "Unplaced" without a pad.
    virtual std::string get_user_pin_name() const;
    virtual bool is_differential() const;
    virtual bool is_true_differential() const;
    virtual bool is_pseudo_differential() const;
    virtual bool is_board_model_non_default() const;
    virtual KRB_ATOM_NODE* get_buf_atom() const = 0;
    virtual KRB_ATOM_NODE* get_pad_atom() const = 0;
    virtual bool test_device_trait(DEV_DEVICE_TRAIT_ENUM trait) const;
    virtual const DEV_PAD* get_pad() const;
    // DEV_ILLEGAL_PAD_ID without a location.
    virtual unsigned int get_pad_id() const;
    virtual unsigned int get_pin_id() const;
    // Of the two stored input transition times, the one the flag selects.
    virtual int get_input_transition_time(bool second) const = 0;
    virtual void set_input_transition_time(int value, bool second) = 0;
    virtual KRB_IO_RESERVED_TYPE_ENUM get_reserved_type() const = 0;
    virtual double get_input_slew_rate(bool second) const;
    virtual int get_io_voltage() const;
    virtual DEV_VOLTAGE_ENUM get_io_voltage_enum() const;
    virtual bool is_input() const;
    virtual bool is_output() const;
    virtual bool is_bidir() const;
    virtual bool is_left() const;
    virtual bool is_right() const;
    virtual bool is_top() const;
    virtual bool is_bottom() const;
    virtual void debug_dump() const;
    virtual PAK_DOUBLE_PAIR get_input_thresholds(int index) const;

    // ---- transceivers, memory interfaces, package ------------------------
    virtual bool is_hssi_pin() const = 0;
    virtual void set_hssi_pin(bool value);
    virtual bool is_dq_signal() const;
    virtual bool is_dqs_signal() const;
    virtual int get_dqs_width() const;
    virtual ZEB_PACKAGE_MODEL_TYPE_ENUM get_package_type() const = 0;
    virtual void set_package_type(ZEB_PACKAGE_MODEL_TYPE_ENUM type);
    virtual double get_package_r() const = 0;
    virtual double get_package_l() const = 0;
    virtual double get_package_c() const = 0;
    virtual void set_package_r(double value);
    virtual void set_package_l(double value);
    virtual void set_package_c(double value);

    // ---- class tests and links ------------------------------------------
    virtual bool is_virtual_pin() const;
    virtual bool is_veltrim_pin() const;
    virtual bool is_veltrim_hep_pin() const;
    virtual bool is_veltrim_bcm_pin() const;
    virtual PAK_PIN* get_ibis_complement_pin() const;
    virtual void set_ibis_complement_pin(PAK_PIN* pin);
    virtual bool is_valid_pin() const;
    virtual bool is_hps_pin() const;
    virtual void set_tag_data(const std::string& key, const std::string& value) = 0;
    // Find-or-insert: a key that is not there is added with an empty value.
    virtual const std::string& get_tag_data(const std::string& key) = 0;
    virtual bool is_positive_pad() const = 0;
    virtual bool is_negative_pad() const = 0;
    virtual int get_output_enable_group_id() const = 0;
    virtual void set_output_enable_group_id(int id) = 0;
    virtual std::string get_wapl_attribute(PAK_WAPL_KEYWORD_ENUM keyword) const;

    // ---- non-virtual services -------------------------------------------
    PAK_ORACLE* get_oracle_object() const { return m_oracle; }
    DEV_FAMILY_ENUM get_family() const;
    bool has_split_io_atom() const;
    int get_cblock_number() const;

    // The descriptor of the pin's standard on its pad; without a pad the
    // first one on a pad of the pin's side.
    const DEV_IO_STANDARD_DESC* get_io_standard_desc() const;
    // The standard's default descriptor.
    const DEV_IO_STANDARD_DESC* get_io_standard_desc(DEV_IO_STANDARD_ENUM io_standard) const;
    // The first descriptor of the standard on a pad whose boolean `flag` is
    // defined and equal to `value`, in pad order.
    const DEV_IO_STANDARD_DESC* get_io_standard_desc(DEV_IO_STANDARD_ENUM io_standard, DEV_PAD_BOOL_DATA_ENUM flag,
                                                     bool value) const;
    // The first descriptor of the standard on a pad that is neither left
    // nor right (side false) or neither top nor bottom (side true).
    const DEV_IO_STANDARD_DESC* get_io_standard_desc(DEV_IO_STANDARD_ENUM io_standard, bool side) const;
    const DEV_IO_STANDARD_DESC* get_io_standard_desc_by_location(DEV_IO_STANDARD_ENUM io_standard,
                                                                 DEV_PAD_BOOL_DATA_ENUM location) const;
    bool is_io_standard_legal(DEV_IO_STANDARD_ENUM io_standard) const;
    bool is_terminated_standard() const;
    DEV_IO_STANDARD_ENUM auto_convert_io_standard(DEV_IO_STANDARD_ENUM io_standard) const;
    std::vector<DEV_IO_STANDARD_ENUM> get_io_stds_from_dev_pad() const;
    std::vector<DEV_IO_STANDARD_ENUM> get_io_stds_from_dev_pad_info() const;
    std::vector<DEV_CURRENT_STRENGTH_ENUM> get_current_strength_by_io_std(DEV_IO_STANDARD_ENUM io_standard) const;
    DEV_CURRENT_STRENGTH_ENUM get_default_current_strength_enum() const;
    DEV_OCT_IMPEDANCE_MATCHING_ENUM get_default_oct_enum() const;
    int get_io_std_reporting_default_output_load(DEV_IO_STANDARD_ENUM io_standard) const;
    bool check_user_capacitive_load() const;

    // Absent (or no pad): "", -1, false.
    std::string get_pad_property(DEV_PAD_STRING_DATA_ENUM item) const;
    int get_pad_property(DEV_PAD_INT_DATA_ENUM item) const;
    bool get_pad_property(DEV_PAD_BOOL_DATA_ENUM item) const;

    // The supply's voltage in volts (entry `index` of its row).
    double get_voltage_of(DEV_POWER_SUPPLY_ENUM supply, int index) const;
    PAK_INT_PAIR get_bit_settings_from_dev(const DEV_IO_STANDARD_DESC* desc,
                                           DEV_CURRENT_STRENGTH_ENUM current_strength) const;
    PAK_INT_PAIR get_bit_settings_from_dev(const DEV_IO_STANDARD_DESC* desc, DEV_OCT_IMPEDANCE_MATCHING_ENUM oct) const;

    // Setting enums and the integers of the configuration bits.
    PAK_PREEMPHASIS_DURATION_ENUM get_preemphasis_duration_enum(const std::string& name) const;
    PAK_PREEMPHASIS_DURATION_ENUM get_preemphasis_duration_enum(int bits) const;
    PAK_PREEMPHASIS_SELECT_ENUM get_preemphasis_select_enum(const std::string& name) const;
    PAK_PREEMPHASIS_SELECT_ENUM get_preemphasis_select_enum(int bits) const;
    PAK_PREEMPHASIS_STRENGTH_ENUM get_preemphasis_strength_enum(const std::string& name) const;
    PAK_PREEMPHASIS_STRENGTH_ENUM get_preemphasis_strength_enum(int bits) const;
    PAK_SLEW_CONTROL_ENUM get_slew_control_enum(const std::string& name) const;
    PAK_SLEW_CONTROL_ENUM get_slew_control_enum(int bits) const;
    PAK_VOD_SELECT_ENUM get_vod_select_enum(const std::string& name) const;
    PAK_VOD_SELECT_ENUM get_vod_select_enum(int bits) const;
    int get_preemphasis_duration_int(PAK_PREEMPHASIS_DURATION_ENUM value) const;
    int get_preemphasis_select_int(PAK_PREEMPHASIS_SELECT_ENUM value) const;
    int get_preemphasis_strength_int(PAK_PREEMPHASIS_STRENGTH_ENUM value) const;
    int get_slew_control_int(PAK_SLEW_CONTROL_ENUM value) const;
    int get_vod_select_int(PAK_VOD_SELECT_ENUM value) const;
    PAK_SLEW_CONTROL_ENUM get_slew_rate_from_dev(DEV_IO_STANDARD_ENUM io_standard,
                                                 DEV_PAD_BOOL_DATA_ENUM location) const;

protected:
    // Counts the pin as one of the oracle's live pins until it is destroyed.
    explicit PAK_PIN(PAK_ORACLE* oracle);
    virtual ~PAK_PIN();

    double get_voltage_of(const DEV_IO_STANDARD_DESC* desc, DEV_POWER_SUPPLY_ENUM supply, int index) const;
    // A new atom I/O utility of the pin's family, owned by the caller.
    HEP_ATOM_IO* allocate_hep_io() const;
    // Rows of (current strength, OCT, bit value); -1 when no row matches.
    int get_bit_level_drive_strength(DEV_CURRENT_STRENGTH_ENUM current_strength, const PAK_INT_ROWS& rows) const;
    int get_bit_level_drive_strength(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct, const PAK_INT_ROWS& rows) const;

private:
    friend class PAK_ORACLE;

    PAK_ORACLE* oracle() const;
    const DEV_PAD* pad_or_null() const;
    void check_family_for_conversion(const char* text_with_name) const;

    PAK_ORACLE* m_oracle;
};
