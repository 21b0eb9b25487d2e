/*
 * Attributes the routing elements of a Korvel chip to PR regions, writing into the shared
 * node-to-region vector and the map of regions a gid may not drop below. The static clock step
 * walks downstream from seeds of the BLC network, the routing step works through the route mask,
 * pass 1 colours each tree of m_crf by its driving atom, and pass 2 combines regions upwards in
 * the stitched network. The class's own add_node_gid_to_region also carries an attribution over to
 * the UTPL partner of a gid. Pass 2 reads regions recorded earlier for its UTPL leaves, so those
 * must be settled first.
 */
#include "fitter/gande/gande_pr_korvel_routing_network_analyzer.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "db_hep_dev/hep_dev_clock_region_lookup.h"
#include "db_jex/jex_stitched_network.h"
#include "db_jex/jex_stitched_re_network_analyzer.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_pr_node_queries.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_pr_bits_utility.h"
#include "fitter/gande/gande_pr_korvel_route_mask.h"
#include "fitter/gande/gande_tov_pr_utility.h"
#include "fitter/gande/gande_tov_pr_utility_impl.h"
#include "fitter/gande/gande_utpl_mux_calculator.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "legality_tuskarn/tuskarn_manager.h"
#include "legality_tuskarn/tuskarn_pr_bits_utility.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"

#include <atomic>
#include <climits>
#include <set>
#include <utility>

namespace {

constexpr const char* KORVEL_SOURCE = "gande_pr_korvel_routing_network_analyzer";
// Kind 311 ends the static walk and seeds the global pass; its column span comes from the clock
// region lookup, not from the element.
constexpr MOLP_ELEMENT KORVEL_KIND_CLOCK_REGION = 311;
constexpr MOLP_ELEMENT KORVEL_KIND_STATIC_SEED = 318;
constexpr MOLP_ELEMENT KORVEL_KIND_PMUX = 1929;
// A root of m_crf with a direct child of this kind is left out of pr_pass.
constexpr MOLP_ELEMENT KORVEL_KIND_1931 = 1931;

// Shared by all instances in the process. The constructor and the static clock step both read the
// switch again, so the latest reading holds for everyone.
std::atomic<bool> s_korvel_debug_high{false};

// One rule set for each source of attribution. Of the fields, the code here reads only utpl_rule,
// in the member add_node_gid_to_region; otherwise the pointer is just handed on to the shared
// functions.
const GANDE_PR_ATTRIBUTION_RULES KORVEL_STATIC_RULES = {0, 0, 2};
const GANDE_PR_ATTRIBUTION_RULES KORVEL_ROUTING_RULES = {1, 0, 0};
const GANDE_PR_ATTRIBUTION_RULES KORVEL_PR_PASS_RULES = {2, 0, 1};
const GANDE_PR_ATTRIBUTION_RULES KORVEL_FOLLOW_RULES = {2, 0, 2};
const GANDE_PR_ATTRIBUTION_RULES KORVEL_PMUX_TREE_RULES = {3, 1, 2};

} // namespace

GANDE_PR_KORVEL_ROUTING_NETWORK_ANALYZER::GANDE_PR_KORVEL_ROUTING_NETWORK_ANALYZER(GANDE_PR_BITS_UTILITY* owner,
                                                                                   KRB_RE_PR_NODE_QUERIES* node_queries,
                                                                                   ZIJ_SCRIBE_INTERFACE* scribe,
                                                                                   std::vector<int>* node_region)
    : GANDE_PR_ROUTING_ANALYZER(owner, node_queries, scribe, node_region)
{
    set_up_networks(KORVEL_SOURCE);
    const KRB_ATOM_NETLIST* netlist = m_chip_db_entry != nullptr ? m_chip_db_entry->get_atom_netlist() : nullptr;
    s_korvel_debug_high = cfg_is_on("gande_pr_routing_network_debug_high", false);
    // Made last, because it is built from members the constructor has prepared by then. The
    // netlist is null when there is no chip database entry.
    m_mux_calculator = std::make_unique<GANDE_UTPL_MUX_CALCULATOR>(m_route_info, netlist, m_crf);
}

// Defined here because the header only declares GANDE_UTPL_MUX_CALCULATOR, and the unique_ptr
// needs the complete type to delete it.
GANDE_PR_KORVEL_ROUTING_NETWORK_ANALYZER::~GANDE_PR_KORVEL_ROUTING_NETWORK_ANALYZER() = default;

std::int32_t GANDE_PR_KORVEL_ROUTING_NETWORK_ANALYZER::get_gid_tile_region(std::uint32_t gid)
{
    // Hold fixing may ask about any resource: a gid the routing graph does
    // not have belongs to no tile.
    if (m_route_info == nullptr || m_route_info->get_route_element(gid) == nullptr) return TUSKARN::INVALID_ID;
    // The tile is that of the gid's driver. One location can have a region in both tables, so the
    // kind of gid decides whether the inter-block or the block table is asked.
    int x = -1, y = -1;
    m_owner->get_driver_location(gid, &x, &y);
    const TUSKARN_PR_BITS_UTILITY* tables = m_owner->get_pr_bits();
    return m_node_queries->is_inter_block_gid(gid) ? tables->get_inter_block_region(x, y)
                                                   : tables->get_block_region(x, y);
}

// Records the gid itself through the free function of the same name, then lets its UTPL partner
// follow. The leading :: is needed: inside the class the plain name finds this member, which would
// call itself.
void GANDE_PR_KORVEL_ROUTING_NETWORK_ANALYZER::add_node_gid_to_region(std::uint32_t gid, std::int32_t region,
                                                                      const GANDE_PR_ATTRIBUTION_RULES* rules)
{
    ::add_node_gid_to_region(m_cant_be_lower_than, m_owner, m_route_info, m_node_region, m_root_region, gid, region,
                             rules);
    const std::uint32_t partner = m_route_info->get_utpl_partner(gid);
    if (partner == MOLP_ILLEGAL_GID) return;
    // A partner outside the UTPL kinds means the routing graph is inconsistent, so it stops here
    // and is not attributed.
    if (!KRB_RE_PR_NODE_QUERIES::is_utpl_type(m_node_queries->get_routing_element_enum(partner)))
        GANDE_INTERNAL_ERROR("m_node_queries->is_utpl_type(get_node_element_type(utpl_gid))", KORVEL_SOURCE);
    // Rule 0 takes the partner and the UTPL elements upstream of it, rule 1 only the partner and
    // its pmux. Under another value, such as that of the follow rules, the partner is left alone.
    if (rules->utpl_rule == 0) {
        attribute_pmux_tree(partner, region, &KORVEL_PMUX_TREE_RULES);
    } else if (rules->utpl_rule == 1) {
        // Both are recorded through the free function, so a partner's own partner is not chased in
        // turn.
        const std::uint32_t pmux = m_mux_calculator->get_pmux(partner);
        ::add_node_gid_to_region(m_cant_be_lower_than, m_owner, m_route_info, m_node_region, m_root_region, partner,
                                 region, &KORVEL_FOLLOW_RULES);
        if (pmux != MOLP_ILLEGAL_GID)
            ::add_node_gid_to_region(m_cant_be_lower_than, m_owner, m_route_info, m_node_region, m_root_region, pmux,
                                     region, &KORVEL_FOLLOW_RULES);
    }
}

// Gives the region to the start and to the UTPL elements upstream of it. For example, with start
// region 7 and a pmux owned by region 3, an ancestor of 7, that pmux and its fan-ins are recorded
// for 3, while branches that do not pass through it stay at 7.
void GANDE_PR_KORVEL_ROUTING_NETWORK_ANALYZER::attribute_pmux_tree(std::uint32_t start, std::int32_t start_region,
                                                                   const GANDE_PR_ATTRIBUTION_RULES* rules)
{
    const TUSKARN::SHARED_PMUX_OWNERSHIP* ownership = TUSKARN::MANAGER::get()->get_shared_pmux_ownership();
    // Upstream walk with an explicit stack; a gid met again with the same
    // region is settled already.
    std::vector<std::pair<std::uint32_t, std::int32_t>> stack{{start, start_region}};
    // Keyed by gid and region together: a gid reached once with 7 and once with a lifted 3 is
    // recorded for both. The pair is entered with the region on arrival, before a lift. As the
    // pairs are finite, a loop in the fan-ins ends too.
    std::set<std::pair<std::uint32_t, std::int32_t>> done;
    while (!stack.empty()) {
        auto [gid, region] = stack.back();
        stack.pop_back();
        if (!done.insert({gid, region}).second) continue;
        const MOLP_ELEMENT kind = m_node_queries->get_routing_element_enum(gid);
        // An element outside the UTPL kinds ends its branch and is not recorded.
        if (!KRB_RE_PR_NODE_QUERIES::is_utpl_type(kind)) continue;
        if (kind == KORVEL_KIND_PMUX) {
            // The ownership table is needed only once a pmux is met; a tree without one passes
            // with a null table.
            if (ownership == nullptr) GANDE_INTERNAL_ERROR("pmux_ownership", KORVEL_SOURCE);
            const int owner = ownership->get_shared_pmux_tuskarn_id(gid);
            // Only an owner above the current region lifts it. An owner that is unknown, equal,
            // below or on another branch changes nothing.
            if (owner != TUSKARN::INVALID_ID && owner != region &&
                TUSKARN::UTIL::region_is_descendant_of(region, owner)) {
                // The bound is written before the gid is recorded, because the recording function
                // gets the same map. global_region reads the bound again later.
                region = owner;
                (*m_cant_be_lower_than)[gid] = owner;
            }
        }
        ::add_node_gid_to_region(m_cant_be_lower_than, m_owner, m_route_info, m_node_region, m_root_region, gid,
                                 region, rules);
        // Pushed in reverse, so that the first fan-in is popped first and the walk keeps the
        // fan-in order. The lifted region travels with them.
        std::vector<std::uint32_t> fanins(m_route_info->begin_fanin_gids(gid), m_route_info->end_fanin_gids(gid));
        for (auto it = fanins.rbegin(); it != fanins.rend(); ++it) stack.emplace_back(*it, region);
    }
}

void GANDE_PR_KORVEL_ROUTING_NETWORK_ANALYZER::attribute_routing_bits_for_all_regions()
{
    const GANDE_PR_KORVEL_ROUTE_MASK mask(m_route_info, m_node_queries, m_owner);
    attribute_routing_gids_for_all_regions_common(m_node_queries, m_owner, this, &mask, &KORVEL_ROUTING_RULES);
}

void GANDE_PR_KORVEL_ROUTING_NETWORK_ANALYZER::set_zij_region_access() { ::set_zij_region_access(m_owner, m_scribe); }

// ---- static clock step ------------------------------------------------------

std::int32_t GANDE_PR_KORVEL_ROUTING_NETWORK_ANALYZER::get_single_pr_region(
    std::uint32_t gid, const HEP_DEV_CLOCK_REGION_LOOKUP& lookup) const
{
    // Turns the element into a half-open column range on one row and asks the region tables for
    // that span. A horizontal element at x 10 with length 4 covers columns 10 to 13, passed as 10
    // and 14; one without a direction covers its own column only.
    const MOLP_ROUTE_ELEMENT* element = m_node_queries->get_route_element(gid);
    if (element == nullptr) GANDE_INTERNAL_ERROR("rt_element", KORVEL_SOURCE);
    int first = INT_MAX;
    int end = -1;
    int row = element->get_y();
    if (element->get_element_enum() != KORVEL_KIND_CLOCK_REGION) {
        first = element->get_x();
        const int dir = element->get_direction();
        if (dir == MOLP_DIRECTION_NONE) end = first + 1;
        else if (dir == MOLP_DIRECTION_POS_X || dir == MOLP_DIRECTION_NEG_X) end = first + element->get_length();
        else
            GANDE_INTERNAL_ERROR(
                "dir == DEV_DIRECTION_INVALID || dir == DEV_DIRECTION_LEFT || dir == DEV_DIRECTION_RIGHT",
                KORVEL_SOURCE);
    } else {
        if (element->get_length() != 0) GANDE_INTERNAL_ERROR("length == 0", KORVEL_SOURCE);
        int x1 = 0, y1 = 0, x2 = -1, y2 = 0;
        lookup.get_clock_region_size(gid, &x1, &y1, &x2, &y2);
        // The tables are asked for a single row, so a clock region spanning several rows cannot be
        // answered.
        if (y1 != y2) GANDE_INTERNAL_ERROR("ymin == ymax", KORVEL_SOURCE);
        first = x1;
        // The lookup's right column belongs to the region, hence the 1: columns 20 to 39 become 20
        // and 40.
        end = x2 + 1;
        row = y1;
    }
    const std::int32_t region = TUSKARN::UTIL::get_lower_level_pr_region_for_row(
        m_chip_db_entry->get_user_family_enum(), m_owner->get_pr_bits(), first, end, row);
    gande_debug_printf_if(s_korvel_debug_high, "GANDE::get_single_pr gid(%lld) region(%d %s)", static_cast<long long>(gid),
                          region, TUSKARN::UTIL::get_region_name(region).c_str());
    // The root is refused as an answer, since a region below it is wanted. INVALID_ID is let
    // through, and process_static skips it.
    if (region == m_root_region) GANDE_INTERNAL_ERROR("iregion != m_analyzer->get_root_region_id()", KORVEL_SOURCE);
    return region;
}

// Walks downstream from one fan-out of a seed and records each element for the region its own span
// lies in, not for the region of the element before it.
void GANDE_PR_KORVEL_ROUTING_NETWORK_ANALYZER::process_static(std::uint32_t start,
                                                              const HEP_DEV_CLOCK_REGION_LOOKUP& lookup)
{
    std::vector<std::uint32_t> stack{start};
    std::set<std::uint32_t> seen; // the clock fabric may reconverge
    while (!stack.empty()) {
        const std::uint32_t gid = stack.back();
        stack.pop_back();
        if (!seen.insert(gid).second) continue;
        const std::int32_t region = get_single_pr_region(gid, lookup);
        // An element without a region is not recorded, but the walk still goes on to its fan-outs.
        if (region != TUSKARN::INVALID_ID) add_node_gid_to_region(gid, region, &KORVEL_STATIC_RULES);
        // Clock-region elements are the end of the static step: they are recorded, but what lies
        // below them is not followed.
        if (m_node_queries->get_routing_element_enum(gid) == KORVEL_KIND_CLOCK_REGION) continue;
        std::vector<std::uint32_t> fanouts(m_node_queries->begin_fanout_gids(gid), m_node_queries->end_fanout_gids(gid));
        stack.insert(stack.end(), fanouts.rbegin(), fanouts.rend());
    }
}

void GANDE_PR_KORVEL_ROUTING_NETWORK_ANALYZER::create_signal_rowclk_usages_from_global_routing()
{
    s_korvel_debug_high = cfg_is_on("gande_pr_routing_network_debug_high", false);
    HEP_DEV_CLOCK_REGION_LOOKUP lookup;
    // Must be loaded before the first process_static call, which asks it for the span of each
    // clock-region element.
    lookup.load_clock_region_mapping_from_molp(m_owner->get_place_info(), m_route_info, 3,
                                               m_chip_db_entry->get_user_family_enum());
    const FOM::FOREST<int, int>* blc =
        m_networks != nullptr ? m_networks->blc() : m_chip_db_entry->get_blc_re_network();
    // A local adapter on the same route info turns the BLC network's node data into gids.
    JEX_MOLP_INTERFACE adapter;
    adapter.set_route_info(m_route_info);
    std::vector<std::uint32_t> seeds;
    for (int root = blc->first_root(); root != FOM::FOREST<int, int>::NONE; root = blc->next_sibling(root)) {
        // Leaves from left to right.
        std::vector<int> stack{root};
        while (!stack.empty()) {
            const int node = stack.back();
            stack.pop_back();
            // Only leaves can be seeds; an inner node of the seed kind is passed over.
            if (blc->first_child(node) == FOM::FOREST<int, int>::NONE) {
                const std::uint32_t gid = adapter.get_gid(blc->data(node));
                if (m_node_queries->get_routing_element_enum(gid) == KORVEL_KIND_STATIC_SEED) seeds.push_back(gid);
                continue;
            }
            std::vector<int> children;
            for (int c = blc->first_child(node); c != FOM::FOREST<int, int>::NONE; c = blc->next_sibling(c))
                children.push_back(c);
            stack.insert(stack.end(), children.rbegin(), children.rend());
        }
    }
    // Seeds go to the root region, and each fan-out then starts a walk with its own seen set. An
    // element reached from two fan-outs is therefore recorded again in the second walk.
    for (std::uint32_t gid : seeds) {
        add_node_gid_to_region(gid, m_root_region, &KORVEL_STATIC_RULES);
        if (m_node_queries->get_routing_element_enum(gid) == KORVEL_KIND_CLOCK_REGION) continue;
        for (auto it = m_node_queries->begin_fanout_gids(gid); it != m_node_queries->end_fanout_gids(gid); ++it) {
            gande_debug_printf_if(s_korvel_debug_high, "GANDE process static: %lld \t %s", static_cast<long long>(gid),
                                  m_route_info->get_name(*it).c_str());
            process_static(*it, lookup);
        }
    }
}

// ---- passes -------------------------------------------------------------------

void GANDE_PR_KORVEL_ROUTING_NETWORK_ANALYZER::attribute_bits_for_all_used_dims(int pass)
{
    // Passes count from 1, so 0 is refused like any other number.
    if (pass == 1) pr_pass();
    else if (pass == 2) global_pass();
    else GANDE_INTERNAL_ERROR("Unhandled", KORVEL_SOURCE);
}

// Treats each root of m_crf as one net: the PR region of the atom driving it is given to the whole
// tree below.
void GANDE_PR_KORVEL_ROUTING_NETWORK_ANALYZER::pr_pass()
{
    if (m_crf == nullptr) GANDE_INTERNAL_ERROR("m_crf", KORVEL_SOURCE);
    // May be null. It is checked only when a root really needs it, so an empty or wholly skipped
    // forest passes without the utility.
    const GANDE_TOV_PR_UTILITY* pr_util = GANDE_TOV_PR_UTILITY::get_existing_instance();
    for (int root = m_crf->first_root(); root != FOM::FOREST<int, int>::NONE; root = m_crf->next_sibling(root)) {
        const std::uint32_t gid = m_adapter->get_gid(m_crf->data(root));
        bool skip = false;
        for (int c = m_crf->first_child(root); c != FOM::FOREST<int, int>::NONE && !skip; c = m_crf->next_sibling(c))
            skip = m_node_queries->get_routing_element_enum(m_adapter->get_gid(m_crf->data(c))) == KORVEL_KIND_1931;
        if (skip) continue;
        const KRB_ATOM_NODE* atom = get_driver_atom_of_root(gid, m_stitched_analyzer.get(), *m_atom_map);
        if (pr_util == nullptr) GANDE_INTERNAL_ERROR("pr_util", KORVEL_SOURCE);
        // The query takes an unsigned out parameter, so INVALID_ID is cast on the way in and the
        // result cast back below.
        std::uint32_t region = static_cast<std::uint32_t>(TUSKARN::INVALID_ID);
        const std::uint32_t net_kind = pr_util->get_pr_region_of_atom(atom, region);
        attribute_routing_tree(m_node_queries, m_crf, m_adapter.get(), this, root, net_kind,
                               static_cast<std::int32_t>(region), &KORVEL_PR_PASS_RULES);
    }
}

void GANDE_PR_KORVEL_ROUTING_NETWORK_ANALYZER::global_pass()
{
    // Without a stitched network there are no global nets to combine, and the pass does nothing.
    const KRB_RE_STITCHED_NETWORK* network = m_stitched_network.get();
    if (network == nullptr) return;
    std::vector<int> seeds;
    for (int root = network->first_root(); root != KRB_RE_STITCHED_NETWORK::NONE; root = network->next_sibling(root)) {
        std::vector<int> stack{root};
        while (!stack.empty()) {
            const int node = stack.back();
            stack.pop_back();
            const KRB_RE_STITCHED_NETWORK_NODE& data = network->data(node);
            // The test for a routing element comes first, because only then is low() turned into a
            // gid.
            if (data.is_routing_element() &&
                m_node_queries->get_routing_element_enum(m_adapter->get_gid(static_cast<int>(data.low()))) ==
                    KORVEL_KIND_CLOCK_REGION)
                seeds.push_back(node);
            // The search also goes on below a seed, so a clock-region node nested under another
            // becomes a seed of its own.
            std::vector<int> children;
            for (int c = network->first_child(node); c != KRB_RE_STITCHED_NETWORK::NONE; c = network->next_sibling(c))
                children.push_back(c);
            stack.insert(stack.end(), children.rbegin(), children.rend());
        }
    }
    // The first sweep also attributes the UTPL partners, the second does not. A UTPL leaf takes
    // its region from the shared vector, so the second sweep sees what the first wrote for all
    // seeds. Merging the loops would make the result depend on seed order.
    for (bool utpl : {true, false})
        for (int node : seeds) {
            // Fresh for each seed and sweep: port regions are compared only within one
            // clock-region element.
            std::set<std::int32_t> port_regions;
            global_region(node, port_regions, utpl);
        }
}

// Works out regions from the leaves up with an explicit stack and returns that of the start node.
// Leaves get theirs from an atom port or the shared vector, and an inner node combines those of
// its children.
std::int32_t GANDE_PR_KORVEL_ROUTING_NETWORK_ANALYZER::global_region(int start, std::set<std::int32_t>& port_regions,
                                                                     bool utpl)
{
    const KRB_RE_STITCHED_NETWORK* network = m_stitched_network.get();
    struct FRAME {
        int node;
        int child;
        std::int32_t region;
    };
    // A frame keeps the last child entered, NONE before the first, and the combination of the
    // children finished so far.
    std::vector<FRAME> stack{{start, KRB_RE_STITCHED_NETWORK::NONE, TUSKARN::INVALID_ID}};
    std::int32_t result = TUSKARN::INVALID_ID;
    bool returning = false;
    while (!stack.empty()) {
        FRAME& f = stack.back();
        const KRB_RE_STITCHED_NETWORK_NODE& data = network->data(f.node);
        const bool element = data.is_routing_element();
        const std::uint32_t gid = element ? m_adapter->get_gid(static_cast<int>(data.low())) : MOLP_ILLEGAL_GID;
        const MOLP_ELEMENT kind = element ? m_node_queries->get_routing_element_enum(gid) : 0;
        if (returning) {
            // Folds the child just finished into its parent before the next child is chosen. With
            // children B and C, the parent takes in B, enters C, takes in C and is then settled
            // itself.
            f.region = TUSKARN::UTIL::combine_region_ids_of_nodes(m_root_region, f.region, result, kind != KORVEL_KIND_PMUX);
            returning = false;
        }
        const int next =
            f.child == KRB_RE_STITCHED_NETWORK::NONE ? network->first_child(f.node) : network->next_sibling(f.child);
        if (next != KRB_RE_STITCHED_NETWORK::NONE) {
            // Stored before the push, which may move the stack and leave f dangling; nothing uses
            // f between the push and the next turn of the loop.
            f.child = next;
            stack.push_back({next, KRB_RE_STITCHED_NETWORK::NONE, TUSKARN::INVALID_ID});
            continue;
        }
        std::int32_t region = f.region;
        if (network->first_child(f.node) == KRB_RE_STITCHED_NETWORK::NONE) {
            if (data.is_atom_input_port() || data.is_atom_output_port()) {
                region = get_atom_port_region(m_root_region, data);
                if (!port_regions.count(region)) {
                    for (std::int32_t other : port_regions) {
                        // Port regions below one start must lie on one line of ancestors. Region 3
                        // with a region 7 inside it is accepted; two siblings are not, as their
                        // common ancestor is neither of them.
                        const int lca = TUSKARN::UTIL::get_lowest_common_ancestor_pr_region(region, other);
                        if (lca != region && lca != other)
                            GANDE_INTERNAL_ERROR("lca_tuskarn == iport_region || lca_tuskarn == tuskarn_id",
                                                 KORVEL_SOURCE);
                    }
                    port_regions.insert(region);
                }
            } else {
                if (!element) GANDE_INTERNAL_ERROR("is_routing_element", KORVEL_SOURCE);
                if (!KRB_RE_PR_NODE_QUERIES::is_utpl_type(kind))
                    GANDE_INTERNAL_ERROR("m_node_queries->is_utpl_type(gid_type)", KORVEL_SOURCE);
                // A UTPL leaf has no port to ask, so it takes the region recorded by earlier
                // attribution. INVALID_ID there ends in the error below.
                region = (*m_node_region)[static_cast<std::size_t>(m_route_info->get_node_id(gid))];
            }
        }
        if (region == TUSKARN::INVALID_ID) GANDE_INTERNAL_ERROR("tuskarn_id != TUSKARN::INVALID_ID", KORVEL_SOURCE);
        if (element) {
            auto bound = m_cant_be_lower_than->find(gid);
            // The bound and the region must be on one ancestor line. With bound 3 and a region 7
            // below it the node is lifted to 3; a region already above the bound stays as it is.
            if (bound != m_cant_be_lower_than->end() && bound->second != region) {
                const bool is_descendant = TUSKARN::UTIL::region_is_descendant_of(region, bound->second);
                const bool is_ancestor = TUSKARN::UTIL::region_is_descendant_of(bound->second, region);
                if (!is_ancestor && !is_descendant) GANDE_INTERNAL_ERROR("is_ancestor || is_descendant", KORVEL_SOURCE);
                if (is_descendant) region = bound->second;
            }
            const std::uint32_t partner = utpl ? m_route_info->get_utpl_partner(gid) : MOLP_ILLEGAL_GID;
            if (partner != MOLP_ILLEGAL_GID) {
                if (!KRB_RE_PR_NODE_QUERIES::is_utpl_type(m_node_queries->get_routing_element_enum(partner)))
                    GANDE_INTERNAL_ERROR("m_node_queries->is_utpl_type(get_node_element_type(utpl_gid))",
                                         KORVEL_SOURCE);
                // The partner's tree gets the region after the lift, so both sides agree. The gid
                // itself is then recorded through the free function, which leaves the partner to
                // this branch.
                attribute_pmux_tree(partner, region, &KORVEL_FOLLOW_RULES);
            }
            ::add_node_gid_to_region(m_cant_be_lower_than, m_owner, m_route_info, m_node_region, m_root_region, gid,
                                     region, &KORVEL_FOLLOW_RULES);
        }
        // Carries the settled region to the parent's fold on the next turn, or out of the method
        // when the start node was popped.
        result = region;
        returning = true;
        stack.pop_back();
    }
    return result;
}
