#pragma once
// Pieces the block- and routing-timing tests of fitted designs share: the
// fitted design's configuration-bit chip with the director's port maps, and
// the fitter's routing handed over as delay annotation reads it.
#include "db_j4h4_krb/j4h4_director.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_krb_re/krb_re_routing.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_fit_timing.h"
#include "koj_lof/lof_interface.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_annotation_passes.h"
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl/dax/dax_roz_builder.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_re_terminal_map.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// The fitted design's configuration-bit chip on PART with the director's
// port maps, for one test.
class HOLMA_TEST_CHIP_COMPILE {
public:
    HOLMA_TEST_CHIP_COMPILE(const std::string& part, int family_code)
    {
        lof_was_set = lof_current_interface() != nullptr;
        lof_init_for(family_code);
        chip_entry = GANDE_ENV::get_env()->get_chip_db_entry();
        WAPL_CHIP* chip = WAPL_DB_MANAGER::create_instance("cell pass")->create_chip(WAPL_DEVICE::get_device(part));
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(chip, chip_entry->get_atom_netlist(), &ports));
        J4H4_DIRECTOR().work(chip_entry, J4H4_DIRECTOR_ARGS::get_post_fit_args());
    }
    ~HOLMA_TEST_CHIP_COMPILE()
    {
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        WAPL_DB_MANAGER::destroy_instance();
        J4H4_DIRECTOR::clear_runs();
        if (!lof_was_set) lof_reset_current();
    }
    HOLMA_TEST_CHIP_COMPILE(const HOLMA_TEST_CHIP_COMPILE&) = delete;
    HOLMA_TEST_CHIP_COMPILE& operator=(const HOLMA_TEST_CHIP_COMPILE&) = delete;

    KRB_CHIP_DB_ENTRY* chip_entry = nullptr;
    J4H4_PORT_MAP_DB ports;

private:
    bool lof_was_set = false;
};

// An atom that drives nothing, or that nothing drives, lies on no timing
// path: the configuration pins the fitter reserves have input buffers that
// feed no logic and output buffers that no logic feeds.
inline bool holma_test_on_no_timing_path(const KRB_ATOM_NODE* atom)
{
    bool drives = false;
    for (const KRB_ATOM_OTERM* oterm : atom->oterms())
        if (oterm->fanout().begin() != oterm->fanout().end()) drives = true;
    bool driven = false;
    for (const KRB_ATOM_ITERM* iterm : atom->iterms())
        if (iterm->get_source() != nullptr) driven = true;
    return !drives || !driven;
}

// The fitter's routing as delay annotation reads it (the fit's own
// hand-over).
inline void holma_test_hand_over_routing(KRB_CHIP_DB_ENTRY::RE_NETWORK& routing)
{
    holma_hand_over_routing_for_timing(routing);
}

// The delay annotation after fitting, with PASSES in place of the library's
// and ROUTING as its routing network; the library's passes are back in place
// afterwards, also when the annotation throws.
inline bool holma_test_annotate_post_fit(CMP_FACADE* cmp, const DAX_ANNOTATION_PASSES& passes,
                                         KRB_CHIP_DB_ENTRY::RE_NETWORK& routing,
                                         const std::vector<ROZ_TIMING_MODEL>& models)
{
    struct RESTORE {
        DAX_ANNOTATION_PASSES previous = dax_get_annotation_passes();
        ~RESTORE() { dax_set_annotation_passes(previous); }
    } restore;
    dax_set_annotation_passes(passes);
    // The test's annotation starts afresh, without the fit's own timing.
    GANDE_ENV::get_env()->delete_muv_utility_completely();
    ROZ_MANAGER::get()->delete_roz_netlist();
    DAX_DELAY_ANNOTATOR annotator(cmp);
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE networks = annotator.get_re_networks();
    networks.m_crf_network = &routing;
    annotator.set_re_networks(networks);
    return annotator.build_multicorner(DAX_DELAY_ANNOTATOR::POST_FITTING, false, models, false);
}

// A timing netlist of FAMILY for the fitted design, in the slow and fast
// default corners, with the record its builder takes.
struct HOLMA_TEST_TIMING_NETLIST {
    HOLMA_TEST_TIMING_NETLIST(CMP_FACADE* cmp, KRB_CHIP_DB_ENTRY* chip_entry, int family)
        : models{ROZ_TIMING_MODEL::create_default_timing_model(cmp, DAT_SLOW_MODEL),
                 ROZ_TIMING_MODEL::create_default_timing_model(cmp, DAT_FAST_MODEL)},
          timing(family)
    {
        record.m_atom_netlist = chip_entry->get_atom_netlist();
        record.m_netlist = &timing;
        record.m_facade = cmp;
        record.m_timing_models = models;
    }
    HOLMA_TEST_TIMING_NETLIST(const HOLMA_TEST_TIMING_NETLIST&) = delete;
    HOLMA_TEST_TIMING_NETLIST& operator=(const HOLMA_TEST_TIMING_NETLIST&) = delete;

    const std::vector<ROZ_TIMING_MODEL> models;
    ROZ_NETLIST timing;
    DAX_ROZ_BUILDER_RECORD record;
};
