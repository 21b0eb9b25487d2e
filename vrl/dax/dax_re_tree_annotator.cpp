#include "vrl/dax/dax_re_tree_annotator.h"

#include <map>
#include <mutex>

namespace {

struct CACHES {
    std::mutex mutex;
    std::map<DAX_RE_TREE_ANNOTATOR::MODEL_KEY, std::unique_ptr<DAX_RE_CACHED_MODEL>> engines;
    std::map<DAX_RE_TREE_ANNOTATOR::MODEL_KEY, std::unique_ptr<DAX_RE_CACHED_MODEL>> estimators;
    std::unique_ptr<DAX_RE_CACHED_MODEL> reduced_graph;
};

CACHES& caches()
{
    static CACHES c;
    return c;
}

} // namespace

void DAX_RE_TREE_ANNOTATOR::cache_engine(const MODEL_KEY& key, std::unique_ptr<DAX_RE_CACHED_MODEL> engine)
{
    std::lock_guard<std::mutex> lock(caches().mutex);
    caches().engines[key] = std::move(engine);
}

void DAX_RE_TREE_ANNOTATOR::cache_estimator(const MODEL_KEY& key, std::unique_ptr<DAX_RE_CACHED_MODEL> estimator)
{
    std::lock_guard<std::mutex> lock(caches().mutex);
    caches().estimators[key] = std::move(estimator);
}

void DAX_RE_TREE_ANNOTATOR::set_reduced_graph(std::unique_ptr<DAX_RE_CACHED_MODEL> graph)
{
    std::lock_guard<std::mutex> lock(caches().mutex);
    caches().reduced_graph = std::move(graph);
}

std::size_t DAX_RE_TREE_ANNOTATOR::get_num_cached_engines()
{
    std::lock_guard<std::mutex> lock(caches().mutex);
    return caches().engines.size();
}

std::size_t DAX_RE_TREE_ANNOTATOR::get_num_cached_estimators()
{
    std::lock_guard<std::mutex> lock(caches().mutex);
    return caches().estimators.size();
}

bool DAX_RE_TREE_ANNOTATOR::has_reduced_graph()
{
    std::lock_guard<std::mutex> lock(caches().mutex);
    return caches().reduced_graph != nullptr;
}

void DAX_RE_TREE_ANNOTATOR::unload_all_vune_models(bool keep_reduced_graph)
{
    std::lock_guard<std::mutex> lock(caches().mutex);
    caches().estimators.clear();
    if (!keep_reduced_graph) caches().reduced_graph.reset();
    caches().engines.clear();
}
