/*
 * Assembles and solves a square linear system whose sparsity pattern is fixed before its values.
 * Between begin and finalize, reserve hands out slots, which finalize maps onto sorted unique
 * entries. Each assembly then runs clear, the adds, factorize and solve.
 */
#include "vrl_werbo/werbo_mna.h"

#include <algorithm>
#include <cmath>

void WERBO_MNA_SYSTEM::begin(int size)
{
    m_size = size;
    m_slots.clear();
    m_position.clear();
    // Every diagonal is part of the pattern so that pivoting has room.
    for (int i = 0; i < size; ++i) reserve(i, i);
}

int WERBO_MNA_SYSTEM::reserve(int row, int col)
{
    if (row < 0 || col < 0) return -1;
    m_slots.emplace_back(row, col);
    return static_cast<int>(m_slots.size()) - 1;
}

void WERBO_MNA_SYSTEM::finalize()
{
    m_entries = m_slots;
    std::sort(m_entries.begin(), m_entries.end());
    m_entries.erase(std::unique(m_entries.begin(), m_entries.end()), m_entries.end());
    // Slots of the same position share one entry, so their values add up: slots (0,0), (1,1),
    // (0,1), (0,0) give entries (0,0), (0,1), (1,1) and positions 0, 2, 1, 0.
    m_position.resize(m_slots.size());
    for (size_t i = 0; i < m_slots.size(); ++i)
        m_position[i] = static_cast<int>(std::lower_bound(m_entries.begin(), m_entries.end(), m_slots[i]) -
                                         m_entries.begin());
    m_values.assign(m_entries.size(), 0.0);
    // Equal values under another pattern must not pass as already factorised.
    m_factors_valid = false;
    m_rhs = Eigen::VectorXd::Zero(m_size);
    m_lu.set_pattern(m_size, m_entries);
}

void WERBO_MNA_SYSTEM::clear()
{
    std::fill(m_values.begin(), m_values.end(), 0.0);
    m_rhs.setZero();
}

bool WERBO_MNA_SYSTEM::factorize()
{
    if (m_factors_valid && m_values == m_factorized) return true;
    m_factors_valid = m_lu.factorize(m_values.data());
    if (m_factors_valid) m_factorized = m_values;
    return m_factors_valid;
}

bool WERBO_MNA_SYSTEM::solve(Eigen::VectorXd& x)
{
    x.resize(m_size);
    if (m_size == 0) return true;
    m_lu.solve(m_rhs.data(), x.data());
    for (int i = 0; i < m_size; ++i)
        if (!std::isfinite(x[i])) return false;
    return true;
}

int WERBO_MNA_SYSTEM::empty_row() const
{
    std::vector<bool> used(static_cast<size_t>(m_size), false);
    // Stamps that cancel to exactly zero do not mark their row as used.
    for (size_t e = 0; e < m_entries.size(); ++e)
        if (m_values[e] != 0.0) used[static_cast<size_t>(m_entries[e].first)] = true;
    for (int i = 0; i < m_size; ++i)
        if (!used[static_cast<size_t>(i)]) return i;
    return -1;
}
