#pragma once
// The periphery mapping model of a partition state: for each atom, the
// names of the periphery blocks it maps onto. A model of the compilation
// database of type "j4h4_mapping"; depopulating it frees the mappings until
// its owner fills it again.
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_wif/wif_model.h"
#include "vlg_wapl/wapl_types.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class J4H4_MAPPING_MODEL : public WIF_MODEL {
public:
    static const char* const s_model_type_string;
    J4H4_MAPPING_MODEL() { get_header().set_type(s_model_type_string); }

    void add_mapping(std::uint32_t atom_id, const std::string& block) { m_blocks[atom_id].push_back(block); }
    // Empty for an atom without mappings.
    const std::vector<std::string>& get_mapping(std::uint32_t atom_id) const;
    int get_num_mapped_atoms() const { return static_cast<int>(m_blocks.size()); }
    // The logical-to-block port maps of the state's atoms.
    J4H4_PORT_MAP_DB& get_port_map_db() { return m_port_map_db; }
    const J4H4_PORT_MAP_DB& get_port_map_db() const { return m_port_map_db; }
    // Where the state's atoms sit in the configuration-bit model, by atom
    // id (a coordinate whose element is -1 is not set).
    void set_location(std::uint32_t atom_id, const WAPL_COORDINATE& coordinate) { m_locations[atom_id] = coordinate; }
    const std::map<std::uint32_t, WAPL_COORDINATE>& get_locations() const { return m_locations; }

    void depopulate()
    {
        m_blocks.clear();
        m_populated = false;
    }
    bool is_populated() const { return m_populated; }
    void set_populated() { m_populated = true; }

private:
    std::map<std::uint32_t, std::vector<std::string>> m_blocks;
    J4H4_PORT_MAP_DB m_port_map_db;
    std::map<std::uint32_t, WAPL_COORDINATE> m_locations;
    bool m_populated = true;
};
