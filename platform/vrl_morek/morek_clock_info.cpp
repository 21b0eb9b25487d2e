/*
 * Turns the settings of a PLL atom, read through the current LOF interface, into clock constraints
 * and output phase shifts. The helpers in the unnamed namespace read single settings and replace
 * unusable ones with neutral values: 1 for a counter, 0 for a period, phase or duty. Both the
 * constraint generator and the phase query go through morek_output_timing, so they see the same
 * shift for an output. Registered constraints and phases win over anything computed here, and
 * computed results are not stored back.
 */
#include "vrl_morek/morek_clock_info.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_port_type.h"
#include "kfm_big/big_time.h"
#include "koj_lof/lof_interface.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace {

// Attribute numbers of the IOPLL's own settings.
constexpr int MOREK_IOPLL_M_BYPASS = 1162;
constexpr int MOREK_IOPLL_M_HIGH = 542;
constexpr int MOREK_IOPLL_M_LOW = 543;
constexpr int MOREK_IOPLL_OUTPUT_FIRST = 549; // four per output: C high, C low, phase ps, duty %
constexpr int MOREK_IOPLL_OUTPUT_BYPASS_FIRST = 1182; // every second bit per output
constexpr int MOREK_VCO_PERIOD = 82;
// Usages of PLL clock outputs and reference-clock inputs.
constexpr int MOREK_CLOCK_OUTPUT_USAGES[] = {4379, 4541, 12640};
constexpr int MOREK_REFCLK_USAGES[] = {3156, 10594, 10605};

bool morek_int(const LOF_INTERFACE& lof, const KRB_ATOM_NODE* atom, int attribute, int& value)
{
    return lof.get_int_data(atom, static_cast<LOF_INT_DATA_ENUM>(attribute), &value);
}

bool morek_bool(const LOF_INTERFACE& lof, const KRB_ATOM_NODE* atom, int attribute)
{
    bool value = false;
    // The value counts only when the lookup succeeds, so a missing setting reads as false.
    return lof.get_bool_data(atom, static_cast<LOF_BOOL_DATA_ENUM>(attribute), &value) && value;
}

// Counters and their halves beyond this are taken as not set.
constexpr int MOREK_MAX_COUNTER = 65535;
// VCO periods beyond this (1 ms) are taken as not known.
constexpr long long MOREK_MAX_VCO_PS = 1000000000LL;

// Zero passes here because one half of a counter may be 0; morek_counter itself demands at least 1
// for the whole setting or for the sum. A negative attribute number means there is no such setting
// and skips the lookup.
bool morek_counter_value(const LOF_INTERFACE& lof, const KRB_ATOM_NODE* atom, int attribute, int& value)
{
    return attribute >= 0 && morek_int(lof, atom, attribute, value) && value >= 0 && value <= MOREK_MAX_COUNTER;
}

// A counter given as one setting, else as two halves (1 when bypassed, or
// when nothing usable is set).
int morek_counter(const LOF_INTERFACE& lof, const KRB_ATOM_NODE* atom, int whole, int bypass, int high, int low)
{
    int value = 0;
    // A usable whole setting wins even over the bypass bit; a value of 0 falls through to the
    // bypass and the halves.
    if (morek_counter_value(lof, atom, whole, value) && value >= 1) return value;
    if (bypass >= 0 && morek_bool(lof, atom, bypass)) return 1;
    int h = 0;
    int l = 0;
    // Both halves must be readable: 3 high and 2 low give 5, while one missing half gives 1. The
    // result is therefore at least 1 and can be divided by.
    if (morek_counter_value(lof, atom, high, h) && morek_counter_value(lof, atom, low, l) && h + l >= 1) return h + l;
    return 1;
}

// True when at least one of the terminal's usages is in the half-open range [first, last).
bool morek_used_as(const KRB_ATOM_TERM& term, const int* first, const int* last)
{
    return std::any_of(term.begin_usage(), term.end_usage(),
                       [&](int usage) { return std::find(first, last, usage) != last; });
}

struct MOREK_OUTPUT_TIMING {
    int c = 1;
    long long period_ps = 0; // 0: the VCO period is not known
    int phase_ps = 0; // 0 .. period - 1
    int duty_percent = 0; // 0: none set
};

long long morek_vco_ps(const LOF_INTERFACE& lof, const KRB_ATOM_NODE* pll)
{
    BIG_TIME vco;
    if (!lof.get_time_data(pll, static_cast<LOF_TIME_DATA_ENUM>(MOREK_VCO_PERIOD), &vco)) return 0;
    const BIG_TIME one_ps(1, BIG_TIME_UNIT_PS);
    // The lower bound keeps the quotient below at least 1, so a result of 0 can only mean that the
    // period is not known.
    if (vco < one_ps || vco > BIG_TIME(MOREK_MAX_VCO_PS, BIG_TIME_UNIT_PS)) return 0;
    return vco / one_ps;
}

// The counter, period, phase shift and duty settings of output `index`.
MOREK_OUTPUT_TIMING morek_output_timing(const LOF_INTERFACE& lof, const KRB_ATOM_NODE* pll, int index)
{
    MOREK_OUTPUT_TIMING t;
    // For index 2 the settings start at 549 + 8 = 557 and the bypass bit is 1182 + 4 = 1186.
    const int settings = MOREK_IOPLL_OUTPUT_FIRST + 4 * index;
    t.c = morek_counter(lof, pll, LOF_INT_PLL_C_COUNTER, MOREK_IOPLL_OUTPUT_BYPASS_FIRST + 2 * index, settings,
                        settings + 1);
    // An unknown VCO period makes this 0 whatever the counter is, which also guards the modulo
    // below. With a 1000 ps period, a shift of -250 becomes 750 and one of 1250 becomes 250.
    t.period_ps = morek_vco_ps(lof, pll) * t.c;
    int phase = 0;
    // Within one period, a negative shift counted from its end.
    if (morek_int(lof, pll, settings + 2, phase) && t.period_ps > 0)
        t.phase_ps = static_cast<int>((phase % t.period_ps + t.period_ps) % t.period_ps);
    if (!morek_int(lof, pll, settings + 3, t.duty_percent) || t.duty_percent <= 0 || t.duty_percent >= 100)
        t.duty_percent = 0;
    return t;
}

} // namespace

double HEP_PLL_UTIL::get_real_output_clock_phase_shift_in_degrees(const KRB_ATOM_OTERM* oterm) const
{
    // The registered phase is looked up before any check on the terminal or the interface, so it
    // is returned even where nothing could be computed.
    const auto found = m_phase.find(oterm);
    if (found != m_phase.end()) return found->second;
    const LOF_INTERFACE* lof = lof_current_interface();
    const KRB_ATOM_NODE* pll = oterm != nullptr ? oterm->get_node() : nullptr;
    if (lof == nullptr || pll == nullptr || !pll->is_pll()) return 0.0;
    const MOREK_OUTPUT_TIMING t = morek_output_timing(*lof, pll, static_cast<int>(oterm->get_literal_index()));
    if (t.period_ps <= 0) return 0.0;
    // A shift of 250 ps in a period of 1000 ps gives 90 degrees.
    return 360.0 * static_cast<double>(t.phase_ps) / static_cast<double>(t.period_ps);
}

// Existing entries of `out` are kept, and an id listed twice has its constraints appended twice.
// Ids that are neither registered nor found in the netlist add nothing.
void MOREK_CLK_CONSTRAINT_GEN::generate_clk_constraints(const std::vector<int>& atom_ids,
                                                        std::vector<MOREK_CLOCK_INFO>& out) const
{
    std::unordered_map<int, KRB_ATOM_NODE*> by_id;
    for (int id : atom_ids) {
        const auto found = m_by_atom.find(id);
        if (found != m_by_atom.end()) {
            out.insert(out.end(), found->second.begin(), found->second.end());
            continue;
        }
        if (m_netlist == nullptr) continue;
        // The id map is filled at the first id without registered constraints, so a fully
        // registered list never walks the netlist.
        if (by_id.empty())
            for (KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) by_id.emplace(atom->get_id(), atom);
        const auto atom = by_id.find(id);
        if (atom != by_id.end()) derive_pll_constraints(atom->second, out);
    }
}

void MOREK_CLK_CONSTRAINT_GEN::derive_pll_constraints(KRB_ATOM_NODE* pll, std::vector<MOREK_CLOCK_INFO>& out)
{
    const LOF_INTERFACE* lof = lof_current_interface();
    if (pll == nullptr || !pll->is_pll() || lof == nullptr) return;
    const int m = morek_counter(*lof, pll, LOF_INT_PLL_M_COUNTER, MOREK_IOPLL_M_BYPASS, MOREK_IOPLL_M_HIGH,
                                MOREK_IOPLL_M_LOW);
    // N has only the one setting; the -1 arguments switch off the bypass and the halves, leaving 1
    // as the fallback.
    const int n = morek_counter(*lof, pll, LOF_INT_PLL_N_COUNTER, -1, -1, -1);
    // The first matching input in terminal order is taken; without one, the constraints are still
    // made but carry no reference edge.
    KRB_ATOM_ITERM* refclk = nullptr;
    for (KRB_ATOM_ITERM* input : pll->iterms())
        if (input->is_connected() && (input->get_port_type() == DB_PLL_REFCLK ||
                                      morek_used_as(*input, std::begin(MOREK_REFCLK_USAGES),
                                                    std::end(MOREK_REFCLK_USAGES)))) {
            refclk = input;
            break;
        }
    // The VCO runs at M / N times the reference: the reference period is
    // the VCO's times M / N, each output's the VCO's times its C.
    const long long vco_ps = morek_vco_ps(*lof, pll);

    for (KRB_ATOM_OTERM* output : pll->oterms()) {
        if (output->get_number_of_fanout() == 0) continue;
        if (output->get_port_type() != DB_PLL_CLK_OUT &&
            !morek_used_as(*output, std::begin(MOREK_CLOCK_OUTPUT_USAGES), std::end(MOREK_CLOCK_OUTPUT_USAGES)))
            continue;
        const int index = static_cast<int>(output->get_literal_index());
        const MOREK_OUTPUT_TIMING timing = morek_output_timing(*lof, pll, index);
        MOREK_CLOCK_INFO info;
        info.m_pll_atom = pll;
        info.m_clk_out_oterm = output;
        info.m_value_a = m;
        // With N = 2 and C = 5 the divider is 10.
        info.m_value_b = n * timing.c;
        info.m_clock_name = pll->get_string_hpath() + "|" + krb_output_port_type_name(output->get_port_type()) + "[" +
                            std::to_string(index) + "]";
        if (refclk != nullptr) {
            info.m_ref_src_iterm = refclk;
            info.m_ref_dst_oterm = output;
        }
        if (vco_ps > 0) {
            // Multiplying first keeps the precision: a VCO period of 1000 ps with M = 10 and N = 3
            // gives 3333 ps, about 300.03 MHz. A result of 0 or one too large for int leaves the
            // period at MOREK_ILLEGAL_PERIOD and the frequency at 0.
            const long long period = vco_ps * m / n;
            if (period > 0 && period <= std::numeric_limits<int>::max()) {
                info.m_in_clk_period_ps = static_cast<int>(period);
                info.m_in_clk_frequency = 1e6 / static_cast<double>(period);
            }
        }
        if (timing.phase_ps != 0 && timing.period_ps > 0)
            info.m_phase_offset = BIG_FRACTION(timing.phase_ps, timing.period_ps);
        if (timing.duty_percent != 0) info.m_duty_cycle = BIG_FRACTION(timing.duty_percent, 100);
        out.push_back(info);
    }
}
