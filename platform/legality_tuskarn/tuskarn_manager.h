#pragma once
// Floating regions of the partial-reconfiguration legality library: regions
// the placer is free to place, each belonging to one partition of the
// current design (named by the partition's name). The manager lists them
// in the order they were added; their index in that list is how the placer
// refers to them.
#include <string>
#include <vector>

namespace TUSKARN {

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
    int get_root_region_id() const { return 0; }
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
    // Forgets the regions below the root (a new design's regions follow).
    void reset_regions() { m_regions.clear(); }
    // Forgets every region (tests and the compile's teardown).
    void reset()
    {
        m_floating_regions.clear();
        m_regions.clear();
    }

private:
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
};

} // namespace TUSKARN
