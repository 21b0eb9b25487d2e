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
    return lof.get_bool_data(atom, static_cast<LOF_BOOL_DATA_ENUM>(attribute), &value) && value;
}

// A counter given as one setting, else as two halves (1 when bypassed, or
// when nothing is set).
int morek_counter(const LOF_INTERFACE& lof, const KRB_ATOM_NODE* atom, int whole, int bypass, int high, int low)
{
    int value = 0;
    if (whole >= 0 && morek_int(lof, atom, whole, value) && value >= 1) return value;
    if (bypass >= 0 && morek_bool(lof, atom, bypass)) return 1;
    int h = 0;
    int l = 0;
    if (high >= 0 && morek_int(lof, atom, high, h) && morek_int(lof, atom, low, l) && h + l >= 1) return h + l;
    return 1;
}

bool morek_used_as(const KRB_ATOM_TERM& term, const int* first, const int* last)
{
    return std::any_of(term.begin_usage(), term.end_usage(),
                       [&](int usage) { return std::find(first, last, usage) != last; });
}

} // namespace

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
    const int n = morek_counter(*lof, pll, LOF_INT_PLL_N_COUNTER, -1, -1, -1);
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
    BIG_TIME vco;
    const bool vco_known = lof->get_time_data(pll, static_cast<LOF_TIME_DATA_ENUM>(MOREK_VCO_PERIOD), &vco);
    const BIG_TIME one_ps(1, BIG_TIME_UNIT_PS);
    const long long vco_ps = vco_known ? vco / one_ps : 0;

    for (KRB_ATOM_OTERM* output : pll->oterms()) {
        if (output->get_number_of_fanout() == 0) continue;
        if (output->get_port_type() != DB_PLL_CLK_OUT &&
            !morek_used_as(*output, std::begin(MOREK_CLOCK_OUTPUT_USAGES), std::end(MOREK_CLOCK_OUTPUT_USAGES)))
            continue;
        const int index = static_cast<int>(output->get_literal_index());
        const int settings = MOREK_IOPLL_OUTPUT_FIRST + 4 * index;
        const int c = morek_counter(*lof, pll, LOF_INT_PLL_C_COUNTER, MOREK_IOPLL_OUTPUT_BYPASS_FIRST + 2 * index,
                                    settings, settings + 1);
        MOREK_CLOCK_INFO info;
        info.m_pll_atom = pll;
        info.m_clk_out_oterm = output;
        info.m_value_a = m;
        info.m_value_b = n * c;
        info.m_clock_name = pll->get_string_hpath() + "|" + krb_output_port_type_name(output->get_port_type()) + "[" +
                            std::to_string(index) + "]";
        if (refclk != nullptr) {
            info.m_ref_src_iterm = refclk;
            info.m_ref_dst_oterm = output;
        }
        if (vco_ps > 0) {
            const long long period = vco_ps * m / n;
            if (period > 0 && period <= std::numeric_limits<int>::max()) {
                info.m_in_clk_period_ps = static_cast<int>(period);
                info.m_in_clk_frequency = 1e6 / static_cast<double>(period);
            }
        }
        int phase_ps = 0;
        const long long output_period = vco_ps * c;
        if (morek_int(*lof, pll, settings + 2, phase_ps) && phase_ps != 0 && output_period > 0)
            info.m_phase_offset = BIG_FRACTION(phase_ps % output_period, output_period);
        int duty = 0;
        if (morek_int(*lof, pll, settings + 3, duty) && duty > 0 && duty < 100) info.m_duty_cycle = BIG_FRACTION(duty, 100);
        out.push_back(info);
    }
}
