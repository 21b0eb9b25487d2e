#include "vrl/dax/dax_physical_timing_api.h"

#include "vrl/dax/dax_debug.h"

#include <oneapi/tbb/enumerable_thread_specific.h>

namespace {

constexpr const char* DAX_PHYSICAL_TIMING_API_SOURCE = "vrl/dax/dax_physical_timing_api";

} // namespace

struct DAX_PHYSICAL_TIMING_API::THREAD_CACHES {
    oneapi::tbb::enumerable_thread_specific<ID_CACHE_MAP> maps;
};

DAX_PHYSICAL_TIMING_API::DAX_PHYSICAL_TIMING_API() : m_thread_caches(std::make_unique<THREAD_CACHES>()) {}

DAX_PHYSICAL_TIMING_API::~DAX_PHYSICAL_TIMING_API() = default;

DAX_PHYSICAL_TIMING_ANNOTATOR* DAX_PHYSICAL_TIMING_API::get_block_annotator(const std::string& block_type) const
{
    const auto it = m_block_annotators.find(block_type);
    if (it == m_block_annotators.end()) DAX_INTERNAL_ERROR("it != m_block_annotators.end()", DAX_PHYSICAL_TIMING_API_SOURCE);
    return it->second;
}

DAX_PHYSICAL_TIMING_API::ID_CACHE_MAP& DAX_PHYSICAL_TIMING_API::get_virsk_port_id_cache() const
{
    return m_thread_caches->maps.local();
}

void DAX_PHYSICAL_TIMING_API::register_block_annotator(const std::string& block_type,
                                                       DAX_PHYSICAL_TIMING_ANNOTATOR* annotator)
{
    m_block_annotators[block_type] = annotator;
}
