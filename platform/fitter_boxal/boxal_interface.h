#pragma once
#include <vector>
// What the fitter main library asks of the fitter that runs it: the flow,
// the family codes, the chip entry, the assignment namespace and the device.
// The fitter implements it and hands it over with
// BOXAL_LOCATION_CONSTRAINT::set_fitter_environment.
#include "vlg_dev/dev_enums.h"

#include <string>

class BOXAL_LOCATION_CONSTRAINT;
class BOXAL_LOCKED_CONSTRAINT;
class DEV_DEVICE;
class KRB_ATOM_NODE;
class KRB_CHIP_DB_ENTRY;
class NARV_TRANSLATOR;
class ROZ_NETLIST;
class ZAL_NAMESPACE;

class BOXAL_INTERFACE {
public:
    enum FITTER_FLOW_ENUM : int {
        FITTER_FLOW_INVALID = 0,
        FITTER_FLOW_GANDE = 1,
    };

    virtual ~BOXAL_INTERFACE();
    virtual FITTER_FLOW_ENUM get_fitter_flow_enum() const = 0;
    // The location translator of the device; get_loc_device belongs to
    // other flows.
    virtual NARV_TRANSLATOR* get_loc_device() const = 0;
    virtual NARV_TRANSLATOR* get_loc_base_device() const = 0;
    // The timing netlist that reflects the atom netlist, made when needed;
    // and its release, for the placer to free memory.
    virtual ROZ_NETLIST* get_roz_netlist() = 0;
    virtual void remove_roz_netlist() = 0;
    virtual DEV_FAMILY_ENUM get_base_family_enum() const = 0;
    virtual DEV_FAMILY_ENUM get_internal_family_enum() const = 0;
    virtual KRB_CHIP_DB_ENTRY* get_krb_chip_db_entry() const = 0;
    // The assignment namespace of the compile.
    virtual ZAL_NAMESPACE* get_cap() const = 0;
    virtual DEV_DEVICE* get_dev_device() const = 0;
    // The die of the device, for flows that have one.
    virtual void* get_vlg_die() const = 0;
    // The fitter's full and debug names of an atom.
    virtual void get_atom_real_name(const KRB_ATOM_NODE* atom, std::string& name) const = 0;
    virtual void get_atom_debug_name(const KRB_ATOM_NODE* atom, std::string& name) const = 0;
    // Device-legality questions answered by the fitter's device view.
    virtual int gande_device_demote_subloc_to_composite(const BOXAL_LOCKED_CONSTRAINT* in,
                                                        BOXAL_LOCKED_CONSTRAINT* out) const = 0;
    virtual bool gande_device_is_atom_type_valid_for_packing_in_region(int atom_type,
                                                                       const BOXAL_LOCKED_CONSTRAINT* region) const = 0;
    virtual int gande_device_get_corresponding_atom_type(int element) const = 0;

    // What the placer asks while it places. A fitter that does not answer
    // holds no constraints and offers no legal site.
    // The fitter's location constraint of an atom (all sources); false when
    // it holds none for the atom.
    virtual bool get_atom_location_constraint(const KRB_ATOM_NODE* atom, BOXAL_LOCATION_CONSTRAINT& constraint) const;
    // Whether an atom of the type may sit at (x, y, sub-location).
    virtual bool gande_device_can_atom_type_be_placed_at_location(int atom_type, int x, int y, int sub_loc) const;
    // Records a placement on the atom, replacing an earlier one; and takes
    // it back.
    virtual void gande_device_place_atom_at_sub_location(int x, int y, int sub_loc, const KRB_ATOM_NODE* atom);
    virtual void gande_device_clear_atom_location(const KRB_ATOM_NODE* atom);
    // Atoms the placer keeps together (a carry chain: `source` is the
    // chain's constraint source) must share one region. The fitter moves
    // them into their common child region, or out of regions where some of
    // them also have a location, and tells the user; false when no common
    // region exists (the fitter posted the error). A fitter that does not
    // answer leaves the regions as they are.
    virtual bool legalise_group_regions(const std::vector<const KRB_ATOM_NODE*>& atoms, int source);
};
