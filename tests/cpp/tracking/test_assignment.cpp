/*
 * Checks the two assignment solvers against exhaustive search on small random problems, and
 * against hand-written cases for ties between strong and weak pairs, odd shapes and refused input.
 * The solver's answer is turned into a total cost or weight and compared with the brute-force
 * optimum, so an equally good but different assignment also passes. The generators use fixed seeds
 * and small sizes, which keeps failures repeatable and the exponential searches affordable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>

#include "assignment.hpp"

namespace {

using zumra_tracking::match_max_weight;
using zumra_tracking::solve_min_cost_assignment;
using zumra_tracking::WeightedPair;
using Matches = std::vector<std::pair<std::size_t, std::size_t>>;

// Reads cost as a row-major matrix, so entry (r, c) sits at r * cols + c. Every element of
// row_to_col must be a valid column, since nothing is bounds-checked here.
double assignment_cost(const std::vector<double> &cost, std::size_t cols, const std::vector<std::size_t> &row_to_col)
{
    double sum = 0.0;
    for (std::size_t r = 0; r < row_to_col.size(); ++r)
        sum += cost[r * cols + row_to_col[r]];
    return sum;
}

// Tries every injective choice of columns.
double brute_force_min_cost(const std::vector<double> &cost, std::size_t rows, std::size_t cols)
{
    // Permutes all columns and uses the first rows entries as the choice, which needs rows <=
    // cols. With 2 rows and 4 columns each choice turns up twice, once per order of the two unused
    // columns; that costs time but does not change the minimum.
    std::vector<std::size_t> order(cols);
    // next_permutation stops after the last ordering, so the search covers all of them only when
    // it starts from the sorted one.
    std::iota(order.begin(), order.end(), 0);
    double best = std::numeric_limits<double>::infinity();
    do {
        best = std::min(best, assignment_cost(cost, cols, std::vector<std::size_t>(order.begin(), order.begin() + rows)));
    } while (std::next_permutation(order.begin(), order.end()));
    return best;
}

// Tries every subset of pairs.
double brute_force_max_weight(std::size_t rows, std::size_t cols, const std::vector<WeightedPair> &pairs)
{
    // Zero is the weight of matching nothing, which is allowed, so an empty pair list gives 0.
    double best = 0.0;
    // Bit p of mask says whether pair p is taken. The shift needs fewer pairs than unsigned has
    // bits; the random test stops at 12 pairs, which is 4096 subsets.
    for (unsigned mask = 0; mask < (1u << pairs.size()); ++mask) {
        std::vector<char> row_used(rows, 0), col_used(cols, 0);
        double sum = 0.0;
        bool valid = true;
        for (std::size_t p = 0; p < pairs.size() && valid; ++p) {
            if (!(mask & (1u << p)))
                continue;
            // The flags are read before the next line sets them; the other way round, each pair
            // would clash with itself.
            valid = !row_used[pairs[p].row] && !col_used[pairs[p].col];
            row_used[pairs[p].row] = col_used[pairs[p].col] = 1;
            sum += pairs[p].weight;
        }
        if (valid)
            best = std::max(best, sum);
    }
    return best;
}

double matched_weight(const Matches &matches, const std::vector<WeightedPair> &pairs)
{
    double sum = 0.0;
    for (const auto &match : matches) {
        auto pair = std::find_if(pairs.begin(), pairs.end(), [&](const WeightedPair &p) {
            return p.row == match.first && p.col == match.second;
        });
        // EXPECT_NE records the failure but lets the function run on, so the check below is still
        // needed before the iterator is dereferenced.
        EXPECT_NE(pair, pairs.end()) << "matched a pair that was not allowed";
        if (pair != pairs.end())
            sum += pair->weight;
    }
    return sum;
}

// Sorting brings equal indexes together, so adjacent_find reaches the end only if no row and no
// column was used twice.
void expect_one_to_one(const Matches &matches)
{
    std::vector<std::size_t> rows, cols;
    for (const auto &match : matches) {
        rows.push_back(match.first);
        cols.push_back(match.second);
    }
    std::sort(rows.begin(), rows.end());
    std::sort(cols.begin(), cols.end());
    EXPECT_EQ(std::adjacent_find(rows.begin(), rows.end()), rows.end());
    EXPECT_EQ(std::adjacent_find(cols.begin(), cols.end()), cols.end());
}

TEST(MinCostAssignment, MatchesBruteForceOnRandomMatrices)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (std::size_t rows = 1; rows <= 5; ++rows) {
        // Columns start at rows because the solver refuses matrices with more rows than columns.
        for (std::size_t cols = rows; cols <= 6; ++cols) {
            for (int round = 0; round < 20; ++round) {
                std::vector<double> cost(rows * cols);
                for (auto &c : cost)
                    c = value(random);
                const auto row_to_col = solve_min_cost_assignment(cost, rows, cols);
                // Fatal on purpose: assignment_cost below adds up one entry per element, so a
                // short result would compare a partial sum.
                ASSERT_EQ(row_to_col.size(), rows);
                std::vector<std::size_t> used(row_to_col);
                std::sort(used.begin(), used.end());
                EXPECT_EQ(std::adjacent_find(used.begin(), used.end()), used.end());
                EXPECT_NEAR(assignment_cost(cost, cols, row_to_col), brute_force_min_cost(cost, rows, cols), 1e-9)
                    << rows << "x" << cols << " round " << round;
            }
        }
    }
}

TEST(MinCostAssignment, RefusesWhatItCannotSolve)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *what;
        std::vector<double> cost;
        std::size_t rows, cols;
    };
    const Case cases[] = {
        {"more rows than columns", {0, 0}, 2, 1},
        {"matrix of the wrong size", {0, 0, 0}, 2, 2},
        {"costs that are not numbers", {nan, nan, nan, nan}, 2, 2},
    };
    for (const auto &c : cases)
        EXPECT_THROW(solve_min_cost_assignment(c.cost, c.rows, c.cols), std::invalid_argument) << c.what;
}

TEST(MaxWeightMatching, SmallCases)
{
    struct Case {
        const char *what;
        std::size_t rows, cols;
        std::vector<WeightedPair> pairs;
        Matches expected;
    };
    // In the two-pairs case, (0,1) and (1,0) give 0.2 + 0.5 = 0.7, more than the 0.6 of (0,0). In
    // the strong-pair case the same swap gives only 0.02, so (0,0) stays alone and row 1 is left
    // unmatched.
    const Case cases[] = {
        {"nothing allowed", 3, 3, {}, {}},
        {"one pair", 2, 2, {{1, 0, 0.5}}, {{1, 0}}},
        // One strong pair beats two weak ones that would leave it out.
        {"strong pair wins", 2, 2, {{0, 0, 0.6}, {0, 1, 0.01}, {1, 0, 0.01}}, {{0, 0}}},
        // Two good pairs beat the single best one.
        {"two pairs win", 2, 2, {{0, 0, 0.6}, {1, 0, 0.5}, {0, 1, 0.2}}, {{0, 1}, {1, 0}}},
        {"separate groups", 4, 5, {{0, 4, 0.1}, {3, 0, 0.2}, {2, 2, 0.3}, {2, 3, 0.4}}, {{0, 4}, {2, 3}, {3, 0}}},
        {"more rows than columns", 3, 1, {{0, 0, 0.1}, {1, 0, 0.3}, {2, 0, 0.2}}, {{1, 0}}},
    };
    // The lists are compared as they are, so the matches must come out in ascending row order
    // whatever the order of the input pairs.
    for (const auto &c : cases)
        EXPECT_EQ(match_max_weight(c.rows, c.cols, c.pairs), c.expected) << c.what;
}

TEST(MaxWeightMatching, MatchesBruteForceOnRandomSparseProblems)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> weight(0.001, 1.0);
    for (int round = 0; round < 200; ++round) {
        const std::size_t rows = 1 + random() % 5, cols = 1 + random() % 5;
        std::vector<WeightedPair> pairs;
        for (std::size_t r = 0; r < rows; ++r) {
            for (std::size_t c = 0; c < cols; ++c) {
                // Keeps about a third of the cells, so some rows and columns often have no allowed
                // pair at all.
                if (random() % 3 == 0 && pairs.size() < 12)
                    pairs.push_back({r, c, weight(random)});
            }
        }
        const auto matches = match_max_weight(rows, cols, pairs);
        expect_one_to_one(matches);
        EXPECT_NEAR(matched_weight(matches, pairs), brute_force_max_weight(rows, cols, pairs), 1e-9) << round;
    }
}

TEST(MaxWeightMatching, RefusesPairsOutsideTheMatrix)
{
    // Index 2 is the first one past a 2 by 2 matrix, tried once as a row and once as a column.
    EXPECT_THROW(match_max_weight(2, 2, {{2, 0, 0.5}}), std::out_of_range);
    EXPECT_THROW(match_max_weight(2, 2, {{0, 2, 0.5}}), std::out_of_range);
}

} // namespace
