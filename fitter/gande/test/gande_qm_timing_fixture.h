#pragma once
// A compile of the counter for the quickmend's timing: its timing services
// fresh, a quickmend unless told, the compile's quickmend utility, and a
// small timing netlist whose one delayed connection the test chooses.
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_incremental_utility_impl.h"
#include "fitter/gande/gande_muv_utility.h"
#include "fitter/gande/gande_qm_utility.h"
#include "fitter/gande/test/gande_muv_fixture.h"

#include "comp_quickmend/quickmend_values.h"
#include "db_jex/jex_qm_state_manager.h"
#include "db_jex/jex_qm_utility.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "db_zal/zal_instance_name.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A compile of the counter with its timing services fresh, a quickmend
// unless told, and the quickmend utility of the compile.
class QM_TIMING_HUB : public MUV_FIXTURE {
public:
    explicit QM_TIMING_HUB(const HUB_SETUP& setup = HUB_SETUP(), bool quickmend = true) : MUV_FIXTURE(setup)
    {
        cmp->set_quickmend_compile(quickmend);
        JEX_QM_STATE_MANAGER::reset_fitter_data();
        JEX_QM_UTILITY::reset_post_merge_demotions();
        utility = std::make_unique<GANDE_QM_UTILITY>(hub.get());
    }
    ~QM_TIMING_HUB() override
    {
        utility.reset();
        cmp->set_quickmend_compile(false);
        JEX_QM_STATE_MANAGER::reset_fitter_data();
        JEX_QM_UTILITY::reset_post_merge_demotions();
        QUICKMEND_REQUEST::reset();
    }

    KRB_ATOM_NODE* atom(const std::string& name) const { return atom_named(*hub, name); }
    KRB_ATOM_ITERM* iterm(const std::string& name, DB_INPUT_PORT_TYPE type) const
    {
        return atom(name)->get_input_term_by_type(type, 0);
    }
    // Previous-compile records the incremental utility answers with.
    LUZ_ATOM_MOD_MANAGER* previous_records()
    {
        if (m_previous == nullptr) {
            auto manager = std::make_unique<LUZ_ATOM_MOD_MANAGER>();
            m_previous = manager.get();
            hub->get_netlist_reuse_utility()->get_impl()->set_connection_info(std::move(manager));
        }
        return m_previous;
    }
    void previous_hold(KRB_ATOM_ITERM* term, int slack)
    {
        LUZ_ITERM_INFO info;
        info.hold_slack = slack;
        previous_records()->set_iterm_info(term, info);
    }
    // A timing netlist of two registers on one clock, a -> c -> b, whose
    // edges into c and b end on cnt[1]~comb's second data input and
    // cnt[1]'s data input; every delay 0 but those of the edge into `term`.
    // Answers the clock's period.
    int time_one_connection(const KRB_ATOM_ITERM* term, int max_delay, int min_delay)
    {
        if (ROZ_MANAGER::get()->get_roz_netlist() == nullptr) {
            ROZ_NETLIST* made = ROZ_MANAGER::get()->create_roz_netlist(cmp);
            made->get_corner_manager()->insert_corner(ROZ_TIMING_MODEL::create_default_timing_model(cmp, DAT_SLOW_MODEL),
                                                      made);
            ROZ_NODE* clk = made->create_node("clk");
            ROZ_NODE* a = made->create_node("a");
            ROZ_NODE* b = made->create_node("b");
            ROZ_NODE* c = made->create_node("c");
            a->set_flags(0x8000); // register-like
            b->set_flags(0x8000);
            made->create_edge_in_fanin_group(clk, a, 0);
            made->create_edge_in_fanin_group(clk, b, 0);
            made->create_edge(a, c, iterm("cnt[1]~comb", DB_DATA_B));
            made->create_edge(c, b, iterm("cnt[1]", DB_DATA_IN));
        }
        GANDE_MUV_UTILITY* muv = request(GANDE_ENV::MUST_REFLECT_NETLIST);
        EXPECT_NE(muv, nullptr);
        ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist();
        for (std::size_t id = 0; id < netlist->get_num_edges(); ++id) {
            ROZ_EDGE* edge = netlist->get_edge(id);
            if (edge == nullptr) continue;
            const bool chosen = edge->get_iterm() == term;
            const int delays[4] = {chosen ? max_delay : 0, chosen ? max_delay : 0, chosen ? min_delay : 0,
                                   chosen ? min_delay : 0};
            edge->set_4_delays(delays);
        }
        muv->perform_timing_analysis(false);
        const auto& periods = muv_get_accessories()->get_clock_periods();
        return periods.empty() ? 0 : periods.begin()->second;
    }
    static std::string name_of(const KRB_ATOM_OTERM* oterm) { return oterm->get_instance_name()->get_short_hpath(0); }
    static std::string name_of(const KRB_ATOM_NODE* node) { return node->get_instance_name()->get_short_hpath(0); }

    std::unique_ptr<GANDE_QM_UTILITY> utility;

private:
    LUZ_ATOM_MOD_MANAGER* m_previous = nullptr;
};
