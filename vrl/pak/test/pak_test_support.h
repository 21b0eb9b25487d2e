/*
 * Builds a small synthetic device and lets tests ask the oracle about pins on it. A JSON
 * description is stamped with a part's name, number, family and traits, registered with a part
 * manager and loaded as a device; the test fixture then puts an oracle on that device and creates
 * pins on the oracle. Tests set a pin's public fields, and the overridden getters hand those
 * values back to whatever base code asks for them. Ownership runs from device to oracle to pins,
 * so switching parts tears down in the opposite order and invalidates every pin made before.
 */
#pragma once
// Fixtures of the pin oracle's tests: small device descriptions registered
// with the part catalog, and a pin that holds its settings in plain fields
// so that the base services can be driven through every value.
#include "kfm_msg/msg_test_support.h"
#include "h/vek_hash_lite.h"
#include "kfm_msg/msg_internal_error.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_part_manager.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/pak/pak_tag_data_map.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Global ids of the fixture's pads, by pad id.
enum PAK_TEST_PAD : unsigned int {
    // The four values must equal the "gid" entries of the pads in the JSON below: P_LEFT carries
    // 100 and P_RIGHT 103. Changing one side alone would make a test address a pad that the
    // description does not have. The underlying type is unsigned int, so a value passes as the
    // location index of pin() without a cast.
    PAK_TEST_PAD_LEFT = 100,    // pad 0: left, bank B0, package pin A1, LVDS tile
    // Lists the entry LVCMOS_1_8V_TOP by its name. That entry shares the standard LVCMOS_1_8V with
    // the first one but is marked as not the default and has only 4MA in its current set, where
    // the first has 2MA, 4MA and 8MA. A lookup that ignores the pad therefore gives a visibly
    // different answer.
    PAK_TEST_PAD_TOP = 101,     // pad 1: top, bank B1, package pin B2, 3V category, cell C17
    PAK_TEST_PAD_NO_SIDE = 102, // pad 2: no side, bank B1, package pin C3, cell x_IO_CONFIG_y
    // The one pad whose cell name (io_3v_cell) and block cell name (blk_3v) differ; on the other
    // three the two strings are equal, so only here can a test tell which of them was read.
    PAK_TEST_PAD_RIGHT = 103,   // pad 3: right, no bank, no package pin, unknown category
};

// A part of the family with a few pads of every kind the services tell apart.
inline nlohmann::json pak_test_description(const std::string& part, int number, const std::string& family,
                                           const std::vector<int>& device_traits)
{
    // The sections refer to each other by name: a pad's "io_standards" and "bank" must match
    // entries above it, and the package pins name pads. Renaming an entry means renaming its uses
    // too. Pads stand in pad id order, so a new one belongs at the end. Malformed text makes parse
    // throw when a test runs, not when it compiles.
    nlohmann::json d = nlohmann::json::parse(R"json({
      "part": {"speed_grade": "2"},
      "device": {},
      "timing": {"models": ["900MV_100C", "900MV_0C"], "default_slow": "900MV_100C",
                 "default_fast": "900MV_0C"},
      "io_standards": [
        {"standard": "LVCMOS_1_8V", "current_set": ["2MA", "4MA", "8MA"],
         "int": {"VOLTAGE_TYPE": "1_8V", "CURRENT_SET_DEFAULT": "8MA", "DEFAULT_OUTPUT_LOAD": 5, "DEFAULT_OCT": "OFF"},
         "string": {"NEAR_C": "0.5", "NEAR_SERIES_R": "short", "FAR_C": "1e-12", "TERMINATION_V": "vccio"},
         "2d_int": {"PULLUP_BIT_SETTINGS_FOR_DRIVE_STRENGTH": [[2, 1, 1], [3, 1, 2], [5, 1, 4], [1, 3, 7], [1, 28, 7]],
                    "PULLDOWN_BIT_SETTINGS_FOR_DRIVE_STRENGTH": [[2, 1, 2], [3, 1, 4], [5, 1, 8], [1, 3, 9], [1, 28, 9]],
                    "SLEW_RATES": [[1, 0]], "SUPPLY_VOLTAGES": [[3, 1800, 1710, 1890], [1, 900, 850, 950]],
                    "INPUT_THRESHOLD_LOW": [[630, 700]], "INPUT_THRESHOLD_HIGH": [[1170, 1100]]}},
        {"standard": "LVDS", "current_set": [],
         "int": {"VOLTAGE_TYPE": "2_5V"},
         "bool": {"IS_DIFFERENTIAL": true, "IS_TRUE_DIFFERENTIAL": true},
         "string": {"NEAR_C": "0", "FAR_DIFFERENTIAL_R": "100"},
         "2d_int": {"VOD": [[2, 0, 1, 3]], "PRE_EMPHASIS": [[0, 1, 2, 3]], "SLEW_RATES": [[0]]}},
        {"standard": "DIFF_SSTL_15", "current_set": [],
         "int": {"VOLTAGE_TYPE": "1_5V", "DEFAULT_OCT": "SERIES_50_OHM_CAL"},
         "bool": {"IS_DIFFERENTIAL": true, "IS_PSEUDO_OPEN_DRAIN": true}},
        {"standard": "LVCMOS_3_0V", "current_set": ["4MA"], "int": {"VOLTAGE_TYPE": "3_0V"}},
        {"name": "LVCMOS_1_8V_TOP", "standard": "LVCMOS_1_8V", "default": false, "current_set": ["4MA"],
         "int": {"VOLTAGE_TYPE": "1_8V", "CURRENT_SET_DEFAULT": "4MA"}, "2d_int": {"SLEW_RATES": [[0, 1]]}},
        {"standard": "SSTL_15", "current_set": [], "int": {"VOLTAGE_TYPE": "VID2"}},
        {"standard": "LVCMOS_3_3V", "current_set": [], "int": {"VOLTAGE_TYPE": "3_3V"}}
      ],
      "banks": [{"name": "B0", "vccio": ["1_8V"]}, {"name": "B1", "vccio": ["1_8V", "3_0V"]}],
      "pads": [
        {"name": "P_LEFT", "x": 0, "y": 1, "bank": "B0", "side": "left", "gid": 100,
         "io_standards": ["LVCMOS_1_8V", "LVDS", "DIFF_SSTL_15", "SSTL_15"],
         "bool": {"LVDS_POSITIVE": true, "SPLIT_LVDS_INPUT": true, "LVDS_INPUT": false, "VREF": true, "DQS": true},
         "int": {"IO_DECODER_NUMBER": 3, "30": 4, "31": 2},
         "string": {"TYPE_NAME": "Column I/O", "IC_IO_CELL_NAME": "io48tilelvds",
                    "IC_IO_BLOCK_CELL_NAME": "io48tilelvds", "IO_DECODER_NAME": "IOD_B0"}},
        {"name": "P_TOP", "x": 3, "y": 5, "bank": "B1", "side": "top", "gid": 101,
         "io_standards": ["LVCMOS_1_8V_TOP", "LVCMOS_3_0V"],
         "bool": {"HPS_SHARED": true},
         "string": {"TYPE_NAME": "Row I/O", "IC_IO_CELL_NAME": "C17", "IC_IO_BLOCK_CELL_NAME": "C17",
                    "IO_DECODER_NAME": "IOD_B1", "IO_CATEGORY": "3V"}},
        {"name": "P_NO_SIDE", "x": 4, "y": 0, "bank": "B1", "gid": 102, "io_standards": ["LVCMOS_1_8V"],
         "bool": {"DQS_RELATED": true, "164": false},
         "string": {"TYPE_NAME": "Dedicated", "IC_IO_CELL_NAME": "x_IO_CONFIG_y",
                    "IC_IO_BLOCK_CELL_NAME": "x_IO_CONFIG_y", "IO_DECODER_NAME": "IOD_X", "IO_CATEGORY": "SDM"}},
        {"name": "P_RIGHT", "x": 7, "y": 2, "side": "right", "gid": 103, "io_standards": ["LVCMOS_1_8V", "LVCMOS_3_3V"],
         "bool": {"161": true},
         "string": {"TYPE_NAME": "Column I/O", "IC_IO_CELL_NAME": "io_3v_cell", "IC_IO_BLOCK_CELL_NAME": "blk_3v",
                    "IO_DECODER_NAME": "IOD_R", "IO_CATEGORY": "ODD"}}
      ],
      "package": {"name": "PKG4", "pins": [
        {"name": "A1", "pads": ["P_LEFT"], "bool": {"IS_VREF": false}, "int": {"SUPPLY_TYPE": "VCCIO"},
         "string": {"TYPE_NAME": "I/O"}},
        {"name": "B2", "pads": ["P_TOP"]},
        {"name": "C3", "pads": ["P_NO_SIDE"]}
      ]}
    })json");
    // The text leaves name, number and family out; indexing a JSON object with a missing key adds
    // it. Name and number go into both the part and the device section, so the two agree by
    // construction.
    d["part"]["name"] = part;
    d["part"]["enum"] = number;
    d["part"]["family"] = family;
    d["device"]["name"] = part;
    d["device"]["enum"] = number;
    // The vector becomes a JSON array: {34} is stored as [34], and no traits as an empty array
    // rather than a missing key.
    d["device"]["traits"] = device_traits;
    return d;
}

// The fixture's device of a part, loaded through the part catalog.
inline std::unique_ptr<DEV_DEVICE> pak_test_device(const std::string& part, int number, const std::string& family,
                                                   const std::vector<int>& device_traits = {})
{
    DEV_PART_MANAGER parts;
    DEV_PART_ENUM id = parts.register_description(pak_test_description(part, number, family, device_traits),
                                                  "pak test part " + part);
    // A rejected description comes back as a null device, which the caller has to check before
    // building an oracle on it.
    return id == DEV_PART_INVALID ? nullptr : parts.load_device(id);
}

// A pin whose settings are plain fields; unset values as the pin kinds use.
class PAK_TEST_PIN : public PAK_PIN {
public:
    explicit PAK_TEST_PIN(PAK_ORACLE* oracle) : PAK_PIN(oracle) {}
    // A copy starts with the same field values and then goes its own way: an entry added to the
    // copy's board does not show up in the original. With this constructor and the destructor
    // declared, no move constructor is generated, so moving a pin copies it.
    PAK_TEST_PIN(const PAK_TEST_PIN& other) = default;
    ~PAK_TEST_PIN() override = default;

    DEV_IO_STANDARD_ENUM io_standard = DEV_IO_STANDARD_INVALID;
    DEV_CURRENT_STRENGTH_ENUM current_strength = DEV_CURRENT_STRENGTH_INVALID;
    DEV_OCT_IMPEDANCE_MATCHING_ENUM input_oct = DEV_OCT_IMPEDANCE_MATCHING_INVALID;
    DEV_OCT_IMPEDANCE_MATCHING_ENUM output_oct = DEV_OCT_IMPEDANCE_MATCHING_INVALID;
    PAK_IO_DIRECTION_ENUM direction = PAK_IO_DIRECTION_INVALID;
    PAK_SLEW_CONTROL_ENUM slew = PAK_SLEW_CONTROL_INVALID;
    // Starts as the illegal pad id, so a pin built directly, without the fixture's pin(), begins
    // without a location.
    unsigned int location_index = DEV_ILLEGAL_PAD_ID;
    std::string name;
    int transition_time[2] = {-1, -1};
    PAK_INT_PAIR bits{-1, -1};
    bool bcm = false;
    // A side for a pin without a pad, as a free-standing pin may hold one.
    DEV_PAD_BOOL_DATA_ENUM own_location = static_cast<DEV_PAD_BOOL_DATA_ENUM>(-1);
    // The pin's own board-model values by descriptor item, and its custom
    // board-trace model.
    std::map<int, std::string> board;
    std::string custom_board_trace_model;
    PAK_TAG_DATA_MAP tags;

    DEV_IO_STANDARD_ENUM get_io_standard() const override { return io_standard; }
    DEV_CURRENT_STRENGTH_ENUM get_current_strength() const override { return current_strength; }
    DEV_OCT_IMPEDANCE_MATCHING_ENUM get_input_oct_impedance() const override { return input_oct; }
    void set_input_oct_impedance(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct) override { input_oct = oct; }
    DEV_OCT_IMPEDANCE_MATCHING_ENUM get_output_oct_impedance() const override { return output_oct; }
    void set_output_oct_impedance(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct) override { output_oct = oct; }
    // Put together from the two fields at each call, so a change to either current_strength or
    // output_oct shows at once and there is no third value to keep in step.
    PAK_DRIVE_STRENGTH get_drive_strength() const override { return {current_strength, output_oct}; }
    PAK_IO_DIRECTION_ENUM get_io_direction() const override { return direction; }
    void set_io_direction(PAK_IO_DIRECTION_ENUM value) override { direction = value; }
    // From here on, many properties are fixed: the getter returns a constant and the setter drops
    // its argument. After set_weak_pull_up(true), get_weak_pull_up() still returns false. A test
    // that needs another value has to turn the property into a field or override it in a derived
    // pin.
    bool get_ram_bus_hold() const override { return false; }
    void set_ram_bus_hold(bool) override {}
    bool get_weak_pull_up() const override { return false; }
    void set_weak_pull_up(bool) override {}
    bool get_open_drain() const override { return false; }
    void set_open_drain(bool) override {}
    std::string get_pin_name() const override { return name; }
    void set_pin_name(std::string value) override { name = std::move(value); }
    // There is no partner pin even when io_standard is a differential one such as LVDS, so code
    // driven through this pin must cope with null here and an empty name below.
    KRB_ATOM_NODE* get_complement() const override { return nullptr; }
    std::string get_complement_pin_name() const override { return std::string(); }
    PAK_INT_PAIR get_bit_settings() const override { return bits; }
    void set_bit_settings(PAK_INT_PAIR value) override { bits = value; }
    PAK_SLEW_CONTROL_ENUM get_slew_rate() const override { return slew; }
    void set_slew_rate(PAK_SLEW_CONTROL_ENUM value) override { slew = value; }
    PAK_INT_PAIR get_slew_bit() const override { return {-1, -1}; }
    int get_user_report_load() const override { return -1; }
    int get_default_report_load(DEV_IO_STANDARD_ENUM) const override { return -1; }
    unsigned int get_location_index() const override { return location_index; }
    void set_location_index(unsigned int value) override { location_index = value; }
    bool get_differential_positive() const override { return false; }
    bool get_pci_io_enabled() const override { return false; }
    void set_pci_io_enabled(bool) override {}
    PAK_VOD_SELECT_ENUM get_vod() const override { return PAK_VOD_SELECT_INVALID; }
    void set_vod(PAK_VOD_SELECT_ENUM) override {}
    PAK_PREEMPHASIS_SELECT_ENUM get_preemphasis() const override { return PAK_PREEMPHASIS_SELECT_INVALID; }
    void set_preemphasis(PAK_PREEMPHASIS_SELECT_ENUM) override {}
    PAK_PREEMPHASIS_STRENGTH_ENUM get_preemphasis_strength() const override { return PAK_PREEMPHASIS_STRENGTH_INVALID; }
    void set_preemphasis_strength(PAK_PREEMPHASIS_STRENGTH_ENUM) override {}
    PAK_PREEMPHASIS_DURATION_ENUM get_preemphasis_duration() const override { return PAK_PREEMPHASIS_DURATION_INVALID; }
    void set_preemphasis_duration(PAK_PREEMPHASIS_DURATION_ENUM) override {}
    int get_kicker_delay_bit() const override { return -1; }
    int get_termination() const override { return -1; }
    void set_termination(int) override {}
    PAK_INT_PAIR get_linearization_bit() const override { return {-1, -1}; }
    PAK_INT_PAIR get_rt_bit_settings() const override { return {-1, -1}; }
    int get_differential_termination() const override { return -1; }
    void set_differential_termination(int) override {}
    PAK_DELAY_CHAIN_ENUM get_delay_chain() const override { return PAK_DELAY_CHAIN_INVALID; }
    void set_delay_chain(PAK_DELAY_CHAIN_ENUM) override {}
    PAK_INPUT_SELECT_ENUM get_lvdsin_select() const override { return PAK_INPUT_SELECT_INVALID; }
    PAK_INPUT_SELECT_ENUM get_se_input_select() const override { return PAK_INPUT_SELECT_INVALID; }
    PAK_INPUT_SELECT_ENUM get_dqsin_select() const override { return PAK_INPUT_SELECT_INVALID; }
    using PAK_PIN::get_board_model_parameter;
    using PAK_PIN::is_board_model_parameter_set_by_user;
    std::string get_board_model_parameter(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item, bool use_default) const override
    {
        // Asking for the default bypasses the pin's own values altogether. With "7" stored in
        // board for an item, the call returns "7" when use_default is false and the base class's
        // default when it is true.
        if (use_default) return get_default_board_model_parameter(item);
        // Uses find rather than indexing: the method is const, and an entry inserted by a mere
        // read would make is_board_model_parameter_set_by_user report the item as set.
        auto it = board.find(item);
        return it != board.end() ? it->second : get_default_board_model_parameter(item);
    }
    std::string get_board_model_parameter(WOB_VARIABLE_TYPE_ENUM variable, bool) const override
    {
        // Just the variable numbered 1746 reads the custom model; every other one yields an empty
        // string, and the flag plays no part. The matching setter stores nothing, so tests write
        // custom_board_trace_model directly.
        return static_cast<int>(variable) == 1746 ? custom_board_trace_model : std::string();
    }
    bool is_board_model_parameter_set_by_user(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item) const override
    {
        // Presence decides, not content: an item stored with an empty string counts as set by the
        // user, and the getter above returns that empty string instead of the default.
        return board.count(item) != 0;
    }
    void set_board_model_parameter(WOB_VARIABLE_TYPE_ENUM, std::string) override {}
    std::string get_output_io_timing_parameter(WOB_VARIABLE_TYPE_ENUM, bool) const override { return std::string(); }
    void set_output_io_timing_parameter(WOB_VARIABLE_TYPE_ENUM, std::string, bool) override {}
    DEV_PAD_BOOL_DATA_ENUM get_location() const override
    {
        // own_location matters only while the pin has no legal pad id. Once it has one, the base
        // class answers and the field is ignored, so setting it on a placed pin has no effect.
        return get_pad_id() == DEV_ILLEGAL_PAD_ID ? own_location : PAK_PIN::get_location();
    }
    KRB_ATOM_NODE* get_buf_atom() const override { return nullptr; }
    KRB_ATOM_NODE* get_pad_atom() const override { return nullptr; }
    // The flag picks the slot: false reads transition_time[0], true reads transition_time[1]. Both
    // start at -1, and setting one leaves the other alone.
    int get_input_transition_time(bool second) const override { return transition_time[second ? 1 : 0]; }
    void set_input_transition_time(int value, bool second) override { transition_time[second ? 1 : 0] = value; }
    KRB_IO_RESERVED_TYPE_ENUM get_reserved_type() const override { return static_cast<KRB_IO_RESERVED_TYPE_ENUM>(0); }
    bool is_hssi_pin() const override { return false; }
    ZEB_PACKAGE_MODEL_TYPE_ENUM get_package_type() const override { return ZEB_PACKAGE_MODEL_TYPE_NONE; }
    double get_package_r() const override { return 0.0; }
    double get_package_l() const override { return 0.0; }
    double get_package_c() const override { return 0.0; }
    bool is_veltrim_bcm_pin() const override { return bcm; }
    void set_tag_data(const std::string& key, const std::string& value) override { tags[key] = value; }
    // Returns a reference, so the string has to live in the pin's own map; a local copy would be
    // gone before the caller could read it.
    const std::string& get_tag_data(const std::string& key) override { return tags[key]; }
    // Together with the next method this makes the pin neither the positive nor the negative half
    // of a pair, whichever pad it sits on.
    bool is_positive_pad() const override { return false; }
    bool is_negative_pad() const override { return false; }
    int get_output_enable_group_id() const override { return -1; }
    void set_output_enable_group_id(int) override {}
};

// The condition text of the internal error that `run` raises; empty when it
// raises none.
template <typename RUN>
std::string pak_internal_error_of(RUN&& run)
{
    return internal_error_of(std::forward<RUN>(run));
}

// Parts of the fixture description, one per family the rules tell apart.
struct PAK_TEST_PART {
    // Plain pointers suffice because the constants below are initialised from string literals,
    // which last for the whole program.
    const char* name;
    int number;
    const char* family;
    std::vector<int> device_traits;
};
inline const PAK_TEST_PART PAK_TEST_KORVEL{"PKTK", 9101, "KORVEL", {}};
// Differs from PAK_TEST_KORVEL only in name, number and trait 34, with the family unchanged, so a
// result that differs between the two comes from the trait and not from a family rule.
inline const PAK_TEST_PART PAK_TEST_KORVEL_TRAIT_34{"PKTL", 9102, "KORVEL", {34}};
inline const PAK_TEST_PART PAK_TEST_MIRADONTE{"PKTM", 9103, "MIRADONTE", {}};
inline const PAK_TEST_PART PAK_TEST_KORVELA{"PKTA", 9104, "KORVELA", {}};
// The family is the text "8", stored in the description as a JSON string and not as a number.
inline const PAK_TEST_PART PAK_TEST_FAMILY_8{"PKT8", 9105, "8", {}};

// A device of a fixture part, an oracle on it and pins made on the oracle;
// the pins go first, then the oracle, then the device.
class PAK_TEST : public ::testing::Test {
protected:
    void use_part(const PAK_TEST_PART& part)
    {
        // Pins and oracle must be gone before the device is replaced, since the assignment below
        // destroys the old device while the oracle was built on a raw pointer to it. References
        // obtained from pin() dangle from here on.
        m_pins.clear();
        m_oracle.reset();
        m_device = pak_test_device(part.name, part.number, part.family, part.device_traits);
        // On failure this returns from use_part alone, leaving m_oracle null. In SetUp the test
        // body is then skipped, but a test that calls use_part itself runs on unless it checks
        // HasFatalFailure().
        ASSERT_NE(m_device, nullptr) << part.name;
        m_oracle = std::make_unique<PAK_ORACLE>(m_device.get());
    }
    // Every test starts on the plain KORVEL part; one that needs another family calls use_part
    // first and makes its pins afterwards.
    void SetUp() override { use_part(PAK_TEST_KORVEL); }

    PAK_TEST_PIN& pin(unsigned int location_index, DEV_IO_STANDARD_ENUM io_standard = DEV_IO_STANDARD_LVCMOS_1_8V,
                      PAK_IO_DIRECTION_ENUM direction = PAK_IO_DIRECTION_INPUT)
    {
        // Each pin has its own heap allocation, so a reference returned earlier stays valid when
        // the vector grows: a test can hold the first pin while it makes a second. The fixture
        // keeps ownership, and callers must not delete the pin.
        m_pins.push_back(std::make_unique<PAK_TEST_PIN>(m_oracle.get()));
        PAK_TEST_PIN& made = *m_pins.back();
        // Only these three fields are filled in; current strength, terminations, slew rate and the
        // rest keep their unset values until the test assigns them.
        made.location_index = location_index;
        made.io_standard = io_standard;
        made.direction = direction;
        return made;
    }

    // The declaration order matters: members are destroyed in reverse, which gives the same
    // teardown order as use_part. Moving m_device below m_oracle would destroy the device while
    // the oracle still exists.
    std::unique_ptr<DEV_DEVICE> m_device;
    std::unique_ptr<PAK_ORACLE> m_oracle;
    std::vector<std::unique_ptr<PAK_TEST_PIN>> m_pins;
};
