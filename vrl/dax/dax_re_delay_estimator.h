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

class DAX_EXPORT DAX_RE_DELAY_ESTIMATOR : public DAX_RE_CACHED_MODEL {
public:
    virtual void build_estimates(DAX_RE_TREE_ANNOTATOR* annotator, bool rebuild) = 0;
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
