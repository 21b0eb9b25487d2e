#pragma once
// The three utilities the incremental utility may hold: preservation of the
// previous compile's placement and routing (gande_wud_utility.h), the
// quickmend recompile, and the empty flow (gande_empty_utility.h: hiding
// preserved nodes from the placer). Nothing in the compile makes them yet; tests and later work
// install them. Every
// operation's default is the answer the incremental utility gives while its
// slot is empty, so a utility overrides only what it knows.
#include "fitter/gande/gande_export.h"
#include "fitter/gande/gande_empty_utility.h"
#include "fitter/gande/gande_wud_utility.h"

#include <string>

class JEX_EMPTY_FILTER;
class JEX_KWF_UTIL;
class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class KWF_FILTER;
class KWF_INTERFACE_WRAPPER;

class GANDE_EXPORT GANDE_QM_SLOT_UTILITY {
public:
    virtual ~GANDE_QM_SLOT_UTILITY() = default;
    // A recompile flow is running: its word on delay chains comes first.
    virtual bool is_recompile_flow() const { return false; }
    virtual bool allowed_to_optimize_delay_chain(const KRB_ATOM_NODE* /*node*/) const { return true; }
    virtual bool allowed_to_optimize_delay_chain(const KRB_ATOM_ITERM* /*iterm*/) const { return true; }
    virtual void clear_saved_connection_delay_budgets() {}
    virtual void save_connection_delay_budgets(KRB_ATOM_ITERM* /*iterm*/, float /*min*/, float /*max*/) {}
    virtual void save_extra_fitter_info() {}
    virtual void register_atom_with_connections_to_changed_logic(int /*atom_id*/) {}
    virtual bool has_recompile_already_met_timing_goal(bool /*flag*/, bool answer) const { return answer; }
    virtual bool create_postfit_kwf() { return true; }
};

