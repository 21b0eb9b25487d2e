#pragma once
// Floating regions of the partial-reconfiguration legality library: regions
// the placer is free to place, each belonging to one partition of the
// current design (named by the partition's name). The manager lists them
// in the order they were added; their index in that list is how the placer
// refers to them.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class KRB_ATOM_NODE;
class TUSKARN_PR_BITS_UTILITY;

namespace TUSKARN {

// Owners of the pmuxes that several regions share: a pmux gid and the
// region that owns it; -1 for a pmux nobody owns.
class SHARED_PMUX_OWNERSHIP {
public:
    int get_shared_pmux_tuskarn_id(std::uint32_t gid) const
    {
        auto it = m_owners.find(gid);
        return it == m_owners.end() ? -1 : it->second;
    }
    void set_shared_pmux_tuskarn_id(std::uint32_t gid, int region) { m_owners[gid] = region; }
    void clear() { m_owners.clear(); }

private:
    std::unordered_map<std::uint32_t, int> m_owners;
};

class FLOATING_REGION {
public:
    FLOATING_REGION(int id, std::string name, std::string partition_name)
        : m_id(id), m_name(std::move(name)), m_partition_name(std::move(partition_name))
    {
    }
    // The region object's identifier, as records of its placement carry it.
    int get_id() const { return m_id; }
    const std::string& get_name() const { return m_name; }
    const std::string& get_partition_name() const { return m_partition_name; }

private:
    int m_id;
    std::string m_name;
    std::string m_partition_name;
};

// A region of the device: the root (static) region or a region below it.
// Members are hierarchy instance names; the first names the partition the
// region belongs to. A region with `ignored` set is not used by the
// partial-reconfiguration flow. The rectangle is inclusive, in place-grid
// coordinates.
struct REGION {
    int id = -1;
    int parent = -1;
    std::string name;
    std::vector<std::string> members;
    bool ignored = false;
    bool is_pr = false;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

constexpr int INVALID_ID = -1;

class MANAGER {
public:
    static MANAGER* get();

    // The static region that every other region lies in; it always exists.
    int get_root_region_id() const { return m_root_region_id; }
    // A device without a reserved place region for the static logic has
    // none (-1); the root is region 0 otherwise.
    void set_has_root_region(bool has) { m_root_region_id = has ? 0 : INVALID_ID; }
    // Adds a region under `parent` (the root when -1); returns its id, or
    // INVALID_ID when the parent is unknown.
    int add_region(const std::string& name, int parent, std::vector<std::string> members, bool is_pr, int x1, int y1,
                   int x2, int y2, bool ignored = false);
    // The regions below the root, in the order they were added.
    const std::vector<REGION>& regions() const { return m_regions; }
    // The region of an id (the root included); null for an unknown id.
    const REGION* get_region(int id) const;
    // The same, by the name the placement constraints use.
    const REGION* get_region_by_id(int id) const { return get_region(id); }

    // Appends a region; returns its index.
    int add_floating_region(int id, const std::string& name, const std::string& partition_name);
    const std::vector<FLOATING_REGION>& get_floating_regions() const { return m_floating_regions; }
    // The shared-pmux owners of the current device's regions.
    const SHARED_PMUX_OWNERSHIP* get_shared_pmux_ownership() const { return &m_pmux_ownership; }
    SHARED_PMUX_OWNERSHIP* get_shared_pmux_ownership() { return &m_pmux_ownership; }
    // Forgets the regions below the root (a new design's regions follow).
    void reset_regions() { m_regions.clear(); }
    // Forgets every region (tests and the compile's teardown).
    void reset()
    {
        m_floating_regions.clear();
        m_regions.clear();
        m_pmux_ownership.clear();
        m_root_region_id = 0;
    }

private:
    SHARED_PMUX_OWNERSHIP m_pmux_ownership;
    int m_root_region_id = 0;
    std::vector<FLOATING_REGION> m_floating_regions;
    std::vector<REGION> m_regions;
};

// Queries over the region tree of the manager.
class UTIL {
public:
    // Whether `region` is `ancestor` or lies below it.
    static bool is_descendant(int region, int ancestor);
    // The closest partial-reconfiguration region at or above the region; the
    // root when there is none; INVALID_ID for an unknown region.
    static int get_pr_tuskarn_id(int region);
    // The closest partial-reconfiguration region (or the root) that holds
    // both regions; INVALID_ID when either is unknown.
    static int get_lowest_common_pr_ancestor(int a, int b);
    // "root" for the root region, "" for an unknown one.
    static std::string get_region_name(int region);
    // The innermost partial-reconfiguration region whose rectangle holds
    // the place-grid point; the root when none does.
    static int get_pr_region_of_location(int x, int y);
    // Whether `a` lies strictly below `b`.
    static bool region_is_descendant_of(int a, int b);
    // The same as get_lowest_common_pr_ancestor.
    static int get_lowest_common_ancestor_pr_region(int a, int b) { return get_lowest_common_pr_ancestor(a, b); }
    // Folds NEXT into ACCUMULATED: -1 on either side gives the other, equal
    // regions stay, otherwise the lowest common PR ancestor of both (the
    // root when they share none below it). ROOT is the static region; the
    // flag is accepted for both forms of the fold, which agree here.
    static int combine_region_ids_of_nodes(int root, int accumulated, int next, bool flag);
    // Of two regions, the one further from the root: the descendant when
    // they are on one line, else the deeper one (A on a tie); -1 on one
    // side gives the other.
    static int get_lower_level_pr_region(int a, int b);
    // Depth below the root (root 0); -1 for an unknown region.
    static int get_depth(int region);
    // The PR region of a placed atom: the innermost PR region holding its
    // location; -1 for an atom without a location.
    static int get_pr_tuskarn_id_for_atom(const KRB_ATOM_NODE* atom);
    // The lowest-level region (get_lower_level_pr_region) among the row
    // table entries of TABLES at columns [first, end) of ROW; -1 when none
    // of them has a region. The family is accepted for every family alike.
    static int get_lower_level_pr_region_for_row(int family, const TUSKARN_PR_BITS_UTILITY* tables, int first,
                                                 int end, int row);
};

} // namespace TUSKARN
