/*
 * Translates device and I/O settings into the micro-tnode names that serve as keys in DAG paths.
 * Most enum settings go through text: the debug string of the value is looked up as a micro-tnode
 * name, so the two spellings must agree for a setting to be found. Location, slew rate and
 * termination are plain integers and use fixed tables instead. A value without a translation ends
 * in an internal error rather than an invalid key. The one piece of shared state is the flag that
 * limits a warning to a single report.
 */
#include "vrl/zeb/zeb_micro_tnodes_utility.h"

#include "vlg_kolv/kolv.h"
#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_drive_strength.h"
#include "vrl/pak/pak_enum_translators.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"

#include <atomic>
#include <type_traits>

namespace {

const char* const ZEB_MICRO_TNODES_UTILITY_SOURCE = "vrl/zeb/zeb_micro_tnodes_utility";

// Building a std::string from a null pointer is undefined, so a missing debug string becomes empty
// text.
std::string text_of(const char* name) { return name != nullptr ? name : ""; }

// The micro-tnode of NAME; an unknown one is the internal error
// "<what>: '<name>'".
ZEB_MICRO_TNODES_ENUM named(const std::string& name, const char* what)
{
    // Looking for existence first lets the error quote the text that was not found.
    if (!zeb_exists_zeb_micro_tnodes_enum_by_string(name.c_str()))
        ZEB_INTERNAL_ERROR(std::string(what) + ": '" + name + "'", ZEB_MICRO_TNODES_UTILITY_SOURCE);
    return zeb_get_zeb_micro_tnodes_enum_by_string(name.c_str());
}

// The micro-tnode of a setting's debug name, after rejecting its invalid
// value with the internal error CONDITION.
template <typename ENUM>
ZEB_MICRO_TNODES_ENUM named_setting(ENUM value, ENUM invalid, const char* condition, const char* what)
{
    if (value == invalid) ZEB_INTERNAL_ERROR(condition, ZEB_MICRO_TNODES_UTILITY_SOURCE);
    // Picks the library that knows the debug strings of ENUM. The branch not taken is discarded at
    // compile time, so a type needs an overload in just one of the two. A further type with kolv
    // strings must be added to this condition.
    if constexpr (std::is_same_v<ENUM, DEV_CURRENT_STRENGTH_ENUM> || std::is_same_v<ENUM, DEV_IO_STANDARD_ENUM>)
        return named(text_of(kolv_get_debug_string(value)), what);
    else
        return named(text_of(pak_get_debug_string(value)), what);
}

} // namespace

ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_io_cell_name(const std::string& cell_name)
{
    // This exact spelling gets its own message before the general lookup.
    if (cell_name == "INVALID") ZEB_INTERNAL_ERROR("cell_name != \"INVALID\"", ZEB_MICRO_TNODES_UTILITY_SOURCE);
    return named(cell_name, "Unknown I/O cell name");
}

// Refuses the INVALID value but not DEFAULT; the drive strength translation below sorts DEFAULT
// out before it calls this.
ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_current_strength(DEV_CURRENT_STRENGTH_ENUM current_strength)
{
    return named_setting(current_strength, DEV_CURRENT_STRENGTH_INVALID,
                         "current_strength != DEV_CURRENT_STRENGTH_INVALID", "Unknown current strength");
}

ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_io_standard(DEV_IO_STANDARD_ENUM io_standard)
{
    // The condition is message text and is not evaluated; named_setting makes the comparison
    // itself.
    return named_setting(io_standard, DEV_IO_STANDARD_INVALID, "io_standard != DEV_IO_STANDARD_INVALID",
                         "Unknown I/O standard");
}

ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_oct_drive_strength(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct)
{
    static std::atomic<bool> s_warned{false};
    // exchange returns the old value, so just the first caller sees false and warns, even when
    // several threads arrive together.
    if (!s_warned.exchange(true))
        pak_hack_warning(ZEB_MICRO_TNODES_UTILITY_SOURCE, __LINE__, "the I/O simulation team", "the time I figure out how to do this properly");
    const ZEB_MICRO_TNODES_ENUM retval =
        zeb_get_zeb_micro_tnodes_enum_by_string(text_of(kolv_get_debug_string(oct)).c_str());
    // Here the lookup comes first and its result is tested, so the error does not quote the debug
    // string, unlike the errors from named.
    if (retval == ZEB_MICRO_TNODES_INVALID) ZEB_INTERNAL_ERROR("retval != ZEB_MICRO_TNODES_INVALID", ZEB_MICRO_TNODES_UTILITY_SOURCE);
    return retval;
}

ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_oct_impedance(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct)
{
    // The value is checked before its debug string is asked for; a valid value whose string is no
    // micro-tnode name then fails the second check.
    if (!kolv_is_valid_dev_oct_impedance_matching_enum(oct))
        ZEB_INTERNAL_ERROR("::kolv_is_valid_dev_oct_impedance_matching_enum(oct)", ZEB_MICRO_TNODES_UTILITY_SOURCE);
    const std::string oct_str = text_of(kolv_get_debug_string(oct));
    if (!zeb_exists_zeb_micro_tnodes_enum_by_string(oct_str.c_str()))
        ZEB_INTERNAL_ERROR("::zeb_exists_zeb_micro_tnodes_enum_by_string(oct_str)", ZEB_MICRO_TNODES_UTILITY_SOURCE);
    return zeb_get_zeb_micro_tnodes_enum_by_string(oct_str.c_str());
}

ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_preemphasis_duration(PAK_PREEMPHASIS_DURATION_ENUM value)
{
    // This and the three translations after it differ just in their type, invalid value and
    // message texts.
    return named_setting(value, PAK_PREEMPHASIS_DURATION_INVALID, "preemphasis != PAK_PREEMPHASIS_DURATION_INVALID",
                         "Unknown preemphasis duration");
}

ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_preemphasis_select(PAK_PREEMPHASIS_SELECT_ENUM value)
{
    return named_setting(value, PAK_PREEMPHASIS_SELECT_INVALID, "preemphasis != PAK_PREEMPHASIS_SELECT_INVALID",
                         "Unknown preemphasis select");
}

ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_preemphasis_strength(PAK_PREEMPHASIS_STRENGTH_ENUM value)
{
    return named_setting(value, PAK_PREEMPHASIS_STRENGTH_INVALID, "preemphasis != PAK_PREEMPHASIS_STRENGTH_INVALID",
                         "Unknown preemphasis strength");
}

ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_vod_select(PAK_VOD_SELECT_ENUM value)
{
    return named_setting(value, PAK_VOD_SELECT_INVALID, "vod != PAK_VOD_SELECT_INVALID", "Unknown VOD select");
}

ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_drive_strength(const PAK_DRIVE_STRENGTH& drive_strength)
{
    const DEV_CURRENT_STRENGTH_ENUM cs = drive_strength.m_current_strength;
    const DEV_OCT_IMPEDANCE_MATCHING_ENUM oct = drive_strength.m_oct_impedance;
    // A drive strength is given by a current or by an on-chip termination, not both. DEFAULT and
    // OFF mean "not set": a current with OFF uses the current, DEFAULT with a termination uses the
    // termination, and DEFAULT with OFF gives ZEB_MICRO_TNODES_DEFAULT. With both set, control
    // reaches the error, which quotes both values.
    const bool strength_set = cs != DEV_CURRENT_STRENGTH_DEFAULT;
    const bool oct_set = oct != DEV_OCT_IMPEDANCE_MATCHING_OFF;
    if (strength_set && !oct_set) return zeb_get_micro_tnode_enum_for_current_strength(cs);
    if (!strength_set && oct_set) return zeb_get_micro_tnode_enum_for_oct_drive_strength(oct);
    if (!strength_set && !oct_set) return ZEB_MICRO_TNODES_DEFAULT;
    ZEB_INTERNAL_ERROR("Unknown drive strength (" + text_of(kolv_get_debug_string(cs)) + "/" +
                           text_of(kolv_get_debug_string(oct)) + ")",
                       ZEB_MICRO_TNODES_UTILITY_SOURCE);
}

ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_location(int location)
{
    // Locations pair up: 1 and 2 give VIO, 3 and 4 give HIO, while 0 or 5 is an error.
    if (location == 1 || location == 2) return ZEB_MICRO_TNODES_VIO;
    if (location == 3 || location == 4) return ZEB_MICRO_TNODES_HIO;
    ZEB_INTERNAL_ERROR("Unknown location", ZEB_MICRO_TNODES_UTILITY_SOURCE);
}

ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_slew_rate(int slew_rate)
{
    switch (slew_rate) {
    case 0: return ZEB_MICRO_TNODES_F;
    case 1: return ZEB_MICRO_TNODES_MF;
    case 2: return ZEB_MICRO_TNODES_M;
    case 3: return ZEB_MICRO_TNODES_S;
    // Other values leave the switch for the error below. No return follows it, so the function
    // depends on the error not coming back.
    default: break;
    }
    ZEB_INTERNAL_ERROR("Unknown slew rate", ZEB_MICRO_TNODES_UTILITY_SOURCE);
}

ZEB_MICRO_TNODES_ENUM zeb_get_micro_tnode_enum_for_termination(int termination)
{
    // Negative values get a message of their own: -1 reports "termination >= 0", whereas 3 passes
    // this check and ends as an unknown termination select.
    if (termination < 0) ZEB_INTERNAL_ERROR("termination >= 0", ZEB_MICRO_TNODES_UTILITY_SOURCE);
    switch (termination) {
    case 0: return ZEB_MICRO_TNODES_OFF;
    case 1: return ZEB_MICRO_TNODES_NORMAL;
    case 2: return ZEB_MICRO_TNODES_HIGH;
    default: break;
    }
    ZEB_INTERNAL_ERROR("Unknown termination select", ZEB_MICRO_TNODES_UTILITY_SOURCE);
}
