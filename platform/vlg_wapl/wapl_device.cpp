/*
 * Builds the instance tree of a part from its JSON description and the die's placement data, and
 * keeps one device per part name for the process. Reading goes in a fixed order: types first, then
 * the check of their nesting, then the block rules, and last the placed blocks, each of which
 * becomes a top-level instance with its children expanded below it. Once built, a device is only
 * queried: coordinates lead to ids, and ids lead to coordinates, types and RPI bits.
 */
#include "vlg_wapl/wapl_device.h"

#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_messages.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace {

using pointer = nlohmann::json::json_pointer;

// Guards the device map. It stays held while a description is read, so two threads asking for the
// same part do not both read it.
std::mutex s_mutex;
// A function-local static is built on first use, so the map is ready even for a call made during
// static initialization.
std::map<std::string, std::unique_ptr<WAPL_DEVICE>>& devices()
{
    static std::map<std::string, std::unique_ptr<WAPL_DEVICE>> s_devices;
    return s_devices;
}

// One entry of the "blocks" list: which placed blocks become top-level instances, and of which
// type. An entry is matched by element and, unless it is 0, by implementation.
struct BLOCK_MAP {
    MOLP_ELEMENT element;
    int implementation; // 0: any
    BLIX type;
    // The instances' names in block order; empty: named by their place.
    std::vector<std::string> names;
    // How many of the names are handed out so far, which is also the index of the next one. It has
    // to reach names.size() exactly by the end of the read.
    std::size_t named = 0;
};

// Turns one entry of "types" into a block type. Child types are taken by name only, since they may
// be defined further down the list; read() checks them once all types are known. The code after a
// failed check relies on doc.fail not returning.
std::unique_ptr<WAPL_BLOCK_TYPE> read_type(const DEV_JSON_DOCUMENT& doc, const pointer& at)
{
    doc.check_members(at, {"name", "attributes", "rpi_bits", "children", "kind"});
    auto type = std::make_unique<WAPL_BLOCK_TYPE>(wapl_symbol(doc.get_string(at, "name")));
    if (doc.has_member(at, "kind")) type->set_block_kind(wapl_symbol(doc.get_string(at, "kind")));
    if (doc.has_member(at, "attributes")) {
        const auto& attributes = doc.get_array(at, "attributes");
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            const pointer a = at / "attributes" / i;
            doc.check_members(a, {"name", "values", "default", "procedural", "width", "timing"});
            WAPL_ATTRIBUTE_DEF attribute;
            attribute.name = wapl_symbol(doc.get_string(a, "name"));
            if (type->find_attribute(attribute.name) != nullptr) doc.fail(a, "the attribute appears twice");
            const bool has_values = doc.has_member(a, "values");
            const bool has_width = doc.has_member(a, "width");
            // The two flags are equal when both members are given or both are missing, so this one
            // test rejects either case.
            if (has_values == has_width) doc.fail(a, "an attribute has either \"values\" or \"width\"");
            attribute.custom = has_values;
            if (has_values) {
                const auto& values = doc.get_array(a, "values");
                if (values.empty()) doc.fail(a / "values", "at least one value is needed");
                for (std::size_t v = 0; v < values.size(); ++v) {
                    attribute.values.push_back(wapl_symbol(doc.as_string(a / "values" / v)));
                }
                if (doc.has_member(a, "default")) {
                    attribute.default_value = wapl_symbol(doc.get_string(a, "default"));
                    // The default has to be in the list because is_legal_value would otherwise
                    // refuse the attribute's own default.
                    if (std::find(attribute.values.begin(), attribute.values.end(), attribute.default_value) ==
                        attribute.values.end()) {
                        doc.fail(a / "default", "the default is not one of the values");
                    }
                }
            } else {
                attribute.width = static_cast<int>(doc.get_int(a, "width", 1, 4096));
                if (doc.has_member(a, "default")) doc.fail(a / "default", "a bit-vector attribute has no default");
            }
            attribute.procedural = doc.get_bool(a, "procedural", false);
            attribute.timing = doc.get_bool(a, "timing", false);
            // Bit-vector attributes cannot have a default, so this also keeps them from being
            // procedural.
            if (attribute.procedural && attribute.default_value.is_null()) {
                doc.fail(a / "procedural", "a procedural attribute needs a default");
            }
            type->add_attribute(std::move(attribute));
        }
    }
    if (doc.has_member(at, "rpi_bits")) {
        const auto& bits = doc.get_array(at, "rpi_bits");
        for (std::size_t i = 0; i < bits.size(); ++i) {
            const BLIX name = wapl_symbol(doc.as_string(at / "rpi_bits" / i));
            if (type->find_rpi_bit(name) >= 0) doc.fail(at / "rpi_bits" / i, "the RPI bit appears twice");
            // The position in the list is the bit's number: of three names the last gets 2.
            // Reordering the description therefore renumbers the bits.
            type->add_rpi_bit(name);
        }
    }
    if (doc.has_member(at, "children")) {
        const auto& children = doc.get_array(at, "children");
        for (std::size_t i = 0; i < children.size(); ++i) {
            const pointer c = at / "children" / i;
            doc.check_members(c, {"name", "type", "count", "timing_name", "element"});
            WAPL_CHILD_DEF child{wapl_symbol(doc.get_string(c, "name")), wapl_symbol(doc.get_string(c, "type")),
                                 static_cast<int>(doc.get_int(c, "count", 1, 1024, 1)), std::nullopt};
            // Without the member the element stays at -1, which differs from a given element 0.
            if (doc.has_member(c, "element")) child.element = static_cast<int>(doc.get_int(c, "element", 0, 0xFFFF));
            // An empty timing name: the netlist has no instance for the child.
            if (doc.has_member(c, "timing_name")) child.timing_name = wapl_symbol(doc.get_string(c, "timing_name"));
            type->add_child(child);
        }
    }
    return type;
}

} // namespace

const WAPL_DEVICE* WAPL_DEVICE::get_device(const std::string& part_name)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    // Indexing makes an empty slot for a new part. The reference stays valid while the map grows,
    // and the read below fills the slot in place.
    std::unique_ptr<WAPL_DEVICE>& device = devices()[part_name];
    if (device) return device.get();
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance(part_name);
    // The placement data must be loaded first, because read() walks its blocks to make the
    // top-level instances.
    if (!die->is_data_loaded(MOLP_DIE_DATA_PLACE) && !die->load(MOLP_DIE_DATA_PLACE, "")) return nullptr;
    try {
        device = read(DEV_JSON_DOCUMENT::read_file(molp_description_path(part_name, ".wapl.json")), *die);
    } catch (const DEV_DESCRIPTION_ERROR& error) {
        // The slot is still empty after a failed read, so the caller gets null and the next call
        // for the part tries again.
        molp_post_description_error(error);
    }
    return device.get();
}

std::unique_ptr<WAPL_DEVICE> WAPL_DEVICE::install_for_test(const std::string& part_name,
                                                          std::unique_ptr<WAPL_DEVICE> device)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    // After the swap the argument holds the previous device, or null if there was none, and the
    // caller can put it back later. Installing null empties the slot, so the next get_device reads
    // the description again.
    std::swap(devices()[part_name], device);
    return device;
}

void WAPL_DEVICE::reset_for_test()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    // Frees the devices, so pointers from get_device and chips built on them must not be used
    // afterwards.
    devices().clear();
}

std::unique_ptr<WAPL_DEVICE> WAPL_DEVICE::read(const DEV_JSON_DOCUMENT& doc, const MOLP_DIE_INFO& die)
{
    const pointer root;
    doc.check_members(root, {"format", "part", "blocks", "types"});
    if (doc.get_int(root, "format", 1, 1) != 1) doc.fail(root / "format", "unsupported format");
    auto device = std::make_unique<WAPL_DEVICE>();
    device->m_part = doc.get_string(root, "part");
    // A description for another part would be laid over the wrong placement, so the names must
    // match exactly.
    if (device->m_part != die.get_part_name()) {
        doc.fail(root / "part", "the file describes part \"" + device->m_part + "\", not \"" + die.get_part_name() + "\"");
    }
    const MOLP_PLACE_INFO* place = die.get_place_info();
    if (place == nullptr) doc.fail(root, "the placement of part " + die.get_part_name() + " is not loaded");

    const auto& types = doc.get_array(root, "types");
    for (std::size_t i = 0; i < types.size(); ++i) {
        std::unique_ptr<WAPL_BLOCK_TYPE> type = read_type(doc, root / "types" / i);
        const BLIX name = type->get_name();
        // The name was copied out beforehand because the type is moved into the map here; emplace
        // reports false when the name is already taken.
        if (!device->m_types.emplace(name, std::move(type)).second) {
            doc.fail(root / "types" / i, std::string("type \"") + name.cname() + "\" appears twice");
        }
    }
    // Child types must exist and no type may contain itself.
    for (std::size_t i = 0; i < types.size(); ++i) {
        const WAPL_BLOCK_TYPE* type = device->get_block_type(wapl_symbol(doc.get_string(root / "types" / i, "name")));
        std::vector<const WAPL_BLOCK_TYPE*> pending{type};
        // Each type is expanded once per starting type, which keeps the walk finite even if it
        // runs into a loop that does not include the start. Such a loop is reported when one of
        // its own members is the start: if A holds B and B holds B, the walk from A ends quietly
        // and the one from B fails.
        std::set<const WAPL_BLOCK_TYPE*> seen;
        while (!pending.empty()) {
            const WAPL_BLOCK_TYPE* at = pending.back();
            pending.pop_back();
            for (const WAPL_CHILD_DEF& child : at->get_children()) {
                const WAPL_BLOCK_TYPE* sub = device->get_block_type(child.type);
                if (sub == nullptr) doc.fail(root / "types" / i, std::string("no type \"") + child.type.cname() + "\"");
                if (sub == type) doc.fail(root / "types" / i, std::string("type \"") + type->get_name().cname() + "\" contains itself");
                if (seen.insert(sub).second) pending.push_back(sub);
            }
        }
    }

    std::vector<BLOCK_MAP> maps;
    const auto& blocks = doc.get_array(root, "blocks");
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const pointer at = root / "blocks" / i;
        doc.check_members(at, {"element", "implementation", "type", "names"});
        BLOCK_MAP map{static_cast<MOLP_ELEMENT>(doc.get_int(at, "element", MOLP_MAX_LEVEL, 0xFFFF)),
                      static_cast<int>(doc.get_int(at, "implementation", 0, 0xFFFF, 0)),
                      wapl_symbol(doc.get_string(at, "type")), {}, 0};
        // Checked here because the type is dereferenced without a test when a block is turned into
        // an instance.
        if (device->get_block_type(map.type) == nullptr) doc.fail(at / "type", std::string("no type \"") + map.type.cname() + "\"");
        if (doc.has_member(at, "names")) {
            const auto& names = doc.get_array(at, "names");
            if (names.empty()) doc.fail(at / "names", "at least one name is needed");
            for (std::size_t n = 0; n < names.size(); ++n) {
                std::string name = doc.as_string(at / "names" / n);
                if (name.empty() || name.find('/') != std::string::npos)
                    doc.fail(at / "names" / n, "an instance name is a non-empty name without \"/\"");
                map.names.push_back(std::move(name));
            }
        }
        maps.push_back(std::move(map));
    }

    // One top-level instance per top-level block of a listed kind, in block order.
    std::set<std::string> top_names;
    for (std::size_t b = 0; b < place->get_num_blocks(); ++b) {
        const MOLP_PLACE_BLOCK* block = place->get_place_block(static_cast<MOLP_GID>(b));
        // A contained block gets no top-level instance of its own.
        if (block->is_contained()) continue;
        const int kind = block->get_physical_implementation()->get_type();
        for (std::size_t m = 0; m < maps.size(); ++m) {
            BLOCK_MAP& map = maps[m];
            // The first matching entry wins, as the break below ends the search. An entry for one
            // implementation must therefore stand before one with implementation 0 for the same
            // element, which would take its blocks. A block that matches no entry gets no
            // instance.
            if (map.element != block->get_element_enum() || (map.implementation != 0 && map.implementation != kind)) continue;
            std::string name;
            if (!map.names.empty()) {
                // Names go to blocks in placement order. With two names a third matching block
                // fails here, while a single block fails in the check after the loop.
                if (map.named == map.names.size())
                    doc.fail(root / "blocks" / m / "names", "more blocks of this kind than names");
                name = map.names[map.named++];
            } else {
                // A block of type PLL at x 3, y 7, z 2 is named PLL_x3_y7_z2; with a negative z it
                // is PLL_x3_y7.
                name = std::string(map.type.cname()) + "_x" + std::to_string(block->get_x()) + "_y" +
                       std::to_string(block->get_y());
                if (block->get_z() >= 0) name += "_z" + std::to_string(block->get_z());
            }
            if (!top_names.insert(name).second)
                doc.fail(root / "blocks" / m, "a second top-level instance named \"" + name + "\"");
            const int id = device->m_tree.add_node(WAPL_TREE::ROOT, wapl_symbol(name), map.type);
            const int element = static_cast<int>(block->get_element_enum());
            // A bank sits at its first I/O block's origin, and two banks
            // may share one: only the element tells them apart.
            if (!place->is_bank_block(static_cast<MOLP_GID>(b)))
                device->m_by_coordinate[key(block->get_x(), block->get_y(), block->get_z())] = id;
            // Banks are entered here too, so a bank is found only by a coordinate that gives its
            // element.
            device->m_by_element[key(block->get_x(), block->get_y(), block->get_z(), element)] = id;
            // Only top-level ids are stored; get_coordinate climbs from an inner instance to its
            // top-level one first.
            device->m_coordinates[id] = WAPL_COORDINATE(block->get_x(), block->get_y(), block->get_z(), -1, element);
            device->add_children(id, *device->get_block_type(map.type));
            break;
        }
    }
    // Entries without a names list pass, since both counts are 0.
    for (std::size_t m = 0; m < maps.size(); ++m)
        if (maps[m].named != maps[m].names.size())
            doc.fail(root / "blocks" / m / "names", "fewer blocks of this kind than names");
    return device;
}

// Expands the children depth first, so a child's whole subtree is added before its next sibling.
// The recursion ends because read() has already refused types that contain themselves, and the
// type look-up cannot give null because read() checked that each child type exists.
void WAPL_DEVICE::add_children(int parent, const WAPL_BLOCK_TYPE& type)
{
    for (const WAPL_CHILD_DEF& child : type.get_children()) {
        for (int i = 0; i < child.count; ++i) {
            const std::string name =
                child.count == 1 ? std::string(child.name.cname()) : std::string(child.name.cname()) + "_" + std::to_string(i);
            const int id = m_tree.add_node(parent, wapl_symbol(name), child.type);
            add_children(id, *get_block_type(child.type));
        }
    }
}

// Packs x into bits 32 to 47, y into 16 to 31 and z into 0 to 15. The casts to 16 bits keep a
// negative value in its own field: x 3, y 7, z -1 gives 0x00030007FFFF, whereas widening -1
// directly would set all the upper bits and wipe out x and y.
std::uint64_t WAPL_DEVICE::key(int x, int y, int z)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint16_t>(x)) << 32) |
           (static_cast<std::uint64_t>(static_cast<std::uint16_t>(y)) << 16) | static_cast<std::uint16_t>(z);
}

// Adds the element in the top 16 bits, which the three-part key leaves zero: element 5 at the
// position above gives 0x000500030007FFFF.
std::uint64_t WAPL_DEVICE::key(int x, int y, int z, int element)
{
    return key(x, y, z) | (static_cast<std::uint64_t>(static_cast<std::uint16_t>(element)) << 48);
}

WAPL_INTENT_INSTANCE WAPL_DEVICE::get_intent_instance(int id) const
{
    // The root is only the parent of the top-level instances and is not an instance itself, so it
    // gives an invalid handle like an unknown id.
    if (!m_tree.is_valid_id(id) || id == WAPL_TREE::ROOT) return WAPL_INTENT_INSTANCE();
    return WAPL_INTENT_INSTANCE(this, id);
}

int WAPL_DEVICE::get_instance_id(const WAPL_COORDINATE& coordinate) const
{
    // A negative element means that the caller gave a position only. That index leaves banks out,
    // so the answer is a block that is not a bank, or INVALID.
    if (coordinate.element < 0) {
        const auto found = m_by_coordinate.find(key(coordinate.x, coordinate.y, coordinate.z));
        return found != m_by_coordinate.end() ? found->second : WAPL_TREE::INVALID;
    }
    // The key keeps 16 bits of the element, so 0x10005 would otherwise find the instance of
    // element 5.
    if (coordinate.element > 0xFFFF) return WAPL_TREE::INVALID;
    const auto found = m_by_element.find(key(coordinate.x, coordinate.y, coordinate.z, coordinate.element));
    return found != m_by_element.end() ? found->second : WAPL_TREE::INVALID;
}

WAPL_COORDINATE WAPL_DEVICE::get_coordinate(int id) const
{
    // An instance inside a block reports the coordinate of its top-level block; an id without a
    // stored one gives a default coordinate.
    const auto found = m_coordinates.find(get_top_instance_index(id));
    return found != m_coordinates.end() ? found->second : WAPL_COORDINATE();
}

const WAPL_BLOCK_TYPE* WAPL_DEVICE::get_block_type(BLIX type) const
{
    const auto found = m_types.find(type);
    return found != m_types.end() ? found->second.get() : nullptr;
}

int WAPL_DEVICE::get_rpi_bit(int id, BLIX name) const
{
    const WAPL_BLOCK_TYPE* type = get_block_type_of(id);
    // The number depends on the instance's type, so the same name may have different numbers on
    // two instances. An id without a type and a name the type lacks both give -1.
    return type != nullptr ? type->find_rpi_bit(name) : -1;
}

BLIX WAPL_DEVICE::get_rpi_bit_name(int id, int bit) const
{
    const WAPL_BLOCK_TYPE* type = get_block_type_of(id);
    // The reverse of get_rpi_bit: its -1 for an unknown name comes back as a null name here, as
    // does a number past the type's last bit.
    if (type == nullptr || bit < 0 || static_cast<std::size_t>(bit) >= type->get_rpi_bits().size()) return BLIX();
    return type->get_rpi_bits()[static_cast<std::size_t>(bit)];
}
