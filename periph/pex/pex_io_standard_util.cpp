/*
 * Condenses the current device's pad table into one feature record per I/O standard descriptor,
 * then answers queries about standards from those records and a few arrays indexed by standard or
 * voltage. The constructor does the gathering in a fixed order: voltages, device capability flags,
 * pad-table side tables, and last the records, whose contents depend on the flags. Records are
 * held by owning pointers, and the default-record array and the per-pad sets refer to them without
 * owning them. Device data that breaks an expected shape or range ends in an internal error, so
 * the queries can index their arrays directly. An optional text dump shows the gathered result.
 */
#include "periph/pex/pex_io_standard_util.h"

#include "db_hep/hep_atom_io.h"
#include "db_hep_dev/hep_dev_resource_util.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_atomic_file.h"
#include "periph/pex/pex_debug.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_kolv/kolv.h"
#include "vlg_yust/yust_utility.h"

#include <cstdio>
#include <sstream>

namespace {

constexpr const char* PEX_IOSTD_SOURCE = "periph/pex/pex_io_standard_util";

// Pad-table and descriptor data items read here, by number.
enum : int {
    // Numbers repeat because each kind of item (bool, int, 2D) on each owner is numbered
    // separately: IS_DEFAULT, VCCIO and PULLUP are all 0. The PEX_IOSTD names are read from a
    // standard's descriptor, PEX_PAD_INFO from the pad table, PEX_DEVICE from the basic info and
    // PEX_IO_ELEMENT from the I/O element, so a number used on the wrong owner reads another item.
    PEX_IOSTD_BOOL_IS_DEFAULT = 0,
    PEX_IOSTD_BOOL_INPUT_TERMINATION_3 = 14,
    PEX_IOSTD_BOOL_OUTPUT_TERMINATION_3 = 15,
    PEX_IOSTD_BOOL_NOT_ALLOWED_AS_DEFAULT = 19,
    PEX_IOSTD_BOOL_INPUT_ONLY_ON_HIO = 40,
    PEX_IOSTD_BOOL_INPUT_OPERATION_ONLY = 42,
    PEX_IOSTD_BOOL_OUTPUT_OPERATION_ONLY = 43,
    PEX_IOSTD_INT_VCCIO = 0,
    PEX_IOSTD_INT_VIO = 1,
    PEX_IOSTD_INT_VREF = 3,
    PEX_IOSTD_INT_DEFAULT_OUTPUT_TERMINATION = 26,
    PEX_IOSTD_2D_PULLUP = 0,
    PEX_IOSTD_2D_PULLDOWN = 1,
    PEX_IOSTD_2D_SLEW_RATE = 11,
    PEX_IOSTD_2D_DUTY_CYCLE_CONTROL = 14,
    PEX_IOSTD_2D_DUTY_CYCLE_DELAY = 16,
    PEX_IOSTD_2D_PRE_EMPHASIS = 17,
    PEX_IOSTD_2D_VOD = 18,
    PEX_PAD_INFO_2D_IOSTD_FOR_VOLTAGE = 3,
    PEX_PAD_INFO_2D_SLEW_CONTROL_STRENGTHS = 5,
    PEX_PAD_INFO_2D_CS_COST = 6,
    PEX_PAD_INFO_2D_DUTY_CYCLE_CTRL = 9,
    PEX_PAD_INFO_2D_DUTY_CYCLE_DELAY = 10,
    PEX_DEVICE_BOOL_DUTY_CYCLE_CONTROL = 98,
    PEX_DEVICE_BOOL_DUTY_CYCLE_DELAY = 99,
    PEX_DEVICE_BOOL_FORCE_SLEW_FOR_OCT = 109,
    PEX_DEVICE_BOOL_FORCE_SLEW_FOR_CALIBRATED_OCT = 146,
    PEX_DEVICE_BOOL_SLEW_WITH_PARALLEL_OCT = 150,
    PEX_IO_ELEMENT_BOOL_DESCRIBES_FEATURES = 5,
};

// Does not return, and the code below relies on that: a pointer or index is used straight after
// its check with no fallback path.
[[noreturn]] void pex_iostd_fail(const std::string& condition, int line)
{
    MSG_INTERNAL_ERROR::report(condition, "PEX", PEX_IOSTD_SOURCE, line);
}

// The source text of the condition becomes the reported message, so rewording a condition or
// renaming a variable in it changes what the error says. The do/while form lets the macro stand as
// a single statement under an unbraced if.
#define PEX_IOSTD_CHECK(condition)                                                                                  \
    do {                                                                                                            \
        if (!(condition)) pex_iostd_fail(#condition, __LINE__);                                                     \
    } while (0)

// An item the data does not carry reads as false. Callers that must tell "absent" from "false"
// have to ask is_valid_bool_enum themselves.
bool pex_iostd_bool(const DEV_DATA& data, int item)
{
    return data.is_valid_bool_enum(item) && data.get_bool_data(item);
}

// A pad-table row as text, for the internal errors that refuse it.
std::string pex_iostd_row_text(const char* table, const std::vector<int>& row)
{
    // The row {3, 7} of table "slew-rate control" becomes "slew-rate control row {3 7} lies
    // outside the fixed tables".
    std::string text = std::string(table) + " row {";
    for (size_t i = 0; i < row.size(); ++i) text += (i ? " " : "") + std::to_string(row[i]);
    return text + "} lies outside the fixed tables";
}

// Falls back to the plain number when the enum value has no user string, so messages and the dump
// can print any code.
template <typename ENUM>
std::string pex_iostd_user_text(int value)
{
    const char* text = kolv_get_user_string(static_cast<ENUM>(value));
    return text != nullptr ? text : std::to_string(value);
}

// The only row of a descriptor's feature list, of 1 to 4 values 0 to 3.
const std::vector<int>& pex_iostd_setting_row(const DEV_IO_STANDARD_DESC* desc, int item)
{
    // The returned reference points into the descriptor's own data, so it lasts only as long as
    // the descriptor does.
    const DEV_INT_ROWS& rows = desc->get_2d_int_data(item);
    if (rows.size() != 1) pex_iostd_fail("dev_2d_array.size() == 1", __LINE__);
    const std::vector<int>& row = rows.front();
    const size_t num_values = row.size();
    if (num_values == 0) pex_iostd_fail("num_values > 0", __LINE__);
    // The limit is the same for the three lists; only the reported condition differs, so that the
    // message names the kind of list that is too long. The length counts duplicates too.
    if (num_values > PEX_NUM_DRIVE_SETTINGS) {
        if (item == PEX_IOSTD_2D_VOD) pex_iostd_fail("num_values <= HEP_ATOM_IO::HEP_NUM_VOD_SETTINGS", __LINE__);
        if (item == PEX_IOSTD_2D_SLEW_RATE)
            pex_iostd_fail("num_values <= HEP_ATOM_IO::HEP_NUM_SLEW_RATE_SETTINGS", __LINE__);
        pex_iostd_fail("num_values <= HEP_ATOM_IO::HEP_NUM_PRE_EMPHASIS_SETTINGS", __LINE__);
    }
    // The values serve as indexes into tables of PEX_NUM_DRIVE_SETTINGS entries, so one outside
    // that range has to stop here.
    for (int value : row)
        if (value < 0 || value >= PEX_NUM_DRIVE_SETTINGS)
            pex_iostd_fail(pex_iostd_row_text(("descriptor \"" + desc->get_name() + "\" setting list " +
                                               std::to_string(item)).c_str(),
                                              row),
                           __LINE__);
    return row;
}

// Marks the settings of the list; answers its first value (-1 without the list).
int pex_iostd_read_settings(const DEV_IO_STANDARD_DESC* desc, int item,
                            std::optional<std::array<bool, PEX_NUM_DRIVE_SETTINGS>>& table, int* fastest)
{
    // Without the list the table stays disengaged and the caller's fastest value is left
    // untouched, which keeps "no list given" distinct from "nothing supported".
    if (!desc->is_valid_2d_int_enum(item)) return -1;
    const std::vector<int>& row = pex_iostd_setting_row(desc, item);
    table.emplace();
    table->fill(false);
    // Order matters for the default but not for the fastest: the row {2, 0, 3} marks 0, 2 and 3,
    // answers 2 as the default because it comes first, and reports 3 as the fastest because it is
    // the largest.
    int largest = -1;
    for (int value : row) {
        (*table)[value] = true;
        largest = std::max(largest, value);
    }
    if (fastest != nullptr) *fastest = largest;
    return row.front();
}

bool pex_iostd_enable_oct_rd_for_blvds()
{
    // The setting is read at the first call and kept for the rest of the process; a later change
    // to the configuration has no effect here.
    static const bool on = cfg_is_on("enable_oct_rd_for_blvds", false);
    return on;
}

} // namespace

// A record without descriptor answers INVALID instead of failing.
DEV_IO_STANDARD_ENUM PEX_IO_STANDARD_FEATURES::get_io_standard() const
{
    return m_desc != nullptr ? m_desc->get_io_standard_enum() : DEV_IO_STANDARD_INVALID;
}

// The steps build on each other. The voltage arrays must be filled before the supported voltages
// are collected, and the family and capability flags must be known before build_records(), because
// make_record() chooses what to read by them.
PEX_IO_STANDARD_UTIL::PEX_IO_STANDARD_UTIL()
{
    const DEV_DEVICE* dev_device = YUST_UTILITY::get_current_device();
    PEX_IOSTD_CHECK(dev_device != NULL);
    m_pad_info = dev_device->get_pad_info();
    PEX_IOSTD_CHECK(m_pad_info != NULL);
    const DEV_BASIC_INFO* basic_info = dev_device->get_basic_info();
    PEX_IOSTD_CHECK(basic_info != NULL);
    m_family = basic_info->get_family_enum();

    // Starts out all null, so a standard for which no default descriptor is found is recognised
    // and skipped in the loop below.
    const DEV_IO_STANDARD_DESC* default_descs[DEV_IO_STANDARD_MAX] = {};
    HEP_ATOM_IO::find_default_io_std_descriptor(m_pad_info, default_descs);

    // The preset is what get_single_ended_io_standard() answers for a device whose pad table has
    // no such list.
    m_single_ended_iostd_for_voltage.fill(DEV_IO_STANDARD_NONE);
    if (m_pad_info->is_valid_2d_int_enum(PEX_PAD_INFO_2D_IOSTD_FOR_VOLTAGE))
        PEX_IOSTD_CHECK(HEP_DEV_RESOURCE_UTIL::read_default_iostd_for_voltage(m_pad_info, m_single_ended_iostd_for_voltage.data()));

    for (int i = 0; i < DEV_IO_STANDARD_MAX; ++i) {
        const DEV_IO_STANDARD_DESC* desc = default_descs[i];
        if (desc == nullptr) continue;
        // VIO falls back to VCCIO, so a descriptor naming only VCCIO gets the same voltage for
        // both. VCCIO itself has no fallback: a default descriptor without it fails the check
        // below, even if it names a VIO.
        m_hio_voltage[i] =
            desc->is_valid_int_enum(PEX_IOSTD_INT_VCCIO) ? desc->get_int_data(PEX_IOSTD_INT_VCCIO) : DEV_VOLTAGE_INVALID;
        m_vio_voltage[i] = desc->is_valid_int_enum(PEX_IOSTD_INT_VIO) ? desc->get_int_data(PEX_IOSTD_INT_VIO) : m_hio_voltage[i];
        PEX_IOSTD_CHECK(m_hio_voltage[i] != DEV_VOLTAGE_INVALID);
        PEX_IOSTD_CHECK(m_vio_voltage[i] != DEV_VOLTAGE_INVALID);
        // The voltages become indexes into m_supported_io_voltages further down, so both must lie
        // inside that array.
        if (m_hio_voltage[i] < 0 || m_hio_voltage[i] >= DEV_VOLTAGE_MAX || m_vio_voltage[i] < 0 ||
            m_vio_voltage[i] >= DEV_VOLTAGE_MAX)
            pex_iostd_fail(pex_iostd_row_text(("descriptor \"" + desc->get_name() + "\" voltage").c_str(),
                                              {m_hio_voltage[i], m_vio_voltage[i]}),
                           __LINE__);
    }

    const DEV_ELEMENT_DESC* io_elem_desc = basic_info->get_element_by_enum(DEV_ELEMENT_IO);
    PEX_IOSTD_CHECK(NULL != io_elem_desc);
    // Decides where features are read from: when set, descriptors and pad table are asked for
    // their lists; when clear, the termination tables are assumed present and duty-cycle control
    // uses built-in rules.
    m_device_describes_io_features = pex_iostd_bool(*io_elem_desc, PEX_IO_ELEMENT_BOOL_DESCRIBES_FEATURES);

    // Besides collecting voltages, this pass proves that each descriptor's standard is a valid
    // index. build_records() walks the same list and indexes by standard without checking again,
    // so this loop has to run first.
    for (const DEV_IO_STANDARD_DESC* desc : m_pad_info->get_io_standard_descs()) {
        PEX_IOSTD_CHECK(NULL != desc);
        const int std_enum = desc->get_io_standard_enum();
        PEX_IOSTD_CHECK(std_enum != DEV_IO_STANDARD_NONE && std_enum < DEV_IO_STANDARD_MAX);
        if (std_enum < 0) pex_iostd_fail("std_enum >= 0", __LINE__);
        // A standard without default descriptor names no voltage.
        for (int voltage : {m_hio_voltage[std_enum], m_vio_voltage[std_enum]})
            if (voltage != DEV_VOLTAGE_NONE && voltage != DEV_VOLTAGE_INVALID) m_supported_io_voltages[voltage] = true;
    }

    if (m_device_describes_io_features) {
        m_has_input_termination_tables = pex_iostd_bool(*m_pad_info, DEV_PAD_INFO_BOOL_HAS_INPUT_TERMINATION_TABLES);
        m_has_output_termination_tables = pex_iostd_bool(*m_pad_info, DEV_PAD_INFO_BOOL_HAS_OUTPUT_TERMINATION_TABLES);
    } else {
        // With no description to consult, both tables are built for each record from the
        // descriptor's own items.
        m_has_input_termination_tables = true;
        m_has_output_termination_tables = true;
    }
    m_has_output_duty_cycle_delay = pex_iostd_bool(*basic_info, PEX_DEVICE_BOOL_DUTY_CYCLE_DELAY);
    m_has_output_duty_cycle_control = pex_iostd_bool(*basic_info, PEX_DEVICE_BOOL_DUTY_CYCLE_CONTROL);

    read_pad_table_tables();

    // One configuration switch cancels both kinds of forcing, whatever the device says.
    const bool do_not_force = cfg_is_on("PEX_DO_NOT_FORCE_SLEW_RATE_FOR_OCT", false);
    m_force_slew_rate_for_oct = pex_iostd_bool(*basic_info, PEX_DEVICE_BOOL_FORCE_SLEW_FOR_OCT) && !do_not_force;
    m_force_slew_rate_for_calibrated_oct =
        pex_iostd_bool(*basic_info, PEX_DEVICE_BOOL_FORCE_SLEW_FOR_CALIBRATED_OCT) && !do_not_force;
    m_allow_slew_rate_control_with_parallel_oct = basic_info->is_valid_bool_enum(PEX_DEVICE_BOOL_SLEW_WITH_PARALLEL_OCT) &&
                                                  !basic_info->get_bool_data(PEX_DEVICE_BOOL_SLEW_WITH_PARALLEL_OCT);
    // The device's answer is passed as the default for the setting, so an unset option changes
    // nothing. Only the "on" case is assigned: the option can grant the permission but does not
    // withdraw one the device gave.
    if (cfg_is_on("enable_slew_rate_control_for_oct_rt", m_allow_slew_rate_control_with_parallel_oct))
        m_allow_slew_rate_control_with_parallel_oct = true;

    build_records();

    // The dump is a debugging aid: failing to write it is only noted in the debug output and
    // construction still succeeds.
    if (cfg_is_on("pex_io_standard_util_dump", false)) {
        std::string error;
        if (!fio_write_file_atomically("pex_io_standard_util_dump.txt", dump(), &error))
            pex_debug_printf("Cannot write pex_io_standard_util_dump.txt: %s", error.c_str());
    }
}

PEX_IO_STANDARD_UTIL::~PEX_IO_STANDARD_UTIL() = default;

// Copies the optional pad-table lists into arrays indexed by standard or current strength. A list
// the device lacks leaves its table disengaged, while a list without rows for some standard leaves
// just that standard's entry disengaged.
void PEX_IO_STANDARD_UTIL::read_pad_table_tables()
{
    auto rows_of = [this](int item) -> const DEV_INT_ROWS* {
        return m_pad_info->is_valid_2d_int_enum(item) ? &m_pad_info->get_2d_int_data(item) : nullptr;
    };
    // Rows (standard, slew rate, value) of the forced duty-cycle tables.
    auto read_slew_table = [&](int item, const char* name, int preset, std::optional<SLEW_TABLE>& table) {
        // With preset -1, the row {5, 2, 40} gives standard 5 the slots -1, -1, 40, -1: slew rate
        // 2 is forced to 40 and the others are not forced. If two rows name the same standard and
        // slew rate, the later one wins.
        const DEV_INT_ROWS* rows = rows_of(item);
        if (rows == nullptr) return;
        table.emplace();
        for (const std::vector<int>& row : *rows) {
            if (row.size() < 3 || row[0] < 0 || row[0] >= DEV_IO_STANDARD_MAX || row[1] < 0 ||
                row[1] >= PEX_NUM_DRIVE_SETTINGS)
                pex_iostd_fail(pex_iostd_row_text(name, row), __LINE__);
            std::optional<std::array<int, PEX_NUM_DRIVE_SETTINGS>>& slots = (*table)[row[0]];
            // The slots are created and preset only at the first row for a standard; doing so at
            // each row would wipe the values of earlier rows.
            if (!slots) {
                slots.emplace();
                slots->fill(preset);
            }
            (*slots)[row[1]] = row[2];
        }
    };
    // The two presets differ because they mark "not forced" in different value ranges: -1 for
    // delays and 0 for control codes. dump() tests for the same two values, so they must change
    // together.
    read_slew_table(PEX_PAD_INFO_2D_DUTY_CYCLE_DELAY, "duty-cycle delay", -1, iostd_sr_duty_cycle_delay);
    read_slew_table(PEX_PAD_INFO_2D_DUTY_CYCLE_CTRL, "duty-cycle control", 0, iostd_sr_duty_cycle_ctrl);

    if (const DEV_INT_ROWS* rows = rows_of(PEX_PAD_INFO_2D_SLEW_CONTROL_STRENGTHS)) {
        m_slew_rate_control_per_current_strength.emplace();
        m_slew_rate_control_per_current_strength->fill(false);
        // Being listed is what counts: the first value of the row switches slew-rate control on
        // for that current strength, and further values are not looked at.
        for (const std::vector<int>& row : *rows) {
            if (row.empty() || row[0] < 0 || row[0] >= DEV_CURRENT_STRENGTH_MAX)
                pex_iostd_fail(pex_iostd_row_text("slew-rate control", row), __LINE__);
            (*m_slew_rate_control_per_current_strength)[row[0]] = true;
            pex_debug_printf("%s support slew rate control",
                             pex_iostd_user_text<DEV_CURRENT_STRENGTH_ENUM>(row[0]).c_str());
        }
    }

    if (const DEV_INT_ROWS* rows = rows_of(PEX_PAD_INFO_2D_CS_COST)) {
        iostd_cs_cost.emplace();
        for (const std::vector<int>& row : *rows) {
            // A cost of 0 would divide by zero: the row is refused.
            if (row.size() < 3 || row[0] < 0 || row[0] >= DEV_IO_STANDARD_MAX || row[1] < 0 ||
                row[1] >= DEV_CURRENT_STRENGTH_MAX || row[2] == 0)
                pex_iostd_fail(pex_iostd_row_text("current-strength cost", row), __LINE__);
            // Costs are stored inverted, as a whole-number quotient: a row {5, 2, 30} gives
            // strength 2 of standard 5 the cost 100000 / 30 = 3333, and a row value of 50 would
            // give 2000. Strengths without a row keep 0.
            std::optional<std::array<int, DEV_CURRENT_STRENGTH_MAX>>& costs = (*iostd_cs_cost)[row[0]];
            if (!costs) {
                costs.emplace();
                costs->fill(0);
            }
            (*costs)[row[1]] = 100000 / row[2];
            // Prints the value from the row, not the inverted cost that was stored.
            pex_debug_printf("%s %s %d for cs cost with true diff io",
                             pex_iostd_user_text<DEV_IO_STANDARD_ENUM>(row[0]).c_str(),
                             pex_iostd_user_text<DEV_CURRENT_STRENGTH_ENUM>(row[1]).c_str(), row[2]);
        }
    }
}

// Works in two passes, because the second looks up records made in the first. Each record lives in
// its own allocation, so the plain pointers kept in m_default_features and in the per-pad sets
// stay valid while m_features grows.
void PEX_IO_STANDARD_UTIL::build_records()
{
    for (const DEV_IO_STANDARD_DESC* desc : m_pad_info->get_io_standard_descs()) {
        PEX_IOSTD_CHECK(NULL != desc);
        // The size is taken before the record is appended, so a record's index equals its position
        // in m_features, starting at 0.
        m_features.push_back(make_record(desc, m_features.size()));
        const PEX_IO_STANDARD_FEATURES* record = m_features.back().get();
        if (!record->m_is_default_desc) continue;
        const int std_enum = desc->get_io_standard_enum();
        const PEX_IO_STANDARD_FEATURES* kept = m_default_features[std_enum];
        // The first default descriptor of a standard wins. Later ones still get a record, but they
        // are only reported in the debug output and do not replace the first.
        if (kept == nullptr) {
            m_default_features[std_enum] = record;
            continue;
        }
        const std::string text = pex_iostd_user_text<DEV_IO_STANDARD_ENUM>(std_enum);
        pex_debug_printf("*****multiple descriptor of the same I/O std label as default ********");
        pex_debug_printf("%s %d", text.c_str(), static_cast<int>(kept->index));
        pex_debug_printf("%s %d", text.c_str(), static_cast<int>(record->index));
        pex_debug_printf("%s", std::string(70, '*').c_str());
    }

    const unsigned int num_pads = m_pad_info->get_number_of_pads();
    for (unsigned int i = 0; i < num_pads; ++i) {
        const DEV_PAD* pad = m_pad_info->get_pad(i);
        PEX_IOSTD_CHECK(pad != NULL);
        for (const DEV_IO_STANDARD_DESC* std_desc : pad->get_io_standard_descs()) {
            PEX_IOSTD_CHECK(std_desc != NULL);
            const PEX_IO_STANDARD_FEATURES* std = nullptr;
            // The match is by descriptor address, not by content, so a pad must refer to the very
            // descriptor objects listed in the pad table. One that is not among them fails the
            // check below.
            for (const auto& record : m_features)
                if (record->get_io_std_desc() == std_desc) {
                    std = record.get();
                    break;
                }
            PEX_IOSTD_CHECK(NULL != std);
            // The set is created at the first pad that uses the standard, which is what lets
            // get_pad_features() answer null for a standard no pad uses. Pads sharing a descriptor
            // add the same record again, which leaves the set as it was.
            std::optional<PEX_IO_STANDARD_FEATURES_SET>& used = m_io_std_desc_used_by_pin[std_desc->get_io_standard_enum()];
            if (!used) used.emplace();
            used->insert(std);
        }
    }
}

// Reads one descriptor into a new record. It relies on the device flags set by the constructor,
// and it touches no other record, so descriptors can be handled in any order.
std::unique_ptr<PEX_IO_STANDARD_FEATURES> PEX_IO_STANDARD_UTIL::make_record(const DEV_IO_STANDARD_DESC* desc,
                                                                            uint64_t position) const
{
    auto record = std::make_unique<PEX_IO_STANDARD_FEATURES>(position, desc);
    PEX_IO_STANDARD_FEATURES& r = *record;

    // The default tells three cases apart: -1 when the device has no output delay, 0 when it has
    // one but the descriptor lists no values, and otherwise the first listed value. A list {50, 0,
    // 100} gives 50.
    if (!m_has_output_duty_cycle_delay) {
        r.m_default_output_duty_cycle_delay = -1;
    } else {
        r.m_default_output_duty_cycle_delay = 0;
        if (desc->is_valid_2d_int_enum(PEX_IOSTD_2D_DUTY_CYCLE_DELAY)) {
            const DEV_INT_ROWS& rows = desc->get_2d_int_data(PEX_IOSTD_2D_DUTY_CYCLE_DELAY);
            PEX_IOSTD_CHECK(1 == rows.size());
            r.m_output_duty_cycle_delays.insert(rows.front().begin(), rows.front().end());
            if (!rows.front().empty()) r.m_default_output_duty_cycle_delay = rows.front().front();
        }
    }

    r.m_default_duty_cycle_control = 1;
    // Runs before the buffer flags of the record are filled further down, so the answer about the
    // true differential output buffer has to come from the descriptor. Code added to that method
    // must not count on record fields set later here.
    if (m_has_output_duty_cycle_control) read_duty_cycle_control(r);

    // A disengaged table means the device has no such tables at all; an engaged one holds a yes or
    // no for each termination code. The output table below follows the same rule.
    if (m_has_input_termination_tables) {
        r.m_supports_input_termination.emplace();
        r.m_supports_input_termination->fill(false);
        read_termination_support(*r.m_supports_input_termination, desc, true, false);
    }
    if (m_has_output_termination_tables) {
        r.m_supports_output_termination.emplace();
        r.m_supports_output_termination->fill(false);
        read_termination_support(*r.m_supports_output_termination, desc, false, true);
    }

    r.m_default_output_termination = desc->is_valid_int_enum(PEX_IOSTD_INT_DEFAULT_OUTPUT_TERMINATION)
                                         ? desc->get_int_data(PEX_IOSTD_INT_DEFAULT_OUTPUT_TERMINATION)
                                         : DEV_OCT_IMPEDANCE_MATCHING_OFF;
    r.m_vref_voltage = desc->is_valid_int_enum(PEX_IOSTD_INT_VREF) ? desc->get_int_data(PEX_IOSTD_INT_VREF) : DEV_VOLTAGE_NONE;

    // Each default is the first value of its list, or -1 when the descriptor has no such list.
    // Only the slew rate also keeps its largest value, which get_slew_rate_forced_by_oct() hands
    // out.
    r.m_default_vod_setting = pex_iostd_read_settings(desc, PEX_IOSTD_2D_VOD, r.m_supports_vod_setting, nullptr);
    r.m_default_slew_rate_setting =
        pex_iostd_read_settings(desc, PEX_IOSTD_2D_SLEW_RATE, r.m_supports_slew_rate_setting, &r.m_fastest_slew_rate_setting);
    r.m_default_pre_emphasis_setting =
        pex_iostd_read_settings(desc, PEX_IOSTD_2D_PRE_EMPHASIS, r.m_supports_pre_emphasis_setting, nullptr);

    // A descriptor that names no current strengths leaves the table disengaged rather than all
    // false.
    if (!desc->get_current_set().empty()) {
        r.m_support_current_strength.emplace();
        r.m_support_current_strength->fill(false);
        for (DEV_CURRENT_STRENGTH_ENUM cs : desc->get_current_set()) {
            const int cs_enum_index = cs;
            PEX_IOSTD_CHECK(cs_enum_index >= 0 && cs_enum_index < DEV_CURRENT_STRENGTH_MAX);
            (*r.m_support_current_strength)[cs_enum_index] = true;
        }
    }

    r.m_is_differential = pex_iostd_bool(*desc, DEV_IO_STANDARD_DESC_BOOL_IS_DIFFERENTIAL);
    r.m_is_true_differential = pex_iostd_bool(*desc, DEV_IO_STANDARD_DESC_BOOL_IS_TRUE_DIFFERENTIAL);
    r.m_not_allowed_as_default = pex_iostd_bool(*desc, PEX_IOSTD_BOOL_NOT_ALLOWED_AS_DEFAULT);
    r.m_input_only_on_hio = pex_iostd_bool(*desc, PEX_IOSTD_BOOL_INPUT_ONLY_ON_HIO);
    r.m_input_operation_only = pex_iostd_bool(*desc, PEX_IOSTD_BOOL_INPUT_OPERATION_ONLY);
    r.m_output_operation_only = pex_iostd_bool(*desc, PEX_IOSTD_BOOL_OUTPUT_OPERATION_ONLY);
    r.m_use_true_differential_input_buffer =
        pex_iostd_bool(*desc, DEV_IO_STANDARD_DESC_BOOL_USE_TRUE_DIFFERENTIAL_INPUT_BUFFER);
    r.m_use_true_differential_output_buffer =
        pex_iostd_bool(*desc, DEV_IO_STANDARD_DESC_BOOL_USE_TRUE_DIFFERENTIAL_OUTPUT_BUFFER);
    r.m_is_default_desc = pex_iostd_bool(*desc, PEX_IOSTD_BOOL_IS_DEFAULT);
    // A non-default descriptor of a differential standard takes over the true-differential flag of
    // the standard's default descriptor when it does not set the flag itself. The descriptor is
    // asked rather than its record, since that record may come later in the list and not exist
    // yet. Without a default descriptor, or without the item in it, the flag stays false.
    if (!r.m_is_default_desc && r.m_is_differential && !r.m_is_true_differential) {
        const DEV_IO_STANDARD_DESC* def = m_pad_info->get_default_desc_for_io_standard(desc->get_io_standard_enum());
        if (def != nullptr && def->is_valid_bool_enum(DEV_IO_STANDARD_DESC_BOOL_IS_TRUE_DIFFERENTIAL))
            r.m_is_true_differential = def->get_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_TRUE_DIFFERENTIAL);
    }
    return record;
}

// Fills the table for one direction per call. Terminations are marked from the descriptor's flags,
// then from its pull-up rows, then from the special cases; OFF is decided last because it depends
// on whether anything else was marked.
void PEX_IO_STANDARD_UTIL::read_termination_support(std::array<bool, DEV_OCT_IMPEDANCE_MATCHING_MAX>& table,
                                                    const DEV_IO_STANDARD_DESC* desc, bool input, bool output) const
{
    int newly_marked = 0;
    auto mark = [&](int code) {
        if (code < 0 || code >= DEV_OCT_IMPEDANCE_MATCHING_MAX)
            pex_iostd_fail(pex_iostd_row_text(("descriptor \"" + desc->get_name() + "\" termination").c_str(), {code}),
                           __LINE__);
        // Counts distinct codes, so a termination found both by its flag and in a pull-up row
        // counts once. The count is used only to see whether it is still zero.
        if (!table[code]) ++newly_marked;
        table[code] = true;
    };
    for (int c = 0; c < DEV_OCT_IMPEDANCE_MATCHING_MAX; ++c) {
        const auto oct = static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(c);
        const int b = HEP_ATOM_IO::translate_dev_oct_to_dev_io_std_desc_oct(oct);
        // A code for which the descriptor has no matching item translates to -1 and is passed
        // over; using -1 as an item number would be meaningless.
        if (b == -1 || !pex_iostd_bool(*desc, b)) continue;
        // Parallel and differential terminations count for inputs and series ones for outputs,
        // while the gxb kind is marked for whichever direction is being read.
        if ((input && (HEP_ATOM_IO::is_parallel_oct(oct) || HEP_ATOM_IO::is_differential_oct(oct))) ||
            (output && HEP_ATOM_IO::is_series_oct(oct)) || HEP_ATOM_IO::is_gxb_oct(oct))
            mark(c);
    }
    const bool has_pullup = desc->is_valid_2d_int_enum(PEX_IOSTD_2D_PULLUP);
    if (output && has_pullup) {
        PEX_IOSTD_CHECK(desc->is_valid_2d_int_enum(DEV_IO_STANDARD_DESC_2D_INT_PULLDOWN_BIT_SETTINGS_FOR_DRIVE_STRENGTH));
        // The second value of a pull-up row is the termination it applies to. OFF is left out so
        // that it does not raise the count; whether OFF is supported is settled at the end.
        for (const std::vector<int>& row : desc->get_2d_int_data(PEX_IOSTD_2D_PULLUP))
            if (row.size() >= 2 && row[1] != DEV_OCT_IMPEDANCE_MATCHING_OFF) mark(row[1]);
    }
    // Code 3 can also be granted by an item of its own, a different one for each direction.
    if ((input && pex_iostd_bool(*desc, PEX_IOSTD_BOOL_INPUT_TERMINATION_3)) ||
        (output && pex_iostd_bool(*desc, PEX_IOSTD_BOOL_OUTPUT_TERMINATION_3)))
        mark(3);
    const int std_enum = desc->get_io_standard_enum();
    // Needs both the configuration switch and one of these three standards, and applies to inputs
    // only.
    if (input && pex_iostd_enable_oct_rd_for_blvds() && (std_enum == 61 || std_enum == 78 || std_enum == 79)) mark(4);
    // An input can always go without termination. For an output, OFF is granted here only if no
    // termination was found, so that the table never ends up with nothing marked.
    if (newly_marked == 0 || input) table[DEV_OCT_IMPEDANCE_MATCHING_OFF] = true;
    if (output) {
        // Where features are not described, OFF is granted to outputs as well. Otherwise an output
        // that has some termination gets OFF only if a pull-up row names it: with rows for a
        // series code alone, OFF stays unsupported.
        if (!m_device_describes_io_features) {
            table[DEV_OCT_IMPEDANCE_MATCHING_OFF] = true;
        } else if (has_pullup && desc->is_valid_2d_int_enum(PEX_IOSTD_2D_PULLDOWN)) {
            const DEV_INT_ROWS& pullup_array = desc->get_2d_int_data(PEX_IOSTD_2D_PULLUP);
            const DEV_INT_ROWS& pulldown_array = desc->get_2d_int_data(PEX_IOSTD_2D_PULLDOWN);
            // Pull-up and pull-down lists are expected to have equally many rows, so a difference
            // in length is refused even though only the pull-up rows are searched.
            PEX_IOSTD_CHECK(pullup_array.size() == pulldown_array.size());
            for (const std::vector<int>& row : pullup_array)
                if (row.size() >= 2 && row[1] == DEV_OCT_IMPEDANCE_MATCHING_OFF) table[DEV_OCT_IMPEDANCE_MATCHING_OFF] = true;
        }
    }
}

// Finds the supported control codes and the default in one of two ways: from the descriptor's list
// when the device describes its I/O features, or else from fixed rules by family and standard.
// With no list, or with a true differential output buffer under the fixed rules, the table stays
// disengaged and the default is 1.
void PEX_IO_STANDARD_UTIL::read_duty_cycle_control(PEX_IO_STANDARD_FEATURES& r) const
{
    const DEV_IO_STANDARD_DESC* desc = r.get_io_std_desc();
    int def_val = 1;
    if (m_device_describes_io_features) {
        if (desc->is_valid_2d_int_enum(PEX_IOSTD_2D_DUTY_CYCLE_CONTROL)) {
            const DEV_INT_ROWS& rows = desc->get_2d_int_data(PEX_IOSTD_2D_DUTY_CYCLE_CONTROL);
            PEX_IOSTD_CHECK(1 == rows.size());
            r.supports_duty_cycle_control.emplace();
            r.supports_duty_cycle_control->fill(false);
            for (int ctrl : rows.front()) {
                PEX_IOSTD_CHECK(ctrl < DEV_OUTPUT_DUTY_CYCLE_MAX);
                if (ctrl < 0) pex_iostd_fail(pex_iostd_row_text("duty-cycle control", rows.front()), __LINE__);
                (*r.supports_duty_cycle_control)[ctrl] = true;
            }
            // The first listed code is the default; an empty list leaves it at 1 and the table all
            // false.
            if (!rows.front().empty()) def_val = rows.front().front();
        }
    } else if (!r.m_use_true_differential_output_buffer &&
               !pex_iostd_bool(*desc, DEV_IO_STANDARD_DESC_BOOL_USE_TRUE_DIFFERENTIAL_OUTPUT_BUFFER)) {
        r.supports_duty_cycle_control.emplace();
        r.supports_duty_cycle_control->fill(false);
        // Under the fixed rules codes 1 to 4 are supported for each standard, and only the default
        // varies. The defaults chosen below are 1, 2 or 4, so they are always among the supported
        // codes.
        for (int code = 1; code <= 4; ++code) (*r.supports_duty_cycle_control)[code] = true;
        const DEV_FAMILY_ENUM base = DEV_FAMILY_MANAGER().get_base_family_enum(m_family);
        const int s = desc->get_io_standard_enum();
        // The rules go by base family, so derived families share them. For base 17, standard 10
        // gets 4, standard 48 gets 2 and standard 5 gets 1. Any other base family ends in an
        // internal error, so a new one that does not describe its features needs its own branch
        // here.
        if (base == 6 || base == 34) {
            def_val = 1;
        } else if (base == 17) {
            if (s == 3 || s == 4 || s == 6 || s == 10) def_val = 4;
            else if (s == 29 || s == 30 || s == 44 || s == 45 || s == 48 || s == 49 || s == 69 || s == 70 || s == 71 ||
                     s == 72 || s == 80 || s == 81)
                def_val = 2;
            else def_val = 1;
        } else {
            pex_iostd_fail("Missing default duty cycle setting for family", __LINE__);
        }
    }
    PEX_IOSTD_CHECK(def_val < DEV_OUTPUT_DUTY_CYCLE_MAX);
    r.m_default_duty_cycle_control = def_val;
}

// Guards the lookups by standard: a value outside the arrays is a fatal error, not a "not found"
// answer.
void PEX_IO_STANDARD_UTIL::check_standard(int io_standard) const
{
    if (io_standard < 0 || io_standard >= DEV_IO_STANDARD_MAX) pex_iostd_fail("Illegal I/O standard found", __LINE__);
}

// Answers null for a valid standard that has no default descriptor, even if other descriptors of
// that standard have records. The record belongs to this object and must not outlive it.
const PEX_IO_STANDARD_FEATURES* PEX_IO_STANDARD_UTIL::get_default_features(DEV_IO_STANDARD_ENUM io_standard) const
{
    check_standard(io_standard);
    return m_default_features[io_standard];
}

// Judged by the default record alone; a standard without one counts as not differential.
bool PEX_IO_STANDARD_UTIL::is_differential(DEV_IO_STANDARD_ENUM io_standard) const
{
    const PEX_IO_STANDARD_FEATURES* record = get_default_features(io_standard);
    return record != nullptr && record->m_is_differential;
}

bool PEX_IO_STANDARD_UTIL::is_true_differential(DEV_IO_STANDARD_ENUM io_standard) const
{
    const PEX_IO_STANDARD_FEATURES* record = get_default_features(io_standard);
    return record != nullptr && record->m_is_true_differential;
}

// The constructor skips standards without a default descriptor, so for those the answer is the
// array's initial value rather than a voltage read from the device.
DEV_VOLTAGE_ENUM PEX_IO_STANDARD_UTIL::get_vccio_voltage(DEV_IO_STANDARD_ENUM io_standard) const
{
    check_standard(io_standard);
    return static_cast<DEV_VOLTAGE_ENUM>(m_hio_voltage[io_standard]);
}

// Equals get_vccio_voltage() for a standard whose default descriptor names no VIO of its own.
DEV_VOLTAGE_ENUM PEX_IO_STANDARD_UTIL::get_vio_voltage(DEV_IO_STANDARD_ENUM io_standard) const
{
    check_standard(io_standard);
    return static_cast<DEV_VOLTAGE_ENUM>(m_vio_voltage[io_standard]);
}

DEV_IO_STANDARD_ENUM PEX_IO_STANDARD_UTIL::get_single_ended_io_standard(DEV_VOLTAGE_ENUM voltage) const
{
    // Unlike a bad standard, a voltage out of range is not an error here; it gets the same answer
    // as a voltage with no standard assigned.
    if (voltage < 0 || voltage >= DEV_VOLTAGE_MAX) return DEV_IO_STANDARD_NONE;
    return static_cast<DEV_IO_STANDARD_ENUM>(m_single_ended_iostd_for_voltage[voltage]);
}

// True when at least one standard in the pad table has the voltage as its VCCIO or its VIO.
// Out-of-range values answer false.
bool PEX_IO_STANDARD_UTIL::is_io_voltage_supported(DEV_VOLTAGE_ENUM voltage) const
{
    return voltage >= 0 && voltage < DEV_VOLTAGE_MAX && m_supported_io_voltages[voltage];
}

// Null means that no pad uses the standard, so callers must test the result before walking the
// set. The set belongs to this object.
const PEX_IO_STANDARD_FEATURES_SET* PEX_IO_STANDARD_UTIL::get_pad_features(DEV_IO_STANDARD_ENUM io_standard) const
{
    check_standard(io_standard);
    const auto& used = m_io_std_desc_used_by_pin[io_standard];
    return used ? &*used : nullptr;
}

// Answers -1 when the termination does not force a slew rate. The tests go from the general to the
// particular: termination off, no forcing on this device, and then the exemptions for differential
// and parallel terminations.
int PEX_IO_STANDARD_UTIL::get_slew_rate_forced_by_oct(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct,
                                                     DEV_IO_STANDARD_ENUM io_standard) const
{
    if (oct == DEV_OCT_IMPEDANCE_MATCHING_OFF) return -1;
    // The calibrated flag takes precedence: when it is set, only calibrated terminations force the
    // slew rate, even if the general flag is set too. With only the general flag set, any
    // termination other than OFF does.
    const bool forcing = m_force_slew_rate_for_calibrated_oct ? HEP_ATOM_IO::is_calibrated_oct(oct)
                                                              : m_force_slew_rate_for_oct;
    if (!forcing) return -1;
    if (cfg_is_on("enable_slew_rate_control_for_oct_rd", false) && HEP_ATOM_IO::is_differential_oct(oct)) return -1;
    if (m_allow_slew_rate_control_with_parallel_oct && HEP_ATOM_IO::is_parallel_oct(oct)) return -1;
    // Reached only once forcing is certain, and then a missing default record is fatal. For a
    // standard listing slew rates {1, 0, 2} the forced value is 2, the largest, not the default 1.
    const PEX_IO_STANDARD_FEATURES* desc = get_default_features(io_standard);
    PEX_IOSTD_CHECK(NULL != desc);
    return desc->m_fastest_slew_rate_setting;
}

// Fills the caller's table through the resource utility, then checks the other descriptors against
// it. The table is indexed by standard, so it needs room for DEV_IO_STANDARD_MAX entries.
void PEX_IO_STANDARD_UTIL::get_default_slew_rate_per_io_standard(const DEV_PAD_INFO* pad_info, int* table)
{
    PEX_IOSTD_CHECK(pad_info != NULL);
    const int max_count = PEX_NUM_DRIVE_SETTINGS;
    int* default_feature_per_iostd = table;
    HEP_DEV_RESOURCE_UTIL::get_iostd_2d_int_valid_array_default_feature(pad_info, max_count, default_feature_per_iostd,
                                                                       PEX_IOSTD_2D_SLEW_RATE, 1);
    for (const DEV_IO_STANDARD_DESC* desc : pad_info->get_io_standard_descs()) {
        PEX_IOSTD_CHECK(NULL != desc);
        // Only non-default descriptors that carry a slew-rate list are compared.
        if (pex_iostd_bool(*desc, PEX_IOSTD_BOOL_IS_DEFAULT) || !desc->is_valid_2d_int_enum(PEX_IOSTD_2D_SLEW_RATE)) continue;
        const DEV_INT_ROWS& dev_2d_array = desc->get_2d_int_data(PEX_IOSTD_2D_SLEW_RATE);
        PEX_IOSTD_CHECK(dev_2d_array.size() == 1);
        const int num_values = static_cast<int>(dev_2d_array.front().size());
        PEX_IOSTD_CHECK(num_values <= max_count);
        const int std_enum = desc->get_io_standard_enum();
        if (std_enum < 0 || std_enum >= DEV_IO_STANDARD_MAX) pex_iostd_fail("Illegal I/O standard found", __LINE__);
        auto iter = dev_2d_array.front().begin();
        // An empty list names no default, so there is nothing to compare. Otherwise the first
        // value must agree with the table: if the entry is 2, a list {2, 0} passes and {1, 2} is
        // an internal error, since one value per standard could not stand for both.
        if (iter == dev_2d_array.front().end()) continue;
        PEX_IOSTD_CHECK(default_feature_per_iostd[std_enum] == *iter);
    }
}

// Writes the records in index order, then the default record of each standard with its forced
// duty-cycle values. It only reads the object, and the constructor calls it after everything is
// built.
std::string PEX_IO_STANDARD_UTIL::dump() const
{
    using OCT = DEV_OCT_IMPEDANCE_MATCHING_ENUM;
    std::ostringstream out;
    auto flag = [&](const char* label, bool value) { out << "  \t" << label << " : " << (value ? 1 : 0) << "\n"; };
    // Prints nothing for a disengaged table. With settings 0 and 2 supported and 2 as default, the
    // VOD line reads "VOD {0 2 (2) }".
    auto settings = [&](const char* label, const std::optional<std::array<bool, PEX_NUM_DRIVE_SETTINGS>>& table,
                        int def) {
        if (!table) return;
        out << "  \t" << label << " {";
        for (int v = 0; v < PEX_NUM_DRIVE_SETTINGS; ++v)
            if ((*table)[v]) out << v << " ";
        out << "(" << def << ") }\n";
    };
    for (const auto& record : m_features) {
        const PEX_IO_STANDARD_FEATURES& r = *record;
        out << "  " << pex_iostd_user_text<DEV_IO_STANDARD_ENUM>(r.get_io_standard()) << "(" << r.index << ") {\n";
        flag("differential", r.m_is_differential);
        flag("true differential", r.m_is_true_differential);
        out << "  \tVREF voltage : " << pex_iostd_user_text<DEV_VOLTAGE_ENUM>(r.m_vref_voltage) << "\n";
        flag("Not allowed as default", r.m_not_allowed_as_default);
        flag("Input only on HIO", r.m_input_only_on_hio);
        flag("Use true differential output buffer", r.m_use_true_differential_output_buffer);
        flag("Use true differential input buffer", r.m_use_true_differential_input_buffer);
        flag("Input operation only", r.m_input_operation_only);
        flag("Output operation only", r.m_output_operation_only);
        flag("Default desc", r.m_is_default_desc);
        if (r.m_supports_input_termination) {
            out << "  \tInput termination {";
            for (int c = 0; c < DEV_OCT_IMPEDANCE_MATCHING_MAX; ++c)
                if ((*r.m_supports_input_termination)[c]) out << "\"" << pex_iostd_user_text<OCT>(c) << "\" ";
            out << "}\n";
        }
        if (r.m_supports_output_termination) {
            out << "  \tOutput termination {";
            for (int c = 0; c < DEV_OCT_IMPEDANCE_MATCHING_MAX; ++c) {
                if (!(*r.m_supports_output_termination)[c]) continue;
                out << "\"" << pex_iostd_user_text<OCT>(c) << "\"";
                // The default is flagged only when it is among the supported codes; a default
                // outside the table does not appear in the dump.
                if (c == r.m_default_output_termination) out << "(== default)";
                out << " ";
            }
            out << "}\n";
        }
        if (r.m_support_current_strength) {
            out << "  \tCurrent strength {";
            for (int c = 0; c < DEV_CURRENT_STRENGTH_MAX; ++c)
                if ((*r.m_support_current_strength)[c])
                    out << "\"" << pex_iostd_user_text<DEV_CURRENT_STRENGTH_ENUM>(c) << "\" ";
            out << "}\n";
        }
        if (r.m_supports_slew_rate_setting) {
            out << "  \tSlew rate {";
            for (int v = 0; v < PEX_NUM_DRIVE_SETTINGS; ++v) {
                if (!(*r.m_supports_slew_rate_setting)[v]) continue;
                out << v;
                // A value can carry both marks: with the list {3, 1}, 3 is printed as default and
                // as fastest.
                if (v == r.m_default_slew_rate_setting) out << "(==default)";
                if (v == r.m_fastest_slew_rate_setting) out << "(==fastest)";
                out << " ";
            }
            out << "}\n";
        }
        settings("Pre-emphasis", r.m_supports_pre_emphasis_setting, r.m_default_pre_emphasis_setting);
        settings("VOD", r.m_supports_vod_setting, r.m_default_vod_setting);
        if (!r.m_output_duty_cycle_delays.empty()) {
            out << "  \toutput duty cycle delay {";
            for (int v : r.m_output_duty_cycle_delays) out << v << " ";
            out << "(" << r.m_default_output_duty_cycle_delay << ") }\n";
        }
        if (r.supports_duty_cycle_control) {
            out << "  \toutput duty cycle control {";
            for (int c = 0; c < DEV_OUTPUT_DUTY_CYCLE_MAX; ++c)
                if ((*r.supports_duty_cycle_control)[c])
                    out << "\"" << pex_iostd_user_text<DEV_OUTPUT_DUTY_CYCLE_ENUM>(c) << "\" ";
            out << "(\"" << pex_iostd_user_text<DEV_OUTPUT_DUTY_CYCLE_ENUM>(r.m_default_duty_cycle_control) << "\") }\n";
        } else {
            // With no table of supported codes the record still has a default, so that is printed
            // alone.
            out << "  \tdefault output duty cycle : "
                << pex_iostd_user_text<DEV_OUTPUT_DUTY_CYCLE_ENUM>(r.m_default_duty_cycle_control) << "\n";
        }
        out << "  }\n";
    }
    out << "DEFAULT IO STDS : \n";
    for (int s = 0; s < DEV_IO_STANDARD_MAX; ++s) {
        const PEX_IO_STANDARD_FEATURES* r = m_default_features[s];
        if (r == nullptr) continue;
        out << " " << pex_iostd_user_text<DEV_IO_STANDARD_ENUM>(s) << "(" << r->index << "){\n";
        // An engaged table prints its braces even if the standard has no rows, so empty braces
        // mean "nothing forced" while a missing line means the device has no such list. Slots
        // still at the preset -1 are left out.
        if (iostd_sr_duty_cycle_delay) {
            out << " \t*iostd+slew_rate force duty cycle delay { ";
            if (const auto& slots = (*iostd_sr_duty_cycle_delay)[s])
                for (int sr = 0; sr < PEX_NUM_DRIVE_SETTINGS; ++sr)
                    if ((*slots)[sr] != -1) out << "[slew(" << sr << ") force delay(" << (*slots)[sr] << ")] ";
            out << "}\n";
        }
        // Same layout as the delays, but here 0 is the preset that marks a slew rate as not
        // forced.
        if (iostd_sr_duty_cycle_ctrl) {
            out << " \t*iostd+slew_rate force duty cycle ctrl { ";
            if (const auto& slots = (*iostd_sr_duty_cycle_ctrl)[s])
                for (int sr = 0; sr < PEX_NUM_DRIVE_SETTINGS; ++sr)
                    if ((*slots)[sr] != 0)
                        out << "[slew(" << sr << ") force ctrl("
                            << pex_iostd_user_text<DEV_OUTPUT_DUTY_CYCLE_ENUM>((*slots)[sr]) << ")] ";
            out << "}\n";
        }
        out << " }\n";
    }
    return out.str();
}

#undef PEX_IOSTD_CHECK
