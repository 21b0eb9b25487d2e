#pragma once
// Clock constraints of PLL outputs as the timing-analysis library derives
// them from a PLL atom's used outputs and settings. Constraints registered
// for an atom (by a loader or a test) are handed out as they are; a PLL atom
// without registered ones gets one constraint per used clock output, derived
// from its counters and settings (derive_pll_constraints).
#include "kfm_big/big_fraction.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;

constexpr int MOREK_ILLEGAL_PERIOD = static_cast<int>(0x80000001u);

class MOREK_CLOCK_INFO {
public:
    KRB_ATOM_NODE* m_pll_atom = nullptr;
    // Clock-out: an output terminal, an input terminal, or a node name in
    // the cell of m_clk_out_atom.
    KRB_ATOM_OTERM* m_clk_out_oterm = nullptr;
    KRB_ATOM_ITERM* m_clk_out_iterm = nullptr;
    KRB_ATOM_NODE* m_clk_out_atom = nullptr;
    std::string m_clk_out_node_name;
    // Reference clock edge source (optional).
    KRB_ATOM_ITERM* m_ref_src_iterm = nullptr;
    KRB_ATOM_OTERM* m_ref_src_oterm = nullptr;
    // Reference clock edge destination: terminal, or a node name in the
    // cell of m_ref_dst_atom, or (empty name) the source's first fan-out.
    KRB_ATOM_OTERM* m_ref_dst_oterm = nullptr;
    KRB_ATOM_ITERM* m_ref_dst_iterm = nullptr;
    KRB_ATOM_NODE* m_ref_dst_atom = nullptr;
    std::string m_ref_dst_node_name;
    int m_value_a = 0;
    int m_value_b = 0;
    std::uint8_t m_flags = 0;
    std::string m_clock_name;
    int m_in_clk_period_ps = MOREK_ILLEGAL_PERIOD;
    double m_in_clk_frequency = 0.0;
    BIG_FRACTION m_phase_offset;
    BIG_FRACTION m_duty_cycle{1, 2};

    const std::string& get_clk_out_node_name() const { return m_clk_out_node_name; }
    const std::string& get_ref_clk_edge_dst_name() const { return m_ref_dst_node_name; }
    const BIG_FRACTION& get_phase_offset_by() const { return m_phase_offset; }
    const BIG_FRACTION& get_duty_cycle() const { return m_duty_cycle; }
    // The constraint's debug text.
    std::string msg_vdebug_print() const
    {
        return "clock " + m_clock_name + " period " + std::to_string(m_in_clk_period_ps) + " phase " +
               m_phase_offset.to_string() + " duty " + m_duty_cycle.to_string();
    }
};

class MOREK_CLK_CONSTRAINT_GEN {
public:
    void register_constraint(int atom_id, const MOREK_CLOCK_INFO& info) { m_by_atom[atom_id].push_back(info); }
    // The netlist whose atoms (hierarchically) the ids name; none: only
    // registered constraints are handed out.
    void set_atom_netlist(const KRB_ATOM_NETLIST* netlist) { m_netlist = netlist; }
    // Appends the constraints of the atoms (by id) to `out`, atoms in the
    // order given: the registered ones of an atom, else the derived ones of a
    // PLL atom of the netlist.
    void generate_clk_constraints(const std::vector<int>& atom_ids, std::vector<MOREK_CLOCK_INFO>& out) const;

    // One constraint per used clock output of the PLL (output terminals of
    // type DB_PLL_CLK_OUT, or used as a PLL clock output, with fan-out), in
    // terminal order; nothing for other atoms or without the compile's
    // attribute interface. From the attributes:
    // - multiply by M, divide by N x C of the output's counter. M is the
    //   PLL counter setting (LOF_INT_PLL_M_COUNTER), else the sum of the
    //   IOPLL's two M halves (1 when its M bypass is on); N the PLL setting,
    //   else 1; C the PLL setting, else the sum of the output counter's
    //   halves (1 when bypassed);
    // - the reference clock: the PLL's connected reference-clock input as
    //   the reference edge source, the clock output as its destination; the
    //   input period, when the VCO period is known, is VCO period x M / N in
    //   whole ps (and its frequency in MHz), else absent;
    // - phase offset: the output's phase shift in ps over the output period
    //   (0 without either); duty cycle: the output's duty in percent (one
    //   half without one). Each IOPLL output i keeps four integer settings
    //   from 549 + 4i: its counter's two halves, its phase shift in ps and
    //   its duty cycle in percent.
    // The clock is named "<PLL path>|<port>[<index>]".
    static void derive_pll_constraints(KRB_ATOM_NODE* pll, std::vector<MOREK_CLOCK_INFO>& out);

private:
    std::map<int, std::vector<MOREK_CLOCK_INFO>> m_by_atom;
    const KRB_ATOM_NETLIST* m_netlist = nullptr;
};

// PLL output settings the PLL utilities read: per output terminal, its real
// phase shift in degrees (a registered one, else the output's phase shift
// setting over its period, as derive_pll_constraints reads them) and, when
// the PLL supports one, its clock time delay in ps.
class HEP_PLL_UTIL {
public:
    void set_output_phase_shift(const KRB_ATOM_OTERM* oterm, double degrees) { m_phase[oterm] = degrees; }
    void set_time_delay(const KRB_ATOM_OTERM* oterm, int ps) { m_delay[oterm] = ps; }
    void set_time_delay_supported(const KRB_ATOM_NODE* pll, bool on) { m_supported[pll] = on; }
    double get_real_output_clock_phase_shift_in_degrees(const KRB_ATOM_OTERM* oterm) const;
    bool is_time_delay_supported(const KRB_ATOM_NODE* pll) const
    {
        const auto found = m_supported.find(pll);
        return found != m_supported.end() && found->second;
    }
    // 0x80000001 when none is known.
    int get_clk_time_delay(const KRB_ATOM_OTERM* oterm) const
    {
        const auto found = m_delay.find(oterm);
        return found == m_delay.end() ? MOREK_ILLEGAL_PERIOD : found->second;
    }

private:
    std::map<const KRB_ATOM_OTERM*, double> m_phase;
    std::map<const KRB_ATOM_OTERM*, int> m_delay;
    std::map<const KRB_ATOM_NODE*, bool> m_supported;
};
