/*
 * Compares a pin's I/O standard, current strength and slew rate with what the device database
 * describes, and words any mismatch as text for the user. The lookup in find_desc carries the
 * work: it gives back a descriptor and reports a fault separately, so a null descriptor alone is
 * not a fault and callers must read the problem text. The strength check starts from that lookup,
 * and the simulation check chains the standard, strength and slew tests, stopping at the first
 * fault. The pin is read and not changed, and apart from the label helper these functions expect a
 * non-null pin.
 */
#include "vrl/pak/pak_pin_checks.h"

#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_kolv/kolv.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_oracle.h"

#include <algorithm>

namespace {

// A value outside the enumeration, or one without a name, is shown as its number, so a message can
// still be built for it.
std::string name_of(DEV_IO_STANDARD_ENUM standard)
{
    const char* name = kolv_is_valid_dev_io_standard_enum(standard) ? kolv_get_debug_string(standard) : nullptr;
    return name != nullptr ? name : std::to_string(static_cast<int>(standard));
}

std::string name_of(DEV_CURRENT_STRENGTH_ENUM strength)
{
    const char* name = kolv_is_valid_dev_current_strength_enum(strength) ? kolv_get_debug_string(strength) : nullptr;
    return name != nullptr ? name : std::to_string(static_cast<int>(strength));
}

// The pad enumeration holds more than the four sides, so a location has to pass this test before
// it can serve for a lookup by side.
bool is_side(DEV_PAD_BOOL_DATA_ENUM location)
{
    return location == DEV_PAD_BOOL_TOP || location == DEV_PAD_BOOL_BOTTOM || location == DEV_PAD_BOOL_LEFT ||
           location == DEV_PAD_BOOL_RIGHT;
}

// The description of the pin's standard where the pin stands, looked up the
// way the pin does but without its assertions. Null with `problem` empty
// when the standard or the place is not known yet; null with `problem` set
// when the part or the place lacks the standard.
const DEV_IO_STANDARD_DESC* find_desc(const PAK_PIN* pin, std::string& problem)
{
    // Callers judge by this text, so whatever it held before the call must not survive into an
    // early return.
    problem.clear();
    const DEV_IO_STANDARD_ENUM standard = pin->get_io_standard();
    const PAK_ORACLE* oracle = pin->get_oracle_object();
    if (standard == DEV_IO_STANDARD_INVALID || oracle == nullptr || oracle->get_device() == nullptr) return nullptr;
    const DEV_PAD_INFO* pad_info = oracle->get_pad_info();
    if (pad_info == nullptr) return nullptr;
    const std::string missing = "its I/O standard " + name_of(standard) + " is not offered ";
    // The part-wide test comes first, so a standard missing from the whole part is reported as
    // such and not as a fault of the chosen location.
    if (pad_info->get_default_desc_for_io_standard(standard) == nullptr) {
        problem = missing + "by the part " + oracle->get_device()->get_part_name() +
                  ". Specify an I/O standard of the part for the pin.";
        return nullptr;
    }
    const unsigned int pad_id = pin->get_pad_id();
    // A pin on a pad is judged by that pad's own descriptors; the side of the device is consulted
    // further down, when no pad is assigned.
    if (pad_id != DEV_ILLEGAL_PAD_ID) {
        const DEV_PAD* pad = pad_info->get_pad(pad_id);
        if (pad == nullptr) return nullptr;
        const DEV_IO_STANDARD_DESC* desc = pad->get_io_standard_desc_by_enum(standard);
        if (desc == nullptr)
            problem = missing + "at its location " + pin->get_user_pin_name() +
                      ". Specify another I/O standard or location for the pin.";
        return desc;
    }
    const DEV_PAD_BOOL_DATA_ENUM location = pin->get_location();
    if (!is_side(location)) return nullptr;
    const DEV_IO_STANDARD_DESC* desc = pin->get_io_standard_desc_by_location(standard, location);
    if (desc == nullptr) problem = missing + "on its side of the device. Specify another I/O standard for the pin.";
    return desc;
}

} // namespace

// This helper accepts a null pin: both a null pin and an unnamed one yield the fallback.
std::string pak_pin_label(const PAK_PIN* pin, const std::string& fallback)
{
    std::string name = pin != nullptr ? pin->get_pin_name() : std::string();
    return name.empty() ? fallback : name;
}

std::string pak_check_io_standard(const PAK_PIN* pin)
{
    std::string problem;
    // The returned descriptor is dropped on purpose, since the fault text alone tells a bad
    // standard from one that cannot be judged yet.
    find_desc(pin, problem);
    return problem;
}

std::string pak_check_current_strength(const PAK_PIN* pin, DEV_CURRENT_STRENGTH_ENUM value)
{
    // Neither value names a particular strength, so there is nothing to compare, and the standard
    // is not checked either.
    if (value == DEV_CURRENT_STRENGTH_INVALID || value == DEV_CURRENT_STRENGTH_DEFAULT) return std::string();
    std::string problem;
    const DEV_IO_STANDARD_DESC* desc = find_desc(pin, problem);
    if (!problem.empty()) return problem;
    const DEV_IO_STANDARD_ENUM standard = pin->get_io_standard();
    const PAK_ORACLE* oracle = pin->get_oracle_object();
    // An empty problem with a null descriptor does not tell why the lookup stopped, so the
    // conditions needed by the part-wide search are tested again here.
    if (standard == DEV_IO_STANDARD_INVALID || oracle == nullptr || oracle->get_pad_info() == nullptr)
        return std::string();
    // Where the pin stands, its descriptor says; a pin not placed yet may
    // take any strength the standard offers somewhere on the part.
    std::vector<const DEV_IO_STANDARD_DESC*> descs;
    if (desc != nullptr) {
        descs.push_back(desc);
    } else {
        for (const DEV_IO_STANDARD_DESC* each : oracle->get_pad_info()->get_io_standard_descs())
            if (each->get_io_standard_enum() == standard) descs.push_back(each);
    }
    // Several descriptors of one standard can offer the same strength; the search before each
    // insertion keeps the list free of duplicates for the message.
    std::vector<DEV_CURRENT_STRENGTH_ENUM> offered;
    for (const DEV_IO_STANDARD_DESC* each : descs) {
        // A standard drives its default strength, choice or none.
        if (each->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT) &&
            each->get_int_data(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT) == static_cast<int>(value))
            return std::string();
        for (DEV_CURRENT_STRENGTH_ENUM strength : each->get_current_set())
            if (std::find(offered.begin(), offered.end(), strength) == offered.end()) offered.push_back(strength);
    }
    // With no descriptor found there is nothing to judge by, so the value passes. Descriptors that
    // offer an empty set do not pass; they lead to the "no choice" wording.
    if (descs.empty() || std::find(offered.begin(), offered.end(), value) != offered.end()) return std::string();
    // Sorting by enumeration value makes the message independent of the order in which descriptors
    // were visited.
    std::sort(offered.begin(), offered.end());
    std::string list;
    for (DEV_CURRENT_STRENGTH_ENUM strength : offered) list += (list.empty() ? "" : ", ") + name_of(strength);
    return "its I/O standard " + name_of(standard) + " does not offer the current strength " + name_of(value) +
           (list.empty() ? " (it offers no choice of current strength)." : " (it offers " + list + ").");
}

std::string pak_check_simulation_settings(const PAK_PIN* pin)
{
    std::string problem = pak_check_io_standard(pin);
    // One return serves two cases: a faulty standard gives its text, and a pin that is not an
    // output gives the empty text, because strength and slew matter just for driving pins.
    if (!problem.empty() || !pin->is_output()) return problem;
    problem = pak_check_current_strength(pin, pin->get_current_strength());
    if (!problem.empty()) return problem;
    const PAK_SLEW_CONTROL_ENUM slew = pin->get_slew_rate();
    // Accepted values run from PAK_SLEW_CONTROL_FAST up to, but not including, the count, so an
    // unset -1 is reported here.
    if (slew < PAK_SLEW_CONTROL_FAST || slew >= PAK_SLEW_CONTROL_COUNT)
        return "it has no slew rate, which its output buffer needs. Specify a slew rate for the pin.";
    return std::string();
}
