#pragma once
// A pin of the compiled design's atom netlist. Built on an I/O atom (a pin
// atom, an I/O pad, or an input or output buffer), it finds the pin's pad
// atom and I/O buffer atom and answers what can be read from those atoms
// directly and from the project's assignments. Nothing is cached: every
// answer reads the netlist at the time of the call. It is read-only: every
// setter is an internal error. The oracle makes one of its two kinds, the
// atom-utility pin or the configuration-bit pin, which answer the settings
// this class leaves open.
//
// In a family without split I/O atoms one pin atom is both pad and buffer.
// In a family with split I/O atoms a pad atom is connected to its input
// buffer (pad output DB_PAD_OUT -> buffer inputs DB_DATA / DB_NDATA) and its
// output buffer (buffer outputs DB_BUFFER_OUT / DB_BUFFER_OUT_BAR -> pad
// input DB_PAD_IN); a pseudo-differential output drives the DB_BUFFER_IN of
// two output buffers.
//
// The pin owns an atom-utility object, so it cannot be copied: a copy would
// either share that object with its source or need one of its own, and no
// caller copies netlist-backed pins.
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_export.h"

#include <string>

class HEP_ATOM_IO;
enum ZEB_MICRO_TNODES_ENUM : int;

class PAK_EXPORT PAK_VELTRIM_PIN : public PAK_PIN {
public:
    PAK_VELTRIM_PIN(const PAK_VELTRIM_PIN&) = delete;
    PAK_VELTRIM_PIN& operator=(const PAK_VELTRIM_PIN&) = delete;

    // ---- read from the pad atom -------------------------------------------
    DEV_IO_STANDARD_ENUM get_io_standard() const override;
    DEV_CURRENT_STRENGTH_ENUM get_current_strength() const override;
    DEV_OCT_IMPEDANCE_MATCHING_ENUM get_input_oct_impedance() const override;
    DEV_OCT_IMPEDANCE_MATCHING_ENUM get_output_oct_impedance() const override;
    PAK_DRIVE_STRENGTH get_drive_strength() const override;
    PAK_IO_DIRECTION_ENUM get_io_direction() const override;
    std::string get_pin_name() const override;
    // The package pin name of the complement pad; empty without one.
    std::string get_complement_pin_name() const override;
    int get_user_report_load() const override;
    int get_default_report_load(DEV_IO_STANDARD_ENUM io_standard) const override;
    unsigned int get_location_index() const override;
    bool get_pci_io_enabled() const override;
    using PAK_PIN::get_board_model_parameter;
    using PAK_PIN::is_board_model_parameter_set_by_user;
    // The user's assignment, else the standard's default; "DRIVE STRENGTH"
    // becomes the OCT text of the resolved drive strength. Lower case unless
    // keep_case.
    std::string get_board_model_parameter(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item, bool keep_case) const override;
    std::string get_board_model_parameter(WOB_VARIABLE_TYPE_ENUM variable, bool keep_case) const override;
    bool is_board_model_parameter_set_by_user(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item) const override;
    // The pin's assignment, else the project's setting; lower case, empty
    // when neither exists.
    std::string get_output_io_timing_parameter(WOB_VARIABLE_TYPE_ENUM variable, bool second) const override;
    KRB_ATOM_NODE* get_buf_atom() const override { return m_buf_atom; }
    KRB_ATOM_NODE* get_pad_atom() const override { return m_pad_atom; }
    int get_input_transition_time(bool rising) const override;
    KRB_IO_RESERVED_TYPE_ENUM get_reserved_type() const override;
    ZEB_PACKAGE_MODEL_TYPE_ENUM get_package_type() const override;
    // No package model: the largest finite double.
    double get_package_r() const override;
    double get_package_l() const override;
    double get_package_c() const override;
    bool is_veltrim_pin() const override { return true; }
    bool is_positive_pad() const override;
    bool is_negative_pad() const override;
    int get_output_enable_group_id() const override;

    // ---- left to the pin kinds ("Function is not implemented" here) ---------
    bool get_ram_bus_hold() const override;
    bool get_weak_pull_up() const override;
    bool get_open_drain() const override;
    KRB_ATOM_NODE* get_complement() const override;
    PAK_INT_PAIR get_bit_settings() const override;
    PAK_SLEW_CONTROL_ENUM get_slew_rate() const override;
    PAK_INT_PAIR get_slew_bit() const override;
    bool get_differential_positive() const override;
    PAK_VOD_SELECT_ENUM get_vod() const override;
    PAK_PREEMPHASIS_SELECT_ENUM get_preemphasis() const override;
    PAK_PREEMPHASIS_STRENGTH_ENUM get_preemphasis_strength() const override;
    PAK_PREEMPHASIS_DURATION_ENUM get_preemphasis_duration() const override;
    int get_kicker_delay_bit() const override;
    int get_termination() const override;
    PAK_INT_PAIR get_linearization_bit() const override;
    PAK_INT_PAIR get_rt_bit_settings() const override;
    int get_differential_termination() const override;
    PAK_DELAY_CHAIN_ENUM get_delay_chain() const override;
    PAK_INPUT_SELECT_ENUM get_lvdsin_select() const override;
    PAK_INPUT_SELECT_ENUM get_se_input_select() const override;
    PAK_INPUT_SELECT_ENUM get_dqsin_select() const override;
    bool is_hssi_pin() const override;
    bool is_dq_signal() const override;
    bool is_dqs_signal() const override;
    int get_dqs_width() const override;
    const std::string& get_tag_data(const std::string& key) override;

    // ---- read-only: every setter is an internal error -------------------------
    void set_io_direction(PAK_IO_DIRECTION_ENUM direction) override;
    void set_ram_bus_hold(bool value) override;
    void set_weak_pull_up(bool value) override;
    void set_open_drain(bool value) override;
    void set_pin_name(std::string name) override;
    void set_bit_settings(PAK_INT_PAIR bits) override;
    void set_slew_rate(PAK_SLEW_CONTROL_ENUM slew) override;
    void set_location_index(unsigned int location_index) override;
    void set_pci_io_enabled(bool value) override;
    void set_vod(PAK_VOD_SELECT_ENUM vod) override;
    void set_preemphasis(PAK_PREEMPHASIS_SELECT_ENUM value) override;
    void set_preemphasis_strength(PAK_PREEMPHASIS_STRENGTH_ENUM value) override;
    void set_preemphasis_duration(PAK_PREEMPHASIS_DURATION_ENUM value) override;
    void set_termination(int value) override;
    void set_differential_termination(int value) override;
    void set_delay_chain(PAK_DELAY_CHAIN_ENUM value) override;
    void set_board_model_parameter(WOB_VARIABLE_TYPE_ENUM variable, std::string value) override;
    void set_output_io_timing_parameter(WOB_VARIABLE_TYPE_ENUM variable, std::string value, bool second) override;
    void set_input_transition_time(int value, bool second) override;
    void set_tag_data(const std::string& key, const std::string& value) override;
    // "Function is not supported".
    void set_output_enable_group_id(int id) override;
    virtual void set_cell_name(ZEB_MICRO_TNODES_ENUM node);
    virtual void set_decoder_name(ZEB_MICRO_TNODES_ENUM node);

protected:
    friend class PAK_ORACLE;

    PAK_VELTRIM_PIN(KRB_ATOM_NODE* atom, PAK_ORACLE* oracle);
    ~PAK_VELTRIM_PIN() override;

    // The source path this kind's "not implemented" errors name.
    virtual const char* source_path() const { return "pak_veltrim_pin"; }
    [[noreturn]] void not_implemented() const;

    // ---- navigation (none changes the netlist) ----------------------------------
    KRB_ATOM_NODE* get_io_buffer(KRB_ATOM_NODE* atom) const;
    KRB_ATOM_NODE* get_obuf(KRB_ATOM_NODE* atom) const;
    KRB_ATOM_NODE* get_ibuf(KRB_ATOM_NODE* atom) const;
    KRB_ATOM_NODE* get_io_pad(KRB_ATOM_NODE* atom) const;
    // The positive or negative pad of the atom's pair; null when the pair
    // has no such pad.
    KRB_ATOM_NODE* get_io_pad(KRB_ATOM_NODE* atom, bool positive) const;
    KRB_ATOM_NODE* get_positive_pad(KRB_ATOM_NODE* atom) const { return get_io_pad(atom, true); }
    KRB_ATOM_NODE* get_negative_pad(KRB_ATOM_NODE* atom) const { return get_io_pad(atom, false); }
    KRB_ATOM_NODE* get_buffer_from_pad(KRB_ATOM_NODE* pad_atom) const;
    bool is_positive_pad(KRB_ATOM_NODE* atom) const;
    bool is_negative_pad(KRB_ATOM_NODE* atom) const;

    // ---- rules the two pin kinds share, reporting under `source` ---------------
    bool open_drain_rule(const char* source) const;
    // The other pad of a differential pair, or null; families 15, 45 and 47
    // only (`class_name` names the pin kind in the messages).
    KRB_ATOM_NODE* complement_rule(const char* source, const char* class_name) const;
    // Drive-strength bits from the buffer's generic attributes.
    PAK_INT_PAIR bit_settings_from_attributes(const char* source) const;
    // Whether a pseudo-differential output drives the buffer from its
    // positive output.
    bool driven_by_positive_pseudo_output(const char* source) const;
    // Whether the input buffer's positive input comes from this pin's pad.
    bool is_positive_input(const char* source) const;
    bool is_split_output() const;

    KRB_ATOM_NODE* m_pad_atom = nullptr;
    KRB_ATOM_NODE* m_buf_atom = nullptr;
    HEP_ATOM_IO* m_hep_io = nullptr;
};
