#pragma once
// The routing-delay estimation models that tree annotators share: the
// reduced routing graph (wire classes of routing elements) and the delay
// estimator of one (speed grade, corner, model type). Both belong to the
// routing annotation; they reach the tree annotator through the factories
// installed here. The library installs its own at start; replacing them
// with an empty record leaves annotators without estimators.
#include "vrl/dax/dax_export.h"
#include "vrl/dax/dax_re_tree_annotator.h"

#include <functional>
#include <memory>
#include <vector>

class DSPF_WRAPPER;
class MOLP_ROUTE_INFO;
class VUNE_ENGINE;

class DAX_EXPORT DAX_RE_REDUCED_GRAPH : public DAX_RE_CACHED_MODEL {
public:
    virtual void build_reduced_graph(DAX_RE_TREE_ANNOTATOR* annotator, const std::vector<unsigned>* gids) = 0;
    // -1 for gid -1 and for gids that are no routing elements.
    virtual int get_wire_class(unsigned gid, unsigned other_gid) const = 0;
};

// A fan-out of a wire class as the fan-out effect sees it: its index among
// the class's fan-outs and the switch model of a multiplexer load.
struct DAX_FANOUT_LOAD {
    int m_index = -1;    // negative entries are ignored
    short m_model = -1;  // the load's switch model, -1 for none
};

class DAX_EXPORT DAX_RE_DELAY_ESTIMATOR : public DAX_RE_CACHED_MODEL {
public:
    virtual void build_estimates(DAX_RE_TREE_ANNOTATOR* annotator, bool rebuild) = 0;

    // ---- what the tree annotator asks, per wire class ----
    // The base answers as an estimator without wire classes: -1 for every
    // gid; a class query is then an internal error.
    virtual int get_wire_class(unsigned gid, unsigned other_gid) const;
    virtual int get_dev_elem(int wc) const;
    // -1 for none.
    virtual short get_driver_model(int wc) const;
    virtual bool has_liberty_driver(int wc) const;
    // The class's average driver delay.
    virtual DAX_RE_DELAYS get_driver_delay(int wc) const;
    // The switch model of the load at a fan-out column; -1 for none.
    virtual short get_load_model(int wc, int fanout) const;
    // The wire and driver delays of one hop through a fan-out column; the
    // driver model of the hop's load (-1 for none) and, in `next`, the
    // class the walk goes on with (-1 where it ends).
    virtual short get_fanout_wire_and_driver_delay(DAX_RE_DELAYS& wire, DAX_RE_DELAYS& driver, int wc, int fanout,
                                                   int& next) const;
    // Whether the class has per-fan-out data for the fan-out effect.
    virtual bool has_fanout_data(int wc) const;
    virtual DAX_RE_DELAYS get_fanout_effect_on_wire_delay(int wc, int fanout,
                                                          const std::vector<DAX_FANOUT_LOAD>& loads) const;
    // The classes the class fans out to, grouped by column: all of them in
    // column order and the position where each column starts.
    virtual void get_fanout_wire_classes(int wc, std::vector<int>& classes, std::vector<int>& column_starts) const;
};

struct DAX_RE_ESTIMATION_FACTORIES {
    std::function<std::unique_ptr<DAX_RE_REDUCED_GRAPH>(const MOLP_ROUTE_INFO* route_info, VUNE_ENGINE* engine,
                                                        std::shared_ptr<DSPF_WRAPPER> dspf_wrapper)>
        m_reduced_graph;
    std::function<std::unique_ptr<DAX_RE_DELAY_ESTIMATOR>(const MOLP_ROUTE_INFO* route_info, VUNE_ENGINE* engine,
                                                          std::shared_ptr<DSPF_WRAPPER> dspf_wrapper,
                                                          DAX_RE_REDUCED_GRAPH* graph, int temperature)>
        m_estimator;
};

// Replaces both factories; an empty record removes them.
DAX_EXPORT void dax_set_re_estimation_factories(const DAX_RE_ESTIMATION_FACTORIES& factories);
DAX_EXPORT const DAX_RE_ESTIMATION_FACTORIES& dax_get_re_estimation_factories();
// The library's own reduced graph and estimator.
DAX_EXPORT DAX_RE_ESTIMATION_FACTORIES dax_default_re_estimation_factories();
