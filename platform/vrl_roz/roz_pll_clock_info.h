#pragma once
// PLL clock descriptions stored on the timing nodes of PLL outputs, and the
// store that keeps them per node.
#include "kfm_big/big_fraction.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class ROZ_EDGE;

class ROZ_PLL_CLOCK_INFO {
public:
    int m_pll_atom_id = -1;
    int m_value_a = 0;
    int m_value_b = 0;
    BIG_FRACTION m_phase_offset;
    BIG_FRACTION m_duty_cycle;
    std::uint8_t m_zero = 0;
    std::uint8_t m_flags = 0;
    // Output phase as a fraction of a full turn.
    double m_output_phase = 0.0;
    // Clock time delay of the PLL output: (0, delay is zero, delay in ps).
    int m_delay_zero = 0;
    bool m_delay_is_zero = true;
    int m_delay_ps = 0;

    void set_clock_name(const std::string& name) { m_clock_name = name; }
    const std::string& get_clock_name() const { return m_clock_name; }
    // The input clock by its edge and period (ps) and frequency value.
    void add_in_clk_period(const ROZ_EDGE* edge, int period_ps, double frequency)
    {
        m_in_edge = edge;
        m_has_period = true;
        m_period_ps = period_ps;
        m_frequency = frequency;
    }
    void add_in_clk_without_period(const ROZ_EDGE* edge)
    {
        m_in_edge = edge;
        m_has_period = false;
    }
    const ROZ_EDGE* get_in_clk_edge() const { return m_in_edge; }
    // Points the info at another netlist's edge (a copy of the netlist).
    void set_in_clk_edge(const ROZ_EDGE* edge) { m_in_edge = edge; }
    bool has_in_clk_period() const { return m_has_period; }
    int get_in_clk_period_ps() const { return m_period_ps; }
    double get_in_clk_frequency() const { return m_frequency; }

private:
    std::string m_clock_name;
    const ROZ_EDGE* m_in_edge = nullptr;
    bool m_has_period = false;
    int m_period_ps = 0;
    double m_frequency = 0.0;
};

class ROZ_PLL_CLOCK_INFO_MANAGER {
public:
    void add_pll_clk_info(std::size_t node_id, const ROZ_PLL_CLOCK_INFO& info) { m_infos[node_id].push_back(info); }
    // Empty when the node has none.
    const std::vector<ROZ_PLL_CLOCK_INFO>& get_pll_clk_infos(std::size_t node_id) const
    {
        static const std::vector<ROZ_PLL_CLOCK_INFO> none;
        const auto found = m_infos.find(node_id);
        return found == m_infos.end() ? none : found->second;
    }
    std::size_t size() const { return m_infos.size(); }
    // Every node's infos, by node id.
    const std::map<std::size_t, std::vector<ROZ_PLL_CLOCK_INFO>>& get_all() const { return m_infos; }
    // The PLL atom's stored infos no longer hold (its settings changed).
    void mark_outdated(int atom_id) { m_outdated.insert(atom_id); }
    bool has_outdated_pll_clk_info() const { return !m_outdated.empty(); }
    // The atoms of outdated infos in id order; their infos are dropped.
    std::vector<int> get_and_clear_atoms_for_each_outdated_pll_clk_info()
    {
        std::vector<int> atoms(m_outdated.begin(), m_outdated.end());
        for (auto it = m_infos.begin(); it != m_infos.end();) {
            auto& list = it->second;
            std::erase_if(list, [&](const ROZ_PLL_CLOCK_INFO& info) { return m_outdated.count(info.m_pll_atom_id) != 0; });
            it = list.empty() ? m_infos.erase(it) : std::next(it);
        }
        m_outdated.clear();
        return atoms;
    }

    // Replaces every info's input-clock edge by `map(edge)`.
    template <typename MAP>
    void rebind_in_clk_edges(MAP map)
    {
        for (auto& [node, list] : m_infos)
            for (ROZ_PLL_CLOCK_INFO& info : list) info.set_in_clk_edge(map(info.get_in_clk_edge()));
    }

private:
    std::map<std::size_t, std::vector<ROZ_PLL_CLOCK_INFO>> m_infos;
    std::set<int> m_outdated;
};
