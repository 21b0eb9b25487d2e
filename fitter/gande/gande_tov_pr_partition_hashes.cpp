// Programming-file ids of partitions that hold reconfigurable partitions:
// a SHA-256 digest over the partition's region mask, the places of the
// wire-LUTs on the boundaries of its child PR partitions and the clock
// routing that enters it. Compiled partitions get theirs stored in their
// netlist; preserved ones have theirs read back and checked.
#include "fitter/gande/gande_tov_pr_utility_impl.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "comp_tov/tov_utils.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_r9w/r9w_directives.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_pr_bits_utility.h"
#include "fitter/gande/gande_pr_pof_utility.h"
#include "kfm_blix/blix.h"
#include "kfm_vek/vek_sha256.h"

#include <algorithm>
#include <vector>

namespace {

constexpr const char* HASH_SOURCE = "gande_tov_pr_utility";

// "<port name><wire-LUT location>" of a boundary terminal whose wire-LUT
// location is recorded.
template <typename TERM>
void add_wirelut_item(const R9W_INTERFACE* r9w, const KRB_ATOM_BLACKBOX* box, const TERM* term, BLIX key,
              std::vector<std::string>& items)
{
    // A terminal without a recorded location adds nothing to the digest. Otherwise port name and
    // location are joined, so port "d" at "X1" gives "dX1" and moving the wire-LUT changes the
    // item.
    const BLIX location = r9w->get_port_metadata(R9W_TERM_KEY::of(term), key);
    if (location.is_null()) return;
    items.push_back(box->get_port_by_index(box->get_index(term)) + location.cname());
}

} // namespace

// Extends initial_hash, the region's digest, with the wire-LUT places on the boundaries of the PR
// partitions directly inside p. The items are gathered first, sorted and only then fed in. Without
// any items a digest is still produced, resting on initial_hash alone. P must be the top or hold
// PR partitions, and both the incoming and the resulting digest must have the full digest length.
std::string GANDE_TOV_PR_UTILITY_IMPL::generate_wirelut_location_hash(const TOV_PARTITION* p,
                                                                      const std::string& initial_hash)
{
    if (!(p->is_top() || p->has_pr_sub_partitions()))
        GANDE_INTERNAL_ERROR("p->is_top() || p->has_pr_sub_partitions()", HASH_SOURCE);
    gande_debug_printf("Generating wirelut location hash for '%s'", p->get_name().c_str());
    const R9W_INTERFACE* r9w = R9W_INTERFACE::get_instance();
    if (r9w == nullptr) GANDE_INTERNAL_ERROR("Unable to get the R9W_INTERFACE", HASH_SOURCE);
    if (initial_hash.size() != VEK_SHA256::DIGEST_LENGTH)
        GANDE_INTERNAL_ERROR("initial_hash.length() == SHA256_DIGEST_LENGTH", HASH_SOURCE);
    VEK_SHA256 context(initial_hash);

    const TOV_DESIGN* design = p->get_design();
    std::vector<const KRB_ATOM_BLACKBOX*> boxes;
    for (TOV_PARTITION* child : design->get_pr_partitions()) {
        TOV_PARTITION* parent = child->get_parent();
        // The search for the holder starts at the child's parent, so that the child is not taken
        // as its own holder. With PR "b" inside PR "a" inside the top, "b" counts for "a" and "a"
        // counts for the top, but "b" does not count for the top.
        const TOV_PARTITION* holder = parent != nullptr ? TOV_UTILS::get_containing_pr_partition_or_top(parent) : nullptr;
        if (holder == nullptr || holder->get_id() != p->get_id()) continue;
        gande_debug_printf("Partition '%s' is encompassed by '%s'", child->get_name().c_str(), p->get_name().c_str());
        const KRB_ATOM_NETLIST* netlist = child->get_netlist();
        // The boundary terminals belong to the blackbox that stands for the child in its parent. A
        // child without a netlist or without that blackbox contributes nothing.
        if (netlist != nullptr && netlist->get_parent_blackbox() != nullptr) boxes.push_back(netlist->get_parent_blackbox());
    }
    const BLIX key = BLIX::use(4u, "WIRELUT_LOCATION");
    std::vector<std::string> items;
    for (const KRB_ATOM_BLACKBOX* box : boxes) {
        for (const KRB_ATOM_ITERM* iterm : box->iterms()) add_wirelut_item(r9w, box, iterm, key, items);
        for (const KRB_ATOM_OTERM* oterm : box->oterms()) add_wirelut_item(r9w, box, oterm, key, items);
    }
    // Byte order, so neither terminal nor partition order matters.
    std::sort(items.begin(), items.end());
    for (const std::string& item : items) context.update(item);
    std::string digest;
    if (!context.finish(&digest))
        GANDE_INTERNAL_ERROR("Failed to generate the SHA256 hash based on the PR partition's r9w constraints.",
                             HASH_SOURCE);
    if (digest.size() != VEK_SHA256::DIGEST_LENGTH)
        GANDE_INTERNAL_ERROR("sha_str.size() == SHA256_DIGEST_LENGTH", HASH_SOURCE);
    return digest;
}

// Walks the region digests and handles each region's partition separately, so the unordered map's
// order does not enter any digest. Designs to which the digests don't apply, or without a suitable
// PR partition, are left alone before the region hashes are computed.
void GANDE_TOV_PR_UTILITY_IMPL::set_partition_hashes()
{
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    if (!GANDE_PR_POF_UTILITY::digests_apply(design)) {
        gande_debug_printf("PR POF ID Hashes are only applied to G10 and beyond");
        return;
    }
    if (!TOV_UTILS::has_any_non_cots_pr_partitions(design)) return;
    const std::unordered_map<int, std::string> region_hashes =
        GANDE_PR_BITS_UTILITY::get_instance()->generate_sha256_hash_for_pr_regions();
    for (const auto& [region, region_hash] : region_hashes) {
        TOV_PARTITION* partition = TOV_UTILS::get_partition_for_tuskarn(design, region);
        // Regions without a partition are skipped, as are partitions that hold no PR partitions;
        // this also meets the precondition of generate_wirelut_location_hash.
        if (partition == nullptr || !partition->has_pr_sub_partitions()) continue;
        KRB_ATOM_NETLIST* netlist = partition->get_netlist();
        if (netlist != nullptr && netlist->is_modifiable()) {
            // The digest is built in a chain: the region hash seeds the wire-LUT hash, and the
            // clock routing is then worked into that same string. The id must be stored last,
            // since a value taken earlier would lack the clock routing.
            std::string bbox_hash = generate_wirelut_location_hash(partition, region_hash);
            GANDE_PR_BITS_UTILITY::get_instance()->update_hash_with_clock_routing(partition, bbox_hash);
            if (bbox_hash.size() != VEK_SHA256::DIGEST_LENGTH)
                GANDE_INTERNAL_ERROR("bbox_hash.size() == SHA256_DIGEST_LENGTH", HASH_SOURCE);
            gande_debug_printf("Setting the hash for partition '%s'", partition->get_name().c_str());
            GANDE_PR_POF_UTILITY::set_prpof_id(netlist, bbox_hash);
        } else {
            std::string recovered_hash;
            GANDE_PR_POF_UTILITY::check_prpof_id(netlist, recovered_hash);
            // An empty id is accepted for a preserved partition; one that is present must have the
            // full digest length.
            if (!(recovered_hash.empty() || recovered_hash.size() == VEK_SHA256::DIGEST_LENGTH))
                GANDE_INTERNAL_ERROR("recovered_hash.empty() || (recovered_hash.size() == SHA256_DIGEST_LENGTH)",
                                     HASH_SOURCE);
        }
    }
}
