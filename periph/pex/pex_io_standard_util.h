#pragma once
// Fixed-size lookup tables of the I/O standards the current device offers:
// one record of features per I/O standard descriptor of the pad table (the
// terminations, current strengths, slew rates, pre-emphasis, differential
// output voltage and duty-cycle settings it accepts, and its direction
// limits), the VCCIO voltage of each standard, the voltages any standard
// needs, the single-ended standard of a voltage, which records the pads
// offer, and the device settings that decide when an on-chip termination
// forces a slew rate. Everything is read once, in the constructor, from the
// current device; the tables are read-only afterwards. Every user builds its
// own instance.
#include "periph/pex/pex_export.h"
#include "vlg_dev/dev_enums.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class DEV_IO_STANDARD_DESC;
class DEV_PAD_INFO;

// Settings 0 to 3 of slew rate, pre-emphasis and differential output
// voltage; -1 is "none".
constexpr int PEX_NUM_DRIVE_SETTINGS = 4;

class PEX_EXPORT PEX_IO_STANDARD_FEATURES {
public:
    PEX_IO_STANDARD_FEATURES(uint64_t position, const DEV_IO_STANDARD_DESC* desc) : index(position), m_desc(desc) {}

    const DEV_IO_STANDARD_DESC* get_io_std_desc() const { return m_desc; }
    DEV_IO_STANDARD_ENUM get_io_standard() const;

    // Position in the utility's record list.
    uint64_t index;
    // By termination code; absent when the device has no such tables.
    std::optional<std::array<bool, DEV_OCT_IMPEDANCE_MATCHING_MAX>> m_supports_input_termination;
    std::optional<std::array<bool, DEV_OCT_IMPEDANCE_MATCHING_MAX>> m_supports_output_termination;
    // By current strength; absent when the descriptor's current set is empty.
    std::optional<std::array<bool, DEV_CURRENT_STRENGTH_MAX>> m_support_current_strength;
    int m_default_output_termination = DEV_OCT_IMPEDANCE_MATCHING_OFF;
    int m_vref_voltage = DEV_VOLTAGE_NONE;
    std::optional<std::array<bool, PEX_NUM_DRIVE_SETTINGS>> m_supports_pre_emphasis_setting;
    int m_default_pre_emphasis_setting = -1;
    std::optional<std::array<bool, PEX_NUM_DRIVE_SETTINGS>> m_supports_vod_setting;
    int m_default_vod_setting = -1;
    std::optional<std::array<bool, PEX_NUM_DRIVE_SETTINGS>> m_supports_slew_rate_setting;
    int m_default_slew_rate_setting = -1;
    int m_fastest_slew_rate_setting = -1;
    std::set<int> m_output_duty_cycle_delays;
    int m_default_output_duty_cycle_delay = -1;
    // By duty-cycle code.
    std::optional<std::array<bool, DEV_OUTPUT_DUTY_CYCLE_MAX>> supports_duty_cycle_control;
    int m_default_duty_cycle_control = 1;
    bool m_is_differential = false;
    bool m_is_true_differential = false;
    bool m_not_allowed_as_default = false;
    bool m_input_only_on_hio = false;
    bool m_input_operation_only = false;
    bool m_output_operation_only = false;
    bool m_use_true_differential_input_buffer = false;
    bool m_use_true_differential_output_buffer = false;
    bool m_is_default_desc = false;

private:
    const DEV_IO_STANDARD_DESC* m_desc;
};

// Orders records by their position in the list.
struct PEX_IO_STANDARD_FEATURES_LESS {
    bool operator()(const PEX_IO_STANDARD_FEATURES* a, const PEX_IO_STANDARD_FEATURES* b) const
    {
        return a->index < b->index;
    }
};
using PEX_IO_STANDARD_FEATURES_SET = std::set<const PEX_IO_STANDARD_FEATURES*, PEX_IO_STANDARD_FEATURES_LESS>;

class PEX_EXPORT PEX_IO_STANDARD_UTIL {
public:
    // Builds the tables of the current device; with the switch
    // "pex_io_standard_util_dump" on, writes them to
    // "pex_io_standard_util_dump.txt" in the working folder. Inconsistent
    // device data is an internal error.
    PEX_IO_STANDARD_UTIL();
    virtual ~PEX_IO_STANDARD_UTIL();
    PEX_IO_STANDARD_UTIL(const PEX_IO_STANDARD_UTIL&) = delete;
    PEX_IO_STANDARD_UTIL& operator=(const PEX_IO_STANDARD_UTIL&) = delete;

    // The standard's default record, or null. Standards outside 0 to 122
    // are the internal error "Illegal I/O standard found", here and in the
    // other queries by standard.
    const PEX_IO_STANDARD_FEATURES* get_default_features(DEV_IO_STANDARD_ENUM io_standard) const;
    bool is_differential(DEV_IO_STANDARD_ENUM io_standard) const;
    bool is_true_differential(DEV_IO_STANDARD_ENUM io_standard) const;
    // The standard's VCCIO voltage; 0 for a standard without default record.
    DEV_VOLTAGE_ENUM get_vccio_voltage(DEV_IO_STANDARD_ENUM io_standard) const;
    // The voltage its default record names besides VCCIO (its VCCIO when it
    // names none); 0 for a standard without default record.
    DEV_VOLTAGE_ENUM get_vio_voltage(DEV_IO_STANDARD_ENUM io_standard) const;
    // The single-ended standard of a voltage; DEV_IO_STANDARD_NONE when the
    // device names none (and for voltages outside the table).
    DEV_IO_STANDARD_ENUM get_single_ended_io_standard(DEV_VOLTAGE_ENUM voltage) const;
    bool is_io_voltage_supported(DEV_VOLTAGE_ENUM voltage) const;
    // The standard's records that some pad offers; null when none does.
    const PEX_IO_STANDARD_FEATURES_SET* get_pad_features(DEV_IO_STANDARD_ENUM io_standard) const;
    bool has_input_termination_tables() const { return m_has_input_termination_tables; }
    bool has_output_termination_tables() const { return m_has_output_termination_tables; }
    // The slew rate a termination forces on the standard, or -1.
    int get_slew_rate_forced_by_oct(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct, DEV_IO_STANDARD_ENUM io_standard) const;

    // Every record, in the pad table's descriptor order.
    const std::vector<std::unique_ptr<PEX_IO_STANDARD_FEATURES>>& get_all_features() const { return m_features; }
    DEV_FAMILY_ENUM get_family() const { return m_family; }
    // The per-standard pad-table tables (absent when the device has none):
    // cost of a current strength, forced duty-cycle delay (-1 none) and
    // control (0 none) per slew rate; current strengths with slew-rate
    // control.
    using COST_TABLE = std::array<std::optional<std::array<int, DEV_CURRENT_STRENGTH_MAX>>, DEV_IO_STANDARD_MAX>;
    using SLEW_TABLE = std::array<std::optional<std::array<int, PEX_NUM_DRIVE_SETTINGS>>, DEV_IO_STANDARD_MAX>;
    const std::optional<COST_TABLE>& get_current_strength_costs() const { return iostd_cs_cost; }
    const std::optional<SLEW_TABLE>& get_forced_duty_cycle_delays() const { return iostd_sr_duty_cycle_delay; }
    const std::optional<SLEW_TABLE>& get_forced_duty_cycle_controls() const { return iostd_sr_duty_cycle_ctrl; }
    const std::optional<std::array<bool, DEV_CURRENT_STRENGTH_MAX>>& get_slew_rate_control_per_current_strength() const
    {
        return m_slew_rate_control_per_current_strength;
    }

    // Fills `table` (DEV_IO_STANDARD_MAX entries) with each standard's
    // default slew rate (-1 where none) and checks that every other
    // descriptor's slew-rate list agrees with it.
    static void get_default_slew_rate_per_io_standard(const DEV_PAD_INFO* pad_info, int* table);

    // The text of the dump file.
    std::string dump() const;

private:
    void build_records();
    std::unique_ptr<PEX_IO_STANDARD_FEATURES> make_record(const DEV_IO_STANDARD_DESC* desc, uint64_t position) const;
    void read_termination_support(std::array<bool, DEV_OCT_IMPEDANCE_MATCHING_MAX>& table,
                                  const DEV_IO_STANDARD_DESC* desc, bool input, bool output) const;
    void read_duty_cycle_control(PEX_IO_STANDARD_FEATURES& record) const;
    void read_pad_table_tables();
    void check_standard(int io_standard) const;

    const DEV_PAD_INFO* m_pad_info = nullptr;
    DEV_FAMILY_ENUM m_family = DEV_FAMILY_INVALID;
    std::vector<std::unique_ptr<PEX_IO_STANDARD_FEATURES>> m_features;
    std::array<const PEX_IO_STANDARD_FEATURES*, DEV_IO_STANDARD_MAX> m_default_features{};
    std::array<int, DEV_IO_STANDARD_MAX> m_hio_voltage{};
    std::array<int, DEV_IO_STANDARD_MAX> m_vio_voltage{};
    std::array<bool, DEV_VOLTAGE_MAX> m_supported_io_voltages{};
    std::array<int, DEV_VOLTAGE_MAX> m_single_ended_iostd_for_voltage{};
    std::array<std::optional<PEX_IO_STANDARD_FEATURES_SET>, DEV_IO_STANDARD_MAX> m_io_std_desc_used_by_pin;
    std::optional<std::array<bool, DEV_CURRENT_STRENGTH_MAX>> m_slew_rate_control_per_current_strength;
    std::optional<SLEW_TABLE> iostd_sr_duty_cycle_delay;
    std::optional<SLEW_TABLE> iostd_sr_duty_cycle_ctrl;
    std::optional<COST_TABLE> iostd_cs_cost;
    bool m_device_describes_io_features = false;
    bool m_has_input_termination_tables = false;
    bool m_has_output_termination_tables = false;
    bool m_force_slew_rate_for_oct = false;
    bool m_force_slew_rate_for_calibrated_oct = false;
    bool m_allow_slew_rate_control_with_parallel_oct = false;
    bool m_has_output_duty_cycle_delay = false;
    bool m_has_output_duty_cycle_control = false;
};
