#pragma once
// The routing-element delay estimator of one timing model and corner: per
// wire class of the reduced graph, Elmore models of the class's RC circuit,
// driver-table delays and input slews made consistent over the graph by a
// few rounds of slew propagation. Built once, then read-only from any
// thread. It refers to the reduced graph and must not outlive it.
#include "vlg_dspf/dspf_net.h"
#include "vrl/dax/dax_export.h"
#include "vrl/dax/dax_re_reduced_graph.h"
#include "vrl/dax/dax_re_tree_node.h"
#include "vrl_vune/vune_types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class VUNE_ENGINE;

// Rise (index 0) and fall (index 1) of a stage's output, seconds.
using DAX_RISE_FALL = std::array<float, 2>;

class DAX_EXPORT DAX_RE_DELAY_ESTIMATOR_MODEL final : public DAX_RE_DELAY_ESTIMATOR {
public:
    struct WIRE_CLASS {
        std::vector<DAX_RISE_FALL> wire_delays;
        std::vector<DAX_RISE_FALL> driver_delays;
        std::vector<DAX_RISE_FALL> slews;
        std::vector<DAX_RISE_FALL> fanout_delays;
        std::vector<DAX_RISE_FALL> fanout_scales;
        std::vector<DAX_RISE_FALL> fanout_matrix;
        int fanout_matrix_rows = 0;
        int fanout_matrix_cols = 0;
        DAX_RISE_FALL input_slew{0.0f, 0.0f};
        DAX_RISE_FALL driver_delay{0.0f, 0.0f};
        DSPF_NET dspf_net;
        short dev_elem = 0;
        short driver_model = -1;
        int unateness = 0;
        int num_gids = 0;
        bool has_liberty_driver = false;
    };

    // Elmore model of one class and transition.
    struct ELMORE_DELAYS {
        std::vector<float> load_delays;
        std::vector<float> load_delta; // rows x cols, row-major
        int rows = 0;
        int cols = 0;
        VUNE_PI_MODEL pi_model;
        std::vector<VUNE_PI_MODEL> load_pi_delta;
        VUNE_PI_MODEL avg_pi_delta;
    };
    // The same per circuit node, for a group of nets sharing RC data and
    // driver node.
    struct SCALABLE_ELMORE_DELAYS : ELMORE_DELAYS {
        std::vector<float> min_cap;
        std::vector<float> max_cap;
    };

    // `temperature` (Celsius) sets the resistances; `corner_index` goes into
    // the driver-table lookups.
    DAX_RE_DELAY_ESTIMATOR_MODEL(VUNE_ENGINE* engine, const DAX_RE_REDUCED_GRAPH_IMPL& graph, double temperature,
                                 int corner_index);

    void build_estimates(DAX_RE_TREE_ANNOTATOR* annotator, bool sequential) override;
    void build_estimates(DAX_RE_CLASSIFICATION_SOURCE& source, bool sequential);

    int get_num_wire_classes() const { return static_cast<int>(m_classes.size()); }
    const WIRE_CLASS& get_class(int wc) const { return m_classes.at(static_cast<std::size_t>(wc)); }
    short get_driver_model(int wc) const override { return get_class(wc).driver_model; }
    int get_dev_elem(int wc) const override { return get_class(wc).dev_elem; }
    bool has_liberty_driver(int wc) const override { return get_class(wc).has_liberty_driver; }
    int get_num_gids(int wc) const { return get_class(wc).num_gids; }
    const DSPF_NET& get_dspf_net(int wc) const { return get_class(wc).dspf_net; }
    int get_num_fanouts(int wc) const { return static_cast<int>(get_class(wc).driver_delays.size()); }
    int get_wire_class(unsigned gid, unsigned other_gid) const override { return m_graph->get_wire_class(gid, other_gid); }
    short get_load_model(int wc, int fanout) const override;
    DAX_RE_DELAYS get_driver_delay(int wc) const override;
    short get_fanout_wire_and_driver_delay(DAX_RE_DELAYS& wire, DAX_RE_DELAYS& driver, int wc, int fanout,
                                           int& next) const override;
    DAX_RE_DELAYS get_fanout_effect_on_wire_delay(int wc, int fanout,
                                                  const std::vector<DAX_FANOUT_LOAD>& loads) const override;
    bool has_fanout_data(int wc) const override;
    void get_fanout_wire_classes(int wc, std::vector<int>& classes, std::vector<int>& column_starts) const override;
    std::uint64_t get_memory_usage() const;

    // The Elmore computations (public for their tests).
    void compute_elmore_delays(ELMORE_DELAYS& rise, ELMORE_DELAYS& fall, const DSPF_NET& net, int driver) const;
    void compute_scalable_elmore_delays(SCALABLE_ELMORE_DELAYS& s, const std::vector<DSPF_NET>& nets,
                                        int driver) const;
    void scale_elmore_delays(ELMORE_DELAYS& rise, ELMORE_DELAYS& fall, const SCALABLE_ELMORE_DELAYS& s,
                             const DSPF_NET& net) const;

    // The switches, read at construction; tests may change them.
    struct SETTINGS {
        int iter_count = 2;
        bool use_scaled_elmores = true;
        bool use_scaled_rise_fall_elmores = false;
        bool enable_fanout_matrix = false;
        bool debug_fanout_matrix = false;
    };
    SETTINGS& settings() { return m_settings; }

private:
    DAX_RISE_FALL get_wm_load_scale_factor(short model) const;
    void propagate_slew(int node, const std::vector<ELMORE_DELAYS>& rise, const std::vector<ELMORE_DELAYS>& fall,
                        const DAX_RE_CLASSIFICATION_SOURCE& source, bool fanout_effects, bool verbose);

    VUNE_ENGINE* m_engine = nullptr;
    const DAX_RE_REDUCED_GRAPH_IMPL* m_graph = nullptr;
    double m_temperature = 25.0;
    int m_corner_index = 0;
    std::vector<WIRE_CLASS> m_classes;
    bool m_detailed_timing = false;
    // A build over all cores also spreads a wide class's fan-outs over them.
    bool m_parallel_fanouts = false;
    SETTINGS m_settings;
};
