#include "util/Spelling.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace util {

namespace {

constexpr int farthest = 2;
constexpr int tooFar = farthest + 1;

char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerCase(a[i]) != lowerCase(b[i])) return false;
    return true;
}

}  // namespace

// Edit distance with swaps of neighbours (the restricted form: no edit
// inside a swapped pair), over a band of the table: cells more than two
// apart from the diagonal can never come within two edits, so a name of
// any length costs a few cells per character, and a row that is past two
// everywhere ends the search.
int typoDistance(std::string_view a, std::string_view b) {
    if (equalIgnoringCase(a, b)) return 0;
    const std::size_t n = a.size(), m = b.size();
    if ((n > m ? n - m : m - n) > farthest) return -1;
    // Three rows: the one before the previous one for swaps.
    std::vector<int> before(m + 1, tooFar), previous(m + 1, tooFar), current(m + 1, tooFar);
    for (std::size_t j = 0; j <= std::min<std::size_t>(m, farthest); ++j) previous[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= n; ++i) {
        const std::size_t first = i > farthest ? i - farthest : 0;
        const std::size_t last = std::min(m, i + farthest);
        // The cells just outside the band are read by the next rows.
        if (first > 0) current[first - 1] = tooFar;
        if (last < m) current[last + 1] = tooFar;
        int best = tooFar;
        for (std::size_t j = first; j <= last; ++j) {
            int cell = j == 0 ? static_cast<int>(i) : tooFar;
            if (j > 0) {
                const int replace = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
                cell = std::min({replace, previous[j] + 1, current[j - 1] + 1});
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                    cell = std::min(cell, before[j - 2] + 1);
            } else {
                cell = std::min(cell, previous[j] + 1);
            }
            current[j] = std::min(cell, tooFar);
            best = std::min(best, current[j]);
        }
        if (best > farthest) return -1;
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[m] <= farthest ? previous[m] : -1;
}

}  // namespace util
