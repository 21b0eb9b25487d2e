#pragma once
// Register-packing hints for the placer: per atom, up to three partners
// that should be packed together with a register, each hard (must be
// honoured) or soft. A hint is kept under its first atom only. The flow
// library makes an empty set when the fit starts and hands it to the hub,
// which owns it from then.
//
// It also decides whether a register packed with an input buffer reaches
// it over a differential sneak path: from the I/O block of the buffer's
// partner pad.
#include "fitter/gande/gande_export.h"
#include "vlg_dev/dev_location.h"

#include <map>

class DEV_DEVICE;
class DEV_DIE_INFO;
class GANDE_DESIGN;
class GANDE_ENV;
class MOLP_PLACE_BLOCK_HIERARCHY_INFO;
class MOLP_PLACE_INFO;

class GANDE_EXPORT GANDE_REGISTER_PACKING_HINTS_FOR_VPR {
public:
    // Works on the design of the hub current when made (asked for each time:
    // the hub may replace its design) and on the current device's placement
    // data; a missing device, die or placement datum is an internal error.
    GANDE_REGISTER_PACKING_HINTS_FOR_VPR();
    virtual ~GANDE_REGISTER_PACKING_HINTS_FOR_VPR();
    GANDE_REGISTER_PACKING_HINTS_FOR_VPR(const GANDE_REGISTER_PACKING_HINTS_FOR_VPR&) = delete;
    GANDE_REGISTER_PACKING_HINTS_FOR_VPR& operator=(const GANDE_REGISTER_PACKING_HINTS_FOR_VPR&) = delete;

    // Adds (PARTNER, HARD) under ATOM. A hint beyond the maximum number of
    // partners of an atom is an internal error naming the atom.
    void add_hint(int atom_id, int partner_atom_id, bool hard);
    int get_num_register_packing_hints_for_atom(int atom_id);
    // Writes the partners, in the order added, into PARTNERS (room for the
    // maximum) and their number into NUM_PARTNERS.
    void get_register_packing_partners_for_atom(int atom_id, int* num_partners, int* partners) const;
    // The hard flag of the first hint (ATOM, PARTNER); none is an internal
    // error.
    bool hint_for_atom_pair_is_hard(int atom_id, int partner_atom_id) const;
    // Whether the hinted register reaches the input buffer from the I/O
    // block of another pad; false for any missing option, constraint or
    // device element.
    bool packing_uses_differential_sneak_path(int reg_atom_id, int io_buf_atom_id);
    int get_max_num_register_packing_partners_per_atom() const { return m_max_num_partners; }

    // Takes the device's placement data again (after it was rebuilt).
    void refresh_ptr_to_molp_placement_info();
    // Nothing to update: hints name atoms by id.
    void indicate_atom_netlist_is_modified() {}

private:
    struct HINT {
        int partner_atom_id;
        bool hard;
    };

    bool atoms_are_register_packed(int atom_id1, int atom_id2) const;
    int count_hints(int atom_id) const;
    // The placement id of the element kind at the atom's exactly locked
    // place of source 9, or -1.
    unsigned int placement_gid_of_locked_atom(int atom_id, int element);
    // The hub's design of the moment; null without a hub.
    GANDE_DESIGN* get_design() const;

    std::multimap<int, HINT> m_hints;
    int m_max_num_partners = 3;
    GANDE_ENV* m_env = nullptr;
    DEV_LOCATION m_scratch_location;
    DEV_DEVICE* m_dev_device = nullptr;
    DEV_DIE_INFO* m_dev_die_info = nullptr;
    const MOLP_PLACE_INFO* m_molp_place_info = nullptr;
    const MOLP_PLACE_BLOCK_HIERARCHY_INFO* m_block_hierarchy_info = nullptr;
};
