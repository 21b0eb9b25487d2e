// Feedback compensation of the I/O PLLs: the delay of each PLL's clock path
// and of the path it must line up with, measured in the routed timing
// netlist, moves the PLL's input and feedback chains.
#include "fitter/gande/gande_pll_delay_chains_op.h"

#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msg.h"

#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_option.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_post.h"
#include "koj_lof/lof_interface.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_utility.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

// Declared here because no header carries it; the signature must match the definition in
// gande_pll_delay_chains_op.cpp, or the link fails.
int gande_pll_read_mode(const KRB_ATOM_NODE* atom, int attribute);

namespace {

constexpr const char* gpdcc_SOURCE = "fitter/gande/gande_pll_delay_chains_op";
// Marks an unknown delay. The clamps below start one higher, at -2147483646, so a computed amount
// can never be mistaken for it.
constexpr int gpdcc_UNDEFINED_PS = GANDE_UNDEFINED_DELAY_INCREMENT;
constexpr int gpdcc_ATOM_TYPE_KORVEL_IOPLL = 790;
constexpr int gpdcc_KORVEL_FEEDBACK_MODE_ATTRIBUTE = 8568;
constexpr int gpdcc_MIRADONTE_COMPENSATION_MODE_ATTRIBUTE = 8908;
constexpr int gpdcc_KORVEL_COMPENSATED_COUNTER_ATTRIBUTE = 505; // unsigned
constexpr int gpdcc_KORVEL_VCO_PERIOD_ATTRIBUTE = 82;           // time
constexpr int gpdcc_VARIABLE_BOARD_TRACE_DELAY = 242;
constexpr DB_OUTPUT_PORT_TYPE gpdcc_PORT_COUNTER_CLOCK = static_cast<DB_OUTPUT_PORT_TYPE>(4541);
constexpr DB_OUTPUT_PORT_TYPE gpdcc_PORT_LVDS_CLOCK = static_cast<DB_OUTPUT_PORT_TYPE>(12640);
constexpr DB_INPUT_PORT_TYPE gpdcc_PORT_REFCLK_INPUT = static_cast<DB_INPUT_PORT_TYPE>(10614);
constexpr std::uint32_t gpdcc_KIND_INPUT_PIN = 0x1;
constexpr std::uint32_t gpdcc_KIND_OUTPUT_PIN = 0x2;
constexpr std::uint32_t gpdcc_KIND_REGISTER = 0x8000;
// How far the feedback chains may run ahead of the VCO edge before the PLL
// may lose lock (ps).
constexpr float gpdcc_FEEDBACK_STABILITY_LIMIT = 7000.0f;

// Seconds to ps: × 10^12 in float, half away from zero, truncated.
int gpdcc_seconds_to_ps(float seconds)
{
    // The unset marker is caught before scaling, because afterwards it could no longer be
    // recognised.
    if (seconds == KEVO_TIMING_EDGE_DELAYS::UNSET) return gpdcc_UNDEFINED_PS;
    float ps = seconds * 1e12f;
    ps += ps < 0.0f ? -0.5f : 0.5f;
    // Written as a negated test so that NaN fails it too. The bounds are the largest float
    // magnitudes below 2^31, which keeps the cast to int defined. For example, -75.3 ps became
    // -75.8 above and is cut to -75.
    if (!(ps > -2147483520.0f && ps < 2147483520.0f)) return gpdcc_UNDEFINED_PS;
    return static_cast<int>(ps);
}

int gpdcc_current_corner(const ROZ_NETLIST* netlist) { return netlist->get_corner_manager()->get_current_internal_corner(); }

// The mean of a path's earliest and latest delay; undefined when the path
// has no defined minimum or maximum.
int gpdcc_path_delay(const std::vector<ROZ_EDGE*>& path, const ROZ_NETLIST* netlist)
{
    // Delays are summed for the corner that is current now, so the clock, feedback and data delays
    // of one PLL must be measured without a corner change in between.
    const KEVO_TIMING_EDGE_DELAYS sum = ROZ_UTILITY::sum_delays_on_path(path, gpdcc_current_corner(netlist), nullptr);
    const float latest = kevo_get_latest(sum);
    const float earliest = kevo_get_earliest(sum);
    if (latest == KEVO_TIMING_EDGE_DELAYS::UNSET || earliest == KEVO_TIMING_EDGE_DELAYS::UNSET) return gpdcc_UNDEFINED_PS;
    return gpdcc_seconds_to_ps((latest + earliest) * 0.5f);
}

// The clock path's end: a node of the kind; for registers, one that clocks
// something (a register without fan-out whose micro delays are set is a
// stand-alone timing check), of a modal atom in modes 396-398 with the cell
// test, with a name ending in the suffix when one is given.
class GANDE_PLL_CLOCK_PATH_TERMINAL : public ROZ_TRACE_TERMINAL {
public:
    // Keeps plain pointers to both netlists, which must outlive the trace. The suffix and the cell
    // test matter only when the mask is the register kind.
    GANDE_PLL_CLOCK_PATH_TERMINAL(std::uint32_t mask, const ROZ_NETLIST* netlist, bool cell_test, std::string suffix,
                                  const KRB_ATOM_NETLIST* atoms)
        : m_mask(mask), m_netlist(netlist), m_cell_test(cell_test), m_suffix(std::move(suffix)), m_atoms(atoms)
    {
    }

    bool is_terminal(const ROZ_NODE* node) const override
    {
        // A mask of 0 matches no node, so a trace with it finds no path. The callers use this for
        // modes they do not know.
        if ((node->get_flags() & m_mask) == 0) return false;
        // Pins need no further test; all that follows is for registers.
        if (m_mask != gpdcc_KIND_REGISTER) return true;
        const int corner = gpdcc_current_corner(m_netlist);
        auto set = [&](int index) {
            // A negative corner has no micro delays to read, so each one counts as not set and the
            // register is kept.
            const int v = corner >= 0 ? node->get_micro_delay(index, corner) : 0;
            return v != 0 && v != ROZ_ILLEGAL_DELAY;
        };
        // Such a node checks timing but clocks nothing, so the search must go on past it to a real
        // register.
        if (node->get_fanout_edges().empty() && (set(2) || set(1) || set(0))) return false;
        if (m_cell_test) {
            const KRB_ATOM_NODE* atom = atom_of(node->get_atom_id());
            // A node that cannot be tied to a modal atom fails the cell test, as its mode cannot
            // be checked.
            if (atom == nullptr || !atom->is_modal()) return false;
            const int mode = atom->get_mode();
            if (mode != 396 && mode != 397 && mode != 398) return false;
        }
        if (!m_suffix.empty()) {
            const std::string& name = node->get_string_name();
            // The length test comes first; without it the subtraction would wrap for a name
            // shorter than the suffix, and compare() would throw.
            if (name.size() < m_suffix.size() || name.compare(name.size() - m_suffix.size(), m_suffix.size(), m_suffix) != 0)
                return false;
        }
        return true;
    }

private:
    const KRB_ATOM_NODE* atom_of(int atom_id) const
    {
        if (atom_id < 0 || m_atoms == nullptr) return nullptr;
        // The id map is built on the first lookup, so traces without the cell test do not pay for
        // a walk over the whole atom netlist. It is not refreshed afterwards, so a terminal must
        // not be kept across changes to the atoms.
        if (!m_by_id) {
            m_by_id = std::make_unique<std::unordered_map<int, const KRB_ATOM_NODE*>>();
            for (const KRB_ATOM_NODE* atom : m_atoms->nodes(KRB_TRAVERSE::HIERARCHICAL))
                if (atom != nullptr) m_by_id->emplace(atom->get_id(), atom);
        }
        const auto it = m_by_id->find(atom_id);
        return it == m_by_id->end() ? nullptr : it->second;
    }

    std::uint32_t m_mask;
    const ROZ_NETLIST* m_netlist;
    bool m_cell_test;
    std::string m_suffix;
    const KRB_ATOM_NETLIST* m_atoms;
    // Mutable because is_terminal() is const but fills the map on first use; one terminal must
    // therefore not be shared between threads without a lock.
    mutable std::unique_ptr<std::unordered_map<int, const KRB_ATOM_NODE*>> m_by_id;
};

// The data path into the register the clock path ends on: a fan-in trace to
// an input pin from the first data, synchronous-data or LVDS input of it.
std::vector<ROZ_EDGE*> gpdcc_register_data_path(const std::vector<ROZ_EDGE*>& clock_path, const ROZ_NETLIST* netlist,
                                          const ROZ_UTILITY& utility)
{
    // The clock path must not be empty, and its last edge must lead into the register; callers
    // return early when the trace found nothing.
    const ROZ_NODE* register_node = clock_path.back()->get_dst_node();
    if (register_node == nullptr || (register_node->get_flags() & gpdcc_KIND_REGISTER) == 0)
        GANDE_INTERNAL_ERROR("register_node->is_reg()", gpdcc_SOURCE);
    const ROZ_KIND_TERMINAL input_pin(gpdcc_KIND_INPUT_PIN);
    for (const ROZ_EDGE* edge : register_node->get_fanin_edges()) {
        // Synchronous edges: the register's data group.
        if (edge->get_fanin_type() != 1) continue;
        const ROZ_NODE* reg_data_node = edge->get_src_node();
        if (reg_data_node == nullptr) GANDE_INTERNAL_ERROR("reg_data_node", gpdcc_SOURCE);
        const KRB_ATOM_ITERM* iterm = netlist->find_iterm_of_node(reg_data_node);
        // Inputs without a known or connected terminal carry no data and are passed over.
        if (iterm == nullptr || !iterm->is_connected()) continue;
        const std::string port = krb_input_port_symbol_name(iterm->get_port_type());
        if (port != "DB_IPORT_DATA_IN" && port != "DB_IPORT_SYNCH_DATA" && port != "DB_IPORT_LVDSIN") continue;
        // Searches backwards from the register input to the pin that feeds it.
        std::vector<ROZ_EDGE*> path = utility.trace(reg_data_node, ROZ_UTILITY::TRACE_FANIN, input_pin, true, false);
        // The first input with a path to a pin wins, in the order of the fan-in edges; an input
        // fed only from inside the design does not end the search.
        if (!path.empty()) return path;
    }
    return {};
}

// The delay of that data path; undefined when there is none or its delay
// is not known.
int gpdcc_register_data_delay(const std::vector<ROZ_EDGE*>& clock_path, const ROZ_NETLIST* netlist,
                              const ROZ_UTILITY& utility)
{
    const std::vector<ROZ_EDGE*> data_path = gpdcc_register_data_path(clock_path, netlist, utility);
    // An undefined answer covers both a missing path and an unknown delay; callers treat the two
    // alike and zero the chains.
    return data_path.empty() ? gpdcc_UNDEFINED_PS : gpdcc_path_delay(data_path, netlist);
}

} // namespace

// Follows the reference clock terminal back through its driver and input buffer to the pad, then
// reads the board trace delay assigned to the pad's output, in ps. Each link in that walk must
// exist, or it is an internal error; only the assignment itself may be absent.
int GANDE_PLL_DELAY_CHAINS_OP::board_delay(const KRB_ATOM_NODE* pll) const
{
    const KRB_ATOM_ITERM* zdbin_iterm = pll->get_input_term_by_type(gpdcc_PORT_REFCLK_INPUT, 0);
    if (zdbin_iterm == nullptr) GANDE_INTERNAL_ERROR("zdbin_iterm", gpdcc_SOURCE);
    const KRB_ATOM_OTERM* zdbin_src_oterm = zdbin_iterm->get_source();
    if (zdbin_src_oterm == nullptr) GANDE_INTERNAL_ERROR("zdbin_src_oterm", gpdcc_SOURCE);
    const KRB_ATOM_NODE* zdb_pad = HEP_ATOM_IO::get_pad_from_buffer(zdbin_src_oterm->get_node(), false);
    if (zdb_pad == nullptr) GANDE_INTERNAL_ERROR("zdb_pad", gpdcc_SOURCE);
    const KRB_ATOM_OTERM* zdb_pad_oterm = zdb_pad->get_preferred_oterm();
    if (zdb_pad_oterm == nullptr) GANDE_INTERNAL_ERROR("zdb_pad_oterm", gpdcc_SOURCE);
    const ZAL_INSTANCE_NAME* iname = zdb_pad_oterm->get_instance_name();
    if (iname == nullptr) GANDE_INTERNAL_ERROR("iname", gpdcc_SOURCE);
    const auto* option =
        ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_TIME, 8>::get_single_option(iname, gpdcc_VARIABLE_BOARD_TRACE_DELAY, true);
    // No assignment means a board trace of 0 ps, so the output pin itself is lined up.
    return option != nullptr ? option->get_value().convert_to_vrl_delay() : 0;
}

// Computes three periods of the compensated counter: VCO period × divide value × 3. With a VCO
// period of 1000 ps and high and low counts of 3 and 2, the divide value is 5 and the term 15000
// ps.
int GANDE_PLL_DELAY_CHAINS_OP::korvel_counter_term(const KRB_ATOM_NODE* pll) const
{
    LOF_INTERFACE* lof = lof_current_interface();
    if (lof == nullptr) return 0;
    std::uint32_t n = 0;
    lof->get_uint_data(pll, static_cast<LOF_UINT_DATA_ENUM>(gpdcc_KORVEL_COMPENSATED_COUNTER_ATTRIBUTE), &n);
    BIG_TIME vco_period("0 ps");
    lof->get_time_data(pll, static_cast<LOF_TIME_DATA_ENUM>(gpdcc_KORVEL_VCO_PERIOD_ATTRIBUTE), &vco_period);
    // The counter number becomes part of the parameter names, for example
    // BOOL_IOPLL_C_CNT_2_BYPASS_EN for counter 2.
    const std::string counter = "IOPLL_C_CNT_" + std::to_string(n);
    bool bypass = false;
    lof->get_bool_param(pll, GANDE_LOF_PARAM_SYMBOL::use("BOOL_" + counter + "_BYPASS_EN"), &bypass);
    long long divide = 1;
    // A bypassed counter does not divide, so its high and low counts are ignored and the factor
    // stays 1; the 1000 ps period then gives 3000 ps.
    if (!bypass) {
        int high = 0, low = 0;
        lof->get_int_param(pll, GANDE_LOF_PARAM_SYMBOL::use("INT_" + counter + "_HI_DIV"), &high);
        lof->get_int_param(pll, GANDE_LOF_PARAM_SYMBOL::use("INT_" + counter + "_LO_DIV"), &low);
        divide = static_cast<long long>(high) + low;
    }
    const long long term = static_cast<long long>(vco_period.convert_to_vrl_delay()) * divide * 3;
    // The product is formed in 64 bits and clamped rather than cut off, so a huge divide value
    // cannot flip the sign.
    return static_cast<int>(std::clamp<long long>(term, -2147483646LL, 2147483647LL));
}

ROZ_UTILITY GANDE_PLL_DELAY_CHAINS_OP::trace_utility() const
{
    // The limit bounds the search depth: a path that needs more hops counts as not found, and its
    // PLL ends with zeroed chains.
    ROZ_UTILITY utility(cfg_get_int_value("gande_pll_delay_chains_max_hops", 20));
    utility.set_remember_failures(m_trace_memo);
    return utility;
}

// Compensates each PLL of m_plls in the current timing netlist. The status of a single PLL is not
// passed on: one without a usable path has its chains zeroed, and the loop goes on with the next.
bool GANDE_PLL_DELAY_CHAINS_OP::perform_basic_optimization()
{
    // Only the first PLL's type is looked at, and the switch then skips the whole list.
    if (!m_plls.empty() && static_cast<int>(m_plls.front()->get_atom_type()) == gpdcc_ATOM_TYPE_KORVEL_IOPLL &&
        cfg_is_on("gande_pll_delay_chains_disable_kz", false)) {
        gande_debug_printf("Skipping PLL delay chain optimization code");
        return true;
    }
    // Has to run before the accessories are fetched, since the timing netlist read from them below
    // must reflect the atom netlist.
    m_env->get_muv_utility_or_create_if_necessary(GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_SYNTHESIS,
                                                  static_cast<dat_timing_models>(6), false, false, false, false,
                                                  nullptr, false, false);
    MUV_ACCESSORIES* muv = muv_get_accessories();
    if (muv == nullptr) GANDE_INTERNAL_ERROR("muv", gpdcc_SOURCE);
    ROZ_NETLIST* netlist = muv->get_timing_netlist();
    // Without a timing netlist nothing can be measured, so the chains keep their present settings.
    if (netlist == nullptr) return true;
    for (KRB_ATOM_NODE* pll : m_plls) {
        if (static_cast<int>(pll->get_atom_type()) == gpdcc_ATOM_TYPE_KORVEL_IOPLL)
            perform_basic_optimization_on_kz_pll(pll, netlist);
        else
            perform_basic_optimization_on_mz_pll(pll, netlist);
    }
    return true;
}

// Measures the way from the input pin through the PLL to the clocked end and, depending on the
// mode, the delay it must match; the difference moves input minus feedback. A missing path or
// unknown delay zeroes the chains instead, so no setting from an earlier run survives.
GANDE_PLL_DELAY_CHAINS_OP::PLL_COMPENSATION_STATUS
GANDE_PLL_DELAY_CHAINS_OP::perform_basic_optimization_on_kz_pll(KRB_ATOM_NODE* pll, ROZ_NETLIST* netlist)
{
    const ROZ_UTILITY utility = trace_utility();
    const GANDE_PLL_CONFIGURABLE_DELAY_MODEL& model = model_of(pll);
    const int mode = gande_pll_read_mode(pll, gpdcc_KORVEL_FEEDBACK_MODE_ATTRIBUTE);
    auto zeroed = [&](PLL_COMPENSATION_STATUS status) {
        set_all_to_zero(pll);
        return status;
    };
    // work() does not list PLLs in these modes; the test keeps the function right for a direct
    // call.
    if (mode == 5 || mode == 6) return zeroed(PLL_COMPENSATION_DONE);

    const KRB_ATOM_OTERM* outclk = nullptr;
    // Mode 4 compensates an LVDS clock and takes the first driven one, or the one the user marked.
    // The other modes take the counter output whose number is stored in the atom.
    if (mode == 4) {
        const std::vector<KRB_ATOM_OTERM*> required = get_required_outclk_oterms(pll, gpdcc_PORT_LVDS_CLOCK);
        if (!required.empty()) outclk = required.front();
    } else {
        // An unreadable counter number leaves the PLL without an output.
        std::uint32_t n = 0;
        LOF_INTERFACE* lof = lof_current_interface();
        if (lof != nullptr &&
            lof->get_uint_data(pll, static_cast<LOF_UINT_DATA_ENUM>(gpdcc_KORVEL_COMPENSATED_COUNTER_ATTRIBUTE), &n))
            outclk = pll->get_output_term_by_type(gpdcc_PORT_COUNTER_CLOCK, n);
    }
    if (outclk == nullptr) return zeroed(PLL_COMPENSATION_NO_CLOCK_PATH);
    const ROZ_NODE* outclk_roz_node = netlist->get_node_for_oterm(outclk);
    // The output exists in the atom netlist, so a missing timing node means that the two netlists
    // disagree; that is an internal error, not a PLL without a path.
    if (outclk_roz_node == nullptr) GANDE_INTERNAL_ERROR("outclk_roz_node", gpdcc_SOURCE);

    // Traced back from the PLL output to an input pin, so its edges run through the PLL;
    // update_desired_feedback_delay() later looks for the VCO edge among them.
    const std::vector<ROZ_EDGE*> feedback_path =
        utility.trace(outclk_roz_node, ROZ_UTILITY::TRACE_FANIN, ROZ_KIND_TERMINAL(gpdcc_KIND_INPUT_PIN), false, true);
    if (feedback_path.empty()) return zeroed(PLL_COMPENSATION_NO_CLOCK_PATH);
    const bool to_register = mode == 0 || mode == 1 || mode == 4 || mode == 7 || mode == 8;
    // Modes 2 and 3 line up an output pin. A mode outside 0 to 8 gets mask 0, finds no clock path
    // and ends with zeroed chains.
    const std::uint32_t mask = to_register ? gpdcc_KIND_REGISTER : (mode == 2 || mode == 3 ? gpdcc_KIND_OUTPUT_PIN : 0u);
    // Modes 1 and 7 demand the cell test, modes 7 and 8 a register whose name ends in the suffix;
    // mode 7 needs both.
    const GANDE_PLL_CLOCK_PATH_TERMINAL clock_end(mask, netlist, mode == 1 || mode == 7,
                                                  mode == 7 || mode == 8 ? "~mcntr_reg" : "", m_env->get_atom_netlist());
    const std::vector<ROZ_EDGE*> clock_path =
        utility.trace(outclk_roz_node, ROZ_UTILITY::TRACE_FANOUT, clock_end, true, false);
    if (clock_path.empty()) return zeroed(PLL_COMPENSATION_NO_CLOCK_PATH);

    // A path whose delay is not known is treated as not found.
    const int clock_delay = gpdcc_path_delay(clock_path, netlist);
    const int feedback_delay = gpdcc_path_delay(feedback_path, netlist);
    if (clock_delay == gpdcc_UNDEFINED_PS || feedback_delay == gpdcc_UNDEFINED_PS) return zeroed(PLL_COMPENSATION_NO_CLOCK_PATH);
    // Both parts are needed: input pin to PLL output, plus PLL output to the clocked end. The sum
    // is 64 bits wide because two int delays can overflow int.
    long long clock = static_cast<long long>(clock_delay) + feedback_delay;
    if (mode == 7 || mode == 8) clock += korvel_counter_term(pll);

    // Stays 0 in modes 0, 2 and 7, where the clock is lined up with the input pin itself.
    long long data = 0;
    if (mode == 1 || mode == 4 || mode == 8) {
        const int data_delay = gpdcc_register_data_delay(clock_path, netlist, utility);
        if (data_delay == gpdcc_UNDEFINED_PS) return zeroed(PLL_COMPENSATION_NO_DATA_PATH);
        data = data_delay;
    } else if (mode == 3) {
        // The board trace lies behind the output pin, so it adds to the clock's way. With 400 ps
        // of trace and a clock of 1700 ps the amount is -400 - 1700 = -2100 ps.
        data = -static_cast<long long>(board_delay(pll));
    }
    // Positive when the clock arrives too early and needs more input delay, negative when it
    // arrives late and needs more feedback delay. With data 1200 ps, clock path 3000 ps and
    // feedback path -1300 ps, the clock is 1700 ps and the amount -500 ps.
    long long amount = data - clock;
    // Added before the limit is applied, so the extra 75 ps counts towards the stability check
    // too.
    if (m_refclk_input_buffer_fix && mode == 4) amount += 75;
    // The lower bound also lets update_desired_feedback_delay() negate the value without
    // overflowing int.
    const int desired = static_cast<int>(std::clamp<long long>(amount, -2147483646LL, 2147483647LL));
    const int limited = update_desired_feedback_delay(desired, utility, feedback_path, pll);
    // Both calls move the same chains and differ in the increments used to turn picoseconds into
    // settings, so only one of them may run.
    if (GANDE_CONFIG::iopll_use_gou_cell_delays()) model.adjust_gou_cell_delay_chains_by_amount(pll, limited);
    else model.adjust_delay_chains_by_amount(pll, limited);
    // The chain settings live in the atom, so the environment must be told that this atom has
    // changed.
    m_env->indicate_that_atom_netlist_is_modified(pll->get_id(), false);
    return PLL_COMPENSATION_DONE;
}

// Works like the KORVEL version but with its own mode numbers, several candidate outputs, no
// stability limit and no choice of GOU cell delays.
GANDE_PLL_DELAY_CHAINS_OP::PLL_COMPENSATION_STATUS
GANDE_PLL_DELAY_CHAINS_OP::perform_basic_optimization_on_mz_pll(KRB_ATOM_NODE* pll, ROZ_NETLIST* netlist)
{
    const ROZ_UTILITY utility = trace_utility();
    const GANDE_PLL_CONFIGURABLE_DELAY_MODEL& model = model_of(pll);
    const int mode = gande_pll_read_mode(pll, gpdcc_MIRADONTE_COMPENSATION_MODE_ATTRIBUTE);
    // Asked before anything else: when the family has set the chains itself, neither the zeroing
    // nor the measured amount may overwrite them.
    if (corner_case_override_done(pll, static_cast<KRB_PLL_COMPENSATION_MODE_ENUM>(mode), model))
        return PLL_COMPENSATION_DONE;
    auto zeroed = [&](PLL_COMPENSATION_STATUS status) {
        set_all_to_zero(pll);
        return status;
    };
    // Modes 2 and 3 do reach this point from work(), which filters out only 0 and 8; their chains
    // are set to zero without any measuring.
    if (mode == 0 || mode == 2 || mode == 3 || mode == 8) return zeroed(PLL_COMPENSATION_DONE);

    const std::vector<KRB_ATOM_OTERM*> required =
        get_required_outclk_oterms(pll, mode == 6 ? gpdcc_PORT_LVDS_CLOCK : gpdcc_PORT_COUNTER_CLOCK);
    if (required.empty()) return zeroed(PLL_COMPENSATION_NO_CLOCK_PATH);
    // The feedback path is measured from the first output only, even when the clock path below is
    // found from a later one.
    const ROZ_NODE* first_node = netlist->get_node_for_oterm(required.front());
    if (first_node == nullptr) return zeroed(PLL_COMPENSATION_NO_CLOCK_PATH);
    const std::vector<ROZ_EDGE*> feedback_path =
        utility.trace(first_node, ROZ_UTILITY::TRACE_FANIN, ROZ_KIND_TERMINAL(gpdcc_KIND_INPUT_PIN), true, false);
    if (feedback_path.empty()) return zeroed(PLL_COMPENSATION_NO_CLOCK_PATH);

    // Registers end the path in modes 1, 5 and 6, output pins in modes 4 and 7. Any other mode
    // gets mask 0 and so finds no path.
    const std::uint32_t mask = mode == 1 || mode == 5 || mode == 6 ? gpdcc_KIND_REGISTER
                               : mode == 4 || mode == 7          ? gpdcc_KIND_OUTPUT_PIN
                                                                  : 0u;
    const GANDE_PLL_CLOCK_PATH_TERMINAL clock_end(mask, netlist, mode == 5, "", m_env->get_atom_netlist());
    std::vector<ROZ_EDGE*> clock_path;
    // Outputs are tried in order until one reaches a matching end; its path alone decides the
    // amount, and later outputs are not measured.
    for (const KRB_ATOM_OTERM* oterm : required) {
        const ROZ_NODE* outclk_roz_node = netlist->get_node_for_oterm(oterm);
        if (outclk_roz_node == nullptr) GANDE_INTERNAL_ERROR("outclk_roz_node", gpdcc_SOURCE);
        clock_path = utility.trace(outclk_roz_node, ROZ_UTILITY::TRACE_FANOUT, clock_end, true, false);
        if (!clock_path.empty()) break;
    }
    if (clock_path.empty()) return zeroed(PLL_COMPENSATION_NO_CLOCK_PATH);

    const int clock_delay = gpdcc_path_delay(clock_path, netlist);
    const int feedback_delay = gpdcc_path_delay(feedback_path, netlist);
    if (clock_delay == gpdcc_UNDEFINED_PS || feedback_delay == gpdcc_UNDEFINED_PS) return zeroed(PLL_COMPENSATION_NO_CLOCK_PATH);
    const long long clock = static_cast<long long>(clock_delay) + feedback_delay;
    // Modes 1 and 4 keep 0 and line the clock up with the input pin; modes 5 and 6 match the
    // register's data path, and mode 7 subtracts the board trace.
    long long data = 0;
    if (mode == 5 || mode == 6) {
        const int data_delay = gpdcc_register_data_delay(clock_path, netlist, utility);
        if (data_delay == gpdcc_UNDEFINED_PS) return zeroed(PLL_COMPENSATION_NO_DATA_PATH);
        data = data_delay;
    } else if (mode == 7) {
        data = -static_cast<long long>(board_delay(pll));
    }
    // With data 900 ps and a clock of 1500 ps the amount is -600 ps, which the model turns into
    // less input or more feedback delay.
    const int amount = static_cast<int>(std::clamp<long long>(data - clock, -2147483646LL, 2147483647LL));
    model.adjust_delay_chains_by_amount(pll, amount);
    m_env->indicate_that_atom_netlist_is_modified(pll->get_id(), false);
    return PLL_COMPENSATION_DONE;
}

// Cuts a negative amount so that the VCO edge's lead and the added feedback delay stay within 7000
// ps together. Positive amounts pass unchanged.
int GANDE_PLL_DELAY_CHAINS_OP::update_desired_feedback_delay(int desired, const ROZ_UTILITY&,
                                                             const std::vector<ROZ_EDGE*>& pll_edges,
                                                             KRB_ATOM_NODE* pll) const
{
    const auto edge_iter = std::find_if(pll_edges.begin(), pll_edges.end(), [](const ROZ_EDGE* edge) {
        return edge->get_src_node() != nullptr && edge->get_dst_node() != nullptr &&
               edge->get_src_node()->get_string_name().find("vctrl") != std::string::npos &&
               edge->get_dst_node()->get_string_name().find("vcoph[0]") != std::string::npos;
    });
    // The feedback path must contain the VCO edge even when no limit turns out to be needed, since
    // this test comes before the sign is looked at.
    if (edge_iter == pll_edges.end()) GANDE_INTERNAL_ERROR("edge_iter != pll_edges.end()", gpdcc_SOURCE);
    const int mode = gande_pll_read_mode(pll, gpdcc_KORVEL_FEEDBACK_MODE_ATTRIBUTE);
    const ROZ_NETLIST* netlist = (*edge_iter)->get_src_node()->get_netlist();
    const KEVO_TIMING_EDGE_DELAYS vco =
        ROZ_UTILITY::get_delay_given_edge(*edge_iter, netlist != nullptr ? gpdcc_current_corner(netlist) : -1);
    // The sign is turned round: an edge delay of -3 ns gives a base of 3000 ps already used up.
    float base = -(vco.m_slots[KEVO_TIMING_EDGE_DELAYS::MIN_RR] * 1e12f);
    // The counter term went into the clock sum in these modes and is taken off the base here,
    // which leaves more room for feedback delay.
    if (mode == 7 || mode == 8) base -= static_cast<float>(korvel_counter_term(pll));
    // Only a negative amount lengthens the feedback path, so there is nothing to limit otherwise.
    if (desired >= 0) return desired;
    float feedback = -static_cast<float>(desired);
    if (base + feedback > gpdcc_FEEDBACK_STABILITY_LIMIT) {
        gande_debug_printf("inside update desired feedback delay");
        // With a base of 3000 ps and a wanted 5000 ps, the sum of 8000 exceeds the limit and
        // feedback is cut to 4000 ps. A base above 7000 leaves no room, and the maximum with 0
        // keeps the result from turning positive.
        feedback = std::max(0.0f, gpdcc_FEEDBACK_STABILITY_LIMIT - base);
        // The warning names the PLL, the wanted feedback delay and the one granted. The message
        // may be null, and otherwise is deleted here once posted.
        if (MSG_POST* msg = msg_WGANDE_GANDE_PLL_DELAY_CHAINS_OP_FEEDBACK_PATH_TOO_LONG(
                pll->get_string_hpath(), -desired, static_cast<int>(feedback))) {
            msg->post();
            delete msg;
        }
    }
    const float limited = -feedback;
    // Rounds half away from zero before the cast drops the fraction: -4000 becomes -4000.5 and is
    // cut back to -4000.
    return static_cast<int>(limited < 0.0f ? limited - 0.5f : limited + 0.5f);
}
