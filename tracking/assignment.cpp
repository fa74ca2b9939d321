/*
 * Picks the heaviest one-to-one set of row-column pairs by cutting the problem into independent
 * groups and solving each as a small dense matrix. match_max_weight joins the row and column of
 * each pair in a union-find, gathers the connected groups and hands them to match_group. That lays
 * out the costs with the smaller side as rows, calls solve_min_cost_assignment and maps the answer
 * back to the caller's indices.
 */
#include "assignment.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace zumra_tracking {

namespace {

// Union-find over rows (0 .. rows-1) and columns (rows .. rows+cols-1).
class Groups {
  public:
    explicit Groups(std::size_t size) : m_parent(size) { std::iota(m_parent.begin(), m_parent.end(), 0); }

    std::size_t root(std::size_t node)
    {
        while (m_parent[node] != node)
            node = m_parent[node] = m_parent[m_parent[node]];
        return node;
    }

    void join(std::size_t a, std::size_t b) { m_parent[root(a)] = root(b); }

  private:
    std::vector<std::size_t> m_parent;
};

// Both index lists hold the caller's indices in ascending order, which match_group's binary search
// needs. The pointers lead into the caller's pairs, so a Group must not outlive them.
struct Group {
    std::vector<std::size_t> rows;
    std::vector<std::size_t> cols;
    std::vector<const WeightedPair *> pairs;
};

// Maximum weight matching inside one group, as a min-cost assignment on its dense matrix.
// Disallowed pairs cost 0 and allowed ones -weight: an assignment covers every row of the
// smaller side, and the zero-cost pairs it needs to do so are dropped afterwards.
void match_group(const Group &group, std::vector<std::pair<std::size_t, std::size_t>> &matches)
{
    // The solver needs rows <= cols, so a group of three rows and one column is solved as a 1 x 3
    // matrix.
    const bool transposed = group.rows.size() > group.cols.size();
    const auto &small = transposed ? group.cols : group.rows;
    const auto &large = transposed ? group.rows : group.cols;
    auto index_in = [](const std::vector<std::size_t> &sorted, std::size_t value) {
        return static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), value) - sorted.begin());
    };

    std::vector<double> cost(small.size() * large.size(), 0.0);
    std::vector<char> allowed(cost.size(), 0);
    for (const WeightedPair *pair : group.pairs) {
        const std::size_t r = index_in(small, transposed ? pair->col : pair->row);
        const std::size_t c = index_in(large, transposed ? pair->row : pair->col);
        const std::size_t cell = r * large.size() + c;
        // A pair given twice keeps its larger weight: 0.2 and 0.5 leave a cost of -0.5.
        cost[cell] = std::min(cost[cell], -pair->weight);
        allowed[cell] = 1;
    }

    const auto assignment = solve_min_cost_assignment(cost, small.size(), large.size());
    for (std::size_t r = 0; r < small.size(); ++r) {
        const std::size_t c = assignment[r];
        // Given (0,0) at 0.9, (0,1) at 0.2 and (1,0) at 0.5, the cheapest assignment is (0,0) and
        // (1,1), at -0.9 against -0.7; (1,1) was not among the pairs, so row 1 stays unmatched.
        if (!allowed[r * large.size() + c])
            continue;
        if (transposed)
            matches.emplace_back(large[c], small[r]);
        else
            matches.emplace_back(small[r], large[c]);
    }
}

} // namespace

std::vector<std::size_t> solve_min_cost_assignment(const std::vector<double> &cost, std::size_t rows,
                                                   std::size_t cols)
{
    if (rows > cols || cost.size() != rows * cols)
        throw std::invalid_argument("solve_min_cost_assignment: needs a rows x cols matrix with rows <= cols");

    // Shortest augmenting paths with row and column potentials (Kuhn-Munkres in the form of
    // Jonker and Volgenant). Index 0 of the columns is a virtual start column.
    const double inf = std::numeric_limits<double>::infinity();
    // Rows and columns count from 1 here, so 0 in row_of_col means a free column.
    std::vector<double> row_potential(rows + 1, 0.0), col_potential(cols + 1, 0.0);
    std::vector<std::size_t> row_of_col(cols + 1, 0), previous_col(cols + 1, 0);
    std::vector<double> slack(cols + 1);
    std::vector<char> visited(cols + 1);

    for (std::size_t row = 1; row <= rows; ++row) {
        row_of_col[0] = row;
        std::size_t col = 0;
        std::fill(slack.begin(), slack.end(), inf);
        std::fill(visited.begin(), visited.end(), 0);
        do {
            visited[col] = 1;
            const std::size_t r = row_of_col[col];
            double delta = inf;
            std::size_t next = 0;
            for (std::size_t c = 1; c <= cols; ++c) {
                if (visited[c])
                    continue;
                // slack[c] is the smallest reduced cost from a visited column's row to c, and
                // previous_col[c] the column it was reached from.
                const double reduced = cost[(r - 1) * cols + (c - 1)] - row_potential[r] - col_potential[c];
                if (reduced < slack[c]) {
                    slack[c] = reduced;
                    previous_col[c] = col;
                }
                if (slack[c] < delta) {
                    delta = slack[c];
                    next = c;
                }
            }
            // No column had a slack below infinity, as with NaN or +inf costs; going on would lead
            // back to column 0 without end.
            if (next == 0)
                throw std::invalid_argument("solve_min_cost_assignment: costs must be finite numbers");
            // Shifting the potentials by delta keeps the matched cells at reduced cost 0 and
            // brings the cell leading to next down to 0 as well.
            for (std::size_t c = 0; c <= cols; ++c) {
                if (visited[c]) {
                    row_potential[row_of_col[c]] += delta;
                    col_potential[c] -= delta;
                } else {
                    slack[c] -= delta;
                }
            }
            col = next;
        } while (row_of_col[col] != 0);
        // Walks the path back, giving each column the row of the one before it. For costs {1, 2}
        // and {1, 4}, row 2 takes column 1 and row 1 moves to column 2, a sum of 3 instead of 5.
        do {
            const std::size_t before = previous_col[col];
            row_of_col[col] = row_of_col[before];
            col = before;
        } while (col != 0);
    }

    std::vector<std::size_t> row_to_col(rows);
    for (std::size_t c = 1; c <= cols; ++c) {
        if (row_of_col[c] != 0)
            row_to_col[row_of_col[c] - 1] = c - 1;
    }
    return row_to_col;
}

std::vector<std::pair<std::size_t, std::size_t>> match_max_weight(std::size_t rows, std::size_t cols,
                                                                  const std::vector<WeightedPair> &pairs)
{
    Groups groups(rows + cols);
    for (const auto &pair : pairs) {
        if (pair.row >= rows || pair.col >= cols)
            throw std::out_of_range("match_max_weight: a pair lies outside the matrix");
        // Columns follow the rows in the node numbering: with 3 rows, column 1 is node 4.
        groups.join(pair.row, rows + pair.col);
    }

    // Only rows and columns that take part in a pair form groups; nodes are visited in order,
    // so every group's rows and columns come out sorted.
    std::vector<std::size_t> group_of_root(rows + cols, SIZE_MAX);
    std::vector<Group> found;
    std::vector<char> paired(rows + cols, 0);
    for (const auto &pair : pairs)
        paired[pair.row] = paired[rows + pair.col] = 1;
    for (std::size_t node = 0; node < rows + cols; ++node) {
        if (!paired[node])
            continue;
        std::size_t &group = group_of_root[groups.root(node)];
        if (group == SIZE_MAX) {
            group = found.size();
            found.emplace_back();
        }
        if (node < rows)
            found[group].rows.push_back(node);
        else
            found[group].cols.push_back(node - rows);
    }
    for (const auto &pair : pairs)
        found[group_of_root[groups.root(pair.row)]].pairs.push_back(&pair);

    std::vector<std::pair<std::size_t, std::size_t>> matches;
    for (const auto &group : found)
        match_group(group, matches);
    // A transposed group yields its matches by column, and groups can interleave, so the row order
    // has to be restored here.
    std::sort(matches.begin(), matches.end());
    return matches;
}

} // namespace zumra_tracking
