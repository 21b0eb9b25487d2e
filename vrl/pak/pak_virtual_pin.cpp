/*
 * Implements a pin whose answers come from its own members instead of from a netlist atom. The
 * constructor that takes a source asks that pin for its answers once and stores them; from then on
 * getters and setters work on the stored values alone. A few answers are derived on request: the
 * polarity and the complement name come from the device pad and package, and the drive strength
 * text from the I/O standard's description. Board model and output timing values live in maps
 * keyed by assignment variable, where a missing key reads as an empty string. Location and I/O
 * standard should therefore be set before the calls that derive from them.
 */
#include "vrl/pak/pak_virtual_pin.h"

#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_enums.h"
#include "db_wob/wob_variable.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pkg_info.h"
#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/pak/pak_utils.h"
#include "vrl/pak/pak_valid_pin.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace {

const char* const PAK_VIRTUAL_PIN_SOURCE = "pak_virtual_pin";

// Marks R, L and C as unset. Zero could not serve, since it is a possible electrical value.
const double NO_PACKAGE_VALUE = std::numeric_limits<double>::max();
// Loop bound for casting 0 to 17 to the parameter enum, so it has to follow any change in that
// enum's range.
const int BOARD_MODEL_PARAMETER_COUNT = 18;
// The two output-timing measurement variables a copy takes over.
const WOB_VARIABLE_TYPE_ENUM OUTPUT_TIMING_VARIABLES[] = {static_cast<WOB_VARIABLE_TYPE_ENUM>(1724),
                                                          static_cast<WOB_VARIABLE_TYPE_ENUM>(1725)};
// The board-trace model name and the board description (file, signal, far
// end): only the user's assignment counts for them.
const int FIRST_BOARD_DESCRIPTION_VARIABLE = 1744;
// Inclusive: 1744 to 1747 makes four variables, and the loop over them tests with <=.
const int LAST_BOARD_DESCRIPTION_VARIABLE = 1747;

// Pad booleans that tell the positive pad of a pair.
const DEV_PAD_BOOL_DATA_ENUM PAD_BOOL_LVDS_POSITIVE = DEV_PAD_BOOL_LVDS_POSITIVE;
const auto PAD_BOOL_DIFFERENTIAL_POSITIVE = static_cast<DEV_PAD_BOOL_DATA_ENUM>(71);
// Pad integers that hold the id of the complement pad.
const auto PAD_INT_COMPLEMENT = static_cast<DEV_PAD_INT_DATA_ENUM>(6);
const auto PAD_INT_PSEUDO_COMPLEMENT = static_cast<DEV_PAD_INT_DATA_ENUM>(7);
// Preferred for inputs that are not true differential, while 7 is for the other
// pseudo-differential pins; get_complement_pin_name() makes the choice.
const auto PAD_INT_INPUT_COMPLEMENT = static_cast<DEV_PAD_INT_DATA_ENUM>(14);
const DEV_PIN_STRING_DATA_ENUM PIN_STRING_NAME = static_cast<DEV_PIN_STRING_DATA_ENUM>(0);

// Works on its own copy, so the caller's string keeps its case.
std::string lower(std::string text)
{
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Both ends count: 15 and 20 are PCI, 14 and 21 are not. The result decides which of the two PCI
// flags get_pci_io_enabled() reads.
bool is_pci_standard(DEV_IO_STANDARD_ENUM io_standard) { return io_standard >= 15 && io_standard <= 20; }

} // namespace

// Sets just the members that have no initializer in the class; -1 stands for "unset" in the two
// enums.
PAK_VIRTUAL_PIN::PAK_VIRTUAL_PIN(PAK_ORACLE* oracle)
    : PAK_PIN(oracle),
      m_location_index(DEV_ILLEGAL_PAD_ID),
      m_location(static_cast<DEV_PAD_BOOL_DATA_ENUM>(-1)),
      m_package_type(static_cast<ZEB_PACKAGE_MODEL_TYPE_ENUM>(-1)),
      m_package_r(NO_PACKAGE_VALUE),
      m_package_l(NO_PACKAGE_VALUE),
      m_package_c(NO_PACKAGE_VALUE)
{
}

// Delegates first, so whatever is not read from the source keeps its unset value. That holds for
// the vbias bits, the IBIS complement pointer and the tag data, which only the copy constructor
// and the assignment carry over.
PAK_VIRTUAL_PIN::PAK_VIRTUAL_PIN(PAK_ORACLE* oracle, const PAK_PIN* source) : PAK_VIRTUAL_PIN(oracle)
{
    PAK_ASSERT(source != nullptr, PAK_VIRTUAL_PIN_SOURCE);
    m_location_index = source->get_location_index();
    m_io_standard = source->get_io_standard();
    m_location = source->get_location();
    m_current_strength = source->get_current_strength();
    m_input_oct_impedance = source->get_input_oct_impedance();
    m_output_oct_impedance = source->get_output_oct_impedance();
    m_io_direction = source->get_io_direction();
    m_vod = source->get_vod();
    m_preemphasis = source->get_preemphasis();
    m_preemphasis_strength = source->get_preemphasis_strength();
    m_preemphasis_duration = source->get_preemphasis_duration();
    m_kicker_delay_bit = source->get_kicker_delay_bit();
    m_termination = source->get_termination();
    m_lvrten_bit = source->get_lvrten_bit();
    m_rbiasen_bit = source->get_rbiasen_bit();
    m_delay_chain = source->get_delay_chain();
    // A free-standing output keeps the slew rate it was given on any family;
    // a pin of the netlist has one only where the family splits its I/O atom.
    const bool own_slew_rate = source->is_virtual_pin() && source->get_io_direction() != PAK_IO_DIRECTION_INPUT;
    // The || binds tighter than the ?:, so either condition lets the rate through. A virtual input
    // on a family without slew rate gets INVALID, a virtual output there keeps its rate.
    m_slew_rate = source->has_slew_rate() || own_slew_rate ? source->get_slew_rate() : PAK_SLEW_CONTROL_INVALID;
    m_pin_name = source->get_pin_name();

    m_bit_settings = source->get_bit_settings();
    m_rt_bit_settings = source->get_rt_bit_settings();
    m_linearization_bit = source->get_linearization_bit();
    m_slew_bit = source->get_slew_bit();
    m_input_transition_time_true = source->get_input_transition_time(true);
    m_input_transition_time_false = source->get_input_transition_time(false);
    m_package_type = source->get_package_type();
    m_package_r = source->get_package_r();
    m_package_l = source->get_package_l();
    m_package_c = source->get_package_c();
    m_output_enable_group_id = source->get_output_enable_group_id();

    m_ram_bus_hold = source->get_ram_bus_hold();
    m_weak_pull_up = source->get_weak_pull_up();
    m_open_drain = source->get_open_drain();
    m_hssi_pin = source->is_hssi_pin();
    m_positive_pad = source->is_positive_pad();
    // Recorded for differential pins only: a single-ended pin that happens to sit on a negative
    // pad yields false.
    m_negative_pad = source->is_differential() && source->is_negative_pad();
    m_pci_io_enabled = source->get_pci_io_enabled();
    // Storing the answer in both flags makes it hold whichever one the getter reads. If the source
    // says false, a PCI standard sees disabled = true and any other sees enabled = false; both
    // give false.
    m_pci_io_disabled = !source->get_pci_io_enabled();
    m_veltrim_bcm_pin = source->is_veltrim_bcm_pin();

    for (int p = 0; p < BOARD_MODEL_PARAMETER_COUNT; ++p) {
        auto parameter = static_cast<ZEB_BOARD_MODEL_PARAMETER_ENUM>(p);
        // Assigns through operator[], so an empty answer also makes an entry, and
        // is_board_model_parameter_set_by_user() is then true for each of these variables.
        m_board_model_parameters[PAK_UTILS::translate_to_wob_enum(parameter)] =
            source->get_board_model_parameter(parameter, false);
    }
    // A board description the pin was given goes with the copy as written
    // (a file name keeps its case), so that the copy simulates through it.
    for (int v = FIRST_BOARD_DESCRIPTION_VARIABLE; v <= LAST_BOARD_DESCRIPTION_VARIABLE; ++v) {
        const auto variable = static_cast<WOB_VARIABLE_TYPE_ENUM>(v);
        std::string value = source->get_board_model_parameter(variable, true);
        // Empty values are skipped here, so a description the source lacks adds no entry to the
        // map.
        if (!value.empty()) m_board_model_parameters[variable] = std::move(value);
    }
    for (bool flag : {true, false}) {
        VARIABLE_MAP& map = flag ? m_output_io_timing_parameters_true : m_output_io_timing_parameters_false;
        // Two variables for two flags, four reads in all. An empty entry reads the same as a
        // missing one in get_output_io_timing_parameter().
        for (WOB_VARIABLE_TYPE_ENUM variable : OUTPUT_TIMING_VARIABLES)
            map[variable] = source->get_output_io_timing_parameter(variable, flag);
    }
}

// Memberwise, so a new member is copied here without further work, unlike in the assignment below.
PAK_VIRTUAL_PIN::PAK_VIRTUAL_PIN(const PAK_VIRTUAL_PIN& other) = default;

// Lists the members by hand: a new member has to be added here too, or an assigned pin keeps its
// old value for it.
PAK_VIRTUAL_PIN& PAK_VIRTUAL_PIN::operator=(const PAK_VIRTUAL_PIN& other)
{
    if (this == &other) return *this;
    // The base class part has to be assigned explicitly, since a hand-written operator= does not
    // do so by itself.
    PAK_PIN::operator=(other);
    m_location_index = other.m_location_index;
    m_io_standard = other.m_io_standard;
    m_location = other.m_location;
    m_current_strength = other.m_current_strength;
    m_input_oct_impedance = other.m_input_oct_impedance;
    m_output_oct_impedance = other.m_output_oct_impedance;
    m_io_direction = other.m_io_direction;
    m_vod = other.m_vod;
    m_preemphasis = other.m_preemphasis;
    m_preemphasis_strength = other.m_preemphasis_strength;
    m_preemphasis_duration = other.m_preemphasis_duration;
    m_kicker_delay_bit = other.m_kicker_delay_bit;
    m_termination = other.m_termination;
    m_lvrten_bit = other.m_lvrten_bit;
    m_rbiasen_bit = other.m_rbiasen_bit;
    m_delay_chain = other.m_delay_chain;
    m_slew_rate = other.m_slew_rate;
    m_pin_name = other.m_pin_name;
    m_board_model_parameters = other.m_board_model_parameters;
    m_output_io_timing_parameters_true = other.m_output_io_timing_parameters_true;
    m_output_io_timing_parameters_false = other.m_output_io_timing_parameters_false;
    m_bit_settings = other.m_bit_settings;
    m_rt_bit_settings = other.m_rt_bit_settings;
    m_vbias_bit_settings = other.m_vbias_bit_settings;
    m_linearization_bit = other.m_linearization_bit;
    m_slew_bit = other.m_slew_bit;
    m_input_transition_time_true = other.m_input_transition_time_true;
    m_input_transition_time_false = other.m_input_transition_time_false;
    m_package_type = other.m_package_type;
    m_package_r = other.m_package_r;
    m_package_l = other.m_package_l;
    m_package_c = other.m_package_c;
    m_output_enable_group_id = other.m_output_enable_group_id;
    m_ram_bus_hold = other.m_ram_bus_hold;
    m_weak_pull_up = other.m_weak_pull_up;
    m_open_drain = other.m_open_drain;
    m_hssi_pin = other.m_hssi_pin;
    m_positive_pad = other.m_positive_pad;
    m_negative_pad = other.m_negative_pad;
    m_pci_io_enabled = other.m_pci_io_enabled;
    m_pci_io_disabled = other.m_pci_io_disabled;
    m_veltrim_bcm_pin = other.m_veltrim_bcm_pin;
    m_ibis_complement_pin = other.m_ibis_complement_pin;
    m_tag_data = other.m_tag_data;
    return *this;
}

// Leaves the IBIS complement pin alone, as the pointer does not own it. Being protected, the
// destructor also keeps code other than friends and derived classes from holding such a pin as a
// local variable.
PAK_VIRTUAL_PIN::~PAK_VIRTUAL_PIN() = default;

// The pair as stored, not resolved against the I/O standard; get_board_model_parameter() does that
// on its own copy.
PAK_DRIVE_STRENGTH PAK_VIRTUAL_PIN::get_drive_strength() const
{
    return PAK_DRIVE_STRENGTH(m_current_strength, m_output_oct_impedance);
}

void PAK_VIRTUAL_PIN::set_drive_strength(const PAK_DRIVE_STRENGTH& drive_strength)
{
    m_current_strength = drive_strength.m_current_strength;
    m_output_oct_impedance = drive_strength.m_oct_impedance;
    // {-1, -1} means unset, unlike the {0, 0} of set_no_bits(). Setting the current strength or
    // output impedance through its own setter leaves the bits as they are.
    set_bit_settings({-1, -1});
}

// Computed at the time of the call and then stored: later setting changes do not refresh the bits,
// and set_drive_strength() discards them.
void PAK_VIRTUAL_PIN::set_all_bits() { m_bit_settings = PAK_VALID_PIN::get_all_bits(this); }

// Uses the standard passed in, which may differ from the pin's own.
int PAK_VIRTUAL_PIN::get_default_report_load(DEV_IO_STANDARD_ENUM io_standard) const
{
    return get_io_std_reporting_default_output_load(io_standard);
}

bool PAK_VIRTUAL_PIN::get_differential_positive() const
{
    const DEV_PAD* dev_pad = get_pad();
    PAK_ASSERT(dev_pad != nullptr, PAK_VIRTUAL_PIN_SOURCE);
    // Each boolean is checked for validity before it is read. An LVDS boolean that is valid but
    // false does not settle the answer; boolean 71 is still asked.
    if (dev_pad->is_valid_bool_enum(PAD_BOOL_LVDS_POSITIVE) && dev_pad->get_bool_data(PAD_BOOL_LVDS_POSITIVE))
        return true;
    return dev_pad->is_valid_bool_enum(PAD_BOOL_DIFFERENTIAL_POSITIVE) &&
           dev_pad->get_bool_data(PAD_BOOL_DIFFERENTIAL_POSITIVE);
}

// On a fresh pin both flags are false, so standard 15 gives true and a standard outside 15 to 20
// gives false. After set_pci_io_enabled(false) both give false.
bool PAK_VIRTUAL_PIN::get_pci_io_enabled() const
{
    return is_pci_standard(m_io_standard) ? !m_pci_io_disabled : m_pci_io_enabled;
}

// Keeps the flags opposite. Both being false, the undecided state of a fresh pin, cannot be
// reached again through this setter.
void PAK_VIRTUAL_PIN::set_pci_io_enabled(bool value)
{
    m_pci_io_enabled = value;
    m_pci_io_disabled = !value;
}

// Picks the pad integer that names the complement, then searches the package for the pin on that
// pad.
std::string PAK_VIRTUAL_PIN::get_complement_pin_name() const
{
    const DEV_PAD* dev_pad = get_pad();
    PAK_ASSERT(dev_pad != nullptr, PAK_VIRTUAL_PIN_SOURCE);
    // Callers have to start from the positive pin; asking the negative one is an internal error,
    // not an empty result.
    if (!get_differential_positive())
        PAK_INTERNAL_ERROR("ERROR IN pak_virtual_pin; PAK PIN IS NOT A POSITIVE DIFFERENTIAL PIN.", PAK_VIRTUAL_PIN_SOURCE);

    // Integer 6 is the fallback. A pseudo-differential output with a valid integer 7 uses 7; an
    // input without a valid 14 stays with 6 and does not try 7.
    DEV_PAD_INT_DATA_ENUM datum = PAD_INT_COMPLEMENT;
    if (!is_true_differential()) {
        if (is_input()) {
            if (dev_pad->is_valid_int_enum(PAD_INT_INPUT_COMPLEMENT)) datum = PAD_INT_INPUT_COMPLEMENT;
        } else if (is_differential() && dev_pad->is_valid_int_enum(PAD_INT_PSEUDO_COMPLEMENT)) {
            datum = PAD_INT_PSEUDO_COMPLEMENT;
        }
    }
    // The alternatives were checked when chosen, so only the fallback still needs its validity
    // test.
    if (datum == PAD_INT_COMPLEMENT && !dev_pad->is_valid_int_enum(PAD_INT_COMPLEMENT))
        PAK_INTERNAL_ERROR("ERROR IN pak_virtual_pin::get_complement_pin_name: PIN HAS NO VALID COMPLEMENT PAD ID ENUM",
                           PAK_VIRTUAL_PIN_SOURCE);
    auto complement_pad_id = static_cast<unsigned int>(dev_pad->get_int_data(datum));

    const DEV_PKG_INFO* pkg_info = get_oracle_object()->get_package_info();
    PAK_ASSERT(pkg_info != nullptr, PAK_VIRTUAL_PIN_SOURCE);
    for (unsigned int pin_id = 0; pin_id < pkg_info->get_number_of_pins(); ++pin_id) {
        const std::vector<unsigned int>& pad_ids = pkg_info->get_list_of_pad_ids(pin_id);
        // Only a pin's first pad is compared, and pins without pads are passed over. The lowest
        // matching pin id wins.
        if (!pad_ids.empty() && pad_ids.front() == complement_pad_id)
            return pkg_info->get_pin_string_data(pin_id, PIN_STRING_NAME);
    }
    return std::string();
}

// ---- board model and output I/O timing -------------------------------------------

std::string PAK_VIRTUAL_PIN::get_board_model_parameter(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item,
                                                       bool keep_case) const
{
    // The marker is compared in two spellings because keep_case decides whether the text arrives
    // as stored or in lower case. Ordinary values return here.
    std::string result = get_board_model_parameter(PAK_UTILS::translate_to_wob_enum(item), keep_case);
    if (result != "DRIVE STRENGTH" && result != "drive strength") return result;

    const DEV_IO_STANDARD_DESC* iostd_desc = get_io_standard_desc();
    PAK_ASSERT(iostd_desc != nullptr, PAK_VIRTUAL_PIN_SOURCE);
    PAK_DRIVE_STRENGTH drive_strength = get_drive_strength();
    // Resolves a local copy; the pin's stored strength and impedance do not change.
    PAK_UTILS::resolve_drive_strength(iostd_desc, drive_strength);
    if (drive_strength.m_oct_impedance == DEV_OCT_IMPEDANCE_MATCHING_OFF &&
        iostd_desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT)) {
        drive_strength.m_oct_impedance = static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(
            iostd_desc->get_int_data(DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT));
        // The impedance has just been replaced by the standard's default, so the pair is resolved
        // again to match it.
        PAK_UTILS::resolve_drive_strength(iostd_desc, drive_strength);
    }
    if (drive_strength.m_oct_impedance == DEV_OCT_IMPEDANCE_MATCHING_OFF) return "open";
    // This text is returned as produced; keep_case has no effect on it.
    return HEP_ATOM_IO::get_oct_value_string(drive_strength.m_oct_impedance);
}

// Uses find() so that a lookup adds no entry, which would make the variable count as set.
std::string PAK_VIRTUAL_PIN::get_board_model_parameter(WOB_VARIABLE_TYPE_ENUM variable, bool keep_case) const
{
    auto it = m_board_model_parameters.find(variable);
    std::string result = it != m_board_model_parameters.end() ? it->second : std::string();
    return keep_case ? result : lower(result);
}

bool PAK_VIRTUAL_PIN::is_board_model_parameter_set_by_user(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item) const
{
    return is_board_model_parameter_set_by_user(PAK_UTILS::translate_to_wob_enum(item));
}

// Presence of the key is the whole test, so a default stored by set_board_model_parameter() counts
// as well as a value given by the caller.
bool PAK_VIRTUAL_PIN::is_board_model_parameter_set_by_user(WOB_VARIABLE_TYPE_ENUM variable) const
{
    return m_board_model_parameters.count(variable) != 0;
}

// Erasing on empty keeps "unset" and "empty" the same for values that come through the setters.
// Erasing a key that is absent does nothing.
void PAK_VIRTUAL_PIN::store(VARIABLE_MAP& map, WOB_VARIABLE_TYPE_ENUM variable, std::string value)
{
    if (value.empty())
        map.erase(variable);
    else
        map[variable] = std::move(value);
}

void PAK_VIRTUAL_PIN::set_board_model_parameter(WOB_VARIABLE_TYPE_ENUM param, std::string value)
{
    PAK_ASSERT(param != WOB_VARIABLE_TYPE_NONE, PAK_VIRTUAL_PIN_SOURCE);
    // The default is fetched now and stored as plain text, so the standard has to be set first,
    // and changing it later does not update the entry.
    if (value.empty() && m_io_standard != DEV_IO_STANDARD_INVALID)
        value = get_default_board_model_parameter_string(PAK_UTILS::translate_to_dev_enum(param));
    // If the default is empty too, or the pin has no standard, the value is still empty and the
    // entry is erased.
    store(m_board_model_parameters, param, std::move(value));
}

// Returns the text in its stored case; there is no lower-casing as for board model values.
std::string PAK_VIRTUAL_PIN::get_output_io_timing_parameter(WOB_VARIABLE_TYPE_ENUM variable, bool second) const
{
    const VARIABLE_MAP& map = second ? m_output_io_timing_parameters_true : m_output_io_timing_parameters_false;
    auto it = map.find(variable);
    return it != map.end() ? it->second : std::string();
}

// No default is substituted here: an empty value simply erases the entry in the chosen map.
void PAK_VIRTUAL_PIN::set_output_io_timing_parameter(WOB_VARIABLE_TYPE_ENUM param, std::string value, bool second)
{
    PAK_ASSERT(param != WOB_VARIABLE_TYPE_NONE, PAK_VIRTUAL_PIN_SOURCE);
    store(second ? m_output_io_timing_parameters_true : m_output_io_timing_parameters_false, param, std::move(value));
}

// ---- place, transceivers, tags --------------------------------------------------

KRB_ATOM_NODE* PAK_VIRTUAL_PIN::get_buf_atom() const { PAK_INTERNAL_ERROR("Function is not implemented", PAK_VIRTUAL_PIN_SOURCE); }

// Raises an internal error instead of returning null, as get_buf_atom() does, so code handling
// mixed pin kinds has to test is_virtual_pin() first.
KRB_ATOM_NODE* PAK_VIRTUAL_PIN::get_pad_atom() const { PAK_INTERNAL_ERROR("Function is not implemented", PAK_VIRTUAL_PIN_SOURCE); }

// Gives -1 until a time has been set or copied for that flag.
int PAK_VIRTUAL_PIN::get_input_transition_time(bool second) const
{
    return second ? m_input_transition_time_true : m_input_transition_time_false;
}

void PAK_VIRTUAL_PIN::set_input_transition_time(int value, bool second)
{
    (second ? m_input_transition_time_true : m_input_transition_time_false) = value;
}

// Constant, as there is no atom behind the pin that could be reserved.
KRB_IO_RESERVED_TYPE_ENUM PAK_VIRTUAL_PIN::get_reserved_type() const { return KRB_ATOM_IO_NOT_RESERVED; }

// A second call with the same key replaces the earlier value.
void PAK_VIRTUAL_PIN::set_tag_data(const std::string& key, const std::string& value) { m_tag_data[key] = value; }

// Not const because it indexes the map with operator[]. The reference points into this pin's data,
// so it must not outlive the pin.
const std::string& PAK_VIRTUAL_PIN::get_tag_data(const std::string& key) { return m_tag_data[key]; }
