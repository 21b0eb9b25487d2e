/*
 * Links the partitions of the current design to device regions and answers region questions about
 * partitions and atoms. The constructor fills a set of PR partition ids and a map from those ids
 * to regions; add_pr_partitions_as_regions can extend both later. Most atom queries find a
 * partition first, climb to the closest ancestor in the set and then look up its region. The PR
 * bits steps delegate to GANDE_PR_BITS_UTILITY, where attribute_pr_bits has to run before
 * finalize_pr_bits, which commits the masks and destroys that helper.
 */
#include "fitter/gande/gande_tov_pr_utility_impl.h"

#include "comp_tov/tov_root.h"
#include "comp_tov/tov_utils.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_pr_bits_utility.h"
#include "kfm_gen/gen_process.h"
#include "legality_tuskarn/tuskarn_manager.h"

namespace {

constexpr const char* PR_UTIL_SOURCE = "fitter/gande/gande_tov_pr_utility";
// Region ids are unsigned here while TUSKARN ids are signed, so the invalid id is cast once for
// comparisons. The -1 named in the header appears as 4294967295 in this type.
constexpr std::uint32_t PR_INVALID_REGION = static_cast<std::uint32_t>(TUSKARN::INVALID_ID);

// Owns the utility. Pointers handed out earlier dangle once get_new_instance or destroy_instance
// has run.
GANDE_TOV_PR_UTILITY* s_singleton_pr_util = nullptr;

TOV_DESIGN* pr_current_design() { return TOV_ROOT::get()->get_design(""); }

// A null atom, or a name the design has no partition for, falls back to the top partition. Atoms
// in the top netlist rely on this, since they have no parent blackbox to pass.
TOV_PARTITION* pr_partition_of_atom(const TOV_DESIGN* design, const KRB_ATOM_NODE* atom)
{
    if (design == nullptr) return nullptr;
    if (atom == nullptr) return design->get_top_partition();
    TOV_PARTITION* p = design->get_partition(atom->get_instance_name());
    return p != nullptr ? p : design->get_top_partition();
}

// The partition's closest ancestor (itself first) that the partition
// library calls reconfigurable; null when none.
const TOV_PARTITION* closest_pr_partition(const TOV_PARTITION* p)
{
    // Asks each partition itself instead of m_pr_partitions, so it also finds a PR partition for
    // which the constructor saw no region. climb_to_pr_partition would pass over that one.
    for (; p != nullptr; p = p->get_parent())
        if (p->is_pr_partition()) return p;
    return nullptr;
}

std::uint32_t pr_root_region() { return static_cast<std::uint32_t>(TUSKARN::MANAGER::get()->get_root_region_id()); }

} // namespace

// ---- singleton ------------------------------------------------------------

GANDE_TOV_PR_UTILITY* GANDE_TOV_PR_UTILITY::get_new_instance()
{
    GANDE_PR_BITS_UTILITY::destroy_instance();
    delete s_singleton_pr_util;
    // Cleared before the new object is built, so get_existing_instance gives null during
    // construction instead of a deleted object.
    s_singleton_pr_util = nullptr;
    if (s_singleton_pr_util != nullptr) GANDE_INTERNAL_ERROR("s_singleton_pr_util == NULL", PR_UTIL_SOURCE);
    s_singleton_pr_util = new GANDE_TOV_PR_UTILITY_IMPL();
    return s_singleton_pr_util;
}

GANDE_TOV_PR_UTILITY* GANDE_TOV_PR_UTILITY::get_existing_instance() { return s_singleton_pr_util; }

void GANDE_TOV_PR_UTILITY::destroy_instance()
{
    GANDE_PR_BITS_UTILITY::destroy_instance();
    // Deleting null does nothing, so this step also holds when no utility was made or it is
    // already gone.
    delete s_singleton_pr_util;
    s_singleton_pr_util = nullptr;
}

// ---- construction ---------------------------------------------------------

GANDE_TOV_PR_UTILITY_IMPL::GANDE_TOV_PR_UTILITY_IMPL()
{
    const TOV_DESIGN* design = pr_current_design();
    // Without a design or its namespace both containers stay empty, and region lookups answer with
    // the invalid region.
    if (design == nullptr || design->get_namespace() == nullptr) return;
    for (const TUSKARN::REGION& region : TUSKARN::MANAGER::get()->regions()) {
        if (region.ignored || region.members.empty()) continue;
        // Only the first member name of a region is used to find its partition. That partition has
        // to be a PR partition itself; a PR ancestor is not enough.
        const ZAL_INSTANCE_NAME* member = design->get_namespace()->get_instance_name(region.members.front());
        if (member == nullptr) continue;
        const TOV_PARTITION* partition = design->get_partition(member);
        if (partition == nullptr || !partition->is_pr_partition()) continue;
        const auto pid = static_cast<std::uint32_t>(partition->get_id());
        // The set and the map are filled together. get_atom_pr_region and get_pr_region_of_atom
        // raise an internal error if an id in the set has no region.
        m_pr_partitions.insert(pid);
        m_region_map.insert(pid, static_cast<std::uint32_t>(region.id));
    }
}

// ---- queries --------------------------------------------------------------

bool GANDE_TOV_PR_UTILITY_IMPL::climb_to_pr_partition(const TOV_PARTITION* start, std::uint32_t& pid) const
{
    // The start partition counts too, and pid is written only on success. With partition 9 inside
    // 5 inside 1 and only 5 in the set, starting at 9 skips 9 and gives 5.
    for (const TOV_PARTITION* p = start; p != nullptr; p = p->has_parent() ? p->get_parent() : nullptr) {
        if (m_pr_partitions.count(static_cast<std::uint32_t>(p->get_id()))) {
            pid = static_cast<std::uint32_t>(p->get_id());
            return true;
        }
    }
    return false;
}

bool GANDE_TOV_PR_UTILITY_IMPL::get_pr_pid_of_blackbox(const KRB_ATOM_NODE* blackbox, std::uint32_t& pid) const
{
    return climb_to_pr_partition(pr_partition_of_atom(pr_current_design(), blackbox), pid);
}

bool GANDE_TOV_PR_UTILITY_IMPL::get_pr_pid_of_node(const KRB_ATOM_NODE* atom, std::uint32_t& pid) const
{
    gen_hack_warning(PR_UTIL_SOURCE, __LINE__, "fitter team", 0, "Make get_pr_pid_of_node simpler");
    // The atom is judged by the blackbox around the netlist that holds it, not by its own name. A
    // blackbox atom thus belongs to the partition it sits in, not to the one it contains. A null
    // atom or a netlist without a parent box leads to the top partition.
    const KRB_ATOM_NETLIST* netlist = atom != nullptr ? atom->get_parent_netlist() : nullptr;
    const KRB_ATOM_NODE* box = netlist != nullptr ? netlist->get_parent_blackbox() : nullptr;
    return get_pr_pid_of_blackbox(box, pid);
}

bool GANDE_TOV_PR_UTILITY_IMPL::any_pr_partitions() const
{
    gen_hack_warning(PR_UTIL_SOURCE, __LINE__, "fitter team", 0,
                     "any_pr_partitions returns true if the design has any PR or COTS partitions");
    return !m_pr_partitions.empty();
}

bool GANDE_TOV_PR_UTILITY_IMPL::is_pid_in_pr_partition(std::uint32_t pid) const
{
    const TOV_DESIGN* design = pr_current_design();
    // The id that was found is dropped; only the success of the climb matters here.
    std::uint32_t found = 0;
    return design != nullptr && climb_to_pr_partition(design->get_partition_by_id(static_cast<int>(pid)), found);
}

// Starts from the netlist's own state and can only go from true to false. A modifiable child
// partition outside the PR partitions makes the answer false, while a modifiable one inside a PR
// partition is ignored. A null netlist gives false.
bool GANDE_TOV_PR_UTILITY_IMPL::is_static_netlist_read_only(const KRB_ATOM_NETLIST* netlist) const
{
    if (netlist == nullptr) return false;
    bool read_only = !netlist->is_modifiable();
    const TOV_DESIGN* design = pr_current_design();
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        const KRB_ATOM_BLACKBOX* box = atom->cast_to_blackbox();
        if (box == nullptr) continue;
        const KRB_ATOM_NETLIST* child = box->get_child_netlist();
        const TOV_PARTITION* partition = design != nullptr ? design->get_partition(atom->get_instance_name()) : nullptr;
        // Boxes that are no partition of their own, or that have no child netlist, have no say in
        // the result.
        if (partition == nullptr || child == nullptr) continue;
        if (!is_pid_in_pr_partition(static_cast<std::uint32_t>(partition->get_id())) && child->is_modifiable())
            read_only = false;
    }
    return read_only;
}

std::uint32_t GANDE_TOV_PR_UTILITY_IMPL::get_pr_region_of_partition(std::uint32_t pid) const
{
    return m_region_map.find(pid).value_or(PR_INVALID_REGION);
}

bool GANDE_TOV_PR_UTILITY_IMPL::is_pr_partition_input_wirelut(const KRB_ATOM_NODE* atom) const
{
    return TOV_UTILS::is_pr_partition_input_wirelut(atom);
}

bool GANDE_TOV_PR_UTILITY_IMPL::is_pr_partition_output_wirelut(const KRB_ATOM_NODE* atom) const
{
    return TOV_UTILS::is_pr_partition_output_wirelut(atom);
}

bool GANDE_TOV_PR_UTILITY_IMPL::is_in_leaf_pr_partition(const KRB_ATOM_NODE* atom) const
{
    // Finds the partition by the atom's own name, unlike get_pr_pid_of_node, which goes through
    // the enclosing box.
    const TOV_PARTITION* pr = closest_pr_partition(pr_partition_of_atom(pr_current_design(), atom));
    if (pr == nullptr) return false;
    // The iteration has to start below pr, since meeting pr itself would make every answer false.
    // With PR partition B inside PR partition A, atoms directly in A give false and atoms in B
    // give true.
    for (TOV_PARTITION_TREE_ITERATOR it = pr->begin_sub_tree(), end = pr->end_sub_tree(); it != end; ++it)
        if ((*it)->is_pr_partition()) return false;
    return true;
}

// The wire-LUT tests come before the general PR case because an output wire-LUT is charged to the
// surroundings of its partition. Take B with region 7 inside A with region 3, both PR partitions:
// an input wire-LUT of B gets 7 and an output one gets 3, before the final mapping.
std::uint32_t GANDE_TOV_PR_UTILITY_IMPL::get_pr_region_of_atom(const KRB_ATOM_NODE* atom, std::uint32_t& region) const
{
    const bool leaf = is_in_leaf_pr_partition(atom);
    std::uint32_t kind = 0;
    std::uint32_t pid = 0;
    if (is_pr_partition_input_wirelut(atom)) {
        if (!get_pr_pid_of_node(atom, pid)) GANDE_INTERNAL_ERROR("is_pr", PR_UTIL_SOURCE);
        region = get_pr_region_of_partition(pid);
        gande_debug_printf("Input wirelut %s is in partition %d", atom->get_instance_name()->get_short_hpath().c_str(),
                           static_cast<int>(pid));
        kind = leaf ? 1 : 0;
    } else if (is_pr_partition_output_wirelut(atom)) {
        const TOV_PARTITION* p = pr_partition_of_atom(pr_current_design(), atom);
        // Starting at the parent leaves out the wire-LUT's own partition. The climb ends at the
        // next PR partition, or at the top, which means the root region. The kind stays 0 even for
        // a leaf partition.
        p = p != nullptr ? p->get_parent() : nullptr;
        while (p != nullptr && !p->is_top() && !p->is_pr_partition()) p = p->get_parent();
        region = p != nullptr && !p->is_top() ? get_pr_region_of_partition(static_cast<std::uint32_t>(p->get_id()))
                                              : pr_root_region();
    } else if (get_pr_pid_of_node(atom, pid)) {
        region = get_pr_region_of_partition(pid);
        kind = leaf ? 1 : 0;
    } else if (atom != nullptr && atom->is_clkbuf()) {
        // Reached only by clock buffers outside the PR partitions, as the branch before takes the
        // others. The early return is needed because the check below treats an invalid region as
        // an internal error.
        region = PR_INVALID_REGION;
        return 2;
    } else {
        region = pr_root_region();
    }
    if (region == PR_INVALID_REGION) GANDE_INTERNAL_ERROR("*pr_region!=TUSKARN::INVALID_ID", PR_UTIL_SOURCE);
    // Callers get the mapped id, not the one stored in m_region_map; a region without a mapping
    // becomes the root region.
    const int mapped = TUSKARN::UTIL::get_pr_tuskarn_id(static_cast<int>(region));
    region = mapped == TUSKARN::INVALID_ID ? pr_root_region() : static_cast<std::uint32_t>(mapped);
    return kind;
}

void GANDE_TOV_PR_UTILITY_IMPL::add_pr_partitions_as_regions()
{
    const TOV_DESIGN* design = pr_current_design();
    if (design == nullptr) return;
    for (const TOV_PARTITION* p : design->get_pr_partitions()) {
        const auto pid = static_cast<std::uint32_t>(p->get_id());
        m_pr_partitions.insert(pid);
        // The partition id serves as the region id, so partition 12 owns region 12. Entries from
        // the constructor are not cleared first.
        m_region_map.insert(pid, pid);
    }
}

// ---- steps of the PR bits utility -------------------------------------------
// Only designs with PR partitions other than COTS ones have region bits.

namespace {
// Tested before each use of GANDE_PR_BITS_UTILITY below, so a design without such partitions does
// not even ask for its instance.
bool pr_bits_apply() { return TOV_UTILS::has_any_non_cots_pr_partitions(pr_current_design()); }
} // namespace

std::uint32_t GANDE_TOV_PR_UTILITY_IMPL::get_gid_tile_region(std::uint64_t gid) const
{
    if (!pr_bits_apply()) return PR_INVALID_REGION;
    // The helper takes 32-bit ids, so the upper half of gid is dropped here.
    return static_cast<std::uint32_t>(
        GANDE_PR_BITS_UTILITY::get_instance()->get_gid_tile_region(static_cast<std::uint32_t>(gid)));
}

bool GANDE_TOV_PR_UTILITY_IMPL::get_pr_hslp_flag() const
{
    return pr_bits_apply() && GANDE_PR_BITS_UTILITY::get_instance()->get_hslp_flag();
}

void GANDE_TOV_PR_UTILITY_IMPL::attribute_pr_bits()
{
    if (!pr_bits_apply()) return;
    GANDE_PR_BITS_UTILITY* bits = GANDE_PR_BITS_UTILITY::get_instance();
    // The mask mode has to be set before work, which runs with it.
    bits->set_mask_mode(0);
    bits->work();
}

void GANDE_TOV_PR_UTILITY_IMPL::finalize_pr_bits()
{
    if (!pr_bits_apply()) return;
    // The masks are committed first, since the helper that holds them is destroyed right after.
    GANDE_PR_BITS_UTILITY::get_instance()->commit_masks();
    GANDE_PR_BITS_UTILITY::destroy_instance();
}

// ---- atom-id map ------------------------------------------------------------

std::map<std::uint32_t, KRB_ATOM_NODE*> gande_pr_atom_id_map(const KRB_ATOM_NETLIST* netlist)
{
    // Built once so that record_routing_power_tiles can look up the driver of each tree by id. The
    // map borrows the atoms and is valid only while the netlist keeps them; a null netlist gives
    // an empty map.
    std::map<std::uint32_t, KRB_ATOM_NODE*> map;
    if (netlist == nullptr) return map;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL))
        map.emplace(static_cast<std::uint32_t>(atom->get_id()), atom);
    return map;
}
