#pragma once
// A region mask store of a configuration-bit chip: for each scribe region
// (0 the static region, 1, 2, ... the registered ones) the routing and
// block ids whose bits belong to it, its power tiles, its secure-mask
// entries and whether it may be written. Kind 0 holds partial
// reconfiguration, kind 1 error detection. Block ids that belong to no
// region are only counted.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class WAPL_MASK_STORE {
public:
    struct REGION {
        std::set<std::uint32_t> routing_ids;
        std::map<int, std::set<std::uint32_t>> block_ids; // by record kind
        std::set<int> tiles;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> secure; // (table key, routing id)
        bool locked = false;
    };

    explicit WAPL_MASK_STORE(int kind) : m_kind(kind) {}

    int get_kind() const { return m_kind; }
    int get_mode() const { return m_mode; }
    void set_mode(int mode) { m_mode = mode; }
    // The region's mask, made on first use.
    REGION& region(int id) { return m_regions[id]; }
    const std::map<int, REGION>& regions() const { return m_regions; }
    int get_unowned_block_count() const { return m_unowned_blocks; }
    void add_unowned_blocks(int count) { m_unowned_blocks += count; }
    // Forgets every mask.
    void clear();
    // The store as a JSON document: {"kind", "mode", "unowned_blocks",
    // "regions": [{"id", "locked", "routing", "blocks": {"<kind>": [...]},
    // "tiles", "secure": [[key, id], ...]}, ...]} with ids ascending.
    std::string to_json() const;

private:
    int m_kind;
    int m_mode = 0;
    int m_unowned_blocks = 0;
    std::map<int, REGION> m_regions;
};
