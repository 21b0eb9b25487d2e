#pragma once
// Shared fixture of the device-graph tests: the small parts' dies and a
// scratch folder for broken descriptions.
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

// A die of a small part with every data set loaded.
inline std::unique_ptr<MOLP_DIE_INFO> molp_test_load_die(const std::string& part)
{
    auto die = std::make_unique<MOLP_DIE_INFO>(part);
    if (!die->load(MOLP_DIE_DATA_TIMING, "")) return nullptr;
    return die;
}

// A scratch folder that lives as long as the object.
class MOLP_TEST_FOLDER {
public:
    MOLP_TEST_FOLDER()
    {
        m_path = std::filesystem::temp_directory_path() /
                 ("molp_test_" + std::to_string(::getpid()) + "_" + std::to_string(s_count++));
        std::filesystem::create_directories(m_path);
    }
    ~MOLP_TEST_FOLDER() { std::filesystem::remove_all(m_path); }

    std::string write(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path file = m_path / name;
        std::ofstream(file) << text;
        return file.string();
    }

private:
    static inline int s_count = 0;
    std::filesystem::path m_path;
};

// The text of a description file of the device data folder.
inline std::string molp_test_read(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A digest of a routing graph as its readers see it: every element's
// fields, its fan-outs and fan-ins in order, and its late edges. Two graphs
// with the same digest answer every query alike.
inline std::uint64_t molp_test_graph_digest(const MOLP_ROUTE_INFO& route)
{
    std::uint64_t digest = 14695981039346656037ull;
    const auto mix = [&digest](std::uint64_t value) {
        for (int byte = 0; byte < 8; ++byte, value >>= 8) digest = (digest ^ (value & 0xFFu)) * 1099511628211ull;
    };
    mix(route.get_node_count());
    for (std::uint32_t node = 0; node < route.get_node_count(); ++node) {
        const MOLP_GID gid = molp_router_gid(node);
        const MOLP_ROUTE_ELEMENT* e = route.get_route_element(gid);
        mix(static_cast<std::uint64_t>(e->get_element_enum()) << 32 | static_cast<std::uint32_t>(e->get_index()));
        mix(static_cast<std::uint64_t>(static_cast<std::uint32_t>(e->get_x())) << 32 | static_cast<std::uint32_t>(e->get_y()));
        mix(static_cast<std::uint64_t>(e->get_length()) << 16 | static_cast<std::uint64_t>(e->get_direction()) << 8 |
            static_cast<std::uint64_t>(e->get_metal_layer()));
        mix(static_cast<std::uint64_t>(e->get_fanout_size()) << 32 |
            static_cast<std::uint32_t>(e->get_fanout_size_incl_purely_redundant_edges()));
        for (auto it = route.begin_fanout_gids(gid); it != route.end_fanout_gids(gid); ++it) mix(*it);
        mix(0xF0);
        for (auto it = route.begin_fanin_gids(gid); it != route.end_fanin_gids(gid); ++it) mix(*it);
        mix(0xF1);
        for (auto [at, end] = route.get_late_fanouts(gid); at != end; ++at) mix(*at);
        mix(0xF2);
        for (auto [at, end] = route.get_late_fanins(gid); at != end; ++at) mix(*at);
        mix(0xF3);
    }
    return digest;
}
