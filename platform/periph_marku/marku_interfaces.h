#pragma once
// What the periphery flow asks of the fitter, as interfaces that the fitter
// implements and registers with MARKU_ENV. Each has an in-memory default
// (marku_defaults.h) that serves until the fitter registers its own.
#include "periph_zud/zud_region.h"
#include "vlg_dev/dev_enums.h"

#include <string>
#include <utility>
#include <vector>

class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class ZAL_INSTANCE_NAME;
class ZUD_CELL;
class ZUD_DEVICE;
class ZUD_LOCATION;

// Location constraints of atoms, in the periphery model's terms.
class MARKU_LOCATION_CONSTRAINTS {
public:
    // 4294967295: no region, no corral, no gid.
    static constexpr unsigned NONE = 4294967295u;

    virtual ~MARKU_LOCATION_CONSTRAINTS();
    // The periphery device whose locations the constraints name, while the
    // flow has one (null after); constraints that keep none ignore it.
    virtual void set_zud_device(ZUD_DEVICE*) {}
    // The cell's atom's region constraint, with the cell's type; left as it
    // was when the cell has no atom.
    virtual void get_cell_region_constraint(const ZUD_CELL* cell, ZUD_REGION_CONSTRAINT& region) = 0;
    virtual void get_atom_region_constraint(const KRB_ATOM_NODE* atom, ZUD_REGION_CONSTRAINT& region) = 0;
    virtual void get_allowed_bboxes(std::vector<ZUD_BBOX>& boxes, const KRB_ATOM_NODE* atom) = 0;
    virtual bool is_in_corral_region(const KRB_ATOM_NODE* atom) = 0;
    virtual bool has_burin_region_list() = 0;
    virtual bool is_burin_region_absolutely_locked(unsigned region) = 0;
    virtual bool is_atom_in_absolutely_locked_region(const KRB_ATOM_NODE* atom) = 0;
    virtual void clear_zrg_constraint(KRB_ATOM_NODE* atom) = 0;
    virtual void get_floating_location_string(std::string& text, const KRB_ATOM_NODE* atom) = 0;
    virtual unsigned get_corral_id(const KRB_ATOM_NODE* atom) = 0;
    virtual bool has_previous_placement() = 0;
    virtual ZUD_LOCATION* get_previous_location(const ZUD_CELL* cell) = 0;
    virtual bool may_lock_atom_to_gid(const KRB_ATOM_NODE* atom, unsigned gid) = 0;
    virtual bool may_lock_atom_to_region_constraint(const KRB_ATOM_NODE* atom, const ZUD_REGION_CONSTRAINT& region) = 0;
    virtual void lock_atom_to_gid(KRB_ATOM_NODE* atom, unsigned gid) = 0;
    virtual void lock_atom_to_region_constraint(KRB_ATOM_NODE* atom, const ZUD_REGION_CONSTRAINT& region) = 0;
    virtual bool try_lock_atom_to_gid(KRB_ATOM_NODE* atom, unsigned gid) = 0;
    virtual bool try_lock_atom_to_region_constraint(KRB_ATOM_NODE* atom, const ZUD_REGION_CONSTRAINT& region,
                                                    int unused) = 0;
    // Drops the lock an earlier periphery placement gave the atom, when that
    // lock is all that holds it (no user location, no other constraint);
    // true when one went.
    virtual bool release_periphery_lock(KRB_ATOM_NODE* atom) = 0;
    virtual bool has_user_hard_constraint(const KRB_ATOM_NODE* atom) = 0;
    virtual bool is_user_hard_constraint_exact(const KRB_ATOM_NODE* atom) = 0;
    virtual void get_user_hard_location(const KRB_ATOM_NODE* atom, int& x, int& y, int& sub_location,
                                        DEV_ELEMENT_ENUM& element) = 0;
    virtual void get_eplace_location(std::pair<int, int>& location, const KRB_ATOM_NODE* atom) = 0;
    // Keeps the atom inside the box (a region of the user's I/O plan).
    virtual void add(const KRB_ATOM_NODE* atom, const ZUD_BBOX& box) = 0;
};

// Atom netlist services.
class MARKU_NETLIST_UTILS {
public:
    virtual ~MARKU_NETLIST_UTILS();
    // Null for an unknown id.
    virtual KRB_ATOM_NODE* get_atom(int atom_id) = 0;
    virtual std::string get_atom_name(const KRB_ATOM_NODE* atom) = 0;
    virtual ZAL_INSTANCE_NAME* get_instance_name(int atom_id) = 0;
    virtual int get_unique_pin_id(const KRB_ATOM_OTERM* oterm) = 0;
    virtual bool dump_atom_netlist(const std::string& file_name) = 0;
    virtual unsigned long long get_netlist_cookie() = 0;
    virtual bool insert_atom(KRB_ATOM_NODE* atom, bool check) = 0;
};

// Timing services.
class MARKU_TIMING {
public:
    virtual ~MARKU_TIMING();
    virtual void prepare_timing(bool use_routing, bool prefit) = 0;
    virtual bool timing_reflects_netlist() = 0;
};

// Side-clock pairs of the clock-buffer fix-up.
class MARKU_SIDECLK_NETLIST_FIXER {
public:
    virtual ~MARKU_SIDECLK_NETLIST_FIXER();
    virtual void add_pair(int first, int second) = 0;
    virtual void add_clkbuf(int a, int b, int c, int d, int e, int f, int g, int h, int i) = 0;
    virtual bool find_pair(int first, int* second) = 0;
};
