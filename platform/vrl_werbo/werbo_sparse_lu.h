#pragma once
// LU factorisation of a square sparse matrix with a fixed pattern, made for
// the many refactorisations of a circuit simulation: the first
// factorisation picks pivots by the Markowitz criterion with threshold
// pivoting on the actual values and records the elimination (pivot order,
// fill-in, and every update as a list of value positions). Later
// factorisations replay that list without any search; when a recorded pivot
// has become too small against its column, the factorisation is redone
// with a fresh pivot choice.
#include <utility>
#include <vector>

class WERBO_SPARSE_LU {
public:
    // The matrix's entries (row, column), each once; values are passed to
    // factorize in this order.
    void set_pattern(int size, const std::vector<std::pair<int, int>>& entries);

    // False when the matrix is singular (a column of the remaining matrix is
    // zero) or holds a value that is not finite.
    bool factorize(const double* values);
    // x = A^-1 * rhs after a successful factorize.
    void solve(const double* rhs, double* x);

    int size() const { return m_size; }
    // Factorisations that chose pivots (the first one and every redo).
    int pivot_searches() const { return m_searches; }

private:
    bool refactor(const double* values);
    bool search(const double* values);

    int m_size = 0;
    int m_entries = 0;  // entries of the pattern; fill-in follows them
    std::vector<int> m_row, m_col;
    std::vector<double> m_lu;

    // The recorded elimination, step by step: pivot row, column and entry;
    // the entries of L below the pivot (with their rows), of U right of it
    // (with their columns), and the target of each L x U update.
    bool m_recorded = false;
    std::vector<int> m_pivot_row, m_pivot_col, m_pivot_entry;
    std::vector<int> m_l_begin, m_l_entry, m_l_row;
    std::vector<int> m_u_begin, m_u_entry, m_u_col;
    std::vector<int> m_update_begin, m_update;
    std::vector<double> m_inverse_pivot;
    std::vector<double> m_work;
    int m_searches = 0;
};
