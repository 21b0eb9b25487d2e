#pragma once
// The modified-nodal-analysis matrix with a fixed sparsity pattern. Elements
// reserve the positions they stamp once; each assembly then only adds values
// through those slots, and the LU factorisation reuses the pattern analysis.
#include <Eigen/Sparse>
#include <Eigen/SparseLU>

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
        if (slot >= 0) m_values[m_position[static_cast<size_t>(slot)]] += value;
    }
    void add_rhs(int row, double value)
    {
        if (row >= 0) m_rhs[row] += value;
    }

    // False when the matrix is singular.
    bool factorize();
    // x = A^-1 * rhs; false when the result is not finite.
    bool solve(Eigen::VectorXd& x);

    int size() const { return m_size; }
    // A row whose entries are all zero, or -1.
    int empty_row() const;

private:
    int m_size = 0;
    std::vector<std::pair<int, int>> m_slots;
    std::vector<int> m_position;
    Eigen::SparseMatrix<double> m_matrix;
    double* m_values = nullptr;
    Eigen::VectorXd m_rhs;
    Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> m_lu;
};
