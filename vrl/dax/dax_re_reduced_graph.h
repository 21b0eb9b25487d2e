#pragma once
// The reduced routing-element graph: the routing elements of the device
// folded into wire classes (same parasitic circuit, element kind and
// normalised driving switch), with per-load edges to the classes each class
// can drive. One graph per process; built once, then read-only.
#include "vlg_dspf/dspf_net.h"
#include "vrl/dax/dax_export.h"
#include "vrl/dax/dax_re_delay_estimator.h"
#include "vrl/dax/dax_wm_model_map.h"

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class DAX_RE_DELAYS;

inline constexpr int DAX_ILLEGAL_WIRE_CLASS = -1;
// Element kind of wire-model routing elements (reached through their
// fan-outs, never classes of their own) and of internal-buffer stages.
inline constexpr int DAX_RE_WIRE_MODEL_ELEMENT = 280;
inline constexpr int DAX_RE_INTERNAL_BUFFER_ELEMENT = 0;

// What the graph reads of the device: the routing graph and the parasitic
// nets. The default one reads MOLP_ROUTE_INFO and DSPF_WRAPPER; tests hand
// in small ones.
class DAX_EXPORT DAX_RE_GRAPH_DEVICE {
public:
    virtual ~DAX_RE_GRAPH_DEVICE() = default;
    virtual std::uint32_t get_num_elements() const = 0;
    virtual unsigned get_global_id(std::uint32_t index) const = 0;
    // -1 for a gid that is no routing element.
    virtual int get_element_enum(unsigned gid) const = 0;
    virtual int get_fanout_size(unsigned gid) const = 0;
    virtual unsigned get_fanout(unsigned gid, int index) const = 0;
    virtual int get_fanout_size_incl_purely_redundant_edges(unsigned gid) const = 0;
    virtual unsigned get_fanout_incl_purely_redundant_edges(unsigned gid, int index) const = 0;
    virtual int find_fanout_edge_incl_purely_redundant_edges(unsigned gid, unsigned target) const = 0;
    virtual std::string get_name(unsigned gid) const = 0;
    // Empty net for a gid without parasitic data.
    virtual DSPF_NET get_compressed_dspf_net(unsigned gid) const = 0;
    virtual bool is_internal_buffer_gid(unsigned gid) const = 0;
    virtual std::string get_internal_buffer_string_representation(unsigned gid) const = 0;
};

// What the graph and the estimator ask of the tree annotator.
class DAX_EXPORT DAX_RE_CLASSIFICATION_SOURCE {
public:
    struct CLASSIFICATION {
        bool simulated = false;
        bool liberty_driver = false;    // the byte given with the simulation step
        bool evaluates_liberty = false; // the dispatcher asked for a liberty driver
    };
    using BINNING = std::tuple<int, int, int>;

    virtual ~DAX_RE_CLASSIFICATION_SOURCE() = default;
    virtual int get_family_code() const = 0;
    virtual CLASSIFICATION classify_re(unsigned gid) = 0;
    virtual bool is_liberty_re(unsigned gid) const = 0;
    // Safe from several threads at once.
    virtual BINNING get_liberty_re_binning_info(unsigned gid) const = 0;
    // Driver delay (s) and output slew (ns) of a liberty routing element.
    virtual void get_liberty_driver_delay(DAX_RE_DELAYS& delays, float& out_slew_rise, float& out_slew_fall,
                                          float in_slew_rise, float in_slew_fall, unsigned gid,
                                          unsigned other_gid) const = 0;
    virtual bool is_detailed_timing() const { return false; }
    virtual std::string get_timing_model_string() const { return std::string(); }
};

// The source over a tree annotator: its family, its dispatcher for the
// classification and its liberty routing elements. Their binning triple is
// the annotator's (block type, top-level block type, output port), or
// (element kind, 0, 0) when the annotator has no block model of the
// routing; their driver delay is the annotator's liberty arc, zero without
// slew when the annotator has no liberty routing models.
DAX_EXPORT std::unique_ptr<DAX_RE_CLASSIFICATION_SOURCE> dax_make_annotator_classification_source(
    DAX_RE_TREE_ANNOTATOR* annotator);

class DAX_EXPORT DAX_RE_REDUCED_GRAPH_IMPL final : public DAX_RE_REDUCED_GRAPH {
public:
    struct NODE {
        int circuit = -1;
        int idriver = -1;
        short driver_model = -1;
    };
    struct CIRCUIT {
        std::vector<int> fanouts;
        std::vector<int> edges;
        short dev_elem = 0;
        unsigned gid = 0xFFFFFFFFu;
        int num_gids = 0;
        bool has_liberty_driver = false;
    };
    using DRIVER_KEY = std::tuple<const void*, int, short>;

    DAX_RE_REDUCED_GRAPH_IMPL(const MOLP_ROUTE_INFO* route_info, VUNE_ENGINE* engine,
                              std::shared_ptr<DSPF_WRAPPER> dspf_wrapper);
    // Over any device; the engine may be null (no model names, empty map).
    DAX_RE_REDUCED_GRAPH_IMPL(std::shared_ptr<const DAX_RE_GRAPH_DEVICE> device, VUNE_ENGINE* engine);
    DAX_RE_REDUCED_GRAPH_IMPL(const DAX_RE_REDUCED_GRAPH_IMPL&) = default;
    DAX_RE_REDUCED_GRAPH_IMPL(DAX_RE_REDUCED_GRAPH_IMPL&&) noexcept = default;
    DAX_RE_REDUCED_GRAPH_IMPL& operator=(const DAX_RE_REDUCED_GRAPH_IMPL&) = default;
    DAX_RE_REDUCED_GRAPH_IMPL& operator=(DAX_RE_REDUCED_GRAPH_IMPL&&) noexcept = default;

    void build_reduced_graph(DAX_RE_TREE_ANNOTATOR* annotator, const std::vector<unsigned>* gids) override;
    void build_reduced_graph(DAX_RE_CLASSIFICATION_SOURCE& source, const std::vector<unsigned>* gids);
    bool empty() const { return m_driver_key_to_node.empty(); }
    const std::vector<CIRCUIT>& get_circuits() const { return m_circuits; }
    const std::vector<NODE>& get_nodes() const { return m_nodes; }
    int get_wire_class(unsigned gid, unsigned other_gid) const override;
    int get_next_internal_buffer_wire_class(unsigned gid, short switch_model) const;
    DSPF_NET get_dspf_net(unsigned gid) const;
    std::string get_gid_string(unsigned gid) const;
    std::uint64_t get_memory_usage() const;
    // Model name for messages ("none" for -1 or without engine).
    std::string get_model_name(short model) const;
    const DAX_WM_MODEL_MAP& get_wm_model_map() const { return m_wm_map; }
    // Refills the map for `num_models` switch models (tests).
    DAX_WM_MODEL_MAP& reset_wm_model_map(int num_models, bool is_miradonte);
    // The map's base model of a load's switch model; -1 when it has none.
    short get_wm_load_base_model(short model) const
    {
        return model >= 0 && model < m_num_models ? m_wm_map.get_base_model(model) : short(-1);
    }
    const DAX_RE_GRAPH_DEVICE& get_device() const { return *m_device; }
    VUNE_ENGINE* get_engine() const { return m_engine; }
    std::size_t get_num_excluded_gids() const { return m_excluded_gids.size(); }

private:
    struct KEY_HASH {
        std::size_t operator()(const DRIVER_KEY& k) const;
        std::size_t operator()(const DAX_RE_CLASSIFICATION_SOURCE::BINNING& k) const;
    };

    DRIVER_KEY get_driver_key(const DSPF_NET& net, int dev_elem, short model) const;
    void create_nodes_for_gid(unsigned gid, DAX_RE_CLASSIFICATION_SOURCE& source,
                              std::vector<std::vector<unsigned>>& circuit_gids, std::vector<unsigned>& liberty_gids,
                              bool verbose);
    void create_edges_for_circuit(int circuit, const std::vector<unsigned>& gids,
                                  const DAX_RE_CLASSIFICATION_SOURCE& source, bool verbose);
    int find_node(const DRIVER_KEY& key) const;

    DAX_WM_MODEL_MAP m_wm_map;
    int m_num_models = 0; // switch models the map covers
    bool m_wm_has_rows = false;
    std::shared_ptr<const DAX_RE_GRAPH_DEVICE> m_device;
    VUNE_ENGINE* m_engine = nullptr;
    std::vector<CIRCUIT> m_circuits;
    std::vector<NODE> m_nodes;
    std::unordered_map<DRIVER_KEY, int, KEY_HASH> m_driver_key_to_node;
    std::unordered_map<DAX_RE_CLASSIFICATION_SOURCE::BINNING, int, KEY_HASH> m_liberty_key_to_node;
    std::unordered_map<unsigned, int> m_gid_to_node;
    std::unordered_set<unsigned> m_excluded_gids;
};

// Parasitic-net helpers in the terms of the graph and the estimator: loads
// are the matched loads followed by the unmatched (internal-buffer) ones.
DAX_EXPORT int dax_net_num_loads(const DSPF_NET& net);
DAX_EXPORT std::pair<int, short> dax_net_load(const DSPF_NET& net, int index);
DAX_EXPORT bool dax_net_is_routing_gid(unsigned gid);
