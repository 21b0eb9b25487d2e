// The sparse LU factorisation: solutions against a dense reference, reuse of
// the recorded pivots across refactorisations, a new pivot search when a
// recorded pivot becomes unusable, and singular or non-finite matrices.
#include "vrl_werbo/werbo_sparse_lu.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

// A matrix by its entries; entries() and values() list them in one order.
struct MATRIX {
    int size = 0;
    std::map<std::pair<int, int>, double> at;

    std::vector<std::pair<int, int>> entries() const
    {
        std::vector<std::pair<int, int>> e;
        for (const auto& v : at) e.push_back(v.first);
        return e;
    }
    std::vector<double> values() const
    {
        std::vector<double> v;
        for (const auto& a : at) v.push_back(a.second);
        return v;
    }
    Eigen::MatrixXd dense() const
    {
        Eigen::MatrixXd d = Eigen::MatrixXd::Zero(size, size);
        for (const auto& a : at) d(a.first.first, a.first.second) = a.second;
        return d;
    }
};

// Factorises, solves for a fixed right-hand side and checks the residual.
void expect_solves(WERBO_SPARSE_LU& lu, const MATRIX& m, const char* what)
{
    const std::vector<double> values = m.values();
    ASSERT_TRUE(lu.factorize(values.data())) << what;
    Eigen::VectorXd rhs(m.size), x(m.size);
    for (int i = 0; i < m.size; ++i) rhs[i] = 1.0 + 0.25 * i;
    lu.solve(rhs.data(), x.data());
    const Eigen::VectorXd reference = m.dense().fullPivLu().solve(rhs);
    EXPECT_LE((x - reference).norm(), 1e-9 * (1.0 + reference.norm())) << what;
}

// Node equations of a voltage source driving two resistors in series, its
// branch current as the third unknown: the branch row has no diagonal value.
MATRIX source_and_divider()
{
    MATRIX m;
    m.size = 3;
    m.at = {{{0, 0}, 1e-3}, {{0, 1}, -1e-3}, {{1, 0}, -1e-3}, {{1, 1}, 3e-3},
            {{0, 2}, 1.0},  {{2, 0}, 1.0},   {{2, 2}, 0.0}};
    return m;
}

// An arrow matrix: eliminating the hub first fills everything, so the
// order and the fill-in both matter.
MATRIX arrow(int size, double hub)
{
    MATRIX m;
    m.size = size;
    for (int i = 0; i < size; ++i) m.at[{i, i}] = i == 0 ? hub : 2.0 + i;
    for (int i = 1; i < size; ++i) m.at[{0, i}] = m.at[{i, 0}] = -1.0;
    return m;
}

MATRIX random_sparse(int size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_int_distribution<int> index(0, size - 1);
    MATRIX m;
    m.size = size;
    for (int i = 0; i < size; ++i) m.at[{i, i}] = value(gen);
    for (int k = 0; k < 4 * size; ++k) m.at[{index(gen), index(gen)}] = value(gen);
    return m;
}

TEST(WerboSparseLu, SolvesAgainstDenseReference)
{
    const std::vector<std::pair<const char*, MATRIX>> cases = {
        {"voltage source and divider", source_and_divider()},
        {"arrow with a strong hub", arrow(12, 50.0)},
        {"arrow with a zero hub", arrow(12, 0.0)},
        {"random sparse 60", random_sparse(60, 7)},
        {"random sparse 200", random_sparse(200, 11)},
    };
    for (const auto& [what, m] : cases) {
        WERBO_SPARSE_LU lu;
        lu.set_pattern(m.size, m.entries());
        expect_solves(lu, m, what);
    }
}

TEST(WerboSparseLu, RefactorisesWithNewValuesAndSearchesAgainOnlyWhenAPivotFails)
{
    MATRIX m = random_sparse(40, 3);
    WERBO_SPARSE_LU lu;
    lu.set_pattern(m.size, m.entries());
    expect_solves(lu, m, "first");
    ASSERT_EQ(lu.pivot_searches(), 1);

    // Small changes keep the recorded pivots.
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> nudge(0.98, 1.02);
    for (int round = 0; round < 5; ++round) {
        for (auto& a : m.at) a.second *= nudge(gen);
        expect_solves(lu, m, "nudged");
    }
    EXPECT_EQ(lu.pivot_searches(), 1);

    // The first search of [[4 1] [1 4]] pivots on the 4 at (0, 0); a new
    // value there keeps that pivot only while it is not too small.
    const std::vector<std::pair<double, int>> corner_cases = {{3.0, 1}, {0.01, 1}, {1e-6, 2}, {0.0, 2}};
    for (const auto& [corner, searches] : corner_cases) {
        MATRIX two;
        two.size = 2;
        two.at = {{{0, 0}, 4.0}, {{0, 1}, 1.0}, {{1, 0}, 1.0}, {{1, 1}, 4.0}};
        WERBO_SPARSE_LU small;
        small.set_pattern(two.size, two.entries());
        expect_solves(small, two, "before");
        two.at[{0, 0}] = corner;
        expect_solves(small, two, "after");
        EXPECT_EQ(small.pivot_searches(), searches) << corner;
    }
}

TEST(WerboSparseLu, ReportsSingularAndNonFiniteMatrices)
{
    MATRIX zero_column = source_and_divider();
    zero_column.at[{0, 2}] = 0.0;
    zero_column.at[{2, 2}] = 0.0;
    // Two voltage sources in parallel: their branch rows are equal.
    MATRIX loop;
    loop.size = 3;
    loop.at = {{{0, 0}, 1e-3}, {{0, 1}, 1.0}, {{0, 2}, 1.0}, {{1, 0}, 1.0}, {{2, 0}, 1.0},
               {{1, 1}, 0.0},  {{2, 2}, 0.0}};
    MATRIX not_finite = source_and_divider();
    not_finite.at[{1, 1}] = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<const char*, MATRIX>> cases = {
        {"zero column", zero_column}, {"loop of sources", loop}, {"not a number", not_finite}};
    for (const auto& [what, m] : cases) {
        WERBO_SPARSE_LU lu;
        lu.set_pattern(m.size, m.entries());
        const std::vector<double> values = m.values();
        EXPECT_FALSE(lu.factorize(values.data())) << what;
        // A good matrix after a failure factorises again.
        expect_solves(lu, source_and_divider(), what);
    }
}

}  // namespace
