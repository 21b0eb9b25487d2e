/*
 * Keeps the tree of device regions and answers which partial-reconfiguration region applies to a
 * region, a grid point, an atom or a table row. Regions sit in one vector and name their parent by
 * id, so the queries climb through get_region until they meet the root or an unknown id. UTIL has
 * no state of its own and reads the tree from the MANAGER singleton, so regions must be added
 * before they are asked about. Nothing here locks, so changes to the tree must not overlap with
 * queries.
 */
#include "legality_tuskarn/tuskarn_manager.h"

#include "db_krb_atom/krb_atom_node.h"
#include "legality_tuskarn/tuskarn_pr_bits_utility.h"
#include "vlg_yust/yust_utility.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"

namespace TUSKARN {

MANAGER* MANAGER::get()
{
    static MANAGER manager;
    return &manager;
}

int MANAGER::add_floating_region(int id, const std::string& name, const std::string& partition_name)
{
    m_floating_regions.emplace_back(id, name, partition_name);
    return static_cast<int>(m_floating_regions.size()) - 1;
}

int MANAGER::add_region(const std::string& name, int parent, std::vector<std::string> members, bool is_pr, int x1,
                        int y1, int x2, int y2, bool ignored)
{
    if (parent == INVALID_ID) parent = get_root_region_id();
    // The parent must already exist, so its id is smaller than the new one and no cycle can form.
    // When the manager has no root region, a parent of -1 stays -1 and the region is refused here.
    if (get_region(parent) == nullptr) return INVALID_ID;
    REGION region;
    // Ids start at 1 because 0 is the root, which is not in the vector. get_region relies on id n
    // being at index n - 1.
    region.id = static_cast<int>(m_regions.size()) + 1;
    region.parent = parent;
    region.name = name;
    region.members = std::move(members);
    region.ignored = ignored;
    region.is_pr = is_pr;
    region.x1 = x1;
    region.y1 = y1;
    region.x2 = x2;
    region.y2 = y2;
    m_regions.push_back(std::move(region));
    return m_regions.back().id;
}

const REGION* MANAGER::get_region(int id) const
{
    static const REGION root = [] {
        REGION r;
        r.id = 0;
        r.name = "root";
        r.x2 = r.y2 = 1 << 30;
        return r;
    }();
    if (id == 0) return &root;
    if (id < 1 || id > static_cast<int>(m_regions.size())) return nullptr;
    // This points into the vector, so it must not be kept across add_region, which may reallocate,
    // or a reset.
    return &m_regions[static_cast<std::size_t>(id) - 1];
}

bool UTIL::is_descendant(int region, int ancestor)
{
    const MANAGER* m = MANAGER::get();
    if (m->get_region(ancestor) == nullptr) return false;
    for (const REGION* r = m->get_region(region); r != nullptr; r = r->id == 0 ? nullptr : m->get_region(r->parent))
        if (r->id == ancestor) return true;
    return false;
}

int UTIL::get_pr_tuskarn_id(int region)
{
    const MANAGER* m = MANAGER::get();
    for (const REGION* r = m->get_region(region); r != nullptr; r = m->get_region(r->parent)) {
        if (r->id == m->get_root_region_id() || r->is_pr) return r->id;
    }
    // Reached for an unknown region, and also when the manager has no root region and no PR region
    // lies on the way up.
    return INVALID_ID;
}

int UTIL::get_lowest_common_pr_ancestor(int a, int b)
{
    const MANAGER* m = MANAGER::get();
    if (m->get_region(a) == nullptr || m->get_region(b) == nullptr) return INVALID_ID;
    // Climbs from a through PR regions only, so the first one that also holds b is the lowest.
    // With PR region 1 below the root and PR regions 2 and 3 below 1, a = 2 and b = 3 reject 2 and
    // return 1.
    for (int r = get_pr_tuskarn_id(a); r != INVALID_ID;) {
        if (is_descendant(b, r)) return r;
        if (r == m->get_root_region_id()) break;
        r = get_pr_tuskarn_id(m->get_region(r)->parent);
    }
    return m->get_root_region_id();
}

std::string UTIL::get_region_name(int region)
{
    const REGION* r = MANAGER::get()->get_region(region);
    return r ? r->name : std::string();
}

int UTIL::get_pr_region_of_location(int x, int y)
{
    const MANAGER* m = MANAGER::get();
    int best = m->get_root_region_id();
    int best_depth = 0;
    for (const REGION& r : m->regions()) {
        if (!r.is_pr || r.ignored || !r.contains(x, y)) continue;
        int depth = 0;
        for (const REGION* p = &r; p->id != 0; p = m->get_region(p->parent)) ++depth;
        // Depth counts every step up to the root, including ancestors that are not PR regions. The
        // strict comparison keeps the region added first when two of equal depth overlap at the
        // point.
        if (depth > best_depth) {
            best = r.id;
            best_depth = depth;
        }
    }
    return best;
}

bool UTIL::region_is_descendant_of(int a, int b) { return a != b && is_descendant(a, b); }

int UTIL::get_depth(int region)
{
    const MANAGER* m = MANAGER::get();
    int depth = 0;
    for (const REGION* r = m->get_region(region); r != nullptr; r = m->get_region(r->parent)) {
        if (r->id == m->get_root_region_id()) return depth;
        if (++depth > static_cast<int>(m->regions().size())) break; // a cycle
    }
    return -1;
}

int UTIL::combine_region_ids_of_nodes(int root, int accumulated, int next, bool)
{
    if (accumulated == INVALID_ID) return next;
    if (next == INVALID_ID || next == accumulated) return accumulated;
    // The root absorbs everything: once a fold has reached it, later regions cannot move the
    // result below it again.
    if (accumulated == root || next == root) return root;
    const int lca = get_lowest_common_pr_ancestor(accumulated, next);
    return lca == INVALID_ID ? root : lca;
}

int UTIL::get_lower_level_pr_region(int a, int b)
{
    if (a == INVALID_ID) return b;
    if (b == INVALID_ID || a == b) return a;
    if (is_descendant(a, b)) return a;
    if (is_descendant(b, a)) return b;
    // On separate branches the depth decides, so a at depth 1 and b at depth 2 give b. An unknown
    // region has depth -1 and loses to a known one.
    return get_depth(b) > get_depth(a) ? b : a;
}

int UTIL::get_pr_tuskarn_id_for_atom(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr || atom->get_location_index() == 0xFFFFFFFFu) return INVALID_ID;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr;
    const MOLP_DIE_INFO* molp = die != nullptr ? die->get_molp_die_info() : nullptr;
    int x = 0, y = 0, z = 0;
    if (molp == nullptr || !molp->get_location_of_gid(atom->get_location_index(), &x, &y, &z)) return INVALID_ID;
    return get_pr_region_of_location(x, y);
}

int UTIL::get_lower_level_pr_region_for_row(int, const TUSKARN_PR_BITS_UTILITY* tables, int first, int end, int row)
{
    if (tables == nullptr) return INVALID_ID;
    int region = INVALID_ID;
    // Columns are clipped to the table: with first = -2, end = 3 and nx = 10, columns 0 to 2 are
    // read. Entries of -1 leave the result as it is.
    for (int x = first < 0 ? 0 : first; x < end && x < tables->get_nx(); ++x)
        region = get_lower_level_pr_region(region, tables->get_row_region(x, row));
    return region;
}

} // namespace TUSKARN
