/*
 * Holds a device's pads, I/O standard descriptors, banks and rules, and answers lookups on them by
 * id, name or global id. The add methods fill the tables, then finish builds the indexes for
 * names, global ids and default descriptors. bind_global_ids ties the pads to the blocks of a die
 * by their location, and runs finish again because it may have given pads new global ids. Objects
 * are held by unique_ptr, so pointers handed out stay good while the tables grow.
 */
#include "vlg_dev/dev_pad_info.h"

#include "vlg_dev/dev_die_info.h"

#include <algorithm>
#include <map>

bool DEV_IO_BANK::supports_vccio(DEV_VOLTAGE_ENUM voltage) const
{
    return std::find(m_vccio.begin(), m_vccio.end(), voltage) != m_vccio.end();
}

// One empty slot per standard, so a default lookup before finish gives null.
DEV_PAD_INFO::DEV_PAD_INFO() : m_default_desc(DEV_IO_STANDARD_MAX, nullptr) {}

DEV_PAD_INFO::~DEV_PAD_INFO() = default;

const DEV_PAD* DEV_PAD_INFO::get_pad(unsigned int pad_id) const
{
    return pad_id < m_pads.size() ? m_pads[pad_id].get() : nullptr;
}

const DEV_PAD* DEV_PAD_INFO::get_pad_by_global_id(unsigned int gid) const
{
    // An unmatched global id arrives as DEV_ILLEGAL_PAD_ID, which get_pad has to see as out of
    // range to return null.
    return get_pad(get_pad_id_by_global_id(gid));
}

unsigned int DEV_PAD_INFO::get_pad_id_by_global_id(unsigned int gid) const
{
    // I/O blocks are tried before leaves and buffers, so a global id present in both maps resolves
    // through the block.
    auto it = m_pad_by_gid.find(gid);
    if (it != m_pad_by_gid.end()) return it->second;
    it = m_pad_by_leaf_gid.find(gid);
    return it != m_pad_by_leaf_gid.end() ? it->second : DEV_ILLEGAL_PAD_ID;
}

unsigned int DEV_PAD_INFO::get_pad_leaf_global_id(unsigned int pad_id) const
{
    const auto it = m_leaf_gid_by_pad.find(pad_id);
    return it != m_leaf_gid_by_pad.end() ? it->second : DEV_ILLEGAL_GLOBAL_ID;
}

const DEV_PAD* DEV_PAD_INFO::get_pad_by_name(const std::string& name) const
{
    auto it = m_pad_by_name.find(name);
    return it != m_pad_by_name.end() ? get_pad(it->second) : nullptr;
}

const DEV_IO_STANDARD_DESC* DEV_PAD_INFO::get_default_desc_for_io_standard(DEV_IO_STANDARD_ENUM standard) const
{
    // The default table is indexed by the enum value itself, hence the check at both ends.
    if (standard < 0 || standard >= DEV_IO_STANDARD_MAX) return nullptr;
    return m_default_desc[standard];
}

const DEV_IO_STANDARD_DESC* DEV_PAD_INFO::get_io_standard_desc_by_name(const std::string& name) const
{
    for (const DEV_IO_STANDARD_DESC* desc : m_desc_view)
        if (desc->get_name() == name) return desc;
    return nullptr;
}

const DEV_IO_BANK* DEV_PAD_INFO::get_io_bank(int bank_id) const
{
    return bank_id >= 0 && bank_id < get_number_of_io_banks() ? m_banks[bank_id].get() : nullptr;
}

const DEV_IO_BANK* DEV_PAD_INFO::get_io_bank_by_name(const std::string& name) const
{
    for (const auto& bank : m_banks)
        if (bank->get_name() == name) return bank.get();
    return nullptr;
}

DEV_IO_STANDARD_DESC* DEV_PAD_INFO::add_io_standard_desc(const std::string& name, DEV_IO_STANDARD_ENUM standard)
{
    // The size before the push becomes the id, so an id is also the position in the table.
    m_descs.push_back(
        std::make_unique<DEV_IO_STANDARD_DESC>(static_cast<unsigned int>(m_descs.size()), name, standard));
    m_desc_view.push_back(m_descs.back().get());
    return m_descs.back().get();
}

DEV_PAD* DEV_PAD_INFO::add_pad()
{
    // get_pad and edit_pad index by id, which works because pads are appended with their position
    // as id and never reordered or removed.
    m_pads.push_back(std::make_unique<DEV_PAD>(static_cast<unsigned int>(m_pads.size())));
    return m_pads.back().get();
}

DEV_IO_BANK* DEV_PAD_INFO::add_io_bank(const std::string& name, std::vector<DEV_VOLTAGE_ENUM> vccio)
{
    // The bank count before the push is the new bank's id, the value get_io_bank takes as index.
    m_banks.push_back(std::make_unique<DEV_IO_BANK>(get_number_of_io_banks(), name, std::move(vccio)));
    return m_banks.back().get();
}

DEV_IO_RULE* DEV_PAD_INFO::add_io_rule(DEV_IO_RULE_ENUM rule)
{
    m_rules.push_back(std::make_unique<DEV_IO_RULE>(rule));
    m_rule_view.push_back(m_rules.back().get());
    return m_rules.back().get();
}

void DEV_PAD_INFO::finish()
{
    // Clearing first lets finish run more than once. The leaf maps are left alone, as they belong
    // to bind_global_ids.
    m_pad_by_gid.clear();
    m_pad_by_name.clear();
    for (const auto& pad : m_pads) {
        if (pad->is_valid_int_enum(DEV_PAD_INT_ELEMENT_GLOBAL_ID))
            m_pad_by_gid.emplace(static_cast<unsigned int>(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID)),
                                 pad->get_id());
        // emplace keeps the earlier entry, so of two pads with one name the lower id is found. The
        // same holds for global ids above.
        if (!pad->get_name().empty()) m_pad_by_name.emplace(pad->get_name(), pad->get_id());
    }
    std::fill(m_default_desc.begin(), m_default_desc.end(), nullptr);
    for (const DEV_IO_STANDARD_DESC* desc : m_desc_view) {
        DEV_IO_STANDARD_ENUM standard = desc->get_io_standard_enum();
        // The first descriptor marked as default wins for its standard; later ones do not replace
        // it.
        if (desc->is_default() && standard >= 0 && standard < DEV_IO_STANDARD_MAX &&
            m_default_desc[standard] == nullptr)
            m_default_desc[standard] = desc;
    }
    // The bank table as typed data, the form the pad users read.
    std::vector<std::string> names;
    for (const auto& bank : m_banks) names.push_back(bank->get_name());
    // Without banks the typed items stay unset rather than becoming a count of 0.
    if (!m_banks.empty()) {
        set_int_data(DEV_PAD_INFO_INT_IO_BANK_COUNT, get_number_of_io_banks());
        set_vec_string_data(DEV_PAD_INFO_VEC_STRING_IOBANK_NAMES, std::move(names));
    }
}

namespace {

// The sub-location if set, else z; -1 when neither is, so a pad and a block without a third
// coordinate still match each other.
int third_coordinate(const DEV_LOCATION& location)
{
    int sub = location.get_coordinate(DEV_LOCATION_SUB_LOC);
    return sub >= 0 ? sub : location.get_coordinate(DEV_LOCATION_Z);
}

// The blocks of one element kind by tile, each tile's list ordered by the
// third coordinate.
std::map<std::pair<int, int>, std::vector<std::pair<int, unsigned int>>> blocks_by_tile(const DEV_DIE_INFO& die,
                                                                                        DEV_ELEMENT_ENUM element)
{
    std::map<std::pair<int, int>, std::vector<std::pair<int, unsigned int>>> tiles;
    int count = die.get_number_of_elements(element);
    for (int i = 0; i < count; ++i) {
        unsigned int gid = die.get_global_id(element, i);
        DEV_LOCATION location;
        // Elements without a global id or a location take no place in the list, and so do not
        // shift the ranks of the others.
        if (gid == DEV_ILLEGAL_GLOBAL_ID || !die.get_location(gid, location)) continue;
        tiles[{location.get_x(), location.get_y()}].push_back({third_coordinate(location), gid});
    }
    // The order sets the ranks used in bind_global_ids. Equal third coordinates fall back to the
    // lower global id.
    for (auto& [tile, list] : tiles) std::sort(list.begin(), list.end());
    return tiles;
}

} // namespace

void DEV_PAD_INFO::bind_global_ids(const DEV_DIE_INFO& die)
{
    auto io_blocks = blocks_by_tile(die, DEV_ELEMENT_IO);
    auto pad_leaves = blocks_by_tile(die, DEV_ELEMENT_IO_PAD);
    const auto buffer_leaves = {blocks_by_tile(die, DEV_ELEMENT_IBUF), blocks_by_tile(die, DEV_ELEMENT_OBUF)};
    // Starting afresh drops the leaves of an earlier binding, so binding to another die leaves
    // none of them behind.
    m_pad_by_leaf_gid.clear();
    m_leaf_gid_by_pad.clear();
    for (const auto& pad : m_pads) {
        const DEV_LOCATION& location = pad->get_location();
        auto tile = io_blocks.find({location.get_x(), location.get_y()});
        // A pad on a tile without I/O blocks stays unbound, as does one whose third coordinate
        // fits no block there.
        if (tile == io_blocks.end()) continue;
        const auto& blocks = tile->second;
        auto block = std::find_if(blocks.begin(), blocks.end(),
                                  [&](const auto& b) { return b.first == third_coordinate(location); });
        if (block == blocks.end()) continue;
        // A global id the pad already has is kept; the block still decides which leaves and
        // buffers belong to it.
        if (!pad->is_valid_int_enum(DEV_PAD_INT_ELEMENT_GLOBAL_ID))
            pad->set_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID, static_cast<int>(block->second));
        auto leaves = pad_leaves.find(tile->first);
        // The block is matched by coordinate, but leaves by position in their own list. With
        // blocks at 0, 2 and 4, a pad at 2 has rank 1 and takes the tile's second leaf, whatever
        // coordinate that leaf has.
        size_t rank = static_cast<size_t>(block - blocks.begin());
        if (leaves != pad_leaves.end() && rank < leaves->second.size()) {
            m_pad_by_leaf_gid.emplace(leaves->second[rank].second, pad->get_id());
            m_leaf_gid_by_pad.emplace(pad->get_id(), leaves->second[rank].second);
        }
        // The block's input and output buffers, of the same rank, are the pad's too.
        for (const auto& kind : buffer_leaves) {
            // Buffers go just into the lookup from global id to pad, so get_pad_leaf_global_id
            // still names the IO_PAD leaf alone.
            auto buffers = kind.find(tile->first);
            if (buffers != kind.end() && rank < buffers->second.size())
                m_pad_by_leaf_gid.emplace(buffers->second[rank].second, pad->get_id());
        }
    }
    // Rebuilds the lookup by global id, which does not yet know the ids set in the loop.
    finish();
}
