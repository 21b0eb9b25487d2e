#pragma once
// Port translation: the routing between the block ports of periphery atoms
// and the general routing made explicit. From each block port an atom
// terminal maps to, the chain of single-input single-output routing nodes
// is walked (inputs against the signal, outputs with it) until it meets the
// clock fabric, and the walked chain is added to the chip's BLC or FCD
// routing-element network, edge by edge.
#include "fitter/holma/holma_export.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class GANDE_ENV;
class J4H4_PORT_MAP_DB;
class KRB_ATOM_NETLIST;
class KRB_ATOM_ITERM;
struct KRB_ATOM_LOGICAL_PORT;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class KRB_CHIP_DB_ENTRY;
class MOLP_DIE_INFO;
class MOLP_PLACE_INFO;
class MOLP_ROUTE_INFO;
class WAPL_DEVICE;

// What one run of the pass did: the ports it walked from, and the nodes
// and edges it added to the BLC and FCD networks.
struct HOLMA_PORT_TRANSLATION_COUNTS {
    int ports = 0;
    int nodes = 0;
    int edges = 0;
};

class HOLMA_EXPORT HOLMA_PORT_TRANSLATION_UTIL {
public:
    static constexpr int MAX_HOPS = 10;

    // Needs the chip entry ("m_chip_db_entry") and the configuration-bit
    // bundle ("WAPL chip must be loaded before running delay annotation!").
    explicit HOLMA_PORT_TRANSLATION_UTIL(GANDE_ENV* env);
    virtual ~HOLMA_PORT_TRANSLATION_UTIL() = default;
    HOLMA_PORT_TRANSLATION_UTIL(const HOLMA_PORT_TRANSLATION_UTIL&) = delete;
    HOLMA_PORT_TRANSLATION_UTIL& operator=(const HOLMA_PORT_TRANSLATION_UTIL&) = delete;

    void run();
    // What the last run did (all zero before one).
    const HOLMA_PORT_TRANSLATION_COUNTS& get_counts() const { return m_counts; }
    // The gid of the place block of a configuration-bit instance.
    std::uint32_t get_place_block_gid(std::uint32_t instance_id) const;
    // One walk from GID, far end first; empty when the walk was cleared.
    std::vector<std::uint32_t> get_fanin_siso_path(std::uint32_t gid);
    std::vector<std::uint32_t> get_fanout_siso_path(std::uint32_t gid);

    // One port of the run: the walk from GID (against the signal for an
    // input, with it for an output) and, for two gids or more, their
    // addition to the networks. The path as added (an input's source
    // first); empty when the walk was cleared.
    std::vector<std::uint32_t> translate_port(std::uint32_t gid, bool input);

    static bool atom_needs_port_translation(const KRB_ATOM_NODE* atom);
    // The port gids of the atom's terminals that need translating (inputs:
    // driven and not constant; outputs: with fan-out), in terminal order.
    std::vector<std::uint32_t> get_port_gids(const KRB_ATOM_NODE* atom, bool inputs) const;
    // The port gids of one output terminal (port type 2, else 3), without
    // the atom's "Processing atom" line; VERBOSE writes each port's TERM
    // line, indented by a tab.
    std::vector<std::uint32_t> get_port_gids_of(const KRB_ATOM_OTERM* oterm, bool verbose) const;
    // The same for one input terminal (port type 1, else 3).
    std::vector<std::uint32_t> get_port_gids_of(const KRB_ATOM_ITERM* iterm, bool verbose) const;
    // The gid of the one block port a terminal is mapped to; -1 when it is
    // mapped to none or to several.
    int get_only_port_gid(const KRB_ATOM_ITERM* iterm) const;
    int get_only_port_gid(const KRB_ATOM_OTERM* oterm) const;

protected:
    // The routing graph as the walks see it: the neighbours of GID against
    // or with the signal, in graph order; a gid's element kind; the
    // top-level graph of the edge between two gids; a gid's node id.
    virtual void fan_gids(std::uint32_t gid, bool fanin, std::vector<std::uint32_t>& out) const;
    virtual int element_kind(std::uint32_t gid) const;
    virtual int edge_graph(std::uint32_t from, std::uint32_t to) const;
    virtual int node_id_of(std::uint32_t gid) const;

private:
    using LOOKUP = std::unordered_map<std::uint32_t, int>;
    void refresh_bundle();
    // Walks from START; the path runs from START outward.
    std::vector<std::uint32_t> siso_walk(std::uint32_t start, bool fanin);
    void add_path(const std::vector<std::uint32_t>& path);
    void node_line(std::uint32_t gid) const;
    void add_terminal_gids(const KRB_ATOM_NODE* atom, const KRB_ATOM_LOGICAL_PORT& port, const std::string& usage,
                           int port_type, std::vector<std::uint32_t>& result, bool verbose, const char* indent) const;

    bool m_verbose;
    bool m_ignore_test_atoms;
    const MOLP_DIE_INFO* m_die_info = nullptr;
    const MOLP_PLACE_INFO* m_place_info = nullptr;
    const MOLP_ROUTE_INFO* m_route_info = nullptr;
    KRB_CHIP_DB_ENTRY* m_chip_db_entry = nullptr;
    KRB_ATOM_NETLIST* m_atom_netlist = nullptr;
    const WAPL_DEVICE* m_device = nullptr;
    J4H4_PORT_MAP_DB* m_port_map = nullptr;
    LOOKUP m_lookup[4];
    HOLMA_PORT_TRANSLATION_COUNTS m_counts;
};
