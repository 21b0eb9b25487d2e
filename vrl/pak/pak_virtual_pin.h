#pragma once
// A free-standing pin backed by no atom: every setting is a member that the
// caller sets, or that was copied once from another pin. It is the only pin
// kind whose setters work. The oracle makes one empty (all settings unset)
// or as a frozen copy of another pin's current answers, which later changes
// of that pin do not reach.
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_export.h"
#include "vrl/pak/pak_tag_data_map.h"

#include <map>
#include <string>

class PAK_EXPORT PAK_VIRTUAL_PIN : public PAK_PIN {
public:
    // Copies every member, the IBIS complement pointer included (the pin it
    // points to is not copied). Assigning a pin to itself changes nothing.
    PAK_VIRTUAL_PIN(const PAK_VIRTUAL_PIN& other);
    PAK_VIRTUAL_PIN& operator=(const PAK_VIRTUAL_PIN& other);

    // ---- settings ------------------------------------------------------
    DEV_IO_STANDARD_ENUM get_io_standard() const override { return m_io_standard; }
    void set_io_standard(DEV_IO_STANDARD_ENUM io_standard) override { m_io_standard = io_standard; }
    DEV_CURRENT_STRENGTH_ENUM get_current_strength() const override { return m_current_strength; }
    void set_current_strength(DEV_CURRENT_STRENGTH_ENUM value) override { m_current_strength = value; }
    DEV_OCT_IMPEDANCE_MATCHING_ENUM get_input_oct_impedance() const override { return m_input_oct_impedance; }
    void set_input_oct_impedance(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct) override { m_input_oct_impedance = oct; }
    DEV_OCT_IMPEDANCE_MATCHING_ENUM get_output_oct_impedance() const override { return m_output_oct_impedance; }
    void set_output_oct_impedance(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct) override { m_output_oct_impedance = oct; }
    PAK_DRIVE_STRENGTH get_drive_strength() const override;
    // Both halves of the pair; the bit settings become unset.
    void set_drive_strength(const PAK_DRIVE_STRENGTH& drive_strength) override;
    PAK_IO_DIRECTION_ENUM get_io_direction() const override { return m_io_direction; }
    void set_io_direction(PAK_IO_DIRECTION_ENUM direction) override { m_io_direction = direction; }
    bool get_ram_bus_hold() const override { return m_ram_bus_hold; }
    void set_ram_bus_hold(bool value) override { m_ram_bus_hold = value; }
    bool get_weak_pull_up() const override { return m_weak_pull_up; }
    void set_weak_pull_up(bool value) override { m_weak_pull_up = value; }
    bool get_open_drain() const override { return m_open_drain; }
    void set_open_drain(bool value) override { m_open_drain = value; }
    std::string get_pin_name() const override { return m_pin_name; }
    void set_pin_name(std::string name) override { m_pin_name = std::move(name); }

    KRB_ATOM_NODE* get_complement() const override { return nullptr; }
    // The package pin name of the complement pad of a positive differential
    // pin; empty when no package pin holds that pad.
    std::string get_complement_pin_name() const override;

    // ---- configuration bits, slew, loads, location ----------------------
    PAK_INT_PAIR get_bit_settings() const override { return m_bit_settings; }
    void set_bit_settings(PAK_INT_PAIR bits) override { m_bit_settings = bits; }
    void set_all_bits() override;
    void set_no_bits() override { m_bit_settings = {0, 0}; }
    PAK_INT_PAIR get_vbias_bit_settings() const override { return m_vbias_bit_settings; }
    void set_vbias_bit_settings(PAK_INT_PAIR bits) override { m_vbias_bit_settings = bits; }
    int get_lvrten_bit() const override { return m_lvrten_bit; }
    int get_rbiasen_bit() const override { return m_rbiasen_bit; }
    PAK_SLEW_CONTROL_ENUM get_slew_rate() const override { return m_slew_rate; }
    void set_slew_rate(PAK_SLEW_CONTROL_ENUM slew) override { m_slew_rate = slew; }
    PAK_INT_PAIR get_slew_bit() const override { return m_slew_bit; }
    int get_user_report_load() const override { return -1; }
    int get_default_report_load(DEV_IO_STANDARD_ENUM io_standard) const override;
    unsigned int get_location_index() const override { return m_location_index; }
    void set_location_index(unsigned int location_index) override { m_location_index = location_index; }
    // From the pad: its LVDS-positive boolean when set, else its boolean 71.
    bool get_differential_positive() const override;
    // The PCI standards (15 to 20) are enabled unless disabled explicitly.
    bool get_pci_io_enabled() const override;
    void set_pci_io_enabled(bool value) override;
    PAK_VOD_SELECT_ENUM get_vod() const override { return m_vod; }
    void set_vod(PAK_VOD_SELECT_ENUM vod) override { m_vod = vod; }
    PAK_PREEMPHASIS_SELECT_ENUM get_preemphasis() const override { return m_preemphasis; }
    void set_preemphasis(PAK_PREEMPHASIS_SELECT_ENUM value) override { m_preemphasis = value; }
    PAK_PREEMPHASIS_STRENGTH_ENUM get_preemphasis_strength() const override { return m_preemphasis_strength; }
    void set_preemphasis_strength(PAK_PREEMPHASIS_STRENGTH_ENUM value) override { m_preemphasis_strength = value; }
    PAK_PREEMPHASIS_DURATION_ENUM get_preemphasis_duration() const override { return m_preemphasis_duration; }
    void set_preemphasis_duration(PAK_PREEMPHASIS_DURATION_ENUM value) override { m_preemphasis_duration = value; }
    int get_kicker_delay_bit() const override { return m_kicker_delay_bit; }
    // The termination and the differential termination are one setting.
    int get_termination() const override { return m_termination; }
    void set_termination(int value) override { m_termination = value; }
    PAK_INT_PAIR get_linearization_bit() const override { return m_linearization_bit; }
    PAK_INT_PAIR get_rt_bit_settings() const override { return m_rt_bit_settings; }
    int get_differential_termination() const override { return m_termination; }
    void set_differential_termination(int value) override { m_termination = value; }
    PAK_DELAY_CHAIN_ENUM get_delay_chain() const override { return m_delay_chain; }
    void set_delay_chain(PAK_DELAY_CHAIN_ENUM value) override { m_delay_chain = value; }
    PAK_INPUT_SELECT_ENUM get_lvdsin_select() const override { return PAK_INPUT_SELECT_INVALID; }
    PAK_INPUT_SELECT_ENUM get_se_input_select() const override { return PAK_INPUT_SELECT_INVALID; }
    PAK_INPUT_SELECT_ENUM get_dqsin_select() const override { return PAK_INPUT_SELECT_INVALID; }

    // ---- board model and output I/O timing ------------------------------
    using PAK_PIN::get_board_model_parameter;
    using PAK_PIN::is_board_model_parameter_set_by_user;
    // The stored value of the item's assignment variable; a "DRIVE STRENGTH"
    // marker (either case) becomes the OCT text of the resolved drive
    // strength, "open" without termination.
    std::string get_board_model_parameter(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item, bool keep_case) const override;
    // The stored value, else empty; lower case unless keep_case.
    std::string get_board_model_parameter(WOB_VARIABLE_TYPE_ENUM variable, bool keep_case) const override;
    bool is_board_model_parameter_set_by_user(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item) const override;
    // An empty value stands for the standard's default when the pin has a
    // standard; an empty value erases the entry.
    void set_board_model_parameter(WOB_VARIABLE_TYPE_ENUM variable, std::string value) override;
    std::string get_output_io_timing_parameter(WOB_VARIABLE_TYPE_ENUM variable, bool second) const override;
    void set_output_io_timing_parameter(WOB_VARIABLE_TYPE_ENUM variable, std::string value, bool second) override;

    // ---- place, transceivers, package ------------------------------------
    KRB_ATOM_NODE* get_buf_atom() const override;
    KRB_ATOM_NODE* get_pad_atom() const override;
    int get_input_transition_time(bool second) const override;
    void set_input_transition_time(int value, bool second) override;
    KRB_IO_RESERVED_TYPE_ENUM get_reserved_type() const override;
    bool is_hssi_pin() const override { return m_hssi_pin; }
    void set_hssi_pin(bool value) override { m_hssi_pin = value; }
    ZEB_PACKAGE_MODEL_TYPE_ENUM get_package_type() const override { return m_package_type; }
    void set_package_type(ZEB_PACKAGE_MODEL_TYPE_ENUM type) override { m_package_type = type; }
    double get_package_r() const override { return m_package_r; }
    double get_package_l() const override { return m_package_l; }
    double get_package_c() const override { return m_package_c; }
    void set_package_r(double value) override { m_package_r = value; }
    void set_package_l(double value) override { m_package_l = value; }
    void set_package_c(double value) override { m_package_c = value; }

    // ---- class tests and links ------------------------------------------
    bool is_virtual_pin() const override { return true; }
    bool is_veltrim_bcm_pin() const override { return m_veltrim_bcm_pin; }
    PAK_PIN* get_ibis_complement_pin() const override { return m_ibis_complement_pin; }
    void set_ibis_complement_pin(PAK_PIN* pin) override { m_ibis_complement_pin = pin; }
    void set_tag_data(const std::string& key, const std::string& value) override;
    const std::string& get_tag_data(const std::string& key) override;
    bool is_positive_pad() const override { return m_positive_pad; }
    bool is_negative_pad() const override { return m_negative_pad; }
    int get_output_enable_group_id() const override { return m_output_enable_group_id; }
    void set_output_enable_group_id(int id) override { m_output_enable_group_id = id; }

    // Whether the board-model map holds the variable.
    virtual bool is_board_model_parameter_set_by_user(WOB_VARIABLE_TYPE_ENUM variable) const;

protected:
    friend class PAK_ORACLE;

    // An empty pin: every setting unset.
    explicit PAK_VIRTUAL_PIN(PAK_ORACLE* oracle);
    // The current answers of `source` (any pin kind), frozen.
    PAK_VIRTUAL_PIN(PAK_ORACLE* oracle, const PAK_PIN* source);
    ~PAK_VIRTUAL_PIN() override;

private:
    friend class PAK_VALID_PIN;

    using VARIABLE_MAP = std::map<WOB_VARIABLE_TYPE_ENUM, std::string>;

    // Insert, replace or (for an empty value) erase.
    static void store(VARIABLE_MAP& map, WOB_VARIABLE_TYPE_ENUM variable, std::string value);

    unsigned int m_location_index;
    DEV_IO_STANDARD_ENUM m_io_standard = DEV_IO_STANDARD_INVALID;
    DEV_PAD_BOOL_DATA_ENUM m_location;
    DEV_CURRENT_STRENGTH_ENUM m_current_strength = DEV_CURRENT_STRENGTH_INVALID;
    DEV_OCT_IMPEDANCE_MATCHING_ENUM m_input_oct_impedance = DEV_OCT_IMPEDANCE_MATCHING_INVALID;
    DEV_OCT_IMPEDANCE_MATCHING_ENUM m_output_oct_impedance = DEV_OCT_IMPEDANCE_MATCHING_INVALID;
    PAK_IO_DIRECTION_ENUM m_io_direction = PAK_IO_DIRECTION_INVALID;
    PAK_VOD_SELECT_ENUM m_vod = PAK_VOD_SELECT_INVALID;
    PAK_PREEMPHASIS_SELECT_ENUM m_preemphasis = PAK_PREEMPHASIS_SELECT_INVALID;
    PAK_PREEMPHASIS_STRENGTH_ENUM m_preemphasis_strength = PAK_PREEMPHASIS_STRENGTH_INVALID;
    PAK_PREEMPHASIS_DURATION_ENUM m_preemphasis_duration = PAK_PREEMPHASIS_DURATION_INVALID;
    int m_kicker_delay_bit = -1;
    int m_termination = -1;
    int m_lvrten_bit = -1;
    int m_rbiasen_bit = -1;
    PAK_DELAY_CHAIN_ENUM m_delay_chain = PAK_DELAY_CHAIN_INVALID;
    PAK_SLEW_CONTROL_ENUM m_slew_rate = PAK_SLEW_CONTROL_INVALID;
    std::string m_pin_name;
    VARIABLE_MAP m_board_model_parameters;
    VARIABLE_MAP m_output_io_timing_parameters_true;
    VARIABLE_MAP m_output_io_timing_parameters_false;
    PAK_INT_PAIR m_bit_settings{-1, -1};
    PAK_INT_PAIR m_rt_bit_settings{-1, -1};
    PAK_INT_PAIR m_vbias_bit_settings{0, 0};
    PAK_INT_PAIR m_linearization_bit{-1, -1};
    PAK_INT_PAIR m_slew_bit{0, 0};
    int m_input_transition_time_true = -1;
    int m_input_transition_time_false = -1;
    ZEB_PACKAGE_MODEL_TYPE_ENUM m_package_type;
    double m_package_r;
    double m_package_l;
    double m_package_c;
    int m_output_enable_group_id = -1;
    bool m_ram_bus_hold = false;
    bool m_weak_pull_up = false;
    bool m_open_drain = false;
    bool m_hssi_pin = false;
    bool m_positive_pad = false;
    bool m_negative_pad = false;
    bool m_pci_io_enabled = false;
    bool m_pci_io_disabled = false;
    bool m_veltrim_bcm_pin = false;
    PAK_PIN* m_ibis_complement_pin = nullptr;
    PAK_TAG_DATA_MAP m_tag_data;
};
