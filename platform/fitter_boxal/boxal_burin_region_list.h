#pragma once
// The user placement regions (Corral regions) of a compile. A region is a
// section of kind CORRAL_REGION in the assignment namespace; its settings
// are the section's project-wide assignments:
//   CORRAL_REGION_STATE   "LOCKED" (a fixed place) or "FLOATING" (default)
//   CORRAL_REGION_ORIGIN  "X2_Y3": the lower-left corner (required when locked)
//   CORRAL_REGION_WIDTH, CORRAL_REGION_HEIGHT   the size (both or neither;
//                         a region without them is sized automatically)
//   CORRAL_REGION_PARENT  the name of the enclosing region
//   CORRAL_REGION_RESERVED  whether other logic must stay out
// and its members are the targets of its CORRAL_REGION_MEMBER assignments,
// whose value is "ON" or a location text inside the region. A name belongs
// to the region of the assignment on the name itself, else on its nearest
// enclosing hierarchy level.
//
// Faulty region settings are reported (one error per fault) when the list
// is read; error_in_regions() then stays true until the next reload.
#include <iosfwd>
#include <string>
#include <vector>

class BOXAL_INTERFACE;
class BOXAL_LOCATION_CONSTRAINT;
class KRB_ATOM_NODE;
class ZAL_INSTANCE_NAME;

struct BOXAL_BURIN_REGION {
    std::string name;
    int parent_id = -1;
    bool absolutely_locked = false;
    bool reserved = false;
    bool report = true;
    // Origin and size; -1 when not set (floating regions may leave them out).
    int origin_x = -1, origin_y = -1, width = -1, height = -1;
    // The grid rectangle of a region that has an origin and a size.
    int x1 = -1, y1 = -1, x2 = -1, y2 = -1;
};

class BOXAL_BURIN_REGION_LIST {
public:
    // Messages the list posts for faulty region settings.
    enum : unsigned { MSG_ID_BAD_REGION = 293201 };
    // Score bonus of a member assignment made on the very name looked up.
    static constexpr int EXACT_MEMBER_BONUS = 32767;

    // The interface is not owned; it must outlive the list.
    explicit BOXAL_BURIN_REGION_LIST(BOXAL_INTERFACE* fitter);
    ~BOXAL_BURIN_REGION_LIST();
    BOXAL_BURIN_REGION_LIST(const BOXAL_BURIN_REGION_LIST&) = delete;
    BOXAL_BURIN_REGION_LIST& operator=(const BOXAL_BURIN_REGION_LIST&) = delete;

    // Forgets the regions and reads them again. False when the fitter gives
    // no assignment namespace.
    bool clear_and_reload_xr_info();
    // Whether the last reload found faulty region settings (reported then).
    bool error_in_regions() const { return m_error; }

    int get_num_regions() const { return static_cast<int>(m_regions.size()); }
    const BOXAL_BURIN_REGION& get_region(int index) const { return m_regions.at(index); }
    BOXAL_INTERFACE* get_interface() const { return m_fitter; }
    // The id of a region by name; -1 when there is none.
    int find_region(const std::string& name) const;

    // Per-region queries; an id outside the list gives "" / false / -1.
    std::string get_name(int region_id) const;
    bool is_xr_absolutely_locked(int region_id) const;
    bool is_reserved(int region_id) const;
    bool is_marked_for_report(int region_id) const;
    int get_parent_id(int region_id) const;
    int get_origin_x(int region_id) const;
    int get_origin_y(int region_id) const;
    int get_origin_second_corner_x(int region_id) const;
    int get_origin_second_corner_y(int region_id) const;
    int get_width(int region_id) const;
    int get_height(int region_id) const;

    // The innermost region that both regions lie in or at, treating -1 as
    // the whole chip: with `common_so_far` -1 it is `region_id`, and the
    // other way round. False when neither region encloses the other.
    bool get_common_child_region(int region_id, int common_so_far, int& common) const;
    // Whether the atom may be a member of the region: the region must exist.
    bool atom_allowed_in_zrg(const KRB_ATOM_NODE* atom, int region_id) const;

    // The atom's region membership as a constraint of the user-region
    // source: the region as floating part (offsets unknown) and, for a
    // locked region, its rectangle as locked part. `score` is the member
    // assignment's hierarchy depth, plus EXACT_MEMBER_BONUS when it names the
    // atom itself (-1 without membership); `location_text` the member's
    // location inside the region ("" for none). The constraint is left
    // empty for an atom outside every region. False for a null atom.
    bool get_location_constraint(const KRB_ATOM_NODE* atom, BOXAL_LOCATION_CONSTRAINT& constraint, int& score,
                                 std::string& location_text) const;

    // A region that is not locked floats; one without a size sizes itself.
    bool is_floating(int region_id) const { return valid(region_id) && !m_regions[region_id].absolutely_locked; }
    bool is_auto_size(int region_id) const { return valid(region_id) && m_regions[region_id].width < 0; }
    // Every region of the list comes from the user's settings.
    bool is_user_region(int region_id) const { return valid(region_id); }
    // Kinds of atoms the placer may put into floating regions: logic
    // cells, registers, RAM and DSP blocks.
    static bool atom_type_supported_in_floating_regions(const KRB_ATOM_NODE* atom);
    // Puts a region back at an earlier origin (its size stays unless the
    // earlier one is given): the previous compile's place wins over the
    // user's new one. Writing back a floating region also fixes its size.
    void preserve_dfp_region(int region_id, int origin_x, int origin_y, int width = -1, int height = -1);
    void writeback_dfp_region(int region_id, int origin_x, int origin_y, int width, int height);

    // One region as text: "Region #1: name", its state, place, size,
    // parent and reservation, one item a line.
    void dump_burin_region(std::ostream& out, int region_id) const;

private:
    bool valid(int region_id) const { return region_id >= 0 && region_id < get_num_regions(); }
    bool encloses(int outer, int inner) const;
    void report(const std::string& text);

    BOXAL_INTERFACE* m_fitter;
    std::vector<BOXAL_BURIN_REGION> m_regions;
    bool m_error = false;
};
