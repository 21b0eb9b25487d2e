#include "db_j4h4_core/j4h4_io48tile_translator_utils.h"

#include "db_j4h4_krb/j4h4_io48tile_buffer_api.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "h/vek_bool_vector.h"
#include "kfm_msg/msg_internal_error.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_kolv/kolv.h"
#include "vlg_wapl/wapl_block_type.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_wapl/wapl_types.h"
#include "vlg_yust/yust_utility.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The translation rule. Every block gathers the settings of the atoms
// placed on it, then gets, where its type has the attribute:
//
//   io_standard             debug name of the pad's I/O standard (15)
//   drive_strength          debug name of the pad's current strength (18)
//   rpcdp, rpcdn            the drive words of the standard's descriptor at
//                           the pad (pull-up and pull-down drive tables):
//                           the row of the output buffer's termination (19)
//                           when that is neither unset nor off, else the row
//                           of the pad's current strength; bit i of the
//                           attribute is bit i of the word
//   rs_termination          the output buffer's termination (19): OFF gives
//                           RS_OFF, SERIES_<rest> gives RS_<rest>
//   rt_termination          the input buffer's termination (19): OFF gives
//                           RT_OFF, PARALLEL_<rest> gives RT_<rest>;
//   diff_output_termination DIFFERENTIAL on the input buffer gives RD_ON
//   slew_rate               SR_<n> for the output buffer's slew control n
//                           (285); rslewp and rslewn hold n ones from bit 0
//   vod                     A_IOB_LVDSOUT_VOD_ LOW, MEDLOW, MEDHIGH, HIGH for
//                           the output buffer's VOD 0 to 3 (100)
//   pre_emp                 for an output buffer whose complement output
//                           drives a pad: A_IOB_LVDSOUT_PRE_EMP_ON for
//                           pre-emphasis (99) 1, _OFF for 0
//   pre_emphasis            for other output buffers: PRE_<n>
//   rt_voltage              termination block 20235: 2 (pseudo-open-drain)
//                           gives VTT_VCCIO, other values VTT_HALF_VCCIO
//   rpcrtp, rpcrtn          termination block 20241 and 20242 as words
//   rlvrten                 bit 0 the termination logic's enable (20255),
//                           bit 1 its pseudo-open-drain mode (20256)
//
// The other settings of the termination block (the calibration codes
// 20237 to 20240, 20243 to 20247 and 20250 to 20253) have no attribute in
// the configuration-bit model and are not written. A setting the atoms do
// not carry is not written; a value that is not legal for the block's
// attribute is not written either.

namespace {

const char* const SOURCE = "platform/db_j4h4_core/j4h4_io48tile_translator_utils";

[[noreturn]] void internal_error(const char* condition, int line)
{
    MSG_INTERNAL_ERROR::report(condition, "J4H4", SOURCE, line);
}

const DB_OUTPUT_PORT_TYPE COMPLEMENT_OUTPUT = static_cast<DB_OUTPUT_PORT_TYPE>(115);

struct BLOCK_SETTINGS {
    WAPL_INSTANCE block;
    std::uint32_t pad_location = KRB_ATOM_NO_LOCATION;
    std::optional<int> standard, strength, output_oct, input_oct, slew, vod, preemphasis;
    bool true_differential_output = false;
    std::map<int, int> termination;
};

std::optional<int> enum_of(const LOF_INTERFACE& lof, const KRB_ATOM_NODE* atom, LOF_ENUM_DATA_ENUM attribute)
{
    int value = 0;
    if (!lof.get_enum_data(atom, attribute, &value)) return std::nullopt;
    return value;
}

std::optional<int> int_of(const LOF_INTERFACE& lof, const KRB_ATOM_NODE* atom, LOF_INT_DATA_ENUM attribute)
{
    int value = 0;
    if (!lof.get_int_data(atom, attribute, &value)) return std::nullopt;
    return value;
}

void gather(const LOF_INTERFACE& lof, const KRB_ATOM_NODE* atom, BLOCK_SETTINGS& settings)
{
    if (atom->is_io_pad()) {
        settings.pad_location = atom->get_location_index();
        if (auto v = enum_of(lof, atom, LOF_ENUM_IO_BUFFER_STANDARD)) settings.standard = v;
        if (auto v = enum_of(lof, atom, LOF_ENUM_IO_BUFFER_CURRENT_STRENGTH)) settings.strength = v;
    } else if (atom->is_io_obuf()) {
        if (auto v = enum_of(lof, atom, LOF_ENUM_IO_BUFFER_OCT_IMPEDANCE)) settings.output_oct = v;
        if (auto v = int_of(lof, atom, LOF_INT_IO_BUFFER_SLEW_RATE)) settings.slew = v;
        if (auto v = int_of(lof, atom, LOF_INT_IO_BUFFER_VOD)) settings.vod = v;
        if (auto v = int_of(lof, atom, LOF_INT_IO_BUFFER_PRE_EMPHASIS)) settings.preemphasis = v;
        const KRB_ATOM_OTERM* complement = atom->get_output_term_by_type(COMPLEMENT_OUTPUT);
        if (complement != nullptr && complement->has_fanout()) settings.true_differential_output = true;
    } else if (atom->is_io_ibuf()) {
        if (auto v = enum_of(lof, atom, LOF_ENUM_IO_BUFFER_OCT_IMPEDANCE)) settings.input_oct = v;
    } else if (atom->is_termination() || atom->is_termination_logic() || atom->is_termination_s2p_logic()) {
        for (std::uint32_t id = LOF_ENUM_TERMINATION_FIRST; id <= LOF_ENUM_TERMINATION_LAST; ++id)
            if (auto v = enum_of(lof, atom, static_cast<LOF_ENUM_DATA_ENUM>(id)))
                settings.termination[static_cast<int>(id)] = *v;
    }
}

// The block and the instances below it, parents first.
std::vector<WAPL_INSTANCE> instances_of(const WAPL_INSTANCE& block)
{
    std::vector<WAPL_INSTANCE> instances{block};
    for (std::size_t i = 0; i < instances.size(); ++i)
        for (const WAPL_INSTANCE& child : instances[i].get_children()) instances.push_back(child);
    return instances;
}

// The first instance of the block whose type has the attribute, with the
// attribute's definition.
std::pair<WAPL_INSTANCE, const WAPL_ATTRIBUTE_DEF*> find_attribute(const WAPL_INSTANCE& block, const char* name)
{
    const BLIX symbol = wapl_symbol(name);
    for (const WAPL_INSTANCE& instance : instances_of(block)) {
        const WAPL_BLOCK_TYPE* type = instance.get_device()->get_block_type_of(instance.get_id());
        const WAPL_ATTRIBUTE_DEF* attribute = type != nullptr ? type->find_attribute(symbol) : nullptr;
        if (attribute != nullptr) return {instance, attribute};
    }
    return {WAPL_INSTANCE(), nullptr};
}

void write_symbol(const WAPL_INSTANCE& block, const char* name, const std::string& value)
{
    auto [instance, attribute] = find_attribute(block, name);
    if (attribute == nullptr || !attribute->custom || value.empty()) return;
    const BLIX symbol = wapl_symbol(value);
    for (const BLIX& legal : attribute->values)
        if (legal == symbol) {
            instance.set_symbol(attribute->name, symbol);
            return;
        }
}

void write_bits(const WAPL_INSTANCE& block, const char* name, const std::vector<bool>& bits)
{
    auto [instance, attribute] = find_attribute(block, name);
    if (attribute == nullptr || attribute->custom) return;
    VEK_BOOL_VECTOR vector;
    for (int i = 0; i < attribute->width; ++i)
        vector.push_back(static_cast<std::size_t>(i) < bits.size() && bits[static_cast<std::size_t>(i)]);
    instance.set_bitvec(attribute->name, vector);
}

void write_word(const WAPL_INSTANCE& block, const char* name, int word)
{
    std::vector<bool> bits;
    for (int i = 0; i < 31; ++i) bits.push_back(((word >> i) & 1) != 0);
    write_bits(block, name, bits);
}

// n ones from bit 0.
void write_thermometer(const WAPL_INSTANCE& block, const char* name, int ones)
{
    std::vector<bool> bits;
    for (int i = 0; i < ones && i < 64; ++i) bits.push_back(true);
    write_bits(block, name, bits);
}

std::string debug_name_of_oct(int oct)
{
    const char* name = kolv_get_debug_string(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(oct));
    return name != nullptr ? name : "";
}

// `text` with `prefix` replaced by `replacement`; empty when it does not
// start with the prefix.
std::string renamed(const std::string& text, const std::string& prefix, const std::string& replacement)
{
    return text.compare(0, prefix.size(), prefix) == 0 ? replacement + text.substr(prefix.size()) : std::string();
}

const DEV_IO_STANDARD_DESC* descriptor_of(const BLOCK_SETTINGS& settings)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_PAD_INFO* pad_info = device != nullptr ? device->get_pad_info() : nullptr;
    if (pad_info == nullptr || !settings.standard) return nullptr;
    const auto standard = static_cast<DEV_IO_STANDARD_ENUM>(*settings.standard);
    const DEV_PAD* pad = pad_info->get_pad_by_global_id(settings.pad_location);
    const DEV_IO_STANDARD_DESC* desc = pad != nullptr ? pad->get_io_standard_desc_by_enum(standard) : nullptr;
    return desc != nullptr ? desc : pad_info->get_default_desc_for_io_standard(standard);
}

// The word of the row of a drive table that matches; -1 when none does.
int drive_word(const DEV_IO_STANDARD_DESC& desc, DEV_IO_STANDARD_DESC_2D_INT_DATA_ENUM table,
               const BLOCK_SETTINGS& settings)
{
    if (!desc.is_valid_2d_int_enum(table)) return -1;
    const bool by_termination = settings.output_oct && *settings.output_oct != DEV_OCT_IMPEDANCE_MATCHING_INVALID &&
                                *settings.output_oct != DEV_OCT_IMPEDANCE_MATCHING_OFF;
    for (const std::vector<int>& row : desc.get_2d_int_data(table)) {
        if (row.size() != 3) continue;
        if (by_termination ? row[1] == *settings.output_oct : (settings.strength && row[0] == *settings.strength))
            return row[2];
    }
    return -1;
}

void write_drive(const BLOCK_SETTINGS& settings)
{
    const DEV_IO_STANDARD_DESC* desc = descriptor_of(settings);
    if (desc == nullptr) return;
    const int pull_up = drive_word(*desc, DEV_IO_STANDARD_DESC_2D_INT_PULLUP_BIT_SETTINGS_FOR_DRIVE_STRENGTH, settings);
    const int pull_down =
        drive_word(*desc, DEV_IO_STANDARD_DESC_2D_INT_PULLDOWN_BIT_SETTINGS_FOR_DRIVE_STRENGTH, settings);
    if (pull_up >= 0) write_word(settings.block, "rpcdp", pull_up);
    if (pull_down >= 0) write_word(settings.block, "rpcdn", pull_down);
}

void write(const BLOCK_SETTINGS& s)
{
    const WAPL_INSTANCE& block = s.block;
    if (s.standard) {
        const char* name = kolv_get_debug_string(static_cast<DEV_IO_STANDARD_ENUM>(*s.standard));
        write_symbol(block, "io_standard", name != nullptr ? name : "");
    }
    if (s.strength) {
        const char* name = kolv_get_debug_string(static_cast<DEV_CURRENT_STRENGTH_ENUM>(*s.strength));
        write_symbol(block, "drive_strength", name != nullptr ? name : "");
    }
    if (s.standard && (s.strength || s.output_oct)) write_drive(s);
    if (s.output_oct) {
        const std::string name = debug_name_of_oct(*s.output_oct);
        write_symbol(block, "rs_termination", name == "OFF" ? "RS_OFF" : renamed(name, "SERIES_", "RS_"));
    }
    if (s.input_oct) {
        const std::string name = debug_name_of_oct(*s.input_oct);
        if (name == "DIFFERENTIAL") write_symbol(block, "diff_output_termination", "RD_ON");
        else write_symbol(block, "rt_termination", name == "OFF" ? "RT_OFF" : renamed(name, "PARALLEL_", "RT_"));
    }
    if (s.slew && *s.slew >= 0) {
        write_symbol(block, "slew_rate", "SR_" + std::to_string(*s.slew));
        write_thermometer(block, "rslewp", *s.slew);
        write_thermometer(block, "rslewn", *s.slew);
    }
    static const char* const VOD_NAMES[] = {"A_IOB_LVDSOUT_VOD_LOW", "A_IOB_LVDSOUT_VOD_MEDLOW",
                                            "A_IOB_LVDSOUT_VOD_MEDHIGH", "A_IOB_LVDSOUT_VOD_HIGH"};
    if (s.vod && *s.vod >= 0 && *s.vod <= 3) write_symbol(block, "vod", VOD_NAMES[*s.vod]);
    if (s.preemphasis && *s.preemphasis >= 0) {
        if (s.true_differential_output) {
            if (*s.preemphasis <= 1)
                write_symbol(block, "pre_emp",
                             *s.preemphasis == 1 ? "A_IOB_LVDSOUT_PRE_EMP_ON" : "A_IOB_LVDSOUT_PRE_EMP_OFF");
        } else {
            write_symbol(block, "pre_emphasis", "PRE_" + std::to_string(*s.preemphasis));
        }
    }
    auto termination = [&](int id) -> std::optional<int> {
        auto it = s.termination.find(id);
        return it == s.termination.end() ? std::nullopt : std::optional<int>(it->second);
    };
    if (auto v = termination(20235)) write_symbol(block, "rt_voltage", *v == 2 ? "VTT_VCCIO" : "VTT_HALF_VCCIO");
    if (auto v = termination(20241)) write_word(block, "rpcrtp", *v);
    if (auto v = termination(20242)) write_word(block, "rpcrtn", *v);
    auto enable = termination(20255);
    auto pod = termination(20256);
    if (enable || pod) write_bits(block, "rlvrten", {enable.value_or(0) != 0, pod.value_or(0) != 0});
}

} // namespace

J4H4_IO48TILE_TRANSLATOR_UTILS::J4H4_IO48TILE_TRANSLATOR_UTILS(CMP_FACADE* facade, DEV_FAMILY_ENUM family)
    : m_facade(facade), m_family(family)
{
}

int J4H4_IO48TILE_TRANSLATOR_UTILS::translate_netlist(const KRB_ATOM_NETLIST& netlist) const
{
    const LOF_INTERFACE* lof = lof_current_interface();
    if (lof == nullptr) internal_error("lof != NULL", __LINE__);
    std::map<int, BLOCK_SETTINGS> blocks; // by block instance id, in id order
    for (const KRB_ATOM_NODE* atom : netlist.nodes()) {
        if (!atom->is_io_pad() && !atom->is_io_obuf() && !atom->is_io_ibuf() && !atom->is_termination() &&
            !atom->is_termination_logic() && !atom->is_termination_s2p_logic())
            continue;
        const WAPL_INSTANCE block = j4h4_get_io_block_instance(atom);
        if (!block.is_valid()) continue;
        BLOCK_SETTINGS& settings = blocks[block.get_id()];
        settings.block = block;
        gather(*lof, atom, settings);
    }
    for (const auto& [id, settings] : blocks) write(settings);
    return static_cast<int>(blocks.size());
}
