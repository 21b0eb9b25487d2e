#pragma once
// The atom-to-block port maps: for each logical port of an atom, the ports of
// the device's blocks it is implemented on, by name, in the order they were
// mapped. There are two maps: the timing ports of the block netlists (0) and
// the ports of the top-level blocks (1).
#include "db_krb_atom/krb_atom_logical_port.h"
#include "h/vek_small_vector.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <tuple>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class WAPL_DEVICE;

enum J4H4_PORT_MAP_TYPE_ENUM : int {
    J4H4_PORT_MAP_TIMING = 0,
    J4H4_PORT_MAP_TOP_LEVEL = 1,
    J4H4_PORT_MAP_NUM_TYPES = 2,
};

// A block port's name ("LAB/LE_3:dataa"). The names come from the device's
// block types, so few are distinct however many atoms are mapped: each is
// kept once per process and a port holds its number. The names never go.
class J4H4_BLOCK_PORT {
public:
    J4H4_BLOCK_PORT() = default;
    explicit J4H4_BLOCK_PORT(const std::string& name);
    const std::string& str() const;
    operator const std::string&() const { return str(); }
    bool operator==(const J4H4_BLOCK_PORT& other) const { return m_index == other.m_index; }

private:
    std::uint32_t m_index = 0; // 0: the empty name
};

class J4H4_PORT_MAP_DB {
public:
    // Up to five names sit in the map's entry itself.
    using BLOCK_PORTS = VEK_SMALL_VECTOR<J4H4_BLOCK_PORT>;

    // Appends a block port to the ports of a logical port. False (nothing
    // changed) for an empty name or an unknown map type.
    bool map(const KRB_ATOM_LOGICAL_PORT& port, const std::string& block_port,
             int map_type = J4H4_PORT_MAP_TOP_LEVEL);
    // The block ports of a logical port; empty when it has none or the map
    // type is unknown.
    const BLOCK_PORTS& get(const KRB_ATOM_LOGICAL_PORT& port, int map_type = J4H4_PORT_MAP_TOP_LEVEL) const;
    // The same as names.
    std::vector<std::string> get_names(const KRB_ATOM_LOGICAL_PORT& port, int map_type = J4H4_PORT_MAP_TOP_LEVEL) const;
    // Forgets the block ports of a logical port in every map, or of every
    // logical port (the physical ports and register maps stay).
    void unmap(const KRB_ATOM_LOGICAL_PORT& port);
    void unmap_all();
    // Writes the block ports of every logical port of a map, one line per
    // logical port ("atom <id> <port>[<index>]: <block port> ..."), sorted
    // by logical port. The configuration-bit device is not consulted here.
    void debug_dump(std::FILE* out, int map_type, const WAPL_DEVICE* device) const;
    // Whether no logical port has a block port in any map.
    bool empty() const;

    // Physical ports of the configuration-bit device (64-bit port keys) by
    // logical port, in the order mapped; an unknown map type is refused.
    // Up to two keys sit in the map's entry itself.
    using PHYSICAL_PORTS = VEK_SMALL_VECTOR<std::uint64_t>;
    using KEY_PAIRS = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    bool map_physical(const KRB_ATOM_LOGICAL_PORT& port, std::uint64_t key, int map_type);
    const PHYSICAL_PORTS& get_physical_ports(const KRB_ATOM_LOGICAL_PORT& port, int map_type) const;
    // Forgets the physical ports of a logical port in every map, or of every
    // logical port (the register maps stay).
    void unmap_physical(const KRB_ATOM_LOGICAL_PORT& port);
    void unmap_all_physical();

    // Per atom: logical registers, clock/data register maps (pairs of
    // physical keys), logical ports to unregister and unregister maps.
    void add_logical_register(std::uint32_t atom_id, const KRB_ATOM_LOGICAL_PORT& port);
    void add_register_map(std::uint32_t atom_id, std::uint64_t clock_key, std::uint64_t data_key);
    void add_unregister(std::uint32_t atom_id, const KRB_ATOM_LOGICAL_PORT& port);
    void add_unregister_map(std::uint32_t atom_id, std::uint64_t from_key, std::uint64_t to_key);
    const std::vector<KRB_ATOM_LOGICAL_PORT>& get_logical_registers_for_atom(std::uint32_t atom_id) const
    {
        return atom_maps(atom_id).registers;
    }
    const KEY_PAIRS& get_register_map_range(std::uint32_t atom_id) const { return atom_maps(atom_id).register_maps; }
    const std::vector<KRB_ATOM_LOGICAL_PORT>& get_unregisters_for_atom(std::uint32_t atom_id) const
    {
        return atom_maps(atom_id).unregisters;
    }
    const KEY_PAIRS& get_unregister_map_range(std::uint32_t atom_id) const { return atom_maps(atom_id).unregister_maps; }
    // Whether the unregister maps of the atom list the pair.
    bool is_unregister_map(std::uint32_t atom_id, std::uint64_t from_key, std::uint64_t to_key) const;

    // The register an arc between two physical ports of an atom belongs to:
    // the index of its instance name in the namespace of the atom's netlist
    // (0: none) and its register symbol. Kept in memory only.
    void set_register_name(std::uint32_t atom_id, std::uint64_t from_key, std::uint64_t to_key,
                           std::uint32_t instance_index, BLIX symbol);
    // False (index 0, null symbol) when the pair has none.
    bool get_register_name(std::uint32_t atom_id, std::uint64_t from_key, std::uint64_t to_key,
                           std::uint32_t& instance_index, BLIX& symbol) const;

    // The whole database as the "j4h4" segment of the archive BASE (see
    // db_yem); false (after a debug line) when it can't be written.
    bool write_to_yem(const std::string& base) const;
    // A new database read from what write_to_yem wrote, owned by the
    // caller; null for a missing or damaged file (every count, symbol and
    // map type is checked before use).
    static J4H4_PORT_MAP_DB* read_from_yem(const std::string& base);

    // Frees the maps of every atom not in KEEP; without a set, of every
    // atom. Returns how many atoms lost maps.
    int unload_maps(const std::unordered_set<std::uint32_t>* keep);
    // Brings back, from FROM, the maps of the atoms that have none here.
    void reload_maps(const J4H4_PORT_MAP_DB& from);
    // The atoms that have any map.
    std::unordered_set<std::uint32_t> get_mapped_atoms() const;
    bool operator==(const J4H4_PORT_MAP_DB& other) const;

private:
    friend struct J4H4_PORT_MAP_DB_STREAMER;
    struct ATOM_MAPS {
        std::vector<KRB_ATOM_LOGICAL_PORT> registers;
        KEY_PAIRS register_maps;
        std::vector<KRB_ATOM_LOGICAL_PORT> unregisters;
        KEY_PAIRS unregister_maps;
        bool operator==(const ATOM_MAPS&) const = default;
    };
    const ATOM_MAPS& atom_maps(std::uint32_t atom_id) const;

    std::unordered_map<KRB_ATOM_LOGICAL_PORT, PHYSICAL_PORTS> m_physical[J4H4_PORT_MAP_NUM_TYPES];
    std::unordered_map<std::uint32_t, ATOM_MAPS> m_atoms;
    struct REGISTER_NAME {
        std::uint32_t instance_index = 0;
        BLIX symbol;
    };
    std::map<std::tuple<std::uint32_t, std::uint64_t, std::uint64_t>, REGISTER_NAME> m_register_names;
    std::unordered_map<KRB_ATOM_LOGICAL_PORT, BLOCK_PORTS> m_maps[J4H4_PORT_MAP_NUM_TYPES];
};
