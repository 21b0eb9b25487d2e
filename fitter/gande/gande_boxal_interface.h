#pragma once
// Answers the placer library's questions about the compile from the hub.
// Nothing is cached: every answer is asked of the hub at the call.
#include "fitter/gande/gande_export.h"
#include "fitter_boxal/boxal_interface.h"

class GANDE_ENV;

class GANDE_EXPORT GANDE_BOXAL_INTERFACE : public BOXAL_INTERFACE {
public:
    explicit GANDE_BOXAL_INTERFACE(GANDE_ENV* env) : m_env(env) {}
    ~GANDE_BOXAL_INTERFACE() override;

    // Always the fitter flow of this library.
    FITTER_FLOW_ENUM get_fitter_flow_enum() const override { return FITTER_FLOW_GANDE; }
    // Not for this flow: an internal error.
    NARV_TRANSLATOR* get_loc_device() const override;
    NARV_TRANSLATOR* get_loc_base_device() const override;
    // Makes sure a timing facade reflecting the netlist exists, then answers
    // the timing database's netlist.
    ROZ_NETLIST* get_roz_netlist() override;
    // Deletes the timing facade.
    void remove_roz_netlist() override;
    DEV_FAMILY_ENUM get_base_family_enum() const override;
    DEV_FAMILY_ENUM get_internal_family_enum() const override;
    KRB_CHIP_DB_ENTRY* get_krb_chip_db_entry() const override;
    ZAL_NAMESPACE* get_cap() const override;
    // Not for this flow: an internal error.
    void* get_vlg_die() const override;
    DEV_DEVICE* get_dev_device() const override;
    void get_atom_real_name(const KRB_ATOM_NODE* atom, std::string& name) const override;
    void get_atom_debug_name(const KRB_ATOM_NODE* atom, std::string& name) const override;
    int gande_device_demote_subloc_to_composite(const BOXAL_LOCKED_CONSTRAINT* in,
                                                BOXAL_LOCKED_CONSTRAINT* out) const override;
    bool gande_device_is_atom_type_valid_for_packing_in_region(int atom_type,
                                                               const BOXAL_LOCKED_CONSTRAINT* region) const override;
    int gande_device_get_corresponding_atom_type(int element) const override;
    // The design's stored constraint; false for an atom the design's table
    // does not hold.
    bool get_atom_location_constraint(const KRB_ATOM_NODE* atom, BOXAL_LOCATION_CONSTRAINT& constraint) const override;
    bool legalise_group_regions(const std::vector<const KRB_ATOM_NODE*>& atoms, int source) override;
    bool gande_device_can_atom_type_be_placed_at_location(int atom_type, int x, int y, int sub_loc) const override;
    void gande_device_place_atom_at_sub_location(int x, int y, int sub_loc, const KRB_ATOM_NODE* atom) override;
    void gande_device_clear_atom_location(const KRB_ATOM_NODE* atom) override;

private:
    GANDE_ENV* m_env;
};
