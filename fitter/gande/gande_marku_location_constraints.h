#pragma once
// The location constraints of the periphery flow, translated between the
// fitter's constraints (held per atom by the design) and the periphery
// model's locations, boxes and region constraints. It also remembers where a
// previous compile placed each periphery atom (by short hierarchical path).
#include "fitter/gande/gande_export.h"
#include "h/vek_hash_lite.h"
#include "periph_marku/marku_interfaces.h"

#include <string>

class BOXAL_LOCATION_CONSTRAINT;
class KRB_ATOM_NETLIST;
class KRB_DB_ENTRIES;
class BOXAL_LOCKED_CONSTRAINT;
class GANDE_DESIGN;
class GANDE_ENV;
class MOLP_PLACE_INFO;

// An atom is a core atom when it is a register of the core implementation,
// a logic cell, a DSP block, a RAM, a LUT RAM or an embedded logic analyser.
GANDE_EXPORT bool gande_is_core_atom(const KRB_ATOM_NODE* atom);

class GANDE_EXPORT GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL : public MARKU_LOCATION_CONSTRAINTS {
public:
    // Constraint sources the adapter makes: 15 from a gid, 16 from a box.
    static constexpr int SOURCE_FROM_GID = 15;
    static constexpr int SOURCE_FROM_BOX = 16;

    explicit GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL(GANDE_ENV* env);
    ~GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL() override;
    GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL(const GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL&) = delete;
    GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL& operator=(const GANDE_MARKU_LOCATION_CONSTRAINTS_IMPL&) = delete;

    void get_cell_region_constraint(const ZUD_CELL* cell, ZUD_REGION_CONSTRAINT& region) override;
    void get_atom_region_constraint(const KRB_ATOM_NODE* atom, ZUD_REGION_CONSTRAINT& region) override;
    void get_allowed_bboxes(std::vector<ZUD_BBOX>& boxes, const KRB_ATOM_NODE* atom) override;
    bool is_in_corral_region(const KRB_ATOM_NODE* atom) override;
    bool has_burin_region_list() override;
    bool is_burin_region_absolutely_locked(unsigned region) override;
    bool is_atom_in_absolutely_locked_region(const KRB_ATOM_NODE* atom) override;
    void clear_zrg_constraint(KRB_ATOM_NODE* atom) override;
    void get_floating_location_string(std::string& text, const KRB_ATOM_NODE* atom) override;
    unsigned get_corral_id(const KRB_ATOM_NODE* atom) override;
    bool has_previous_placement() override;
    ZUD_LOCATION* get_previous_location(const ZUD_CELL* cell) override;
    bool may_lock_atom_to_gid(const KRB_ATOM_NODE* atom, unsigned gid) override;
    bool may_lock_atom_to_region_constraint(const KRB_ATOM_NODE* atom, const ZUD_REGION_CONSTRAINT& region) override;
    void lock_atom_to_gid(KRB_ATOM_NODE* atom, unsigned gid) override;
    void lock_atom_to_region_constraint(KRB_ATOM_NODE* atom, const ZUD_REGION_CONSTRAINT& region) override;
    bool try_lock_atom_to_gid(KRB_ATOM_NODE* atom, unsigned gid) override;
    // A constraint made of sources 15 and 16 only goes.
    bool release_periphery_lock(KRB_ATOM_NODE* atom) override;
    bool try_lock_atom_to_region_constraint(KRB_ATOM_NODE* atom, const ZUD_REGION_CONSTRAINT& region,
                                            int unused) override;
    bool has_user_hard_constraint(const KRB_ATOM_NODE* atom) override;
    bool is_user_hard_constraint_exact(const KRB_ATOM_NODE* atom) override;
    void get_user_hard_location(const KRB_ATOM_NODE* atom, int& x, int& y, int& sub_location,
                                DEV_ELEMENT_ENUM& element) override;
    void get_eplace_location(std::pair<int, int>& location, const KRB_ATOM_NODE* atom) override;
    // A box of the user's I/O plan joins the atom's allowed boxes.
    void add(const KRB_ATOM_NODE* atom, const ZUD_BBOX& box) override;

    // The previous compile's gid of a name; 4294967295 when it has none.
    unsigned get_previous_gid(const std::string& name) const;
    // Remembers a gid for a name; a name already known keeps its first gid.
    void add_previous_gid(const std::string& name, unsigned gid);
    std::uint32_t get_num_previous_gids() const { return m_previous_gids.size(); }

    // The entries of a previous periphery placement's archive (the chip
    // entry with its atom netlist), for kuf_delete_db_entries; null when
    // the file is missing or damaged (reported on the debug channel).
    static KRB_DB_ENTRIES* read_db_entries(const std::string& archive_path);
    // Reads "<compile>.zud" of the database folder: its placed periphery
    // atoms join the previous gids (reload_periphery_placement).
    void load_previous_periphery_placement();
    // Each placed atom of a previous netlist that is no core atom joins the
    // previous gids under its short hierarchical path (its path below ROOT,
    // the compile's top name).
    void add_previous_placement_of(const KRB_ATOM_NETLIST& netlist, const std::string& root);

    // The once-per-process switch readings are read again after this.
    static void reset_for_test();

private:
    const BOXAL_LOCATION_CONSTRAINT* constraint_of(const KRB_ATOM_NODE* atom) const;
    bool user_hard_constraint_of(const KRB_ATOM_NODE* atom, BOXAL_LOCATION_CONSTRAINT& loc) const;
    ZUD_REGION_CONSTRAINT region_constraint_of_atom(const KRB_ATOM_NODE* atom, ZUD_SYMBOL symbol);
    ZUD_LOCATION* location_of_locked_constraint(const KRB_ATOM_NODE* atom, const BOXAL_LOCKED_CONSTRAINT& locked,
                                                ZUD_SYMBOL symbol) const;
    // The I/O bank a pin's location assignment names ("IOBANK_2A"), -1 for
    // any other atom or assignment; and the bank's periphery location (its
    // pads below it), null when there is none.
    int assigned_bank_of_pin(const KRB_ATOM_NODE* atom) const;
    ZUD_LOCATION* bank_of_pin(const KRB_ATOM_NODE* atom) const;
    bool skips_constraint_in_quickmend(const KRB_ATOM_NODE* atom, const BOXAL_LOCATION_CONSTRAINT& lc) const;
    // The constraint made from a gid, a box or a region constraint; false
    // when none is made.
    bool constraint_from_gid(unsigned gid, BOXAL_LOCATION_CONSTRAINT& out, int& source) const;
    bool constraint_from_region(const ZUD_REGION_CONSTRAINT& region, BOXAL_LOCATION_CONSTRAINT& out, int& source) const;
    unsigned previous_gid_of_cell(const ZUD_CELL* cell) const;
    void warn_refused_lock(const KRB_ATOM_NODE* atom, const std::string& where) const;

    GANDE_ENV* m_env;
    GANDE_DESIGN* m_design;
    const MOLP_PLACE_INFO* m_place_info = nullptr;
    VEK_HASH_LITE<std::string, unsigned> m_previous_gids;
    VEK_HASH_LITE<int, std::vector<ZUD_BBOX>> m_plan_boxes;
};
