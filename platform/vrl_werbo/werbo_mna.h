#pragma once
// The modified-nodal-analysis matrix with a fixed sparsity pattern. Elements
// reserve the positions they stamp once; each assembly then only adds values
// through those slots, and the LU factorisation reuses its recorded pivot
// order and fill-in from one assembly to the next.
#include "vrl_werbo/werbo_sparse_lu.h"

#include <Eigen/Core>

#include <utility>
#include <vector>

class WERBO_MNA_SYSTEM {
public:
    void begin(int size);
    // Slot of (row, col); -1 when either is the reference (negative).
    int reserve(int row, int col);
    void finalize();

    void clear();
    void add(int slot, double value)
    {
        if (slot >= 0) m_values[static_cast<size_t>(m_position[static_cast<size_t>(slot)])] += value;
    }
    void add_rhs(int row, double value)
    {
        if (row >= 0) m_rhs[row] += value;
    }

    // False when the matrix is singular. A matrix equal to the one factorised
    // last is not factorised again.
    bool factorize();
    // x = A^-1 * rhs; false when the result is not finite.
    bool solve(Eigen::VectorXd& x);

    int size() const { return m_size; }
    // A row whose entries are all zero, or -1.
    int empty_row() const;

private:
    int m_size = 0;
    std::vector<std::pair<int, int>> m_slots;
    std::vector<int> m_position;  // slot -> entry of the pattern
    std::vector<std::pair<int, int>> m_entries;
    std::vector<double> m_values;
    std::vector<double> m_factorized;  // the values of the current factors
    bool m_factors_valid = false;
    Eigen::VectorXd m_rhs;
    WERBO_SPARSE_LU m_lu;
};
