#pragma once
// The routing-element tree annotator's process-wide model caches: circuit
// engines by (speed grade, corner, model type), delay estimators by the
// same key, and the reduced routing graph. Annotators point into them; the
// caches keep their models until unload_all_vune_models. The annotation
// itself comes with the tree annotator.
#include "vrl/dax/dax_export.h"

#include <cstddef>
#include <memory>
#include <tuple>

// Anything a cache holds.
class DAX_RE_CACHED_MODEL {
public:
    virtual ~DAX_RE_CACHED_MODEL() = default;
};

class DAX_EXPORT DAX_RE_TREE_ANNOTATOR {
public:
    // (speed grade, corner, model type).
    using MODEL_KEY = std::tuple<int, int, int>;

    // Replaces what the key held before.
    static void cache_engine(const MODEL_KEY& key, std::unique_ptr<DAX_RE_CACHED_MODEL> engine);
    static void cache_estimator(const MODEL_KEY& key, std::unique_ptr<DAX_RE_CACHED_MODEL> estimator);
    static void set_reduced_graph(std::unique_ptr<DAX_RE_CACHED_MODEL> graph);
    static std::size_t get_num_cached_engines();
    static std::size_t get_num_cached_estimators();
    static bool has_reduced_graph();

    // Destroys every cached estimator, the reduced graph unless
    // `keep_reduced_graph`, and every cached engine.
    static void unload_all_vune_models(bool keep_reduced_graph);
};
