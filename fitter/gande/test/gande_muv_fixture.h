/*
 * Clears the process-wide timing state around a test and, in between, builds a GANDE_ENV over the
 * base fixture's compile. Tests ask that hub for its timing utility through request() and then
 * compare the atom ids the taint manager holds with the ids of named atoms.
 */
#pragma once
// A compile with a hub whose timing services (facade, taint manager, timing
// database, rule manager) start from nothing and end clean.
#include "fitter/gande/gande_env.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_j4h4_krb/j4h4_director.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "db_r9w/r9w_directives.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_manager.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

// A compile whose timing services start from nothing and end clean.
class MUV_FIXTURE : public HUB_FIXTURE {
public:
    explicit MUV_FIXTURE(const HUB_SETUP& setup = HUB_SETUP()) : HUB_FIXTURE(setup)
    {
        muv_reset();
        ROZ_MANAGER::reset();
        LUZ_ATOM_MOD_MANAGER::reset_for_test();
        J4H4_DIRECTOR::clear_runs();
        R9W_INTERFACE::get_or_create_instance()->clear_atom_clusters();
        // Without a compile the hub stays null. request() and id_of() dereference it unchecked, so
        // a test has to check it first.
        if (cmp != nullptr) hub = std::make_unique<GANDE_ENV>(cmp, 0, nullptr);
    }
    ~MUV_FIXTURE() override
    {
        // Members die only after the destructor body, so without this line the hub would outlive
        // the services reset below.
        hub.reset();
        muv_reset();
        ROZ_MANAGER::reset();
        LUZ_ATOM_MOD_MANAGER::reset_for_test();
        J4H4_DIRECTOR::clear_runs();
    }

    GANDE_MUV_UTILITY* request(GANDE_ENV::GANDE_MUV_UTILITY_REQUEST_TYPE type, bool force_creation = false)
    {
        return hub->get_muv_utility_or_create_if_necessary(type, MUV_ACCESSORIES::POST_SYNTHESIS, DAT_SLOW_MODEL, false, false,
                                                           force_creation, false, nullptr, false, false);
    }
    MUV_ATOM_NETLIST_TAINT_MANAGER* taints() const { return muv_get_atom_netlist_taint_manager(); }
    std::set<int> tainted() const
    {
        // Copying into a set drops order and duplicates, so tests compare membership only.
        const std::vector<int>& ids = taints()->get_vec_of_tainted_atom_ids();
        return {ids.begin(), ids.end()};
    }
    int id_of(const std::string& name) const { return atom_named(*hub, name)->get_id(); }

    std::unique_ptr<GANDE_ENV> hub;
};

