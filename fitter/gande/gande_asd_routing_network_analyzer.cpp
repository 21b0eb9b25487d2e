/*
 * Walks each tree of the chip's CRF routing forest from the driver's root element to the sinks and
 * records, for every element reached, the regions of the nets' ends. Both analysers work in
 * post-order: leaves look up the partitions of their sinks, each finished element is recorded with
 * the regions gathered below it, and those regions then pass to its parent. They differ in how the
 * driver counts: the inclusive one adds its region at the root alone, the default one combines it
 * with each sink at the leaf. An explicit stack replaces recursion, so deep trees do not use up
 * the call stack.
 */
#include "fitter/gande/gande_asd_routing_network_analyzer.h"

#include "db_jex/jex_stitched_network.h"
#include "db_jex/jex_stitched_re_network_analyzer.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_pr_node_queries.h"
#include "db_zij/zij_scribe.h"
#include "fitter/gande/gande_asd_bits_utility.h"
#include "fitter/gande/gande_asd_utility.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_tov_pr_utility_impl.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"

#include <vector>

namespace {

constexpr const char* ASD_ROUTING_SOURCE = "gande_asd_bits_utility";
constexpr int SPINE_TAP_KIND = 318;
// Held in 64 bits so that it differs from every 32-bit partition id, including one with all bits
// set.
constexpr std::int64_t NO_PARTITION = -1;

// Ends the top frame of a post-order walk: its regions go to its parent's,
// or, for the walk's first node, to REGIONS (true: the walk is done).
template <typename FRAME> bool pop_frame(std::vector<FRAME>& stack, std::set<int>& regions)
{
    // The last frame is left on the stack with its set moved out, so the caller has to stop when
    // this returns true.
    if (stack.size() == 1) {
        regions = std::move(stack.back().regions);
        return true;
    }
    // The set is moved out before the pop, which destroys the frame that owns it. If a child ends
    // with regions 2 and 3 and its parent already holds 1 and 2, the parent goes on with 1, 2 and
    // 3.
    std::set<int> done = std::move(stack.back().regions);
    stack.pop_back();
    stack.back().regions.insert(done.begin(), done.end());
    return false;
}

} // namespace

GANDE_ASD_ROUTING_ANALYZER::GANDE_ASD_ROUTING_ANALYZER(GANDE_ASD_UTILITY* asd_utility, GANDE_ASD_BITS_UTILITY* bits)
    : m_asd_utility(asd_utility), m_bits(bits)
{
    KRB_CHIP_DB_ENTRY* chip = bits->get_chip_db_entry();
    m_route_info = bits->get_route_info();
    m_node_queries = KRB_RE_PR_NODE_QUERIES::alloc_relevant_node_queries(chip->get_base_family_enum(), m_route_info);
    if (m_node_queries == nullptr) GANDE_INTERNAL_ERROR("m_node_queries", ASD_ROUTING_SOURCE);
    m_adapter = std::make_unique<JEX_MOLP_INTERFACE>();
    m_adapter->set_route_info(m_route_info);
    // m_crf points to a forest obtained from m_networks, so m_networks is kept for as long as the
    // walk may run.
    m_networks = std::make_unique<GANDE_ROUTING_NETWORKS>(chip, m_route_info);
    m_crf = m_networks->crf();
    m_stitched_network = jex_create_stitched_network(chip);
    // The analyser takes plain pointers to the stitched network and the adapter. Both are declared
    // before it in the class, so they are destroyed after it; keep that order when moving members.
    m_stitched_analyzer =
        std::make_unique<JEX_STITCHED_RE_NETWORK_ANALYZER>(m_stitched_network.get(), m_adapter.get(), 2, 0);
    m_atom_map = gande_pr_atom_id_map(chip->get_atom_netlist());
}

// The node queries are the one helper held by a plain owning pointer; the others release
// themselves.
GANDE_ASD_ROUTING_ANALYZER::~GANDE_ASD_ROUTING_ANALYZER() { delete m_node_queries; }

// Goes from the port's atom id to the atom and from there to its partition. An id without an atom
// is an internal error, as the element could not be given a region.
std::uint32_t GANDE_ASD_ROUTING_ANALYZER::get_partition(const KRB_RE_STITCHED_NETWORK_NODE& port) const
{
    const auto it = m_atom_map.find(static_cast<std::uint32_t>(port.get_atom_id()));
    if (it == m_atom_map.end() || it->second == nullptr) GANDE_INTERNAL_ERROR("node", ASD_ROUTING_SOURCE);
    return m_asd_utility->get_partition_of_atom(it->second);
}

// Returns one entry per sink port, so a partition appears twice when two of its ports hang on this
// element; callers put the results into sets.
std::vector<std::uint32_t> GANDE_ASD_ROUTING_ANALYZER::get_sink_partitions(std::uint32_t gid) const
{
    std::vector<KRB_RE_STITCHED_NETWORK_NODE> sinks;
    m_stitched_analyzer->get_sink_atom_ports(gid, 1, sinks);
    std::vector<std::uint32_t> partitions;
    for (const KRB_RE_STITCHED_NETWORK_NODE& sink : sinks) {
        if (!sink.is_atom_input_port()) GANDE_INTERNAL_ERROR("it->is_input_atom_port()", ASD_ROUTING_SOURCE);
        partitions.push_back(get_partition(sink));
    }
    return partitions;
}

int GANDE_ASD_ROUTING_ANALYZER::get_partition_zij_id(std::uint32_t pid) const { return m_bits->get_partition_zij_id(pid); }

const KRB_RE_STITCHED_NETWORK_NODE& GANDE_ASD_ROUTING_ANALYZER::get_source(std::uint32_t gid) const
{
    const KRB_RE_STITCHED_NETWORK_NODE* stitched_node = m_stitched_analyzer->get_stitched_node(gid);
    if (stitched_node == nullptr) GANDE_INTERNAL_ERROR("stitched_node", ASD_ROUTING_SOURCE);
    if (!stitched_node->is_atom_output_port())
        GANDE_INTERNAL_ERROR("stitched_node->is_output_atom_port()", ASD_ROUTING_SOURCE);
    return *stitched_node;
}

// Marks are added to those already in the scribe and none is removed, so an element keeps the
// regions it got from the block pass.
void GANDE_ASD_ROUTING_ANALYZER::attribute_gid_to_regions(std::uint32_t gid, const REGIONS& regions,
                                                          const char* utpl_condition)
{
    ZIJ_SCRIBE_INTERFACE* scribe = m_bits->get_scribe();
    auto record = [&](std::uint32_t id) {
        // The -1 test guards against unregistered regions, and the second test avoids marking a
        // pair again that the scribe already holds.
        for (const int zij_id : regions)
            if (zij_id != -1 && !scribe->is_routing_gid_set(id, zij_id, 0)) scribe->set_routing_gid(id, zij_id, 0);
    };
    record(gid);
    m_bits->add_to_gid_count();
    const MOLP_GID utpl = m_route_info->get_utpl_partner(gid);
    // Without a register-pipelining partner the element itself is all there is to record; with
    // one, the partner gets the same regions.
    if (utpl == MOLP_ILLEGAL_GID) return;
    const MOLP_ROUTE_ELEMENT* element = m_route_info->get_route_element(utpl);
    if (element == nullptr || !KRB_RE_PR_NODE_QUERIES::is_utpl_type(element->get_element_enum()))
        GANDE_INTERNAL_ERROR(utpl_condition, ASD_ROUTING_SOURCE);
    record(utpl);
}

// ---- the inclusive analyser -------------------------------------------------

void GANDE_ASD_ROUTING_NETWORK_ANALYZER::work()
{
    if (m_crf == nullptr) GANDE_INTERNAL_ERROR("m_crf", ASD_ROUTING_SOURCE);
    for (int root = m_crf->first_root(); root != NETWORK::NONE; root = m_crf->next_sibling(root)) {
        const std::uint32_t gid = m_adapter->get_gid(m_crf->data(root));
        const int zij_id = get_partition_zij_id(get_partition(get_source(gid)));
        // A driver in an unregistered region drops the whole tree, even if some of its sinks lie
        // in registered regions.
        if (zij_id == -1) continue;
        // The driver's region goes into the root's frame only. With a driver in region 1 and two
        // branches to sinks in regions 2 and 3, the branches get 2 and 3 and the root gets 1, 2
        // and 3.
        REGIONS regions{zij_id};
        attribute_subtree(root, regions);
    }
}

void GANDE_ASD_ROUTING_NETWORK_ANALYZER::attribute_subtree(int node, REGIONS& regions)
{
    // Post-order with an explicit stack: each frame gathers its children's
    // regions before its own element is recorded.
    struct FRAME {
        int node;
        int next_child;
        REGIONS regions;
    };
    std::vector<FRAME> stack;
    stack.push_back({node, m_crf->first_child(node), std::move(regions)});
    for (;;) {
        FRAME& top = stack.back();
        const std::uint32_t gid = m_adapter->get_gid(m_crf->data(top.node));
        // Sinks are looked up at leaves only; an inner element gets its regions from its children
        // through pop_frame.
        if (m_crf->first_child(top.node) == NETWORK::NONE) {
            for (const std::uint32_t q : get_sink_partitions(gid)) {
                const int zij_id = get_partition_zij_id(q);
                if (zij_id != -1) top.regions.insert(zij_id);
            }
        } else if (top.next_child != NETWORK::NONE) {
            const int child = top.next_child;
            // The next sibling is stored before the push, because the push may move the stack's
            // frames and leave the reference to the top one dangling. The loop then restarts and
            // fetches it anew.
            top.next_child = m_crf->next_sibling(child);
            stack.push_back({child, m_crf->first_child(child), {}});
            continue;
        }
        // Reached for a leaf, or once every child has been popped, so the set is complete at this
        // point.
        attribute_gid_to_regions(gid, top.regions, "m_node_queries->is_utpl_type(rt_el->get_element_enum())");
        if (pop_frame(stack, regions)) return;
    }
}

// ---- the default analyser ---------------------------------------------------

void GANDE_ASD_ROUTING_NETWORK_ANALYZER_1::work()
{
    if (m_crf == nullptr) GANDE_INTERNAL_ERROR("m_crf", ASD_ROUTING_SOURCE);
    for (int root = m_crf->first_root(); root != NETWORK::NONE; root = m_crf->next_sibling(root)) {
        const std::uint32_t gid = m_adapter->get_gid(m_crf->data(root));
        // The partition itself is passed down, not its scribe id, because the leaves need it to
        // find the partition common to driver and sink. A driver in an unregistered region
        // therefore does not stop the walk.
        const std::uint32_t partition = get_partition(get_source(gid));
        REGIONS regions;
        attribute_subtree_combined(root, regions, static_cast<std::int64_t>(partition));
    }
}

void GANDE_ASD_ROUTING_NETWORK_ANALYZER_1::attribute_subtree_combined(int node, REGIONS& regions,
                                                                     std::int64_t partition)
{
    struct FRAME {
        int node;
        int next_child;
        std::int64_t partition;
        REGIONS regions;
    };
    // Builds the frame for an element and settles which driver partition counts from there on.
    // Once a spine tap has replaced it with NO_PARTITION, all elements below inherit that value.
    auto frame_for = [&](int at, std::int64_t inherited) {
        const std::uint32_t gid = m_adapter->get_gid(m_crf->data(at));
        const MOLP_ROUTE_ELEMENT* element = m_route_info->get_route_element(gid);
        // Below a spine tap the driver's partition no longer counts.
        const std::int64_t p = element != nullptr && element->get_element_enum() == SPINE_TAP_KIND ? NO_PARTITION
                                                                                                  : inherited;
        return FRAME{at, m_crf->first_child(at), p, {}};
    };
    std::vector<FRAME> stack;
    stack.push_back(frame_for(node, partition));
    for (;;) {
        FRAME& top = stack.back();
        const std::uint32_t gid = m_adapter->get_gid(m_crf->data(top.node));
        if (m_crf->first_child(top.node) == NETWORK::NONE) {
            for (const std::uint32_t q : get_sink_partitions(gid)) {
                int zij_id = get_partition_zij_id(q);
                if (top.partition != NO_PARTITION) {
                    const auto p = static_cast<std::uint32_t>(top.partition);
                    const int driver_zij = get_partition_zij_id(p);
                    // Equal regions need no common partition. Otherwise the region of the
                    // partition covering both is used: a driver in region 2 and a sink in region 3
                    // under a parent in region 1 give 1 alone. Below a spine tap the same sink
                    // would give 3.
                    if (driver_zij != zij_id)
                        zij_id = get_partition_zij_id(m_asd_utility->get_common_partition(p, q));
                }
                if (zij_id != -1) top.regions.insert(zij_id);
            }
        } else if (top.next_child != NETWORK::NONE) {
            const int child = top.next_child;
            top.next_child = m_crf->next_sibling(child);
            // Copied before the push, which may move the frame that holds it.
            const std::int64_t inherited = top.partition;
            stack.push_back(frame_for(child, inherited));
            continue;
        }
        // Elements above a spine tap also receive the sink regions found below it, since the sets
        // are merged on the way up.
        attribute_gid_to_regions(gid, top.regions,
                                 "m_node_queries->is_utpl_type(get_node_element_type(utpl_gid))");
        if (pop_frame(stack, regions)) return;
    }
}
