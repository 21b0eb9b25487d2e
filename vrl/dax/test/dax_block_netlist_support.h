#pragma once
// For tests that make a block's delay-calculation netlist by hand: ports
// mapped as the block's port map maps them, arcs with per-corner delays, and
// the text of a file the build wrote.
#include "db_krb_atom/krb_atom_logical_port.h"
#include "vlg_virsk/virsk_dc_netlist.h"
#include "vlg_virsk/virsk_timing_modules.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vrl/dax/dax_port_map_data.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A new port of the block's modules at `path`, mapped under `key` for
// timing and existence.
inline VIRSK_PORT_ID dax_test_map_block_port(DAX_BLOCK_PORT_MAP_DATA& map, VIRSK_TIMING_MODULES_INTERFACE& modules,
                                             VIRSK_DC_NETLIST& dc, const std::string& path,
                                             const KRB_ATOM_LOGICAL_PORT& record, std::uint64_t key)
{
    const VIRSK_PORT_ID id = modules.add_port(path);
    for (int type : {DAX_PORT_MAP_DATA::MAP_TYPE_TIMING, DAX_PORT_MAP_DATA::MAP_TYPE_EXISTENCE})
        map.map_port(&dc, record, id, type, nullptr, key);
    return id;
}

// An arc with `delay` (s) as each maximum and 0.8 of it as each minimum,
// times the corner's scale; with `rising`, transitions from a falling input
// are illegal.
inline VIRSK_TIMING_ARC dax_test_block_arc(VIRSK_PORT_ID src, VIRSK_PORT_ID dst, int type, float delay,
                                           const std::vector<float>& scales, bool rising = false)
{
    VIRSK_TIMING_ARC a;
    a.m_src = src;
    a.m_dst = dst;
    a.m_timing_type = type;
    a.m_corners.resize(scales.size());
    for (std::size_t c = 0; c < scales.size(); ++c)
        for (int i = 0; i < 8; ++i)
            a.m_corners[c].m_delays[i] =
                rising && (i % 4) >= 2 ? VIRSK_ARC_CORNER::ILLEGAL : delay * (i < 4 ? 0.8f : 1.0f) * scales[c];
    return a;
}

inline std::string dax_test_read_text(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
