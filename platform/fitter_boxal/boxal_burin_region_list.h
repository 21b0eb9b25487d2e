#pragma once
// The user placement regions of a compile: every LOCATION assignment whose
// value is a rectangle ("X1_Y1_X4_Y6") names a region for its target.
// They are read from the assignment namespace that the fitter's interface
// gives, when the list is made and on each reload.
#include <string>
#include <vector>

class BOXAL_INTERFACE;
class KRB_ATOM_NODE;

struct BOXAL_BURIN_REGION {
    std::string name; // the target's hierarchical path
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

class BOXAL_BURIN_REGION_LIST {
public:
    // The interface is not owned; it must outlive the list.
    explicit BOXAL_BURIN_REGION_LIST(BOXAL_INTERFACE* fitter);
    ~BOXAL_BURIN_REGION_LIST();
    BOXAL_BURIN_REGION_LIST(const BOXAL_BURIN_REGION_LIST&) = delete;
    BOXAL_BURIN_REGION_LIST& operator=(const BOXAL_BURIN_REGION_LIST&) = delete;

    // Forgets the regions and reads them again. False when the fitter gives
    // no assignment namespace.
    bool clear_and_reload_xr_info();

    int get_num_regions() const { return static_cast<int>(m_regions.size()); }
    const BOXAL_BURIN_REGION& get_region(int index) const { return m_regions.at(index); }
    BOXAL_INTERFACE* get_interface() const { return m_fitter; }
    // Whether the atom may be a member of the region: the region must exist.
    bool atom_allowed_in_zrg(const KRB_ATOM_NODE* atom, int region_id) const
    {
        return atom != nullptr && region_id >= 0 && region_id < get_num_regions();
    }

private:
    BOXAL_INTERFACE* m_fitter;
    std::vector<BOXAL_BURIN_REGION> m_regions;
};
