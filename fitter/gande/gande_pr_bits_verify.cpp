// The PR bits utility's check before the masks are written: every
// attributed routing node of the final routing lies in the mask of the
// partition whose routing holds it.
#include "fitter/gande/gande_routing_networks.h"
#include "fitter/gande/gande_pr_bits_utility.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_re_network_splitter.h"
#include "comp_tov/tov_root.h"
#include "comp_tov/tov_utils.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_pr_node_queries.h"
#include "fitter/gande/gande_debug.h"
#include "kfm_gen/gen_profile_bins.h"
#include "vlg_molp/molp_route_info.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

// Same source name as in the steps of the utility, so errors from both are reported under one
// name.
constexpr const char* VERIFY_SOURCE = "gande_pr_bits_utility";
constexpr int CATEGORY_SKIPPED_AT_ROOT = 7;

using RE_FOREST = FOM::FOREST<int, int>;

// Puts the siblings of one list (the roots when PARENT is NONE) in ascending
// order of their values.
void sort_sibling_list(RE_FOREST& network, int parent)
{
    // The ids are copied out first because the relinking below changes the sibling links this loop
    // follows.
    std::vector<int> list;
    const int first = parent == RE_FOREST::NONE ? network.first_root() : network.first_child(parent);
    for (int c = first; c != RE_FOREST::NONE; c = network.next_sibling(c)) list.push_back(c);
    if (list.size() < 2) return;
    std::sort(list.begin(), list.end(), [&](int a, int b) { return network.data(a) < network.data(b); });
    // The smallest stays linked; the others go back after it in order.
    for (std::size_t i = 1; i < list.size(); ++i) network.unlink(list[i]);
    // With the others unlinked, the smallest should have no siblings left. If it still has some, a
    // child can be detached and appended to its parent again, but a root has no parent to return
    // to, hence the error.
    if (network.prev_sibling(list[0]) != RE_FOREST::NONE || network.next_sibling(list[0]) != RE_FOREST::NONE) {
        network.unlink(list[0]);
        if (parent == RE_FOREST::NONE) GANDE_INTERNAL_ERROR("root list", VERIFY_SOURCE);
        network.append_child_node(parent, list[0]);
    }
    // Each node goes in after its predecessor in sorted order: values 7, 3, 5 leave 3 linked, then
    // 5 goes after 3 and 7 after 5.
    for (std::size_t i = 1; i < list.size(); ++i) network.insert_after(list[i - 1], list[i]);
}

// Every sibling list of the network in ascending order of node value.
void sort_network(RE_FOREST* network)
{
    // A network that does not exist is accepted and simply skipped.
    if (network == nullptr) return;
    sort_sibling_list(*network, RE_FOREST::NONE);
    for (int id : *network)
        if (network->first_child(id) != RE_FOREST::NONE) sort_sibling_list(*network, id);
}

} // namespace

// Splits the final routing by partition and compares each share with m_node_region. The three
// networks are sorted before the splitter is built on them. The splitter works on raw pointers
// into the local networks object, so it is deleted before that object goes out of scope.
void GANDE_PR_BITS_UTILITY::verify_pr_masks() const
{
    static const char* BIN = "GANDE_PR_BITS_UTILITY::verify_pr_masks";
    GEN_PROFILE_BINS::open_with_tag("GANDE", BIN);
    GANDE_ROUTING_NETWORKS networks(m_chip_db_entry, m_route_info);
    RE_FOREST* crf = networks.crf();
    RE_FOREST* blc = networks.blc();
    RE_FOREST* fcd = networks.fcd();
    sort_network(crf);
    sort_network(blc);
    sort_network(fcd);
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    if (design == nullptr) GANDE_INTERNAL_ERROR("design", VERIFY_SOURCE);
    auto* splitter = new TOV_RE_NETWORK_SPLITTER("final", crf, blc, fcd, design,
                                                 m_chip_db_entry->get_user_family_enum());
    const TOV_PARTITION* top = design->get_top_partition();
    try {
        // The walk starts with the top partition in both roles: its routing is checked against its
        // own mask.
        verify_partition_mask(design, top, top, splitter);
    } catch (...) {
        // The splitter is a plain owning pointer and the profile bin is open, so both are released
        // here before the error travels on.
        delete splitter;
        GEN_PROFILE_BINS::close(BIN);
        throw;
    }
    delete splitter;
    GEN_PROFILE_BINS::close(BIN);
}

// Checks one partition's share of the routing, then descends into its children. The partition
// argument is the one whose routing is read; mask_partition is its nearest PR partition going
// upwards, or the top, whose mask must hold that routing.
void GANDE_PR_BITS_UTILITY::verify_partition_mask(const TOV_DESIGN* design, const TOV_PARTITION* mask_partition,
                                                  const TOV_PARTITION* partition,
                                                  const TOV_RE_NETWORK_SPLITTER* splitter) const
{
    if (partition == nullptr) GANDE_INTERNAL_ERROR("partition", VERIFY_SOURCE);
    if (splitter == nullptr) GANDE_INTERNAL_ERROR("splitter", VERIFY_SOURCE);
    if (mask_partition == nullptr) GANDE_INTERNAL_ERROR("mask_partition", VERIFY_SOURCE);
    if (!(mask_partition->is_top() || mask_partition->is_pr_partition()))
        GANDE_INTERNAL_ERROR("mask_partition->is_top() || mask_partition->is_pr_partition()", VERIFY_SOURCE);
    // The splitter hands a partition's share as (BLC, CRF, FCD): the BLC
    // share is the first.
    const std::vector<std::unique_ptr<RE_FOREST>> shares = splitter->get_re_networks_for_partition(partition);
    const RE_FOREST* blc = shares.empty() ? nullptr : shares[0].get();
    // A partition without a share is not an error, and its children are still visited.
    if (blc != nullptr) {
        for (int id : *blc) {
            const int node = blc->data(id);
            const MOLP_GID gid = m_route_info->get_global_id(node);
            const auto element = static_cast<MOLP_ELEMENT>(m_node_queries->get_routing_element_enum(gid));
            // Nodes that are not routing elements, and block ports, are outside this comparison.
            if (!m_node_queries->is_routing_element_kind(element) || m_node_queries->is_block_port_kind(element))
                continue;
            // In a PR partition's share, a root node of this category is let through without
            // comparing owners; the same category further down the tree, or in the top's share, is
            // still checked.
            if (blc->parent(id) == RE_FOREST::NONE && mask_partition->is_pr_partition() &&
                m_node_queries->get_element_category(element) == CATEGORY_SKIPPED_AT_ROOT)
                continue;
            // Guards the table lookup below; the cast is reached only after the negative case has
            // been ruled out.
            if (node < 0 || static_cast<std::size_t>(node) >= m_node_region.size())
                throw std::out_of_range("invalid vector<T> subscript");
            const int region = m_node_region[static_cast<std::size_t>(node)];
            // An unattributed node (-1) counts as owned by the top. It therefore passes in the
            // top's share but fails in that of a PR partition.
            const TOV_PARTITION* owner = region == -1 || region == m_root_region_id
                                             ? design->get_top_partition()
                                             : TOV_UTILS::get_partition_for_tuskarn(design, region);
            if (owner != mask_partition) {
                char text[4096];
                // snprintf cuts long partition names at the buffer size and still ends the text
                // with a terminator.
                std::snprintf(text, sizeof text,
                              "Node with gid %u belongs to the routing for partition \"%s\" but is in the mask for "
                              "partition \"%s\"",
                              gid, mask_partition->get_name().c_str(), owner != nullptr ? owner->get_name().c_str() : "");
                GANDE_INTERNAL_ERROR(text, VERIFY_SOURCE);
            }
        }
    }
    // A PR child starts a mask of its own, while any other child inherits the current one: with a
    // PR partition A holding an ordinary partition B, the routing of B is checked against A.
    for (TOV_PARTITION* child : partition->get_children())
        verify_partition_mask(design, child->is_pr_partition() ? child : mask_partition, child, splitter);
}
