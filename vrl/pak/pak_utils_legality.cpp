// Whether a pin's settings are legal on a pad, and the drive strength the
// settings resolve to.
#include "vrl/pak/pak_utils.h"

#include "db_hep/hep_atom_io.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_drive_strength.h"
#include "vrl/pak/pak_oracle.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Judges a pin's settings against a pad through a chain of tests that ends at the first failure:
// standard, direction, output drive, input termination, differential use, then the limits of one
// family. The overload without a pad finds it through the pin's oracle and hands over to the
// other. Drive settings are resolved in a local copy before they are tested, so the pin itself is
// not changed.
const char* const PAK_UTILS_LEGALITY_SOURCE = "pak_utils";

using DESC_BOOL = DEV_IO_STANDARD_DESC_BOOL_DATA_ENUM;
using PAD_BOOL = DEV_PAD_BOOL_DATA_ENUM;

// Descriptor booleans: 42 forbids output use, 43 input use; 18 allows the
// differential input termination.
const DESC_BOOL DESC_NO_OUTPUT = DEV_IO_STANDARD_DESC_BOOL_INPUT_OPERATION_ONLY;
const DESC_BOOL DESC_NO_INPUT = DEV_IO_STANDARD_DESC_BOOL_OUTPUT_OPERATION_ONLY;
const DESC_BOOL DESC_DIFFERENTIAL_INPUT_OCT = static_cast<DESC_BOOL>(18);

// Pad booleans: 66 forbids output use, 67 input use; 42 allows an output
// termination, 52 an input termination; 72 and 76 are the two pads of a
// differential pair; 130 and 131 carry true differential inputs and outputs.
const PAD_BOOL PAD_NO_OUTPUT = static_cast<PAD_BOOL>(66);
const PAD_BOOL PAD_NO_INPUT = static_cast<PAD_BOOL>(67);
const PAD_BOOL PAD_OUTPUT_OCT = static_cast<PAD_BOOL>(42);
const PAD_BOOL PAD_INPUT_OCT = static_cast<PAD_BOOL>(52);
const PAD_BOOL PAD_DIFFERENTIAL_P = DEV_PAD_BOOL_LVDS_POSITIVE;
const PAD_BOOL PAD_DIFFERENTIAL_N = static_cast<PAD_BOOL>(76);
const PAD_BOOL PAD_TRUE_DIFFERENTIAL_INPUT = DEV_PAD_BOOL_SPLIT_LVDS_INPUT;
const PAD_BOOL PAD_TRUE_DIFFERENTIAL_OUTPUT = DEV_PAD_BOOL_SPLIT_LVDS_OUTPUT;

// Devices whose differential inputs must sit on DQS-related pads.
const DEV_DEVICE_TRAIT_ENUM TRAIT_DIFFERENTIAL_INPUT_ON_DQS = static_cast<DEV_DEVICE_TRAIT_ENUM>(35);

// An unset termination counts as off, so such a pin asks nothing of the pad.
bool no_input_termination(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct)
{
    return oct == DEV_OCT_IMPEDANCE_MATCHING_OFF || oct == DEV_OCT_IMPEDANCE_MATCHING_INVALID;
}

bool standard_supports_oct(const DEV_IO_STANDARD_DESC* desc, DEV_OCT_IMPEDANCE_MATCHING_ENUM oct)
{
    // The range is checked before the translation; a negative item afterwards means the descriptor
    // has no flag for this termination, which counts as unsupported.
    if (oct < 0 || oct >= DEV_OCT_IMPEDANCE_MATCHING_MAX) return false;
    const int item = HEP_ATOM_IO::translate_dev_oct_to_dev_io_std_desc_oct(oct);
    return item >= 0 && PAK_UTILS::get_safe_bool(desc, static_cast<DESC_BOOL>(item));
}

bool is_one_of(int value, std::initializer_list<int> values)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The family-45 limits on an output's drive, slew and pre-emphasis.
bool korvel_output_is_legal(const PAK_PIN* pin, const PAK_DRIVE_STRENGTH& drive_strength)
{
    const std::string cell = pin->get_family_based_cell_name();
    const int io_standard = pin->get_io_standard();
    const int current_strength = drive_strength.m_current_strength;
    const PAK_SLEW_CONTROL_ENUM slew = pin->get_slew_rate();
    if (cell == "io_3vio_buffer") {
        // For this cell only these pairs are refused: standard 12 with strength 13, and standard
        // 14 with strength 10 or 11. Slew and pre-emphasis play no part.
        if (io_standard == 12 && current_strength == 13) return false;
        if (io_standard == 14 && is_one_of(current_strength, {10, 11})) return false;
        return true;
    }
    if (is_one_of(io_standard, {40, 91, 108, 110})) {
        const PAK_PREEMPHASIS_STRENGTH_ENUM preemphasis = pin->get_preemphasis_strength();
        // An unset pre-emphasis is treated the same as PRE_0.
        const bool weak = preemphasis == PAK_PREEMPHASIS_STRENGTH_INVALID || preemphasis == PAK_PREEMPHASIS_STRENGTH_PRE_0;
        // With a termination in effect the slew is not looked at, and the pre-emphasis alone
        // decides.
        if (drive_strength.m_oct_impedance != DEV_OCT_IMPEDANCE_MATCHING_OFF) return !weak;
        // With the termination off, weak pre-emphasis excludes fast slew and stronger pre-emphasis
        // excludes slow slew; other slew values pass in both cases.
        if (weak && slew == PAK_SLEW_CONTROL_FAST) return false;
        if (!weak && slew == PAK_SLEW_CONTROL_SLOW) return false;
        return true;
    }
    // Strengths 4, 6 and 7 need fast slew: strength 6 with slow slew is refused, strength 5 with
    // slow slew passes.
    return !(slew != PAK_SLEW_CONTROL_FAST && is_one_of(current_strength, {4, 6, 7}));
}

} // namespace

void PAK_UTILS::resolve_drive_strength(const DEV_IO_STANDARD_DESC* desc, PAK_DRIVE_STRENGTH& drive_strength)
{
    // Both members are updated in place, so a caller that must keep the original settings passes a
    // copy.
    HEP_ATOM_IO::resolve_drive_strength(desc, drive_strength.m_current_strength, drive_strength.m_oct_impedance);
}

void PAK_UTILS::resolve_drive_strength(const DEV_IO_STANDARD_DESC* desc, DEV_CURRENT_STRENGTH_ENUM& current_strength,
                                       DEV_OCT_IMPEDANCE_MATCHING_ENUM& oct)
{
    HEP_ATOM_IO::resolve_drive_strength(desc, current_strength, oct);
}

bool PAK_UTILS::is_configuration_legal(const PAK_PIN* pin)
{
    PAK_ASSERT(pin != nullptr, PAK_UTILS_LEGALITY_SOURCE);
    const PAK_ORACLE* oracle = pin->get_oracle_object();
    PAK_ASSERT(oracle != nullptr, PAK_UTILS_LEGALITY_SOURCE);
    const DEV_PAD_INFO* pad_info = oracle->get_pad_info();
    PAK_ASSERT(pad_info != nullptr, PAK_UTILS_LEGALITY_SOURCE);
    const unsigned int pad_id = pin->get_pad_id();
    // The pin must already be assigned to a pad, as the id is used for the lookup that follows.
    PAK_ASSERT(pad_id != DEV_ILLEGAL_PAD_ID, PAK_UTILS_LEGALITY_SOURCE);
    const DEV_PAD* pad = pad_info->get_pad(pad_id);
    PAK_ASSERT(pad != nullptr, PAK_UTILS_LEGALITY_SOURCE);
    return is_configuration_legal(pad, pin);
}

bool PAK_UTILS::is_configuration_legal(const DEV_PAD* pad, const PAK_PIN* pin)
{
    PAK_ASSERT(pad != nullptr, PAK_UTILS_LEGALITY_SOURCE);
    PAK_ASSERT(pin != nullptr, PAK_UTILS_LEGALITY_SOURCE);
    const DEV_IO_STANDARD_ENUM io_standard = pin->get_io_standard();
    PAK_ASSERT(io_standard != DEV_IO_STANDARD_INVALID, PAK_UTILS_LEGALITY_SOURCE);
    const bool is_bidir = pin->is_bidir();
    const bool is_input = pin->is_input();
    const bool is_output = pin->is_output();

    // The standard must be one the pad offers.
    const DEV_IO_STANDARD_DESC* desc = pad->get_io_standard_desc_by_enum(io_standard);
    // The descriptor is needed by the later rules, so this test has to come first.
    if (desc == nullptr) {
        pak_debug_printf("Configuration is not legal because I/O standard is not supported on this pad");
        return false;
    }

    // Direction.
    const bool no_output = get_safe_bool(desc, DESC_NO_OUTPUT) || get_safe_bool(pad, PAD_NO_OUTPUT);
    // An undefined flag reads as false in get_safe_bool(). A missing prohibition therefore forbids
    // nothing, while a missing permission, such as the termination flags further down, makes the
    // setting illegal.
    const bool no_input = get_safe_bool(desc, DESC_NO_INPUT) || get_safe_bool(pad, PAD_NO_INPUT);
    // A bidirectional pin is tested first because it needs both directions. A pin that is neither
    // input, output nor bidirectional passes this rule.
    if (is_bidir ? no_output || no_input : is_input ? no_input : is_output && no_output) return false;

    // Output drive.
    if (is_output) {
        PAK_DRIVE_STRENGTH drive_strength = pin->get_drive_strength();
        // Resolved first so that the tests see the values a default setting ends up with.
        resolve_drive_strength(desc, drive_strength);
        // The termination is examined only when the resolved strength is still the default; an
        // explicit strength is checked against the standard's set instead.
        if (drive_strength.m_current_strength != DEV_CURRENT_STRENGTH_DEFAULT) {
            const std::vector<DEV_CURRENT_STRENGTH_ENUM>& strengths = desc->get_current_set();
            // A set of one or two entries refuses nothing. With three or more, the strength must
            // be one of them.
            if (strengths.size() > 2 &&
                std::find(strengths.begin(), strengths.end(), drive_strength.m_current_strength) == strengths.end())
                return false;
        } else if (drive_strength.m_oct_impedance != DEV_OCT_IMPEDANCE_MATCHING_OFF) {
            // Both sides must agree: the standard has to support this impedance and the pad has to
            // allow an output termination.
            if (!standard_supports_oct(desc, drive_strength.m_oct_impedance) || !get_safe_bool(pad, PAD_OUTPUT_OCT))
                return false;
        }
    }

    // Input termination.
    if (is_input) {
        const DEV_OCT_IMPEDANCE_MATCHING_ENUM oct = pin->get_input_oct_impedance();
        // A differential termination has to pass two tests: the descriptor flag here, and the
        // pad's input termination flag on the next step.
        if (oct == DEV_OCT_IMPEDANCE_MATCHING_DIFFERENTIAL && !get_safe_bool(desc, DESC_DIFFERENTIAL_INPUT_OCT))
            return false;
        if (!no_input_termination(oct) && !get_safe_bool(pad, PAD_INPUT_OCT)) return false;
    }

    // Differential standards.
    if (get_safe_bool(desc, DEV_IO_STANDARD_DESC_BOOL_IS_DIFFERENTIAL)) {
        // Either half of a pair will do; only a pad that is neither is refused.
        if (!get_safe_bool(pad, PAD_DIFFERENTIAL_P) && !get_safe_bool(pad, PAD_DIFFERENTIAL_N)) return false;
        // True differential standards need a pad with the matching input or output flag. For the
        // others, an input or bidirectional pin must be DQS-related, but only on devices that have
        // the trait.
        if (get_safe_bool(desc, DEV_IO_STANDARD_DESC_BOOL_IS_TRUE_DIFFERENTIAL)) {
            if (is_input && !get_safe_bool(pad, PAD_TRUE_DIFFERENTIAL_INPUT)) return false;
            if (is_output && !get_safe_bool(pad, PAD_TRUE_DIFFERENTIAL_OUTPUT)) return false;
        } else if ((is_bidir || is_input) && pin->test_device_trait(TRAIT_DIFFERENTIAL_INPUT_ON_DQS) &&
                   !pin->get_dqs_related()) {
            return false;
        }
    }

    // The family's limits on an output.
    if (is_output && pin->get_family() == DEV_FAMILY_KORVEL) {
        // Fetched and resolved again because the earlier copy exists only inside the output drive
        // block.
        PAK_DRIVE_STRENGTH drive_strength = pin->get_drive_strength();
        resolve_drive_strength(desc, drive_strength);
        // This is the last rule, so its answer is the final one for outputs of this family.
        return korvel_output_is_legal(pin, drive_strength);
    }
    return true;
}
