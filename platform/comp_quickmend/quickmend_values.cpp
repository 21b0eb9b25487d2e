// The members of the value classes that belong to this library; the flow
// library provides the others.
#include "comp_quickmend/quickmend_values.h"

#include "vlg_molp/molp_types.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"

#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_facade_util.h"
#include "kfm_msg/msg_internal_error.h"

namespace {

// Records what a recompile request asks for and answers yes-or-no questions about the running
// compile. The director's two setters share one flag array, while the fix-up flows and the
// post-fit switch each sit in a function-local static reached by reference. Those statics start
// false, so a query made before the request is parsed answers false.
constexpr const char* SOURCE = "platform/comp_quickmend/quickmend_values";

struct FLOWS {
    bool place_fixup_flow = false;
    bool place_fixup_bsyn = false;
    bool hold_fixup_flow = false;
};

FLOWS& flows()
{
    static FLOWS f;
    return f;
}

} // namespace

void QUICKMEND_DIRECTOR::set_recompile_trait(QUICKMEND_TRAIT_ENUM trait, bool value)
{
    // The enum has int as its underlying type and no enumerators, so both ends of the range are
    // tested.
    if (trait < 0 || trait >= QUICKMEND_NUM_TRAITS)
        MSG_INTERNAL_ERROR::report("trait < QUICKMEND_NUM_TRAITS", "QUICKMEND", SOURCE, __LINE__);
    m_flags[trait] = value;
}

void QUICKMEND_DIRECTOR::set_recompile_needs_optimization(QUICKMEND_OP_ENUM op, bool value)
{
    if (op < 0 || op >= QUICKMEND_NUM_OPS)
        MSG_INTERNAL_ERROR::report("op < QUICKMEND_NUM_OPS", "QUICKMEND", SOURCE, __LINE__);
    // Operations follow the six traits in the array: operation 1 lands in m_flags[7].
    m_flags[QUICKMEND_NUM_TRAITS + op] = value;
}

bool QUICKMEND_OP::is_recompile_place_fixup_flow() { return flows().place_fixup_flow; }
bool QUICKMEND_OP::is_recompile_place_fixup_bsyn() { return flows().place_fixup_bsyn; }
bool QUICKMEND_OP::is_recompile_hold_fixup_flow() { return flows().hold_fixup_flow; }

void QUICKMEND_OP::set_recompile_flows(bool place_fixup_flow, bool place_fixup_bsyn, bool hold_fixup_flow)
{
    flows() = FLOWS{place_fixup_flow, place_fixup_bsyn, hold_fixup_flow};
}

void QUICKMEND_OP::parse_recompile_argument(const std::string& argument)
{
    bool place_fixup = false;
    bool bsyn = false;
    bool hold_fixup = false;
    std::size_t pos = 0;
    while (pos < argument.size()) {
        // The min turns npos into the text's length. In "fit -bsyn" the second word runs from 4 to
        // 9, and pos becomes 10, which ends the loop.
        const std::size_t end = std::min(argument.find(' ', pos), argument.size());
        const std::string word = argument.substr(pos, end - pos);
        // Words must match whole. The stage word, unknown options and the empty words between
        // doubled spaces match nothing and are passed over.
        if (word == "-place_fixup") place_fixup = true;
        else if (word == "-bsyn") bsyn = true;
        else if (word == "-hold_fixup") hold_fixup = true;
        pos = end + 1;
    }
    // This runs even when no option was found, so flows left on by an earlier request are cleared.
    set_recompile_flows(place_fixup, bsyn, hold_fixup);
}

namespace {
bool& postfit_tap_processing()
{
    static bool process = false;
    return process;
}
} // namespace

bool QUICKMEND_OP::should_process_postfit_wavetrap_assignments() { return postfit_tap_processing(); }
void QUICKMEND_OP::set_process_postfit_wavetrap_assignments(bool process) { postfit_tap_processing() = process; }

bool QUICKMEND_OP::is_user_quickmend_flow()
{
    const CMP_FACADE* cmp = ZOF_FACADE_UTIL::get_instance()->get_facade();
    return cmp != nullptr && cmp->is_quickmend_compile();
}

QUICKMEND_CALLBACK::~QUICKMEND_CALLBACK() = default;
QUICKMEND_ENV::~QUICKMEND_ENV() = default;

bool QUICKMEND_OP::can_skip_current_fitter_stage_for_all_partitions()
{
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    // Without the count test, a design with no partitions would fall through the loop and return
    // true.
    if (design == nullptr || design->get_num_partitions() == 0) return false;
    for (const TOV_PARTITION* partition : design->get_partitions())
        if (!partition->is_read_only()) return false;
    return true;
}

bool QUICKMEND_OP::is_routing_resource_containing_utpls(std::uint32_t location)
{
    return location != 0xFFFFFFFFu && molp_is_router_id(location);
}
