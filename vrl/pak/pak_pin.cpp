// Base services of the pin: its pad and place on the device, cell and
// decoder names, I/O standard descriptors and electrical classes.
#include "vrl/h/pak_pin_sys.h"

#include "db_hep/hep_atom_io.h"
#include "kfm_mem/mem_manager.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_part_manager.h"
#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/pak/pak_utils.h"

#include <algorithm>
#include <cstdlib>

namespace {

const char* const PAK_PIN_SOURCE = "pak_pin";

// Selects which pair of LVDS pad booleans is read, and is a condition of has_slew_rate.
const DEV_FAMILY_TRAIT_ENUM TRAIT_SPLIT_IO_ATOM = static_cast<DEV_FAMILY_TRAIT_ENUM>(126);
const DEV_DEVICE_TRAIT_ENUM TRAIT_NEW_LVDS_TILE_MODULE = static_cast<DEV_DEVICE_TRAIT_ENUM>(34);
const DEV_PAD_BOOL_DATA_ENUM PAD_BOOL_HPS_SHARED = DEV_PAD_BOOL_HPS_SHARED;
const DEV_IO_STANDARD_DESC_BOOL_DATA_ENUM DESC_BOOL_DIFFERENTIAL = DEV_IO_STANDARD_DESC_BOOL_IS_DIFFERENTIAL;
const DEV_IO_STANDARD_DESC_BOOL_DATA_ENUM DESC_BOOL_TRUE_DIFFERENTIAL = DEV_IO_STANDARD_DESC_BOOL_IS_TRUE_DIFFERENTIAL;

// The same value PAK_ORACLE::get_pad_location gives for a pad without a side, so one test covers
// both an unplaced pin and such a pad.
const DEV_PAD_BOOL_DATA_ENUM NO_LOCATION = static_cast<DEV_PAD_BOOL_DATA_ENUM>(-1);

// The families for which get_family_based_cell_name and get_ibis_io_cell_name have rules; for
// others they answer "INVALID" and an empty string.
bool is_family_with_cell_rules(DEV_FAMILY_ENUM family)
{
    return family == DEV_FAMILY_MIRADONTEA || family == DEV_FAMILY_KORVEL || family == DEV_FAMILY_MIRADONTE;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

} // namespace

PAK_ORACLE* PAK_PIN::oracle() const
{
    PAK_ASSERT(m_oracle != nullptr, PAK_PIN_SOURCE);
    return m_oracle;
}

// The lenient look-up behind the property getters: an unplaced pin and an id the device has no pad
// for both give null, where get_pad asserts on the second.
const DEV_PAD* PAK_PIN::pad_or_null() const
{
    unsigned int pad_id = get_pad_id();
    return pad_id == DEV_ILLEGAL_PAD_ID ? nullptr : oracle()->get_pad_by_pad_id(pad_id);
}

// ---- the pad and the pin's place --------------------------------------------

unsigned int PAK_PIN::get_pad_id() const
{
    // Fetched before the location is tested, so a pin without an oracle fails here even when it is
    // unplaced.
    PAK_ORACLE* owner = oracle();
    unsigned int location_index = get_location_index();
    if (location_index == DEV_ILLEGAL_PAD_ID) return DEV_ILLEGAL_PAD_ID;
    const DEV_PAD_INFO* pad_info = owner->get_pad_info();
    PAK_ASSERT(pad_info != nullptr, PAK_PIN_SOURCE);
    // The location index serves as the pad's global id. The pad id is derived anew on each call,
    // so it follows a change of location or of the oracle's device.
    return pad_info->get_pad_id_by_global_id(location_index);
}

// Null means that the pin is unplaced; a pad id the device cannot resolve is an internal error,
// not a null.
const DEV_PAD* PAK_PIN::get_pad() const
{
    unsigned int pad_id = get_pad_id();
    if (pad_id == DEV_ILLEGAL_PAD_ID) return nullptr;
    const DEV_PAD* retval = oracle()->get_pad_by_pad_id(pad_id);
    PAK_ASSERT(retval != nullptr, PAK_PIN_SOURCE);
    return retval;
}

DEV_PAD_BOOL_DATA_ENUM PAK_PIN::get_location() const
{
    unsigned int pad_id = get_pad_id();
    return pad_id == DEV_ILLEGAL_PAD_ID ? NO_LOCATION : oracle()->get_pad_location(pad_id);
}

std::string PAK_PIN::get_user_pin_name() const
{
    const DEV_PAD* pad = get_pad();
    if (pad == nullptr) return "Unplaced";
    const DEV_PKG_INFO* pkg_info = oracle()->get_package_info();
    PAK_ASSERT(pkg_info != nullptr, PAK_PIN_SOURCE);
    // A pad that defines no package pin gives an empty name, which callers can tell from
    // "Unplaced".
    if (!pad->is_valid_int_enum(DEV_PAD_INT_PIN_ID)) return std::string();
    return pkg_info->get_pin_name(static_cast<unsigned int>(pad->get_int_data(DEV_PAD_INT_PIN_ID)));
}

unsigned int PAK_PIN::get_pin_id() const
{
    // Tested first, since get_user_pin_name would otherwise hand the text "Unplaced" to the
    // look-up as if it were a pin name.
    if (get_pad_id() == DEV_ILLEGAL_PAD_ID) return DEV_ILLEGAL_PIN_ID;
    const DEV_PKG_INFO* pkg_info = oracle()->get_package_info();
    PAK_ASSERT(pkg_info != nullptr, PAK_PIN_SOURCE);
    return pkg_info->get_pin_id_by_string(get_user_pin_name());
}

// The pin must be placed. A placed pad that defines no bank gives -1, whereas get_io_bank treats
// that as an error.
int PAK_PIN::get_bank_id() const
{
    unsigned int pad_id = get_pad_id();
    PAK_ASSERT(pad_id != DEV_ILLEGAL_PAD_ID, PAK_PIN_SOURCE);
    const DEV_PAD* pad = oracle()->get_pad_by_pad_id(pad_id);
    PAK_ASSERT(pad != nullptr, PAK_PIN_SOURCE);
    return pad->is_valid_int_enum(DEV_PAD_INT_IO_BANK_ID) ? pad->get_int_data(DEV_PAD_INT_IO_BANK_ID) : -1;
}

std::string PAK_PIN::get_io_bank() const
{
    const DEV_PAD* pad = get_pad();
    PAK_ASSERT(pad != nullptr, PAK_PIN_SOURCE);
    PAK_ASSERT(pad->is_valid_int_enum ( DEV_PAD_INT_IO_BANK_ID ), PAK_PIN_SOURCE);
    const DEV_PAD_INFO* pad_info = oracle()->get_pad_info();
    PAK_ASSERT(pad_info != nullptr, PAK_PIN_SOURCE);
    PAK_ASSERT(pad_info->is_valid_vec_string_enum(DEV_PAD_INFO_VEC_STRING_IOBANK_NAMES), PAK_PIN_SOURCE);
    const std::vector<std::string>& io_bank_names_vec =
        pad_info->get_vec_string_data(DEV_PAD_INFO_VEC_STRING_IOBANK_NAMES);
    int io_bank = pad->get_int_data(DEV_PAD_INT_IO_BANK_ID);
    // The bank id indexes the name table: with 8 names, 0 to 7 pass. The size is cast to int so
    // that a negative id is compared as signed, and the next check stops it before the cast to
    // size_t would make it a huge index.
    PAK_ASSERT(io_bank < static_cast<int>(io_bank_names_vec.size()), PAK_PIN_SOURCE);
    PAK_ASSERT(io_bank >= 0, PAK_PIN_SOURCE);
    return io_bank_names_vec[static_cast<size_t>(io_bank)];
}

// Strict, unlike get_pad_property for the same item: an unplaced pin or a pad without a type name
// asserts instead of giving an empty string.
std::string PAK_PIN::get_io_type() const
{
    const DEV_PAD* pad = get_pad();
    PAK_ASSERT(pad != nullptr, PAK_PIN_SOURCE);
    PAK_ASSERT(pad->is_valid_string_enum ( DEV_PAD_STRING_TYPE_NAME ), PAK_PIN_SOURCE);
    return pad->get_string_data(DEV_PAD_STRING_TYPE_NAME);
}

// The type of the item picks the overload. An unplaced pin, or an item the pad does not define,
// gives an empty string, -1 or false, so these results do not prove that the pad holds such a
// value.
std::string PAK_PIN::get_pad_property(DEV_PAD_STRING_DATA_ENUM item) const
{
    const DEV_PAD* pad = pad_or_null();
    return pad != nullptr && pad->is_valid_string_enum(item) ? pad->get_string_data(item) : std::string();
}

int PAK_PIN::get_pad_property(DEV_PAD_INT_DATA_ENUM item) const
{
    const DEV_PAD* pad = pad_or_null();
    return pad != nullptr && pad->is_valid_int_enum(item) ? pad->get_int_data(item) : -1;
}

bool PAK_PIN::get_pad_property(DEV_PAD_BOOL_DATA_ENUM item) const
{
    const DEV_PAD* pad = pad_or_null();
    return pad != nullptr && pad->is_valid_bool_enum(item) && pad->get_bool_data(item);
}

bool PAK_PIN::get_vref_pad() const { return get_pad_property(DEV_PAD_BOOL_VREF); }
bool PAK_PIN::get_lvds_positive() const { return get_pad_property(DEV_PAD_BOOL_LVDS_POSITIVE); }

// The family decides which boolean carries the answer. Asking for the wrong one would not fail: an
// item the pad does not define simply reads as false.
bool PAK_PIN::get_lvds_input() const
{
    return get_pad_property(has_split_io_atom() ? DEV_PAD_BOOL_SPLIT_LVDS_INPUT : DEV_PAD_BOOL_LVDS_INPUT);
}

bool PAK_PIN::get_lvds_output() const
{
    return get_pad_property(has_split_io_atom() ? DEV_PAD_BOOL_SPLIT_LVDS_OUTPUT : DEV_PAD_BOOL_LVDS_OUTPUT);
}

bool PAK_PIN::get_dqs_related() const
{
    return get_pad_property(DEV_PAD_BOOL_DQS) || get_pad_property(DEV_PAD_BOOL_DQS_RELATED);
}

bool PAK_PIN::is_hps_pin() const { return get_pad_property(DEV_PAD_BOOL_HPS) || get_pad_property(PAD_BOOL_HPS_SHARED); }

// Goes from the part number to the catalog's device and tests the trait there, so the oracle needs
// a device but the pin need not be placed.
bool PAK_PIN::test_device_trait(DEV_DEVICE_TRAIT_ENUM trait) const
{
    return DEV_PART_MANAGER().test_device_trait_of(oracle()->get_part_device(), trait);
}

DEV_FAMILY_ENUM PAK_PIN::get_family() const { return oracle()->get_family_enum(); }

HEP_ATOM_IO* PAK_PIN::allocate_hep_io() const
{
    PAK_ASSERT(m_oracle != nullptr, PAK_PIN_SOURCE);
    DEV_FAMILY_ENUM family = m_oracle->get_family_enum();
    PAK_ASSERT(family != DEV_FAMILY_INVALID, PAK_PIN_SOURCE);
    // The pin keeps no pointer to the utility; each call asks for one again, made for the family
    // of the oracle's present device.
    HEP_ATOM_IO* hep_io = HEP_ATOM_IO::create_util(MEM_MANAGER::get_default_segment(), family, false);
    PAK_ASSERT(hep_io != nullptr, PAK_PIN_SOURCE);
    return hep_io;
}

bool PAK_PIN::has_split_io_atom() const
{
    DEV_FAMILY_ENUM family = get_family();
    PAK_ASSERT(family != DEV_FAMILY_INVALID, PAK_PIN_SOURCE);
    return DEV_FAMILY_MANAGER().test_trait_of(family, TRAIT_SPLIT_IO_ATOM);
}

// ---- cell and decoder names ---------------------------------------------------

std::string PAK_PIN::get_cell_name() const
{
    std::string name = "INVALID";
    const DEV_PAD* dev_pad = get_pad();
    if (dev_pad == nullptr) return name;
    PAK_ASSERT(dev_pad->is_valid_string_enum(DEV_PAD_STRING_IC_IO_BLOCK_CELL_NAME), PAK_PIN_SOURCE);
    name = dev_pad->get_string_data(DEV_PAD_STRING_IC_IO_BLOCK_CELL_NAME);
    // One KORVEL cell name is replaced. "io48tilelvds" becomes "new_mod_io_48_lvds_tile" when the
    // pin is a veltrim BCM pin and the device has the trait, and "io_48_lvds_tile" when either is
    // missing. Other names and families pass unchanged.
    if (get_family() == DEV_FAMILY_KORVEL && name == "io48tilelvds")
        name = is_veltrim_bcm_pin() && test_device_trait(TRAIT_NEW_LVDS_TILE_MODULE) ? "new_mod_io_48_lvds_tile"
                                                                                     : "io_48_lvds_tile";
    return name;
}

std::string PAK_PIN::get_ic_io_cell_name() const
{
    std::string name = "INVALID";
    const DEV_PAD* dev_pad = get_pad();
    if (dev_pad == nullptr) return name;
    PAK_ASSERT(dev_pad->is_valid_string_enum(DEV_PAD_STRING_IC_IO_CELL_NAME), PAK_PIN_SOURCE);
    name = dev_pad->get_string_data(DEV_PAD_STRING_IC_IO_CELL_NAME);
    // This reads the cell item, not the block cell item of get_cell_name, and has no variant for
    // the newer module, so the two methods can name the same pad differently.
    if (get_family() == DEV_FAMILY_KORVEL && name == "io48tilelvds") name = "io_48_lvds_tile";
    return name;
}

std::string PAK_PIN::get_decoder_name() const
{
    const DEV_PAD* dev_pad = get_pad();
    if (dev_pad == nullptr) return "INVALID";
    PAK_ASSERT(dev_pad->is_valid_string_enum(DEV_PAD_STRING_IO_DECODER_NAME), PAK_PIN_SOURCE);
    return dev_pad->get_string_data(DEV_PAD_STRING_IO_DECODER_NAME);
}

int PAK_PIN::get_io_decoder_number() const { return get_pad_property(DEV_PAD_INT_IO_DECODER_NUMBER); }

// On false the caller's string is left untouched. The separate result lets callers tell a pad
// without a category from one whose category is empty.
bool PAK_PIN::get_io_category(std::string& category) const
{
    const DEV_PAD* pad = pad_or_null();
    if (pad == nullptr || !pad->is_valid_string_enum(DEV_PAD_STRING_IO_CATEGORY)) return false;
    category = pad->get_string_data(DEV_PAD_STRING_IO_CATEGORY);
    return true;
}

std::string PAK_PIN::get_family_based_cell_name() const
{
    if (!is_family_with_cell_rules(get_family())) return "INVALID";
    std::string category;
    // Pads without a category fall back to the block cell name, and so do unplaced pins, which end
    // up with "INVALID".
    if (!get_io_category(category)) return get_cell_name();
    // Whole strings are compared, so each combination must be listed: "3V,HPS" matches here, but
    // "HPS,3V" would reach the error below. A new category in the device data needs a line here.
    if (category == "3V" || category == "3V,HPS") return "io_3vio_buffer";
    if (category == "HPS" || category == "IO:DEDIO" || category == "SDM") return get_cell_name();
    PAK_INTERNAL_ERROR("Unknown IO category", PAK_PIN_SOURCE);
}

std::string PAK_PIN::get_ibis_io_cell_name() const
{
    if (!is_family_with_cell_rules(get_family())) return std::string();
    std::string category;
    // A category without "3V" does not settle the matter; the block cell name is still searched.
    // "3V" and "3V,HPS" both match here.
    if (get_io_category(category) && contains(category, "3V")) return "_hv";
    // The search is case-sensitive and looks for a lower-case "3v", as in "io_3vio_buffer". The
    // lenient getter is used, so an unplaced pin ends as "_lv" instead of asserting.
    return contains(get_pad_property(DEV_PAD_STRING_IC_IO_BLOCK_CELL_NAME), "3v") ? "_hv" : "_lv";
}

int PAK_PIN::get_cblock_number() const
{
    std::string name = get_cell_name();
    if (contains(name, "IO_4IOMODULE") || contains(name, "IO_CONFIG") || contains(name, "IO_NSATCONDONE")) return 4;
    // The number is read from the second character on and ends at the first non-digit: "C12_X"
    // gives 12. A name of one character, or one without digits there, gives 0, which the assertion
    // rejects. An unplaced pin fails the same way, as "INVALID" is read from "NVALID".
    int cblock_number = name.size() > 1 ? static_cast<int>(std::strtol(name.c_str() + 1, nullptr, 10)) : 0;
    PAK_ASSERT(cblock_number, PAK_PIN_SOURCE);
    return cblock_number;
}

// ---- I/O standard descriptors and electrical classes ----------------------------

const DEV_IO_STANDARD_DESC* PAK_PIN::get_io_standard_desc(DEV_IO_STANDARD_ENUM io_standard) const
{
    // Looks up the device-wide default descriptor, so the pin need not be placed. The result can
    // be null for a standard the device lacks; callers test for it.
    PAK_ASSERT(io_standard != DEV_IO_STANDARD_INVALID, PAK_PIN_SOURCE);
    const DEV_PAD_INFO* pad_info = oracle()->get_pad_info();
    PAK_ASSERT(pad_info != nullptr, PAK_PIN_SOURCE);
    return pad_info->get_default_desc_for_io_standard(io_standard);
}

// Gives the descriptor from the first pad, in pad id order, whose flag is defined, equals the
// value and which supports the standard. Null when no pad meets all three.
const DEV_IO_STANDARD_DESC* PAK_PIN::get_io_standard_desc(DEV_IO_STANDARD_ENUM io_standard,
                                                          DEV_PAD_BOOL_DATA_ENUM flag, bool value) const
{
    const DEV_PAD_INFO* pad_info = oracle()->get_pad_info();
    PAK_ASSERT(pad_info != nullptr, PAK_PIN_SOURCE);
    for (unsigned int pad_id = 0; pad_id < pad_info->get_number_of_pads(); ++pad_id) {
        const DEV_PAD* pad = pad_info->get_pad(pad_id);
        // A pad that does not define the flag is skipped even when the wanted value is false;
        // undefined does not count as false here.
        if (pad == nullptr || !pad->is_valid_bool_enum(flag) || pad->get_bool_data(flag) != value) continue;
        if (const DEV_IO_STANDARD_DESC* desc = pad->get_io_standard_desc_by_enum(io_standard)) return desc;
    }
    return nullptr;
}

const DEV_IO_STANDARD_DESC* PAK_PIN::get_io_standard_desc(DEV_IO_STANDARD_ENUM io_standard, bool side) const
{
    const DEV_PAD_INFO* pad_info = oracle()->get_pad_info();
    PAK_ASSERT(pad_info != nullptr, PAK_PIN_SOURCE);
    auto is_set = [](const DEV_PAD* pad, DEV_PAD_BOOL_DATA_ENUM item) {
        return pad->is_valid_bool_enum(item) && pad->get_bool_data(item);
    };
    for (unsigned int pad_id = 0; pad_id < pad_info->get_number_of_pads(); ++pad_id) {
        const DEV_PAD* pad = pad_info->get_pad(pad_id);
        if (pad == nullptr) continue;
        // Sides are chosen by exclusion. With side true, pads flagged top or bottom drop out; with
        // side false, those flagged left or right. A pad with no side flag therefore qualifies for
        // both searches, and one flagged top and left for neither.
        bool qualifies = side ? !is_set(pad, DEV_PAD_BOOL_TOP) && !is_set(pad, DEV_PAD_BOOL_BOTTOM)
                              : !is_set(pad, DEV_PAD_BOOL_LEFT) && !is_set(pad, DEV_PAD_BOOL_RIGHT);
        if (!qualifies) continue;
        if (const DEV_IO_STANDARD_DESC* desc = pad->get_io_standard_desc_by_enum(io_standard)) return desc;
    }
    return nullptr;
}

const DEV_IO_STANDARD_DESC* PAK_PIN::get_io_standard_desc_by_location(DEV_IO_STANDARD_ENUM io_standard,
                                                                      DEV_PAD_BOOL_DATA_ENUM location) const
{
    if (location == DEV_PAD_BOOL_TOP || location == DEV_PAD_BOOL_BOTTOM) return get_io_standard_desc(io_standard, false);
    if (location == DEV_PAD_BOOL_LEFT || location == DEV_PAD_BOOL_RIGHT) return get_io_standard_desc(io_standard, true);
    // NO_LOCATION also ends here, so callers must filter it out first, as get_io_standard_desc()
    // does.
    PAK_INTERNAL_ERROR("Unknown pad location", PAK_PIN_SOURCE);
}

const DEV_IO_STANDARD_DESC* PAK_PIN::get_io_standard_desc() const
{
    DEV_IO_STANDARD_ENUM io_standard = get_io_standard();
    unsigned int pad_id = get_pad_id();
    // A placed pin is answered from its own pad: the standard must be set and the pad must support
    // it, or this asserts. Without a pad, an unset standard or an unknown side gives null, which
    // callers must expect.
    if (pad_id != DEV_ILLEGAL_PAD_ID) {
        const DEV_PAD_INFO* pad_info = oracle()->get_pad_info();
        PAK_ASSERT(pad_info != nullptr, PAK_PIN_SOURCE);
        const DEV_PAD* pad = pad_info->get_pad(pad_id);
        PAK_ASSERT(pad != nullptr, PAK_PIN_SOURCE);
        PAK_ASSERT(io_standard != DEV_IO_STANDARD_INVALID, PAK_PIN_SOURCE);
        const DEV_IO_STANDARD_DESC* retval = pad->get_io_standard_desc_by_enum(io_standard);
        PAK_ASSERT(retval != nullptr, PAK_PIN_SOURCE);
        return retval;
    }
    DEV_PAD_BOOL_DATA_ENUM location = get_location();
    if (location == NO_LOCATION || io_standard == DEV_IO_STANDARD_INVALID) return nullptr;
    return get_io_standard_desc_by_location(io_standard, location);
}

bool PAK_PIN::is_io_standard_legal(DEV_IO_STANDARD_ENUM io_standard) const
{
    // The range is tested before the look-up, so values outside it never reach the assertion
    // there. Legal means that the device has a default descriptor for the standard, not that this
    // pin's pad supports it.
    if (io_standard < DEV_IO_STANDARD_NONE || io_standard > DEV_IO_STANDARD_GENERIC) return false;
    return get_io_standard_desc(io_standard) != nullptr;
}

DEV_IO_STANDARD_ENUM PAK_PIN::auto_convert_io_standard(DEV_IO_STANDARD_ENUM io_standard) const
{
    if (is_io_standard_legal(io_standard)) return io_standard;
    // Standards that may stand in for each other, in both directions. When 4 is not legal but 5
    // is, 4 becomes 5; likewise 7 becomes 6. No number occurs in two pairs, so the order of the
    // pairs does not matter.
    static const std::pair<int, int> PARTNERS[] = {{4, 5}, {6, 7}, {15, 16}, {18, 19}};
    for (const auto& [a, b] : PARTNERS) {
        // 0 marks a standard that is not in this pair.
        int partner = io_standard == a ? b : io_standard == b ? a : 0;
        if (partner != 0 && is_io_standard_legal(static_cast<DEV_IO_STANDARD_ENUM>(partner)))
            return static_cast<DEV_IO_STANDARD_ENUM>(partner);
    }
    // With no legal partner the standard comes back unchanged, so the result may still be illegal
    // and callers have to check it.
    return io_standard;
}

// What this pin's own pad supports, in the pad's order; an unplaced pin asserts.
std::vector<DEV_IO_STANDARD_ENUM> PAK_PIN::get_io_stds_from_dev_pad() const
{
    const DEV_PAD_INFO* pad_info = oracle()->get_pad_info();
    PAK_ASSERT(pad_info != nullptr, PAK_PIN_SOURCE);
    const DEV_PAD* pad = pad_or_null();
    PAK_ASSERT(pad != nullptr, PAK_PIN_SOURCE);
    std::vector<DEV_IO_STANDARD_ENUM> standards;
    for (const DEV_IO_STANDARD_DESC* desc : pad->get_io_standard_descs())
        standards.push_back(desc->get_io_standard_enum());
    return standards;
}

std::vector<DEV_IO_STANDARD_ENUM> PAK_PIN::get_io_stds_from_dev_pad_info() const
{
    const DEV_PAD_INFO* pad_info = oracle()->get_pad_info();
    PAK_ASSERT(pad_info != nullptr, PAK_PIN_SOURCE);
    std::vector<DEV_IO_STANDARD_ENUM> standards;
    for (const DEV_IO_STANDARD_DESC* desc : pad_info->get_io_standard_descs()) {
        DEV_IO_STANDARD_ENUM standard = desc->get_io_standard_enum();
        // Several descriptors can share one standard, so repeats are dropped. The linear search
        // keeps the order of first appearance, which a sorted set would lose.
        if (std::find(standards.begin(), standards.end(), standard) == standards.end()) standards.push_back(standard);
    }
    return standards;
}

std::vector<DEV_CURRENT_STRENGTH_ENUM> PAK_PIN::get_current_strength_by_io_std(DEV_IO_STANDARD_ENUM io_standard) const
{
    const DEV_IO_STANDARD_DESC* io_std_desc = get_io_standard_desc(io_standard);
    PAK_ASSERT(io_std_desc != nullptr, PAK_PIN_SOURCE);
    return io_std_desc->get_current_set();
}

DEV_CURRENT_STRENGTH_ENUM PAK_PIN::get_default_current_strength_enum() const
{
    // An unplaced pin can give null and so the invalid strength. A placed pin whose standard is
    // unset or unsupported asserts inside this call and never reaches the fall-back.
    const DEV_IO_STANDARD_DESC* desc = get_io_standard_desc();
    if (desc == nullptr || !desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT))
        return DEV_CURRENT_STRENGTH_INVALID;
    return static_cast<DEV_CURRENT_STRENGTH_ENUM>(desc->get_int_data(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT));
}

DEV_OCT_IMPEDANCE_MATCHING_ENUM PAK_PIN::get_default_oct_enum() const
{
    const DEV_IO_STANDARD_DESC* desc = get_io_standard_desc();
    if (desc == nullptr || !desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT))
        return DEV_OCT_IMPEDANCE_MATCHING_INVALID;
    return static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(desc->get_int_data(DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT));
}

int PAK_PIN::get_io_std_reporting_default_output_load(DEV_IO_STANDARD_ENUM io_standard) const
{
    const DEV_PAD_INFO* pad_info = oracle()->get_pad_info();
    PAK_ASSERT(pad_info != nullptr, PAK_PIN_SOURCE);
    const DEV_IO_STANDARD_DESC* desc = pad_info->get_default_desc_for_io_standard(io_standard);
    // There is no fall-back value: a standard without a descriptor, or one whose descriptor
    // defines no load, is an internal error.
    if (desc == nullptr || !desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_DEFAULT_OUTPUT_LOAD))
        PAK_INTERNAL_ERROR("Can't determine default io load", PAK_PIN_SOURCE);
    return desc->get_int_data(DEV_IO_STANDARD_DESC_INT_DEFAULT_OUTPUT_LOAD);
}

bool PAK_PIN::is_differential() const
{
    DEV_IO_STANDARD_ENUM io_standard = get_io_standard();
    PAK_ASSERT(io_standard != DEV_IO_STANDARD_INVALID, PAK_PIN_SOURCE);
    // The device-wide descriptor is used, so an unplaced pin can be classified too, provided its
    // standard is set.
    const DEV_IO_STANDARD_DESC* dev_io_std_desc = get_io_standard_desc(io_standard);
    PAK_ASSERT(dev_io_std_desc != nullptr, PAK_PIN_SOURCE);
    return PAK_UTILS::get_safe_bool(dev_io_std_desc, DESC_BOOL_DIFFERENTIAL);
}

bool PAK_PIN::is_true_differential() const
{
    // The true-differential flag counts only for a standard that is also marked differential. A
    // pin is therefore exactly one of single-ended, true differential and pseudo-differential.
    if (!is_differential()) return false;
    const DEV_IO_STANDARD_DESC* dev_io_std_desc = get_io_standard_desc(get_io_standard());
    PAK_ASSERT(dev_io_std_desc != nullptr, PAK_PIN_SOURCE);
    return PAK_UTILS::get_safe_bool(dev_io_std_desc, DESC_BOOL_TRUE_DIFFERENTIAL);
}

bool PAK_PIN::is_pseudo_differential() const { return is_differential() && !is_true_differential(); }

bool PAK_PIN::is_pseudo_open_drain_io_std() const
{
    // This takes the pin's own descriptor, so a null result for an unplaced pin asserts here,
    // unlike in is_differential.
    const DEV_IO_STANDARD_DESC* iostd_desc = get_io_standard_desc();
    PAK_ASSERT(iostd_desc != nullptr, PAK_PIN_SOURCE);
    return PAK_UTILS::get_safe_bool(iostd_desc, DEV_IO_STANDARD_DESC_BOOL_IS_PSEUDO_OPEN_DRAIN);
}

bool PAK_PIN::has_preemphasis_support() const
{
    const DEV_IO_STANDARD_DESC* iostd_desc = get_io_standard_desc();
    PAK_ASSERT(iostd_desc != nullptr, PAK_PIN_SOURCE);
    // Support means that the descriptor defines the table at all; its contents are not looked at.
    return iostd_desc->is_valid_2d_int_enum(DEV_IO_STANDARD_DESC_2D_INT_PRE_EMPHASIS);
}

bool PAK_PIN::has_vod_support() const
{
    const DEV_IO_STANDARD_DESC* iostd_desc = get_io_standard_desc();
    PAK_ASSERT(iostd_desc != nullptr, PAK_PIN_SOURCE);
    return iostd_desc->is_valid_2d_int_enum(DEV_IO_STANDARD_DESC_2D_INT_VOD);
}

bool PAK_PIN::has_slew_rate() const
{
    // The slew rate is asked for last, so it is not read for inputs or for families without split
    // I/O atoms.
    return has_split_io_atom() && get_io_direction() != PAK_IO_DIRECTION_INPUT &&
           get_slew_rate() != PAK_SLEW_CONTROL_INVALID;
}

bool PAK_PIN::is_terminated_standard() const { return PAK_UTILS::is_terminated_standard(get_io_standard()); }

bool PAK_PIN::check_user_capacitive_load() const
{
    // An input drives no load, so there is nothing to check. For the other directions the user's
    // load matters only while advanced I/O analysis is not enabled.
    if (get_io_direction() == PAK_IO_DIRECTION_INPUT) return false;
    return !PAK_UTILS::is_advanced_io_analysis_enabled(0, false, false, DEV_FAMILY_INVALID);
}
