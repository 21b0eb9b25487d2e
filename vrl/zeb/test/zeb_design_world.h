#pragma once
// A design opened as the fitter would hand it over: in a fake fitter
// environment whose chip entry the design's atoms know, with the atom
// utility of the design's family.
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_krb_atom/krb_atom_iterator.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_device.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/zeb/zeb_value_utils.h"

// The chip entry of the opened design; null when it can't be opened.
inline KRB_CHIP_DB_ENTRY* zeb_open_design(KRB_DESIGN_DESCRIPTION& design)
{
    if (zof_create_fake_fitter_environment_for_design(design, "") == nullptr) return nullptr;
    KRB_CHIP_DB_ENTRY* chip = ZEB_VALUE_UTILS::get_chip_entry(zof_get_fake_fitter_environment());
    if (chip == nullptr) return nullptr;
    for (KRB_ATOM_ITERATOR it(chip->get_atom_netlist(), KRB_TRAVERSE::FULL_HIERARCHICAL); !it.at_end(); ++it)
        (*it)->set_chip_entry(chip);
    lof_init_for(ZEB_VALUE_UTILS::get_family());
    // Pads learn their global ids from the die.
    if (const DEV_DEVICE* device = YUST_UTILITY::get_current_device()) device->get_die_info();
    return chip;
}

// Closes what zeb_open_design opened (CHIP may be null).
inline void zeb_close_design(KRB_CHIP_DB_ENTRY* chip)
{
    if (chip != nullptr && lof_current_interface() != nullptr)
        for (KRB_ATOM_ITERATOR it(chip->get_atom_netlist(), KRB_TRAVERSE::FULL_HIERARCHICAL); !it.at_end(); ++it)
            lof_current_interface()->clear_data(*it);
    ZEB_VALUE_UTILS::set_effective_cap_load_source(nullptr);
    ZEB_VALUE_UTILS::reset_for_test();
    ZEB_VALUE_UTILS::destroy_helper_manager();
    zof_destroy_fake_fitter_environment();
}
