#pragma once
// Location constraints of the fitter main library: where one atom may go.
// A constraint keeps, per constraint source, a locked part (an exact
// location or a rectangle) and a floating part (a user region and the offset
// in it), per set a locked part (the soft set), and the sources it was made
// from. Source 14 is the query source: it stands for all sources together.
//
// Before any constraint is checked the running fitter tells the library
// about itself: its flow, the compile, its user region list and its
// interface. None of them is owned.
//
// Most atoms carry no constraint or one source's: only the parts that hold
// something are stored (a constraint with none takes 32 bytes).
#include "fitter_boxal/boxal_constraint_source.h"
#include "fitter_boxal/boxal_locked_constraint.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class BOXAL_BURIN_REGION_LIST;
class BOXAL_INTERFACE;
class BOXAL_LOCKED_CONSTRAINT_EXPANDER_UTIL;
class CMP_FACADE;
class KRB_ATOM_NODE;

enum BOXAL_CONSTRAINT_SOURCE_ENUM : int {
    CONSTRAINT_SOURCE_NONE = 0,
    CONSTRAINT_SOURCE_POST_FIT_PLACEMENT = 1,
    CONSTRAINT_SOURCE_CASCADE_CHAIN = 2,
    CONSTRAINT_SOURCE_REGCASC_CHAIN = CONSTRAINT_SOURCE_CASCADE_CHAIN, // the register cascade chain
    CONSTRAINT_SOURCE_FAST_IO_REGISTER = 4,
    CONSTRAINT_SOURCE_5 = 5,
    CONSTRAINT_SOURCE_PREFERRED_LOCATION = 6,
    CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT = 7,
    CONSTRAINT_SOURCE_USER_REGION = 8,
    CONSTRAINT_SOURCE_LAB_RULE = 9,
    CONSTRAINT_SOURCE_CARRY_CHAIN = 10,
    CONSTRAINT_SOURCE_DSP_SLICE = 12,
    CONSTRAINT_SOURCE_PLACEMENT_LOCK = 13,
    CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING = 14,
    CONSTRAINT_SOURCE_PERIPHERY_LOCK = 15,
    CONSTRAINT_SOURCE_PERIPHERY_REGION = 16, // a box the periphery placement keeps an atom in
    NUM_CONSTRAINT_SOURCES = 17,
};

class BOXAL_CONSTRAINT_SOURCE_DESCRIPTIONS {
public:
    // "User Region" and the like; "Unknown" outside the enumeration.
    static std::string get_desc(int source);
};

struct BOXAL_FLOATING_CONSTRAINT {
    int region_id = -1;
    int x_offset = 0;
    int y_offset = 0;
    int sub_location = -1;
    bool is_empty() const { return region_id < 0; }
    // Whether the place inside the region is known (offsets set).
    bool has_relloc() const { return region_id >= 0 && x_offset != NO_OFFSET && y_offset != NO_OFFSET; }
    static constexpr int NO_OFFSET = -32768;
    bool operator==(const BOXAL_FLOATING_CONSTRAINT& other) const = default;
};

class BOXAL_LOCATION_CONSTRAINT {
public:
    enum SET : int { SOFT_SET = 1, NUM_SETS = 2 };

    BOXAL_LOCATION_CONSTRAINT() = default;
    BOXAL_LOCATION_CONSTRAINT(const BOXAL_LOCKED_CONSTRAINT& locked, int source);
    BOXAL_LOCATION_CONSTRAINT(const BOXAL_LOCKED_CONSTRAINT& locked, const BOXAL_FLOATING_CONSTRAINT& floating,
                              int source);

    void clear() { *this = BOXAL_LOCATION_CONSTRAINT(); }
    // Drops every region (floating) part.
    void clear_zrg_constraint();
    // Drops every part that holds a region, the region's box with it (an
    // atom taken out of its regions).
    void clear_region_parts();

    // With source 14: whether any part of any source is present.
    bool has_any_constraint(int source) const;
    bool has_locked_constraint(int source) const;
    bool has_floating_constraint(int source) const;
    // With source 14 the effective parts: the locked parts of all sources
    // narrowed together, and the first floating part present.
    BOXAL_LOCKED_CONSTRAINT get_locked_constraint(int source) const;
    BOXAL_FLOATING_CONSTRAINT get_floating_constraint(int source) const;

    // Whether OTHER may be added for SOURCE: its effective locked part must
    // meet ours and its region must be ours when both name one. REASON, when
    // given, receives 0 on success and 1 for a locked clash, 2 for a region
    // clash.
    bool check_constraint(const BOXAL_LOCATION_CONSTRAINT& other, int source, int* reason) const;
    // The same test, and further: OTHER's effective locked part must not lie
    // inside a reserved user region (of the fitter's region list) that the
    // merged constraint does not place the atom in, the region itself or one
    // inside it. CONFLICTING_REGION, when given, receives the index of such a
    // region, else -1. NODE is the atom; it may be null.
    bool check_constraint(const BOXAL_LOCATION_CONSTRAINT& other, const BOXAL_CONSTRAINT_SOURCE& source,
                          int* conflicting_region, const KRB_ATOM_NODE* node) const;
    // Narrows the locked part of SOURCE by OTHER's effective locked part,
    // takes OTHER's floating part for SOURCE and OTHER's sources. An OTHER
    // that pins the atom to one exact location and names no region of its
    // own takes the atom out of every region.
    void add_constraint(const BOXAL_LOCATION_CONSTRAINT& other, int source);
    void add_sources(int source) { m_sources |= bit(source); }
    BOXAL_CONSTRAINT_SOURCE get_sources() const { return BOXAL_CONSTRAINT_SOURCE::from_mask(m_sources); }
    bool has_source(int source) const { return (m_sources & bit(source)) != 0; }

    // Replaces the locked part of every source with its expansion by UTIL;
    // a part the utility cannot expand stays as it is.
    void block_expand(const BOXAL_LOCKED_CONSTRAINT_EXPANDER_UTIL* util);

    bool check_locked_for_set(int set, const BOXAL_LOCKED_CONSTRAINT& locked) const;
    void add_locked_for_set(int set, const BOXAL_LOCKED_CONSTRAINT& locked);
    const BOXAL_LOCKED_CONSTRAINT& get_locked_for_set(int set) const;
    // Empties the soft set.
    void clear_softlocked_constraint() { set_slot_parts(set_slot(SOFT_SET), {}, {}); }

    // "X3_Y4_N1", "X0_Y0 to X5_Y7", with " in region 2" for a floating part;
    // "<empty>" for none.
    std::string get_location_string() const;
    // The descriptions of the sources, joined by ", "; "None" for none.
    std::string get_source_string() const;
    std::string get_descriptive_location_string() const { return get_location_string(); }
    std::string get_descriptive_source_string() const { return get_source_string(); }
    // Every part as text, one line each, with no newline after the last:
    // "Location constraint:" followed by "  <source>: locked X1_Y1 to X4_Y6",
    // "  <source>: region 2 at offset (1, 0)" or "... offset unknown", and
    // "  Soft set: ..."; "Location constraint: <none>" when it holds nothing.
    void dump(std::ostream& out) const;

    bool operator==(const BOXAL_LOCATION_CONSTRAINT& other) const = default;
    // Every part and every source equal.
    bool is_equal_to(const BOXAL_LOCATION_CONSTRAINT& other) const { return *this == other; }

    static void set_fitter_environment(int flow, CMP_FACADE* cmp, BOXAL_BURIN_REGION_LIST* regions,
                                       BOXAL_INTERFACE* fitter);
    static int get_fitter_flow();
    static CMP_FACADE* get_cmp();
    static BOXAL_BURIN_REGION_LIST* get_region_list();
    static BOXAL_INTERFACE* get_fitter_interface();

private:
    static std::uint32_t bit(int source) { return source >= 0 && source < 32 ? (1u << source) : 0u; }
    static bool is_slot(int source) { return source >= 0 && source < NUM_CONSTRAINT_SOURCES; }

    // One slot per source, then one per set (whose floating part stays
    // empty). Slots not listed hold the default parts.
    struct PART {
        int slot = 0;
        BOXAL_LOCKED_CONSTRAINT locked;
        BOXAL_FLOATING_CONSTRAINT floating;
        bool operator==(const PART& other) const = default;
    };
    static constexpr int set_slot(int set) { return NUM_CONSTRAINT_SOURCES + set; }
    const PART* find(int slot) const;
    const BOXAL_LOCKED_CONSTRAINT& locked_at(int slot) const;
    const BOXAL_FLOATING_CONSTRAINT& floating_at(int slot) const;
    // Stores the parts of SLOT; parts equal to the defaults are dropped, so
    // that equal constraints have equal lists.
    void set_slot_parts(int slot, const BOXAL_LOCKED_CONSTRAINT& locked, const BOXAL_FLOATING_CONSTRAINT& floating);

    std::vector<PART> m_parts; // by slot
    std::uint32_t m_sources = 0;
};
