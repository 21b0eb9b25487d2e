/*
 * Builds and frees the tables that tie routing nodes and manager regions to partial
 * reconfiguration, and keeps the map from manager region ids to scribe ids. Every map entry starts
 * at -1; register_zij_region fills one in and get_zij_region_id reads it, so a region has to be
 * registered before its lookup gives a real id.
 */
#include "fitter/gande/gande_pr_bits_utility.h"

#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_pr_node_queries.h"
#include "db_zij/zij_scribe.h"
#include "fitter/gande/gande_pr_routing_analyzer.h"
#include "fitter/gande/gande_debug.h"
#include "legality_tuskarn/tuskarn_manager.h"
#include "legality_tuskarn/tuskarn_pr_bits_utility.h"
#include "vlg_molp/molp_route_info.h"

namespace {
constexpr const char* PR_BITS_SOURCE = "gande_pr_bits_utility";
}

GANDE_PR_BITS_UTILITY::GANDE_PR_BITS_UTILITY(ZIJ_SCRIBE_INTERFACE* scribe) : GANDE_BITS_UTILITY(scribe)
{
    m_pr_bits = new TUSKARN_PR_BITS_UTILITY(m_nx, m_ny);
    // Without route information the node table is empty, so it must not be indexed then.
    m_node_region.assign(m_route_info != nullptr ? m_route_info->get_node_count() : 0, -1);
    // One slot more than the manager has regions: with 3 regions, ids 0 to 3 are accepted and 4 is
    // an internal error.
    m_region_to_zij_id.assign(TUSKARN::MANAGER::get()->regions().size() + 1, -1);
    m_root_region_id = TUSKARN::MANAGER::get()->get_root_region_id();
    m_node_queries = KRB_RE_PR_NODE_QUERIES::alloc_relevant_node_queries(m_chip_db_entry->get_base_family_enum(),
                                                                         m_route_info);
}

// The analyzer and the secure masks may still be null here, which delete accepts.
GANDE_PR_BITS_UTILITY::~GANDE_PR_BITS_UTILITY()
{
    delete m_routing_analyzer;
    m_routing_analyzer = nullptr;
    delete m_pr_bits;
    delete m_secure_masks;
    m_secure_masks = nullptr;
    delete m_node_queries;
    m_node_queries = nullptr;
}

namespace {
// A region id the manager does not know: an internal error naming it.
[[noreturn]] void report_region_outside_manager(int region, std::size_t count)
{
    const std::string text = "region id " + std::to_string(region) + " lies outside the region manager's " +
                             std::to_string(count) + " regions";
    GANDE_INTERNAL_ERROR(text.c_str(), PR_BITS_SOURCE);
    // Keeps the noreturn promise to the compiler; it relies on the internal error never returning.
    __builtin_unreachable();
}
} // namespace

int GANDE_PR_BITS_UTILITY::get_zij_region_id(int region) const
{
    if (region < 0 || static_cast<std::size_t>(region) >= m_region_to_zij_id.size())
        report_region_outside_manager(region, m_region_to_zij_id.size());
    return m_region_to_zij_id[static_cast<std::size_t>(region)];
}

int GANDE_PR_BITS_UTILITY::register_zij_region(int region)
{
    if (region < 0 || static_cast<std::size_t>(region) >= m_region_to_zij_id.size())
        report_region_outside_manager(region, m_region_to_zij_id.size());
    const int zij_id = m_scribe->register_region(TUSKARN::UTIL::get_region_name(region));
    // The scribe must number regions without gaps: after id 4 the next has to be 5. An id it has
    // already given out fails here, before the counter and the map change.
    if (zij_id != m_max_zij_id + 1) GANDE_INTERNAL_ERROR("zij_id == m_max_zij_id + 1", PR_BITS_SOURCE);
    m_max_zij_id = zij_id;
    m_region_to_zij_id[static_cast<std::size_t>(region)] = zij_id;
    return zij_id;
}
