/*
 * Attributes used routing gids to partial-reconfiguration regions, working from clock routing,
 * from the trees of the chip routing network, and from a shared walk over the element kinds.
 * Required clock routing goes to the root region and its fanout to the region of the row it lies
 * in. In the trees, pass 1 gives a whole tree the region of its driver atom, while pass 2 works
 * each node's region out from the atoms it feeds. Results go through add_node_gid_to_region into
 * one region table, where a rule set decides what happens when a gid is offered a second region.
 * The constructor must have built the networks before any of this runs.
 */
#include "fitter/gande/gande_pr_routing_network_analyzer.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "db_jex/jex_stitched_network.h"
#include "db_jex/jex_stitched_re_network_analyzer.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_pr_node_queries.h"
#include "db_zal/zal_instance_name.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_pr_bits_utility.h"
#include "fitter/gande/gande_tov_pr_utility.h"
#include "fitter/gande/gande_tov_pr_utility_impl.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profile_bins.h"
#include "legality_tuskarn/tuskarn_manager.h"
#include "legality_tuskarn/tuskarn_pr_bits_utility.h"
#include "periph_tren/tren.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"

#include <atomic>
#include <set>

namespace {

constexpr const char* GENERIC_SOURCE = "gande_pr_routing_network_analyzer";
// Gids of this kind are walked through in the static clock step, but no row region is looked up
// for them.
constexpr MOLP_ELEMENT GENERIC_KIND_NO_ROW_REGION = 311;

// Shared by every analyser in the process: each constructor sets them again from the
// configuration, so the latest one decides for all.
std::atomic<bool> s_generic_debug{false};
std::atomic<bool> s_generic_debug_high{false};

// A gid of these kinds is still attributed itself; only its fanout is left alone.
bool generic_stops_static_walk(MOLP_ELEMENT kind) { return kind == 704 || kind == 910 || kind == 911; }

// With 0 for both related and unrelated regions, a gid offered two different regions is a
// conflict, even if one is the ancestor of the other.
const GANDE_PR_ATTRIBUTION_RULES GENERIC_STATIC_RULES = {0, 0, 2};
const GANDE_PR_ATTRIBUTION_RULES GENERIC_ROUTING_RULES = {0, 0, 2};
// The tree passes let the ancestor win on one ancestor line, so a gid may move up towards the
// root; unrelated regions still conflict.
const GANDE_PR_ATTRIBUTION_RULES GENERIC_PASS_RULES = {2, 0, 2};

} // namespace

GANDE_PR_ROUTING_NETWORK_ANALYZER::GANDE_PR_ROUTING_NETWORK_ANALYZER(GANDE_PR_BITS_UTILITY* owner,
                                                                     KRB_RE_PR_NODE_QUERIES* node_queries,
                                                                     ZIJ_SCRIBE_INTERFACE* scribe,
                                                                     std::vector<int>* node_region)
    : GANDE_PR_ROUTING_ANALYZER(owner, node_queries, scribe, node_region)
{
    set_up_networks(GENERIC_SOURCE);
    gen_hack_warning(GENERIC_SOURCE, 76, "fitter team", 260141, "Re-enable dangling nodes checker");
    s_generic_debug = cfg_is_on("gande_pr_routing_network_debug", false);
    s_generic_debug_high = cfg_is_on("gande_pr_routing_network_debug_high", false);
}

GANDE_PR_ROUTING_NETWORK_ANALYZER::~GANDE_PR_ROUTING_NETWORK_ANALYZER() = default;

// Supplies this analyser's tables to the shared function. The leading :: is needed because the
// member of the same name hides the free function.
void GANDE_PR_ROUTING_NETWORK_ANALYZER::add_node_gid_to_region(std::uint32_t gid, std::int32_t region,
                                                               const GANDE_PR_ATTRIBUTION_RULES* rules)
{
    ::add_node_gid_to_region(m_cant_be_lower_than, m_owner, m_route_info, m_node_region, m_root_region, gid, region,
                             rules);
}

void GANDE_PR_ROUTING_NETWORK_ANALYZER::attribute_routing_bits_for_all_regions()
{
    // The null mask leaves the region of each gid to the tile; passing this lets the shared walk
    // call back into the analyser.
    attribute_routing_gids_for_all_regions_common(m_node_queries, m_owner, this, nullptr, &GENERIC_ROUTING_RULES);
}

void GANDE_PR_ROUTING_NETWORK_ANALYZER::set_zij_region_access() { ::set_zij_region_access(m_owner, m_scribe); }

bool GANDE_PR_ROUTING_NETWORK_ANALYZER::should_process_atom(const KRB_ATOM_NODE* atom, int pass,
                                                            std::int32_t* region) const
{
    // The utility must already exist, since this only fetches it and never creates it.
    const GANDE_TOV_PR_UTILITY* pr_util = GANDE_TOV_PR_UTILITY::get_existing_instance();
    if (pr_util == nullptr) GANDE_INTERNAL_ERROR("pr_util", GENERIC_SOURCE);
    // The region travels through an unsigned copy and back, so a negative id such as -1 keeps its
    // value. The caller's region is overwritten even when the answer is false.
    std::uint32_t out = static_cast<std::uint32_t>(*region);
    const std::uint32_t kind = pr_util->get_pr_region_of_atom(atom, out);
    *region = static_cast<std::int32_t>(out);
    // Kinds 0 and 1 belong to pass 1 and kind 2 to pass 2, so no atom is taken twice; an atom of
    // any other kind is skipped in both.
    const bool answer = (pass == 1 && (kind == 0 || kind == 1)) || (pass == 2 && kind == 2);
    if (s_generic_debug)
        gande_debug_printf("GANDE_PR: should_process_atom(%s, type=%d) -> %d pr_region=%s",
                           atom->get_instance_name() != nullptr ? atom->get_instance_name()->get_short_hpath().c_str()
                                                                : "",
                           pass, answer ? 1 : 0, TUSKARN::UTIL::get_region_name(*region).c_str());
    return answer;
}

// ---- static clock step ------------------------------------------------------

std::int32_t GANDE_PR_ROUTING_NETWORK_ANALYZER::get_single_pr_region(std::uint32_t gid) const
{
    // Reads the row region of each column the element spans and folds them into one. INVALID_ID
    // comes back when no column has a region.
    const MOLP_ROUTE_ELEMENT* element = m_node_queries->get_route_element(gid);
    if (element == nullptr) GANDE_INTERNAL_ERROR("rt_element", GENERIC_SOURCE);
    const int dir = element->get_direction();
    int length = element->get_length();
    // An element without direction covers one tile. Otherwise only horizontal ones are accepted,
    // because the scan below varies the column and keeps y fixed: x = 10 with length 4 reads
    // columns 10 to 13.
    if (dir == MOLP_DIRECTION_NONE) length = 1;
    else if (dir != MOLP_DIRECTION_POS_X && dir != MOLP_DIRECTION_NEG_X)
        GANDE_INTERNAL_ERROR("dir == DEV_DIRECTION_INVALID || dir == DEV_DIRECTION_LEFT || dir == DEV_DIRECTION_RIGHT",
                             GENERIC_SOURCE);
    const TUSKARN_PR_BITS_UTILITY* tables = m_owner->get_pr_bits();
    const int x = element->get_x();
    const int y = element->get_y();
    std::int32_t region = TUSKARN::INVALID_ID;
    for (int c = x; c < x + length; ++c) {
        const std::int32_t here = tables->get_row_region(c, y);
        // The row table must not name the root region here; the check after the loop applies the
        // same rule to the folded result.
        if (here == m_root_region) GANDE_INTERNAL_ERROR("coord_region != m_analyzer->get_root_region_id()", GENERIC_SOURCE);
        if (here == TUSKARN::INVALID_ID) continue;
        if (region == TUSKARN::INVALID_ID) {
            region = here;
        } else if (here != region) {
            gande_debug_printf_if(s_generic_debug_high, " .. GANDE::get_single_pr (%d,%d) is in region(%d %s)", c, y, here,
                                  TUSKARN::UTIL::get_region_name(here).c_str());
            // Columns are folded in pairs: for regions 4, 4, 7 the second column changes nothing
            // and the third replaces 4 with the result for (4, 7).
            region = TUSKARN::UTIL::get_lower_level_pr_region(region, here);
        }
    }
    gande_debug_printf_if(s_generic_debug_high, "GANDE::get_single_pr gid(%lld) region(%d %s)", static_cast<long long>(gid),
                          region, TUSKARN::UTIL::get_region_name(region).c_str());
    if (region == m_root_region) GANDE_INTERNAL_ERROR("iregion != m_analyzer->get_root_region_id()", GENERIC_SOURCE);
    return region;
}

void GANDE_PR_ROUTING_NETWORK_ANALYZER::process_static_fanout(std::uint32_t start)
{
    // Each gid of the walk at most once: the clock fabric may reconverge.
    std::vector<std::uint32_t> stack{start};
    // Lives for one call, so a gid reached from two starts is offered twice. That does not
    // conflict, as its region depends on the gid alone and not on the path.
    std::set<std::uint32_t> seen;
    while (!stack.empty()) {
        const std::uint32_t gid = stack.back();
        stack.pop_back();
        if (!seen.insert(gid).second) continue;
        const MOLP_ELEMENT kind = m_node_queries->get_routing_element_enum(gid);
        if (kind != GENERIC_KIND_NO_ROW_REGION) {
            const std::int32_t region = get_single_pr_region(gid);
            // A gid with no row region stays unattributed, yet its fanout is still followed.
            if (region != TUSKARN::INVALID_ID) add_node_gid_to_region(gid, region, &GENERIC_STATIC_RULES);
        }
        if (generic_stops_static_walk(kind)) continue;
        for (auto it = m_node_queries->begin_fanout_gids(gid); it != m_node_queries->end_fanout_gids(gid); ++it)
            stack.push_back(*it);
    }
}

void GANDE_PR_ROUTING_NETWORK_ANALYZER::create_signal_rowclk_usages_from_global_routing()
{
    static const char* BIN = "GANDE_PR_ROUTING_NETWORK_ANALYZER::create_signal_rowclk_usages_from_global_routing";
    GEN_PROFILE_BINS::open_with_tag("GANDE", BIN);
    // Each required clock routing stands for its element kind and tile;
    // every element of that kind at that tile is attributed.
    for (std::uint64_t required : TREN::pr_get_all_required_routing()) {
        const auto required_gid = static_cast<std::uint32_t>(required);
        const MOLP_ROUTE_ELEMENT* element = m_node_queries->get_route_element(required_gid);
        const MOLP_ELEMENT kind = element != nullptr ? element->get_element_enum() : 0;
        const int x = element != nullptr ? element->get_x() : -1;
        const int y = element != nullptr ? element->get_y() : -1;
        std::vector<std::uint32_t> gids;
        // Indices are tried from 0 until the first illegal gid, so elements at a tile must be
        // numbered without gaps.
        for (int k = 0;; ++k) {
            const std::uint32_t gid = m_node_queries->get_global_id(kind, x, y, 0, k);
            if (gid == MOLP_ILLEGAL_GID) break;
            gids.push_back(gid);
        }
        if (gids.empty()) GANDE_INTERNAL_ERROR("handled_one", GENERIC_SOURCE);
        for (std::uint32_t gid : gids) {
            // The rules allow no second region, so a gid placed in the root here must not also be
            // given a row region by a fanout walk.
            add_node_gid_to_region(gid, m_root_region, &GENERIC_STATIC_RULES);
            if (generic_stops_static_walk(kind)) continue;
            for (auto it = m_node_queries->begin_fanout_gids(gid); it != m_node_queries->end_fanout_gids(gid); ++it) {
                gande_debug_printf_if(s_generic_debug_high, "GANDE process static: %lld \t %s", static_cast<long long>(gid),
                                      m_route_info->get_name(*it).c_str());
                process_static_fanout(*it);
            }
        }
    }
    GEN_PROFILE_BINS::close(BIN);
}

// ---- passes over the chip routing network -------------------------------------

std::int32_t GANDE_PR_ROUTING_NETWORK_ANALYZER::get_single_downstream_region(int root)
{
    // Post-order without recursion: a node's region needs its children's.
    struct FRAME {
        int node;
        // The child visited last, or NONE before the first; it tells where to resume among the
        // siblings.
        int child;
        // Combined region of the children finished so far, INVALID_ID until one has returned.
        std::int32_t region;
    };
    std::vector<FRAME> stack{{root, FOM::FOREST<int, int>::NONE, TUSKARN::INVALID_ID}};
    // Carries the region of the node just popped to its parent, which reads it on the next turn
    // while returning is true.
    std::int32_t result = TUSKARN::INVALID_ID;
    bool returning = false;
    while (!stack.empty()) {
        FRAME& f = stack.back();
        const std::uint32_t gid = m_adapter->get_gid(m_crf->data(f.node));
        if (returning) {
            if (result == TUSKARN::INVALID_ID)
                GANDE_INTERNAL_ERROR("this_child_single_downstream_ll_region_or_static != TUSKARN::INVALID_ID",
                                     GENERIC_SOURCE);
            gen_hack_warning(GENERIC_SOURCE, 195, "fitter team", 335058,
                             "Simplify and speed up this code by writing all regions ids to a set first");
            // With children in regions 3 and 5, the first return combines INVALID_ID with 3 and
            // the second combines that outcome with 5.
            f.region = TUSKARN::UTIL::combine_region_ids_of_nodes(m_root_region, f.region, result, false);
            returning = false;
        }
        const int next = f.child == FOM::FOREST<int, int>::NONE ? m_crf->first_child(f.node) : m_crf->next_sibling(f.child);
        if (next != FOM::FOREST<int, int>::NONE) {
            // Must be stored before the push, which may move the stack's storage and leave f
            // dangling.
            f.child = next;
            stack.push_back({next, FOM::FOREST<int, int>::NONE, TUSKARN::INVALID_ID});
            continue;
        }
        std::int32_t region = f.region;
        // Only a leaf asks for its sink atom ports; an inner node relies on what its children
        // returned. A leaf without ports stays INVALID_ID, which is an internal error below unless
        // the routing is required.
        if (m_crf->first_child(f.node) == FOM::FOREST<int, int>::NONE) {
            std::vector<KRB_RE_STITCHED_NETWORK_NODE> ports;
            m_stitched_analyzer->get_sink_atom_ports(gid, 1, ports);
            region = ports.empty() ? TUSKARN::INVALID_ID : combine_atom_port_regions(m_root_region, ports, false);
        }
        // Routing that PR requires is forced into the root region, and the parent then combines
        // that root region, not the one found from the sinks.
        if (region != m_root_region && TREN::pr_is_routing_required(gid, true)) region = m_root_region;
        if (region == TUSKARN::INVALID_ID)
            GANDE_INTERNAL_ERROR("this_node_single_downstream_ll_region_or_static != TUSKARN::INVALID_ID",
                                 GENERIC_SOURCE);
        add_node_gid_to_region(gid, region, &GENERIC_PASS_RULES);
        // The region is a local copy, so it outlives the frame popped next.
        result = region;
        returning = true;
        stack.pop_back();
    }
    return result;
}

void GANDE_PR_ROUTING_NETWORK_ANALYZER::attribute_bits_for_all_used_dims(int pass)
{
    if (m_crf == nullptr) GANDE_INTERNAL_ERROR("m_crf", GENERIC_SOURCE);
    // Roots are linked as siblings of one another, so next_sibling steps from tree to tree.
    for (int root = m_crf->first_root(); root != FOM::FOREST<int, int>::NONE; root = m_crf->next_sibling(root)) {
        const std::uint32_t gid = m_adapter->get_gid(m_crf->data(root));
        const KRB_ATOM_NODE* atom = get_driver_atom_of_root(gid, m_stitched_analyzer.get(), *m_atom_map);
        std::int32_t region = TUSKARN::INVALID_ID;
        // Any pass other than 1 or 2 is turned down here for every root, so nothing is attributed.
        if (!should_process_atom(atom, pass, &region)) continue;
        // Pass 2 ignores the driver's region found above, as the walk derives regions from the
        // sinks; its return value is not needed because each node is recorded on the way.
        if (pass == 1) attribute_routing_tree(m_node_queries, m_crf, m_adapter.get(), this, root, 1, region, &GENERIC_PASS_RULES);
        else if (pass == 2) get_single_downstream_region(root);
    }
}
