/*
 * Two private walkers, read_bits and read_attribute, do the work behind the public readers, which
 * pass on only a prefix or an attribute name. Both get the pad's block from
 * j4h4_get_io_block_instance, flatten it with everything below it, and go through that list
 * parents first. No state is kept here between calls: the bundle, chip and instance are looked up
 * again each time, so a reader sees the settings as they stand at that moment.
 */
#include "db_j4h4_krb/j4h4_io48tile_buffer_api.h"

#include "db_hep_dev/hep_dev_molp_wapl_util.h"
#include "db_krb_atom/krb_atom_node.h"
#include "kfm_msg/msg_internal_error.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr const char* SOURCE = "platform/db_j4h4_krb/j4h4_io48tile_buffer_api";

// Being [[noreturn]], it lets the checks below go on to use the pointer with no return of their
// own. __LINE__ is taken here, so the condition text is what tells one failed check from another.
[[noreturn]] void internal_error(const char* condition)
{
    MSG_INTERNAL_ERROR::report(condition, "J4H4", SOURCE, __LINE__);
}

// The pad's block instance and every instance below it, parents first;
// empty when the pad's location has no block instance.
std::vector<WAPL_INSTANCE> block_instances(const KRB_ATOM_NODE* pad)
{
    std::vector<WAPL_INSTANCE> instances;
    const WAPL_INSTANCE block = j4h4_get_io_block_instance(pad);
    if (!block.is_valid()) return instances;
    instances.push_back(block);
    // The vector doubles as the work queue: size() is read again on each pass, so children
    // appended here are visited in turn. A block with children a and b, and c below a, gives
    // block, a, b, c. The index is needed because push_back may reallocate and invalidate
    // iterators.
    for (std::size_t i = 0; i < instances.size(); ++i)
        for (const WAPL_INSTANCE& child : instances[i].get_children()) instances.push_back(child);
    return instances;
}

bool has_prefix(std::string_view name, std::initializer_list<std::string_view> prefixes)
{
    // substr clamps to the name's length, so a name shorter than the prefix compares unequal:
    // "rpc" does not match "rpcd".
    for (std::string_view prefix : prefixes)
        if (name.substr(0, prefix.size()) == prefix) return true;
    return false;
}

// Adds to the map without clearing it, so several readers can fill the same one. Keys carry no
// instance, so if two instances share an attribute name, the one visited later sets the value.
void read_bits(const KRB_ATOM_NODE* pad, J4H4_BIT_MAP& bits, std::initializer_list<std::string_view> prefixes)
{
    for (const WAPL_INSTANCE& instance : block_instances(pad)) {
        const WAPL_BLOCK_TYPE* type = instance.get_device()->get_block_type_of(instance.get_id());
        // Skips just this instance; its children are in the flattened list already and still get
        // their turn.
        if (type == nullptr) continue;
        for (const WAPL_ATTRIBUTE_DEF& attribute : type->get_attributes()) {
            const std::string name = attribute.name.cname();
            if (attribute.custom || !has_prefix(name, prefixes)) continue;
            const VEK_BOOL_VECTOR* value = instance.get_bitvec(attribute.name);
            // The definition's width sets the number of entries, not the stored vector. With width
            // 4 and a stored vector of two set bits, [0] and [1] read 1, [2] and [3] read 0.
            for (int i = 0; i < attribute.width; ++i) {
                const auto bit = static_cast<std::uint32_t>(i);
                bits[name + "[" + std::to_string(i) + "]"] = value != nullptr && bit < value->size() && (*value)[bit];
            }
        }
    }
}

std::string read_attribute(const KRB_ATOM_NODE* pad, const char* name)
{
    const BLIX symbol = wapl_symbol(name);
    for (const WAPL_INSTANCE& instance : block_instances(pad)) {
        const WAPL_BLOCK_TYPE* type = instance.get_device()->get_block_type_of(instance.get_id());
        const WAPL_ATTRIBUTE_DEF* attribute = type != nullptr ? type->find_attribute(symbol) : nullptr;
        // The first instance whose type has the custom attribute decides, even when unset there;
        // deeper ones are then not consulted.
        if (attribute == nullptr || !attribute->custom) continue;
        BLIX value = instance.get_symbol(symbol);
        if (value.is_null()) value = attribute->default_value;
        // An attribute with neither setting nor default gives the same empty text as a missing
        // one, so callers cannot tell them apart.
        return value.is_null() ? std::string() : std::string(value.cname());
    }
    return std::string();
}

} // namespace

// The bundle and chip are checked before the placement, so even an unplaced atom raises the
// internal error when either is missing.
WAPL_INSTANCE j4h4_get_io_block_instance(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) internal_error("pad != NULL");
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr) internal_error("bundle != NULL");
    WAPL_CHIP* chip = bundle->get_chip();
    if (chip == nullptr) internal_error("chip != NULL");
    if (!atom->is_placed()) return WAPL_INSTANCE();
    const WAPL_DEVICE* device = chip->get_device();
    std::shared_ptr<HEP_DEV_MOLP_WAPL_UTIL> util =
        hep_dev_obtain_molp_wapl_util(MOLP_DIE_INFO::get_instance(device->get_part_name()), device);
    if (!util) return WAPL_INSTANCE();
    // A negative id means no instance for this location; 0 is passed on as a valid id.
    const int id = util->get_top_level_wapl_instance_id(atom->get_location_index());
    if (id < 0) return WAPL_INSTANCE();
    return chip->get_instance(id);
}

void J4H4_IO48TILE_BUFFER_API::get_rpcd_bit(const KRB_ATOM_NODE* pad, J4H4_BIT_MAP& bits) { read_bits(pad, bits, {"rpcd"}); }
void J4H4_IO48TILE_BUFFER_API::get_rslew_bit(const KRB_ATOM_NODE* pad, J4H4_BIT_MAP& bits) { read_bits(pad, bits, {"rslew"}); }
void J4H4_IO48TILE_BUFFER_API::get_rduty_bit(const KRB_ATOM_NODE* pad, J4H4_BIT_MAP& bits) { read_bits(pad, bits, {"rduty"}); }
void J4H4_IO48TILE_BUFFER_API::get_rkick_bit(const KRB_ATOM_NODE* pad, J4H4_BIT_MAP& bits) { read_bits(pad, bits, {"rkick"}); }
void J4H4_IO48TILE_BUFFER_API::get_rdelay_bit(const KRB_ATOM_NODE* pad, J4H4_BIT_MAP& bits) { read_bits(pad, bits, {"rdelay"}); }
void J4H4_IO48TILE_BUFFER_API::get_rlvrten_bit(const KRB_ATOM_NODE* pad, J4H4_BIT_MAP& bits)
{
    read_bits(pad, bits, {"rlvrten"});
}
void J4H4_IO48TILE_BUFFER_API::get_rdynsstlie_bit(const KRB_ATOM_NODE* pad, J4H4_BIT_MAP& bits)
{
    read_bits(pad, bits, {"rdynsstlie"});
}
void J4H4_IO48TILE_BUFFER_API::get_linearization_bit(const KRB_ATOM_NODE* pad, J4H4_BIT_MAP& bits)
{
    read_bits(pad, bits, {"rlin"});
}
// This prefix, "rpcrtn" and "rpcd" share only "rpc", so the three readers never pick up each
// other's attributes.
void J4H4_IO48TILE_BUFFER_API::get_rpcrtp_bit(const KRB_ATOM_NODE* pad, J4H4_BIT_MAP& bits) { read_bits(pad, bits, {"rpcrtp"}); }
void J4H4_IO48TILE_BUFFER_API::get_rpcrtn_bit(const KRB_ATOM_NODE* pad, J4H4_BIT_MAP& bits) { read_bits(pad, bits, {"rpcrtn"}); }

std::string J4H4_IO48TILE_BUFFER_API::get_drive_strength_value(const KRB_ATOM_NODE* pad)
{
    return read_attribute(pad, "drive_strength");
}
std::string J4H4_IO48TILE_BUFFER_API::get_vod_value(const KRB_ATOM_NODE* pad) { return read_attribute(pad, "vod"); }
// Attribute names are matched whole, unlike the bit prefixes, which keeps "pre_emp",
// "pre_emphasis" and "pre_emphasis_duration" apart.
std::string J4H4_IO48TILE_BUFFER_API::get_pre_emp_value(const KRB_ATOM_NODE* pad) { return read_attribute(pad, "pre_emp"); }
std::string J4H4_IO48TILE_BUFFER_API::get_single_ended_input_select_value(const KRB_ATOM_NODE* pad)
{
    return read_attribute(pad, "se_input_select");
}
std::string J4H4_IO48TILE_BUFFER_API::get_lvds_input_select_value(const KRB_ATOM_NODE* pad)
{
    return read_attribute(pad, "lvds_input_select");
}
std::string J4H4_IO48TILE_BUFFER_API::get_dqsin_select_value(const KRB_ATOM_NODE* pad)
{
    return read_attribute(pad, "dqsin_select");
}
std::string J4H4_IO48TILE_BUFFER_API::get_differential_output_termination(const KRB_ATOM_NODE* pad)
{
    return read_attribute(pad, "diff_output_termination");
}
std::string J4H4_IO48TILE_BUFFER_API::get_single_ended_rt_termination(const KRB_ATOM_NODE* pad)
{
    return read_attribute(pad, "rt_termination");
}
std::string J4H4_IO48TILE_BUFFER_API::get_single_ended_rs_termination(const KRB_ATOM_NODE* pad)
{
    return read_attribute(pad, "rs_termination");
}
std::string J4H4_IO48TILE_BUFFER_API::get_rt_voltage(const KRB_ATOM_NODE* pad) { return read_attribute(pad, "rt_voltage"); }
// Reads the custom attribute's symbol; the rslew bits are read separately, and neither is derived
// from the other here.
std::string J4H4_IO48TILE_BUFFER_API::get_slew_rate(const KRB_ATOM_NODE* pad) { return read_attribute(pad, "slew_rate"); }
std::string J4H4_IO48TILE_BUFFER_API::get_preemphasis_strength(const KRB_ATOM_NODE* pad)
{
    return read_attribute(pad, "pre_emphasis");
}
std::string J4H4_IO48TILE_BUFFER_API::get_preemphasis_duration(const KRB_ATOM_NODE* pad)
{
    return read_attribute(pad, "pre_emphasis_duration");
}
