/*
 * Forwards empty-flow operations to an owned implementation object, and gives fixed answers when
 * the object was built without one. In that state the steps of the flow, and has_locked_nodes(),
 * return true, while the queries on single nodes and on the enabled flow return false. The static
 * partition test needs no object: the hub runs it first and creates a utility only when it
 * succeeds.
 */
#include "fitter/gande/gande_empty_utility.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_empty_util_impl.h"

#include "db_jex/jex_empty_filter.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"

namespace {
constexpr const char* EMPTY_UTILITY_SOURCE = "fitter/gande/gande_empty_utility";
} // namespace

GANDE_EMPTY_UTILITY::GANDE_EMPTY_UTILITY(GANDE_WUD_UTILITY* wud) : m_impl(std::make_unique<GANDE_EMPTY_UTIL_IMPL>(wud))
{
    if (m_impl == nullptr) GANDE_INTERNAL_ERROR("m_impl != 0", EMPTY_UTILITY_SOURCE);
}

GANDE_EMPTY_UTILITY::GANDE_EMPTY_UTILITY() = default;
// Defaulted here and not in the header because destroying the unique_ptr needs the complete
// GANDE_EMPTY_UTIL_IMPL type.
GANDE_EMPTY_UTILITY::~GANDE_EMPTY_UTILITY() = default;

// Without an implementation every operation answers as the empty slot does.
bool GANDE_EMPTY_UTILITY::cache_postfit_gids() { return m_impl == nullptr || m_impl->cache_postfit_gids(); }

bool GANDE_EMPTY_UTILITY::has_cached_postfit_gid(const KRB_ATOM_NODE* node, std::uint32_t* gid) const
{
    // Without an implementation gid is left unwritten, so callers must test the result before
    // reading it.
    return m_impl != nullptr && m_impl->has_cached_postfit_gid(node, gid);
}

bool GANDE_EMPTY_UTILITY::has_locked_nodes() const { return m_impl == nullptr || m_impl->has_locked_nodes(); }

bool GANDE_EMPTY_UTILITY::determine_hide_set(JEX_EMPTY_FILTER* filter)
{
    if (m_impl == nullptr) {
        // Ownership of the filter passes with the call, so this path has to free it as well;
        // deleting null does nothing.
        delete filter;
        return true;
    }
    return m_impl->determine_hide_set(filter);
}

bool GANDE_EMPTY_UTILITY::hide_locked_nodes() { return m_impl == nullptr || m_impl->hide_locked_nodes(); }

bool GANDE_EMPTY_UTILITY::show_locked_nodes(bool success, bool called_from_hide)
{
    return m_impl == nullptr || m_impl->show_locked_nodes(success, called_from_hide);
}

bool GANDE_EMPTY_UTILITY::is_empty_flow_enabled() const { return m_impl != nullptr && m_impl->is_empty_flow_enabled(); }

bool GANDE_EMPTY_UTILITY::is_empty_node(const KRB_ATOM_NODE* node) const
{
    return m_impl != nullptr && m_impl->is_empty_node(node);
}

void GANDE_EMPTY_UTILITY::register_kwf(KWF_INTERFACE_WRAPPER* vpr_kwf, KWF_INTERFACE_WRAPPER* re_kwf)
{
    if (m_impl != nullptr) m_impl->register_kwf(vpr_kwf, re_kwf);
}

bool GANDE_EMPTY_UTILITY::filter_re_kwf(KWF_FILTER* filter) { return m_impl == nullptr || m_impl->filter_re_kwf(filter); }

bool GANDE_EMPTY_UTILITY::is_wanted(const KSH_BOUNDARY_PORT_MANAGER* manager)
{
    if (manager == nullptr) return false;
    for (int p = 0; p < manager->get_num_partitions(); ++p) {
        const std::uint32_t pid = static_cast<std::uint32_t>(p);
        const int source = manager->get_partition_source(pid);
        const int level = manager->get_preservation_level(pid);
        // Both conditions must hold for the same partition: source 3 with level 2 qualifies,
        // source 3 with level 1 does not. The first match ends the scan, and a manager with no
        // partitions gives false.
        if ((source == 3 || source == 5 || source == 6) && (level == 2 || level == 5)) return true;
    }
    return false;
}
