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
    std::vector<Eigen::Triplet<double>> triplets;
    triplets.reserve(m_slots.size());
    for (const auto& s : m_slots) triplets.emplace_back(s.first, s.second, 0.0);
    m_matrix.resize(m_size, m_size);
    m_matrix.setFromTriplets(triplets.begin(), triplets.end());
    m_matrix.makeCompressed();
    m_values = m_matrix.valuePtr();
    const int* outer = m_matrix.outerIndexPtr();
    const int* inner = m_matrix.innerIndexPtr();
    m_position.resize(m_slots.size());
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const int row = m_slots[i].first;
        const int col = m_slots[i].second;
        const int* first = inner + outer[col];
        const int* last = inner + outer[col + 1];
        m_position[i] = static_cast<int>(std::lower_bound(first, last, row) - inner);
    }
    m_rhs = Eigen::VectorXd::Zero(m_size);
    if (m_size > 0) m_lu.analyzePattern(m_matrix);
}

void WERBO_MNA_SYSTEM::clear()
{
    std::fill(m_values, m_values + m_matrix.nonZeros(), 0.0);
    m_rhs.setZero();
}

bool WERBO_MNA_SYSTEM::factorize()
{
    if (m_size == 0) return true;
    m_lu.factorize(m_matrix);
    return m_lu.info() == Eigen::Success;
}

bool WERBO_MNA_SYSTEM::solve(Eigen::VectorXd& x)
{
    if (m_size == 0) {
        x.resize(0);
        return true;
    }
    x = m_lu.solve(m_rhs);
    if (m_lu.info() != Eigen::Success) return false;
    for (int i = 0; i < m_size; ++i)
        if (!std::isfinite(x[i])) return false;
    return true;
}

int WERBO_MNA_SYSTEM::empty_row() const
{
    std::vector<bool> used(static_cast<size_t>(m_size), false);
    for (int k = 0; k < m_matrix.outerSize(); ++k)
        for (Eigen::SparseMatrix<double>::InnerIterator it(m_matrix, k); it; ++it)
            if (it.value() != 0.0) used[static_cast<size_t>(it.row())] = true;
    for (int i = 0; i < m_size; ++i)
        if (!used[static_cast<size_t>(i)]) return i;
    return -1;
}
