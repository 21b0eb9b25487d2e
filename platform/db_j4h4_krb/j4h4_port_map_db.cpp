/*
 * Keeps, for each logical port of an atom, the block port names and physical keys it is mapped to,
 * plus register lists per atom. Names pass through one process-wide table that gives each distinct
 * name a number; the maps hold just these numbers, and str() turns a number back into text. Adding
 * a name takes a lock, while reading one does not. The maps themselves have no lock, so callers
 * that change a database while others read it must do their own locking. Lookups return references
 * into the maps or to a shared empty value, so a later change to the entry can make them stale.
 */
#include "db_j4h4_krb/j4h4_port_map_db.h"

#include "kfm_msg/msg_internal_error.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace {

// The names of block ports, by number, in blocks that never move: a name is
// read without a lock while another is added.
class BLOCK_PORT_NAMES {
public:
    // A number splits into a block and a slot: 5000 is slot 904 of block 1. The table holds at
    // most 4096 * 4096 = 16777216 names, the empty one included.
    static constexpr std::uint32_t BLOCK = 4096;
    static constexpr std::uint32_t MAX_BLOCKS = 4096;

    // The empty name takes number 0 here, which index_of and a default J4H4_BLOCK_PORT rely on.
    BLOCK_PORT_NAMES() { add(std::string()); }

    std::uint32_t index_of(const std::string& name)
    {
        if (name.empty()) return 0;
        // Finding and adding happen under one lock, so two threads that bring the same new name
        // get the same number.
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_index.find(name);
        if (found != m_index.end()) return found->second;
        return add(name);
    }
    const std::string& name(std::uint32_t index) const
    {
        return m_blocks[index / BLOCK].load(std::memory_order_acquire)[index % BLOCK];
    }

private:
    // The caller holds m_mutex, except in the constructor, where no other thread can know the
    // object yet. Numbers are handed out in order and are not reused.
    std::uint32_t add(const std::string& name)
    {
        const std::uint32_t index = m_count;
        if (index / BLOCK >= MAX_BLOCKS)
            MSG_INTERNAL_ERROR::report("index / BLOCK < MAX_BLOCKS", "J4H4", "platform/db_j4h4_krb/j4h4_port_map_db",
                                       __LINE__);
        std::string* block = m_blocks[index / BLOCK].load(std::memory_order_relaxed);
        if (block == nullptr) {
            block = new std::string[BLOCK];
            // The release store pairs with the acquire load in name(), so a reader that sees the
            // pointer also sees the block's constructed strings.
            m_blocks[index / BLOCK].store(block, std::memory_order_release);
        }
        block[index % BLOCK] = name;
        // The key is a view of the stored string, not of the argument, which may be gone after the
        // call. Blocks are not moved or freed, so the view stays valid.
        m_index.emplace(block[index % BLOCK], index);
        ++m_count;
        return index;
    }

    std::mutex m_mutex;
    std::atomic<std::string*> m_blocks[MAX_BLOCKS] = {};
    std::unordered_map<std::string_view, std::uint32_t> m_index;
    std::uint32_t m_count = 0;
};

BLOCK_PORT_NAMES& block_port_names()
{
    // Left at exit: ports in other static objects may still name them.
    static BLOCK_PORT_NAMES* names = new BLOCK_PORT_NAMES();
    return *names;
}

bool known(int map_type) { return map_type >= 0 && map_type < J4H4_PORT_MAP_NUM_TYPES; }

template <typename MAP>
const typename MAP::mapped_type& find_or_none(const MAP& map, const typename MAP::key_type& key)
{
    // One empty value per map type outlives the call, so a miss can be returned by reference
    // without inserting a key.
    static const typename MAP::mapped_type none;
    const auto found = map.find(key);
    return found != map.end() ? found->second : none;
}

} // namespace

J4H4_BLOCK_PORT::J4H4_BLOCK_PORT(const std::string& name) : m_index(block_port_names().index_of(name)) {}

const std::string& J4H4_BLOCK_PORT::str() const
{
    return block_port_names().name(m_index);
}

bool J4H4_PORT_MAP_DB::map(const KRB_ATOM_LOGICAL_PORT& port, const std::string& block_port, int map_type)
{
    if (block_port.empty() || !known(map_type)) return false;
    m_maps[map_type][port].push_back(J4H4_BLOCK_PORT(block_port));
    return true;
}

void J4H4_PORT_MAP_DB::unmap(const KRB_ATOM_LOGICAL_PORT& port)
{
    for (auto& map : m_maps) map.erase(port);
}

void J4H4_PORT_MAP_DB::unmap_all()
{
    for (auto& map : m_maps) map.clear();
}

const J4H4_PORT_MAP_DB::BLOCK_PORTS& J4H4_PORT_MAP_DB::get(const KRB_ATOM_LOGICAL_PORT& port, int map_type) const
{
    static const BLOCK_PORTS none;
    // Both branches are const lvalues of one type, so the result refers to the map's entry and not
    // to a temporary copy.
    return known(map_type) ? find_or_none(m_maps[map_type], port) : none;
}

std::vector<std::string> J4H4_PORT_MAP_DB::get_names(const KRB_ATOM_LOGICAL_PORT& port, int map_type) const
{
    const BLOCK_PORTS& ports = get(port, map_type);
    return std::vector<std::string>(ports.begin(), ports.end());
}

bool J4H4_PORT_MAP_DB::empty() const
{
    for (const auto& ports : m_maps)
        if (!ports.empty()) return false;
    for (const auto& ports : m_physical)
        if (!ports.empty()) return false;
    // Names set by set_register_name are not looked at here.
    return m_atoms.empty();
}

bool J4H4_PORT_MAP_DB::map_physical(const KRB_ATOM_LOGICAL_PORT& port, std::uint64_t key, int map_type)
{
    if (!known(map_type)) return false;
    m_physical[map_type][port].push_back(key);
    return true;
}

void J4H4_PORT_MAP_DB::unmap_physical(const KRB_ATOM_LOGICAL_PORT& port)
{
    for (auto& map : m_physical) map.erase(port);
}

void J4H4_PORT_MAP_DB::unmap_all_physical()
{
    for (auto& map : m_physical) map.clear();
}

const J4H4_PORT_MAP_DB::PHYSICAL_PORTS& J4H4_PORT_MAP_DB::get_physical_ports(const KRB_ATOM_LOGICAL_PORT& port,
                                                                             int map_type) const
{
    static const PHYSICAL_PORTS none;
    return known(map_type) ? find_or_none(m_physical[map_type], port) : none;
}

const J4H4_PORT_MAP_DB::ATOM_MAPS& J4H4_PORT_MAP_DB::atom_maps(std::uint32_t atom_id) const
{
    return find_or_none(m_atoms, atom_id);
}

void J4H4_PORT_MAP_DB::add_logical_register(std::uint32_t atom_id, const KRB_ATOM_LOGICAL_PORT& port)
{
    m_atoms[atom_id].registers.push_back(port);
}

void J4H4_PORT_MAP_DB::add_register_map(std::uint32_t atom_id, std::uint64_t clock_key, std::uint64_t data_key)
{
    m_atoms[atom_id].register_maps.emplace_back(clock_key, data_key);
}

void J4H4_PORT_MAP_DB::add_unregister(std::uint32_t atom_id, const KRB_ATOM_LOGICAL_PORT& port)
{
    m_atoms[atom_id].unregisters.push_back(port);
}

void J4H4_PORT_MAP_DB::add_unregister_map(std::uint32_t atom_id, std::uint64_t from_key, std::uint64_t to_key)
{
    m_atoms[atom_id].unregister_maps.emplace_back(from_key, to_key);
}

void J4H4_PORT_MAP_DB::debug_dump(std::FILE* out, int map_type, const WAPL_DEVICE*) const
{
    if (out == nullptr || map_type < 0 || map_type >= J4H4_PORT_MAP_NUM_TYPES) return;
    // The hash map has no useful order, so pointers to its entries are sorted instead. They stay
    // valid because nothing is added or erased meanwhile.
    std::vector<const std::pair<const KRB_ATOM_LOGICAL_PORT, BLOCK_PORTS>*> entries;
    for (const auto& entry : m_maps[map_type]) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* entry : entries) {
        std::fprintf(out, "atom %u %s[%u]:", entry->first.atom_id, entry->first.port.cname(),
                     static_cast<unsigned>(entry->first.literal_index));
        for (const J4H4_BLOCK_PORT& name : entry->second) std::fprintf(out, " %s", name.str().c_str());
        std::fputc('\n', out);
    }
}

bool J4H4_PORT_MAP_DB::is_unregister_map(std::uint32_t atom_id, std::uint64_t from_key, std::uint64_t to_key) const
{
    for (const auto& [from, to] : atom_maps(atom_id).unregister_maps)
        if (from == from_key && to == to_key) return true;
    return false;
}

void J4H4_PORT_MAP_DB::set_register_name(std::uint32_t atom_id, std::uint64_t from_key, std::uint64_t to_key,
                                         std::uint32_t instance_index, BLIX symbol)
{
    // A second call for the same triple replaces the earlier name.
    m_register_names[{atom_id, from_key, to_key}] = REGISTER_NAME{instance_index, symbol};
}

bool J4H4_PORT_MAP_DB::get_register_name(std::uint32_t atom_id, std::uint64_t from_key, std::uint64_t to_key,
                                         std::uint32_t& instance_index, BLIX& symbol) const
{
    const auto found = m_register_names.find({atom_id, from_key, to_key});
    // Both outputs are written even on a miss, so the caller's old values don't survive.
    instance_index = found != m_register_names.end() ? found->second.instance_index : 0;
    symbol = found != m_register_names.end() ? found->second.symbol : BLIX();
    return found != m_register_names.end();
}
