/*
 * Answers questions about one instance by combining two sources: the device's tree and block types
 * for structure, and the chip's settings for values. Writes go through the chip's settings(id) and
 * reads through find(id), which may return null for an instance without settings. Methods are
 * const because only the handle stays unchanged; equal handles see each other's writes. Setters
 * store without checking, so validate is the step that compares the stored values with the block
 * type.
 */
#include "vlg_wapl/wapl_instance.h"

#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"

WAPL_INSTANCE::WAPL_INSTANCE(WAPL_CHIP* chip, int id) : m_chip(chip), m_id(id) {}

const WAPL_DEVICE* WAPL_INSTANCE::get_device() const { return m_chip != nullptr ? m_chip->get_device() : nullptr; }

const WAPL_BLOCK_TYPE* WAPL_INSTANCE::type() const
{
    // The chip's device is used unchecked, here and in the tree lookups, so a chip behind a valid
    // handle must have one.
    return m_chip != nullptr ? m_chip->get_device()->get_block_type_of(m_id) : nullptr;
}

BLIX WAPL_INSTANCE::get_name() const { return m_chip != nullptr ? get_device()->get_tree().get_name(m_id) : BLIX(); }

BLIX WAPL_INSTANCE::get_type() const { return m_chip != nullptr ? get_device()->get_tree().get_type(m_id) : BLIX(); }

std::string WAPL_INSTANCE::get_path_str(const std::string& separator, int first_level, int include_self) const
{
    if (m_chip == nullptr) return "";
    std::vector<BLIX> path = get_device()->get_tree().get_path(m_id);
    // Dropping the last name comes before the skipping of levels: for the path a, b, c,
    // first_level 1 and include_self 0 give "b". A first_level past the end gives an empty string,
    // and a negative one counts as 0.
    if (include_self == 0 && !path.empty()) path.pop_back();
    std::string text;
    for (std::size_t i = first_level > 0 ? static_cast<std::size_t>(first_level) : 0; i < path.size(); ++i) {
        if (!text.empty()) text += separator;
        text += path[i].cname();
    }
    return text;
}

WAPL_INSTANCE WAPL_INSTANCE::get_parent() const
{
    if (m_chip == nullptr) return WAPL_INSTANCE();
    return m_chip->get_instance(get_device()->get_tree().get_parent(m_id));
}

std::vector<WAPL_INSTANCE> WAPL_INSTANCE::get_children() const
{
    std::vector<WAPL_INSTANCE> children;
    if (m_chip == nullptr) return children;
    // The ids come straight from the tree, so the handles are built without a lookup through the
    // chip.
    for (int child : get_device()->get_tree().get_children(m_id)) children.emplace_back(m_chip, child);
    return children;
}

// Relies on the chip giving back an invalid handle for the INVALID id of a missing child.
bool WAPL_INSTANCE::has_child_instance(BLIX name) const { return get_child_instance(name).is_valid(); }

WAPL_INSTANCE WAPL_INSTANCE::get_child_instance(BLIX name) const
{
    if (m_chip == nullptr) return WAPL_INSTANCE();
    return m_chip->get_instance(get_device()->get_tree().get_child(m_id, name));
}

void WAPL_INSTANCE::set_symbol(BLIX attribute, BLIX value) const
{
    if (m_chip == nullptr) return;
    // Replaces an earlier value. Storing a null symbol makes the attribute read as unset, since
    // get_symbol answers null in both cases.
    m_chip->settings(m_id).custom[attribute] = value;
}

BLIX WAPL_INSTANCE::get_symbol(BLIX attribute) const
{
    const WAPL_CHIP::SETTINGS* settings = m_chip != nullptr ? m_chip->find(m_id) : nullptr;
    if (settings == nullptr) return BLIX();
    const auto found = settings->custom.find(attribute);
    return found != settings->custom.end() ? found->second : BLIX();
}

bool WAPL_INSTANCE::custom_attr_exists_and_set(BLIX attribute) const
{
    const WAPL_BLOCK_TYPE* t = type();
    const WAPL_ATTRIBUTE_DEF* def = t != nullptr ? t->find_attribute(attribute) : nullptr;
    return def != nullptr && def->custom && !get_symbol(attribute).is_null();
}

// The first caller to store a legal value wins; later calls return false and leave it in place.
bool WAPL_INSTANCE::set_symbol_if_valid_and_missing(BLIX attribute, BLIX value) const
{
    const WAPL_BLOCK_TYPE* t = type();
    if (t == nullptr || !t->is_legal_value(attribute, value) || !get_symbol(attribute).is_null()) return false;
    set_symbol(attribute, value);
    return true;
}

void WAPL_INSTANCE::set_bitvec(BLIX attribute, const VEK_BOOL_VECTOR& bits) const
{
    if (m_chip == nullptr) return;
    m_chip->settings(m_id).direct[attribute] = bits;
}

// The pointer leads into the chip's stored settings and must not be kept longer than they are.
const VEK_BOOL_VECTOR* WAPL_INSTANCE::get_bitvec(BLIX attribute) const
{
    const WAPL_CHIP::SETTINGS* settings = m_chip != nullptr ? m_chip->find(m_id) : nullptr;
    if (settings == nullptr) return nullptr;
    const auto found = settings->direct.find(attribute);
    return found != settings->direct.end() ? &found->second : nullptr;
}

bool WAPL_INSTANCE::direct_attr_exists_and_set(BLIX attribute) const
{
    const WAPL_BLOCK_TYPE* t = type();
    const WAPL_ATTRIBUTE_DEF* def = t != nullptr ? t->find_attribute(attribute) : nullptr;
    return def != nullptr && !def->custom && get_bitvec(attribute) != nullptr;
}

void WAPL_INSTANCE::propagate_procedural_attributes() const
{
    const WAPL_BLOCK_TYPE* t = type();
    if (t == nullptr) return;
    for (const WAPL_ATTRIBUTE_DEF& def : t->get_attributes()) {
        // Values set earlier are kept. Once a default is stored here,
        // set_symbol_if_valid_and_missing finds the attribute taken, so calls to that method
        // belong before this one.
        if (def.procedural && get_symbol(def.name).is_null()) set_symbol(def.name, def.default_value);
    }
}

// Stops at the first setting that does not fit. An instance without a block type fails, while one
// that has a type but no settings passes.
bool WAPL_INSTANCE::validate() const
{
    const WAPL_BLOCK_TYPE* t = type();
    if (t == nullptr) return false;
    // A non-null type implies a non-null chip, so m_chip needs no check here.
    const WAPL_CHIP::SETTINGS* settings = m_chip->find(m_id);
    if (settings == nullptr) return true;
    for (const auto& [attribute, value] : settings->custom) {
        if (!t->is_legal_value(attribute, value)) return false;
    }
    for (const auto& [attribute, bits] : settings->direct) {
        const WAPL_ATTRIBUTE_DEF* def = t->find_attribute(attribute);
        // A bit vector must match the defined width exactly; a shorter one is not padded.
        if (def == nullptr || def->custom || static_cast<int>(bits.size()) != def->width) return false;
    }
    for (const auto& [bit, value] : settings->rpi.get_settings()) {
        // Bit numbers are positions in the type's RPI bit list: with three names, 0 to 2 are
        // accepted.
        if (bit < 0 || static_cast<std::size_t>(bit) >= t->get_rpi_bits().size()) return false;
    }
    return true;
}
