// Optimal one-to-one matching of tracks (rows) to detections (columns).
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace zumra_tracking {

struct WeightedPair {
    std::size_t row;
    std::size_t col;
    double weight; // > 0
};

// The set of pairs, each row and column used at most once, with the largest summed weight.
// Only the given pairs may be matched. The rows and columns fall apart into groups linked by
// allowed pairs; each group is solved on its own by the Hungarian method, so a sparse problem
// (few overlaps per track) costs little more than reading its pairs. Returns (row, col) pairs
// sorted by row.
std::vector<std::pair<std::size_t, std::size_t>> match_max_weight(std::size_t rows, std::size_t cols,
                                                                  const std::vector<WeightedPair> &pairs);

// A dense assignment: row_to_col for a rows x cols cost matrix (row-major, rows <= cols) that
// assigns every row a distinct column at the smallest summed cost. O(rows^2 * cols).
std::vector<std::size_t> solve_min_cost_assignment(const std::vector<double> &cost, std::size_t rows,
                                                   std::size_t cols);

} // namespace zumra_tracking
