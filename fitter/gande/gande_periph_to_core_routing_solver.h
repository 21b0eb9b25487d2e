#pragma once
// Routing paths for register transfers between the periphery and the core.
// From a list of periphery-side routing nodes (the sources) the solver finds
// at most one path per source to a suitable core register location, the
// paths sharing no routing node and keeping to a delay window (or, in
// weight mode, a weight window). Periphery-to-core searches run forward
// along fan-outs, core-to-periphery searches backward along fan-ins.
//
// Two phases: a best-first search from all sources at once records every
// admissible step in a flow graph where each routing node is split into an
// entry and an exit node joined by one edge; a unit-capacity maximum flow
// from a super source (feeding the sources) to a super sink (fed by the
// accepted targets) then picks the largest set of node-disjoint paths.
#include "fitter/gande/gande_c2p_metadata_cache.h"
#include "fitter/gande/gande_c2p_solver_iface.h"
#include "fitter/gande/gande_export.h"
#include "h/fom_adjacency_list.h"
#include "h/fom_forest.h"
#include "h/vek_hash_lite.h"

#include <memory>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

class BOXAL_LOCKED_CONSTRAINT;
class DEV_DEVICE;
class GANDE_ENV;
class GOU_TIMING_MODEL;
class KRB_ATOM_NODE;
class MOLP_ROUTE_GRAPH;
class MOLP_ROUTE_INFO;

// The routing graph as the search walks it: a node's fan-outs and fan-ins
// in a fixed order, and the description of its element.
class GANDE_EXPORT GANDE_C2P_ROUTE_GRAPH_VIEW {
public:
    virtual ~GANDE_C2P_ROUTE_GRAPH_VIEW() = default;
    // Replaces OUT with the fan-outs (FORWARD) or fan-ins of NODE.
    virtual void neighbours(int node, bool forward, std::vector<int>& out) const = 0;
    // False for a node the graph does not have.
    virtual bool describe(int node, GANDE_C2P_ELEMENT_DESC& desc) const = 0;
};

// The device's routing graph (graph 0): fan-outs with the purely redundant
// edges when the graph has any, fan-ins from its fan-in table; with the
// route information, then the late edges of the LABs' late ports (a
// transfer's path may end at a register's LAB input).
class GANDE_EXPORT GANDE_C2P_MOLP_GRAPH_VIEW : public GANDE_C2P_ROUTE_GRAPH_VIEW {
public:
    explicit GANDE_C2P_MOLP_GRAPH_VIEW(const MOLP_ROUTE_GRAPH* graph, const MOLP_ROUTE_INFO* info = nullptr)
        : m_graph(graph), m_info(info)
    {
    }
    void neighbours(int node, bool forward, std::vector<int>& out) const override;
    bool describe(int node, GANDE_C2P_ELEMENT_DESC& desc) const override;

private:
    const MOLP_ROUTE_GRAPH* m_graph;
    const MOLP_ROUTE_INFO* m_info;
};

using GANDE_C2P_FOREST = FOM::FOREST<int, int>;
using GANDE_C2P_LAB_ATOMS = VEK_HASH_LITE<std::pair<int, int>, std::vector<KRB_ATOM_NODE*>>;

// One solving run: built per call, searched, pruned, flowed and extracted.
class GANDE_EXPORT GANDE_C2P_ROUTING_SOLVER {
public:
    GANDE_C2P_ROUTING_SOLVER(const GANDE_C2P_ROUTE_GRAPH_VIEW* graph, GANDE_C2P_SOLVER_IFACE* solver_iface,
                             const std::vector<int>& sources, std::vector<int>& unsolved_sources);

    // Runs the four steps and returns the forest of paths: one chain per
    // solved source, from the driver (the source for p2c, the target for
    // c2p); unsolved sources are appended to the caller's vector.
    GANDE_C2P_FOREST solve();

    // The steps, public so that a test can look between them.
    void build_flow_graph();
    void remove_dead_nodes();
    int solve_max_flow();
    void extract_solution();

    const FOM_ADJACENCY_LIST<int, int>& flow_graph() const { return m_flow_graph; }
    const GANDE_C2P_FOREST& forest() const { return m_forest; }
    int accepted_steps() const { return m_accepted_steps; }
    int rejected_steps() const { return m_rejected_steps; }

private:
    struct PATH_RECORD {
        float max_delay;
        float min_delay;
        int weight;
    };
    struct Q_DATA {
        int weight;
        float min_delay;
        float max_delay;
        int molp_id;
    };

    void expand(const Q_DATA& q, VEK_HASH_LITE<int, int>& flow_graph_lookup,
                VEK_HASH_LITE<int, PATH_RECORD>& path_records, std::vector<Q_DATA>& queue);
    void print_path_delays(int path, const std::vector<int>& signal_order);

    const GANDE_C2P_ROUTE_GRAPH_VIEW* m_graph;
    GANDE_C2P_SOLVER_IFACE* m_solver_iface;
    const std::vector<int>& m_sources;
    FOM_ADJACENCY_LIST<int, int> m_flow_graph;
    int m_super_source_id = -1;
    int m_super_sink_id = -1;
    std::vector<int> m_edge_flow;
    GANDE_C2P_FOREST m_forest;
    std::vector<int>& m_unsolved_sources;
    int m_accepted_steps = 0;
    int m_rejected_steps = 0;
    std::vector<int> m_neighbours;
};

// The entry: builds the default solver over the device, the timing model
// and the caller's tables, runs one solving run and returns its forest.
GANDE_EXPORT GANDE_C2P_FOREST gande_solve_c2p_routing_problem(
    GANDE_ENV* env, const DEV_DEVICE* device, VEK_HASH_LITE<int, KRB_ATOM_NODE*> periphery_node_id_to_core_atom,
    const GOU_TIMING_MODEL* timing_model, float hold_scaling_ratio, const std::vector<int>& sources, int min_weight,
    int max_weight, float min_delay, float max_delay, std::tuple<int, int, int> target_location,
    std::shared_ptr<BOXAL_LOCKED_CONSTRAINT> region, bool is_p2c, bool use_weights, bool commit_partial_solution,
    VEK_HASH_LITE<int, bool>& used, GANDE_C2P_LAB_ATOMS& lab_atoms, GANDE_C2P_METADATA_CACHE& metadata,
    std::unordered_map<int, int>& weights, std::vector<int>& unsolved_sources);
