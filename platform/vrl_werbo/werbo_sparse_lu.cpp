/*
 * Factorizes a sparse square matrix in place and solves with the factors. The pattern is set
 * first, then factorize is called for each new set of values, and solve uses the latest successful
 * result. The first factorization searches for pivots and records their order, the fill-in and the
 * target of each update; later ones replay that record with new values and search again only if a
 * recorded pivot has become too small. The value array holds the pattern's entries in the given
 * order, followed by the fill-in.
 */
#include "vrl_werbo/werbo_sparse_lu.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace {
// A pivot candidate must reach this share of the largest value in its
// column of the remaining matrix; a recorded pivot is kept while it reaches
// the smaller share, which bounds the growth of the factors either way.
constexpr double k_search_threshold = 0.1;
// If the largest value below a recorded pivot is 50, the pivot must have a magnitude of at least
// 0.05 to be kept.
constexpr double k_keep_threshold = 1e-3;
}  // namespace

void WERBO_SPARSE_LU::set_pattern(int size, const std::vector<std::pair<int, int>>& entries)
{
    // Each position may occur only once in the entries, because search maps a row and column to a
    // single slot.
    m_size = size;
    m_entries = static_cast<int>(entries.size());
    m_row.resize(entries.size());
    m_col.resize(entries.size());
    for (size_t e = 0; e < entries.size(); ++e) {
        m_row[e] = entries[e].first;
        m_col[e] = entries[e].second;
    }
    m_lu.assign(entries.size(), 0.0);
    m_work.assign(size, 0.0);
    // The recorded slots refer to the old pattern, so the next factorize has to search.
    m_recorded = false;
}

bool WERBO_SPARSE_LU::factorize(const double* values)
{
    if (m_size == 0) return true;
    // A refactor that gives up leaves the value array half eliminated; search reloads it from
    // values, so nothing of that attempt remains.
    if (m_recorded && refactor(values)) return true;
    return search(values);
}

bool WERBO_SPARSE_LU::refactor(const double* values)
{
    std::copy(values, values + m_entries, m_lu.begin());
    // Fill-in slots have no input value and collect their updates by subtraction, so they must
    // start from 0 each time.
    std::fill(m_lu.begin() + m_entries, m_lu.end(), 0.0);
    double* lu = m_lu.data();
    // The update targets were recorded in the order these loops run: by pivot step, then L entry,
    // then U entry. One pointer can therefore walk the list, as long as the loops keep that order.
    const int* update = m_update.data();
    for (int k = 0; k < m_size; ++k) {
        const double pivot = lu[m_pivot_entry[k]];
        const int l_first = m_l_begin[k], l_last = m_l_begin[k + 1];
        const int u_first = m_u_begin[k], u_last = m_u_begin[k + 1];
        double largest = 0.0;
        for (int a = l_first; a < l_last; ++a) largest = std::max(largest, std::fabs(lu[m_l_entry[a]]));
        // Also false for a pivot that is not a number.
        if (!(std::fabs(pivot) >= k_keep_threshold * largest) || pivot == 0.0) return false;
        const double inverse = 1.0 / pivot;
        m_inverse_pivot[k] = inverse;
        for (int a = l_first; a < l_last; ++a) {
            double& l = lu[m_l_entry[a]];
            l *= inverse;
            if (l == 0.0) {
                // A zero multiplier changes nothing, but its targets must still be passed over;
                // with 3 U entries the pointer moves by 3, or every later update would hit the
                // wrong slot.
                update += u_last - u_first;
                continue;
            }
            for (int b = u_first; b < u_last; ++b) lu[*update++] -= l * lu[m_u_entry[b]];
        }
    }
    return true;
}

bool WERBO_SPARSE_LU::search(const double* values)
{
    ++m_searches;
    // Set again only at the very end, so after a failed search the next factorize does not replay
    // an incomplete record.
    m_recorded = false;
    const int n = m_size;
    const size_t count = m_entries;
    // Cuts off the fill-in positions that an earlier search appended, leaving just the pattern.
    m_row.resize(count);
    m_col.resize(count);
    m_lu.assign(values, values + count);
    for (double v : m_lu)
        if (!std::isfinite(v)) return false;

    // Numbers the positions row by row: with n = 100, row 2 and column 5 give 205. The 64-bit type
    // keeps the product from overflowing for large n.
    const auto key = [n](int row, int col) { return static_cast<long long>(row) * n + col; };
    std::unordered_map<long long, int> where;
    where.reserve(count * 2);
    std::vector<std::vector<int>> row_entries(n), col_entries(n);
    std::vector<int> row_count(n, 0), col_count(n, 0);
    for (size_t e = 0; e < count; ++e) {
        where.emplace(key(m_row[e], m_col[e]), static_cast<int>(e));
        row_entries[m_row[e]].push_back(static_cast<int>(e));
        col_entries[m_col[e]].push_back(static_cast<int>(e));
        ++row_count[m_row[e]];
        ++col_count[m_col[e]];
    }
    std::vector<char> row_done(n, 0), col_done(n, 0);

    m_pivot_row.assign(n, -1);
    m_pivot_col.assign(n, -1);
    m_pivot_entry.assign(n, -1);
    m_inverse_pivot.assign(n, 0.0);
    m_l_begin.assign(1, 0);
    m_u_begin.assign(1, 0);
    m_l_entry.clear();
    m_l_row.clear();
    m_u_entry.clear();
    m_u_col.clear();
    m_update.clear();

    for (int k = 0; k < n; ++k) {
        // The candidate with the fewest updates (Markowitz count), then the
        // larger share of its column.
        int pivot = -1;
        long long best_cost = std::numeric_limits<long long>::max();
        double best_share = 0.0;
        for (int c = 0; c < n; ++c) {
            if (col_done[c]) continue;
            double largest = 0.0;
            for (int e : col_entries[c])
                if (!row_done[m_row[e]]) largest = std::max(largest, std::fabs(m_lu[e]));
            // A remaining column with no nonzero value has no possible pivot: the matrix is
            // singular.
            if (largest == 0.0) return false;
            for (int e : col_entries[c]) {
                const int r = m_row[e];
                if (row_done[r]) continue;
                const double share = std::fabs(m_lu[e]) / largest;
                if (share < k_search_threshold) continue;
                // The counts cover only rows and columns still open. A row with 3 entries and a
                // column with 4 cost (3 - 1) * (4 - 1) = 6 updates.
                const long long cost = static_cast<long long>(row_count[r] - 1) * (col_count[c] - 1);
                if (cost < best_cost || (cost == best_cost && share > best_share)) {
                    pivot = e;
                    best_cost = cost;
                    best_share = share;
                }
            }
        }
        // A pivot has been found by now, since a column that passes the zero test offers its
        // largest entry with a share of 1.
        const int pr = m_row[pivot], pc = m_col[pivot];
        m_pivot_row[k] = pr;
        m_pivot_col[k] = pc;
        m_pivot_entry[k] = pivot;
        // Marked before the lists are gathered, so that the pivot itself ends up in neither L nor
        // U.
        row_done[pr] = 1;
        col_done[pc] = 1;

        const size_t l_first = m_l_entry.size(), u_first = m_u_entry.size();
        for (int e : col_entries[pc]) {
            const int r = m_row[e];
            if (row_done[r]) continue;
            --row_count[r];
            m_l_entry.push_back(e);
            m_l_row.push_back(r);
        }
        for (int e : row_entries[pr]) {
            const int c = m_col[e];
            if (col_done[c]) continue;
            --col_count[c];
            m_u_entry.push_back(e);
            m_u_col.push_back(c);
        }
        const double inverse = 1.0 / m_lu[pivot];
        m_inverse_pivot[k] = inverse;
        for (size_t a = l_first; a < m_l_entry.size(); ++a) {
            const int l = m_l_entry[a];
            // For the rows (4, 2) and (2, 3) with pivot 4, the multiplier is 2 * 0.25 = 0.5 and
            // the remaining entry becomes 3 - 0.5 * 2 = 2.
            m_lu[l] *= inverse;
            // Unlike refactor, this does not skip a zero multiplier: its fill-in and targets must
            // be recorded, because the same entry may be nonzero with later values.
            for (size_t b = u_first; b < m_u_entry.size(); ++b) {
                const int r = m_l_row[a], c = m_u_col[b];
                // Yields the slot already at this position, or claims the next free index, which
                // the pushes below then fill.
                auto [it, fresh] = where.emplace(key(r, c), static_cast<int>(m_lu.size()));
                if (fresh) {  // fill-in
                    m_row.push_back(r);
                    m_col.push_back(c);
                    m_lu.push_back(0.0);
                    row_entries[r].push_back(it->second);
                    col_entries[c].push_back(it->second);
                    ++row_count[r];
                    ++col_count[c];
                }
                m_lu[it->second] -= m_lu[l] * m_lu[m_u_entry[b]];
                m_update.push_back(it->second);
            }
        }
        m_l_begin.push_back(static_cast<int>(m_l_entry.size()));
        m_u_begin.push_back(static_cast<int>(m_u_entry.size()));
    }
    m_recorded = true;
    return true;
}

void WERBO_SPARSE_LU::solve(const double* rhs, double* x)
{
    const int n = m_size;
    double* w = m_work.data();
    // Working on a copy leaves rhs unchanged by the forward pass, and x is written only
    // afterwards.
    std::copy(rhs, rhs + n, w);
    const double* lu = m_lu.data();
    // Forward pass through L in pivot order. L has an implied unit diagonal, so no division is
    // needed.
    for (int k = 0; k < n; ++k) {
        const double y = w[m_pivot_row[k]];
        if (y == 0.0) continue;
        for (int a = m_l_begin[k]; a < m_l_begin[k + 1]; ++a) w[m_l_row[a]] -= lu[m_l_entry[a]] * y;
    }
    // Backward pass through U. The columns in step k's U list were pivoted in later steps, so
    // going in reverse order has their x values ready.
    for (int k = n - 1; k >= 0; --k) {
        double s = w[m_pivot_row[k]];
        for (int b = m_u_begin[k]; b < m_u_begin[k + 1]; ++b) s -= lu[m_u_entry[b]] * x[m_u_col[b]];
        x[m_pivot_col[k]] = s * m_inverse_pivot[k];
    }
}
