#pragma once
// A compile of one part for the delay annotator's tests, with no timing
// netlist yet: either an empty atom netlist or a small routed design.
//
// The routed design: a drives b and c, b drives c. a's routing tree in the
// chip entry's BLC network is 100 with children 101 (reaching b) and 102
// (reaching c); b's is 200 with child 201 (reaching c); c drives nothing.
#include "kfm_msg/msg_test_support.h"
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_sink.h"
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl/dax/dax_parallel_dat.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_re_terminal_map.h"
#include "vrl_roz/test/roz_re_test_routes.h"

#include <algorithm>
#include <functional>
#include <string>

class DAX_FIXTURE {
public:
    explicit DAX_FIXTURE(const std::string& part = "KVS10", bool routed = false)
    {
        reset();
        KRB_ATOM_NETLIST* netlist = nullptr;
        if (routed) {
            netlist = new KRB_ATOM_NETLIST();
            a = roz_test::add_lcell(*netlist, "a");
            b = roz_test::add_lcell(*netlist, "b");
            c = roz_test::add_lcell(*netlist, "c");
            a_to_b = roz_test::connect(a, b, 0);
            a_to_c = roz_test::connect(a, c, 0);
            b_to_c = roz_test::connect(b, c, 1);
        }
        cmp = zof_create_fake_fitter_environment(part, netlist);
        if (cmp != nullptr) chip = KRB_CMP_ENTRY::get_db_entries(cmp->get_cap_inst())->get_chip_db_entry();
        if (routed && chip != nullptr) {
            auto& blc = *chip->get_blc_re_network();
            roz_test::route(blc, a->get_preferred_oterm(), 100, {{101, a_to_b}, {102, a_to_c}});
            roz_test::route(blc, b->get_preferred_oterm(), 200, {{201, b_to_c}});
        }
    }
    ~DAX_FIXTURE()
    {
        ROZ_MANAGER::reset();
        zof_destroy_fake_fitter_environment();
        reset();
    }
    DAX_FIXTURE(const DAX_FIXTURE&) = delete;
    DAX_FIXTURE& operator=(const DAX_FIXTURE&) = delete;

    // Sets a switch of the annotator (and of the work graph) for this test.
    void set(const std::string& key, const std::string& value)
    {
        cfg_set_value(key, value);
        DAX_DELAY_ANNOTATOR::reload_switches_for_test();
        dax_parallel_dat_reload_switches_for_test();
    }

    ROZ_TIMING_MODEL model(dat_timing_models id) const { return ROZ_TIMING_MODEL::create_default_timing_model(cmp, id); }
    std::size_t count(const std::string& fragment) const
    {
        return static_cast<std::size_t>(std::count_if(capture.debug_lines.begin(), capture.debug_lines.end(),
                                                       [&](const std::string& line) {
                                                           return line.find(fragment) != std::string::npos;
                                                       }));
    }
    ROZ_NETLIST* netlist() const { return ROZ_MANAGER::get()->get_roz_netlist(); }

    MSG_CAPTURE capture;
    CMP_FACADE* cmp = nullptr;
    KRB_CHIP_DB_ENTRY* chip = nullptr;
    KRB_ATOM_NODE* a = nullptr;
    KRB_ATOM_NODE* b = nullptr;
    KRB_ATOM_NODE* c = nullptr;
    KRB_ATOM_ITERM* a_to_b = nullptr;
    KRB_ATOM_ITERM* a_to_c = nullptr;
    KRB_ATOM_ITERM* b_to_c = nullptr;

private:
    static void reset()
    {
        cfg_reset_for_test();
        DAX_DELAY_ANNOTATOR::reload_switches_for_test();
        dax_parallel_dat_reload_switches_for_test();
        ROZ_MANAGER::reset();
        ROZ_RE_TERMINAL_MAP::get().clear();
    }
};

