#pragma once
// The bridge between atom ports and the delay-calculation library for one
// block instance: physical port and instance paths translated from block
// level to column level, their delay-calculation ids (cached per thread,
// block prefix and timing-database version), and the mapping of an atom's
// logical ports onto the physical ports the delay-calculation netlist uses.
//
// One object per block instance and annotation step, on the annotating
// thread; its caches live in that thread's cache map and outlive it.
#include "db_krb_atom/krb_atom_logical_port.h"
#include "vrl/dax/dax_export.h"
#include "vrl/dax/dax_physical_timing_api.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class J4H4_PORT_MAP_DB;
class KRB_ATOM_NODE;
class VIRSK_DC_NETLIST;
class VIRSK_TIMING_MODULES_INTERFACE;
class WAPL_DEVICE;
class WAPL_INSTANCE;

// How a block names its instances.
struct DAX_BLOCK_NAMING {
    std::uint32_t family = 0;
    std::string block_name;
    // Instance names are block-level and translated through the MZ
    // generic-name table.
    bool block_level_naming = false;
};

// Switches of "veltrim.ini", read when the library loads.
struct DAX_PORT_MAP_SWITCHES {
    bool dump_port_map_msgs = false;
    bool enable_carry_skip_port_mapping_hacks = true;
    bool verify_wapl_virsk_port_id_cache = false;
    bool ie_on_invalid_virsk_port = false;
};

class DAX_EXPORT DAX_PORT_MAP_DATA {
public:
    enum PORT_MAP_TYPE : int { MAP_TYPE_TIMING = 0, MAP_TYPE_EXISTENCE = 1 };
    static constexpr std::uint64_t ILLEGAL_PORT_KEY = ~std::uint64_t(0);

    DAX_PORT_MAP_DATA(const VIRSK_TIMING_MODULES_INTERFACE* modules, const DAX_BLOCK_NAMING* block,
                      const WAPL_DEVICE* device, const WAPL_INSTANCE& block_instance,
                      DAX_PHYSICAL_TIMING_API::ID_CACHE_MAP& caches);
    virtual ~DAX_PORT_MAP_DATA() = default;
    DAX_PORT_MAP_DATA(const DAX_PORT_MAP_DATA&) = delete;
    DAX_PORT_MAP_DATA& operator=(const DAX_PORT_MAP_DATA&) = delete;

    const std::string& get_path_prefix() const { return m_path_prefix; }
    std::string get_instance_path(const WAPL_INSTANCE& instance) const;
    // Replaces the path's first level by the column-level prefix.
    void translate_port_path(std::string& path) const;
    VIRSK_PORT_ID get_virsk_port_id(std::uint64_t port_key);
    // Whether the modules name the port: a question, never an error, and
    // nothing is cached.
    bool names_virsk_port(std::uint64_t port_key) const;
    // An illegal id is returned as it is; callers report it.
    VIRSK_INSTANCE_ID get_virsk_instance_id(const WAPL_INSTANCE& instance, const WAPL_INSTANCE& parent);

    static const DAX_PORT_MAP_SWITCHES& switches();
    // Tests and benchmarks run with other switches.
    static void set_switches(const DAX_PORT_MAP_SWITCHES& switches);
    static void reload_switches();

protected:
    const VIRSK_TIMING_MODULES_INTERFACE* m_modules;
    const DAX_BLOCK_NAMING* m_block;
    const WAPL_DEVICE* m_device;
    DAX_PHYSICAL_TIMING_API::PORT_ID_CACHE* m_port_id_cache = nullptr;
    DAX_PHYSICAL_TIMING_API::INSTANCE_ID_CACHE* m_instance_id_cache = nullptr;
    std::string m_path_prefix;
};

// The port-map object of the block annotators: maps the logical ports of
// atoms onto physical ports and tells the delay-calculation netlist which
// ports are in use.
class DAX_EXPORT DAX_BLOCK_PORT_MAP_DATA : public DAX_PORT_MAP_DATA {
public:
    struct NET {
        std::uint64_t key = ILLEGAL_PORT_KEY;
        std::vector<KRB_ATOM_LOGICAL_PORT> logical_ports;
    };
    struct EXISTENCE {
        KRB_ATOM_LOGICAL_PORT logical_port;
        const KRB_ATOM_NODE* node = nullptr;
    };

    using DAX_PORT_MAP_DATA::DAX_PORT_MAP_DATA;

    void map_atom_ports(VIRSK_DC_NETLIST* netlist, const std::vector<const KRB_ATOM_NODE*>& atoms,
                        const J4H4_PORT_MAP_DB* db);
    bool map_logical_port(VIRSK_DC_NETLIST* netlist, const KRB_ATOM_LOGICAL_PORT& port, const J4H4_PORT_MAP_DB* db,
                          const KRB_ATOM_NODE* node);
    void map_port(VIRSK_DC_NETLIST* netlist, const KRB_ATOM_LOGICAL_PORT& port, VIRSK_PORT_ID id, int map_type,
                  const KRB_ATOM_NODE* node, std::uint64_t key);

    const std::unordered_map<std::uint64_t, NET>& get_nets() const { return m_nets; }
    // ILLEGAL_PORT_KEY when the logical port has no timing mapping.
    std::uint64_t get_timing_key(const KRB_ATOM_LOGICAL_PORT& port) const;
    const std::unordered_map<std::uint64_t, EXISTENCE>& get_existence() const { return m_existence; }
    const std::unordered_set<std::uint64_t>& get_register_keys() const { return m_register_keys; }
    // ILLEGAL_PORT_KEY for an id never mapped.
    std::uint64_t get_key_of_id(VIRSK_PORT_ID id) const;

    // Entries made directly, for blocks whose ports come from elsewhere
    // than the atom port maps (and for tests): a timing record of a key, the
    // top-level entry of a key, a register-map key, the key of a port id.
    void add_timing_record(std::uint64_t key, const KRB_ATOM_LOGICAL_PORT& port);
    void set_top_level_entry(std::uint64_t key, const KRB_ATOM_LOGICAL_PORT& port, const KRB_ATOM_NODE* node);
    void add_register_key(std::uint64_t key) { m_register_keys.insert(key); }
    void set_key_of_id(VIRSK_PORT_ID id, std::uint64_t key) { m_id_to_key[id] = key; }

private:
    std::unordered_map<std::uint64_t, NET> m_nets;
    std::unordered_map<KRB_ATOM_LOGICAL_PORT, std::uint64_t> m_logical_to_physical;
    std::unordered_map<std::uint64_t, EXISTENCE> m_existence;
    std::unordered_set<std::uint64_t> m_register_keys;
    std::unordered_map<VIRSK_PORT_ID, std::uint64_t> m_id_to_key;
};
