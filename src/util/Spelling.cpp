#include "util/Spelling.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <string>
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

// Three rows of the table of m + 1 cells each: the one before the previous
// one for swaps. The rows take turns, so only the pointers move.
int bandedDistance(std::string_view a, std::string_view b, int* before, int* previous, int* current) {
    const std::size_t n = a.size(), m = b.size();
    std::fill(before, before + m + 1, tooFar);
    std::fill(previous, previous + m + 1, tooFar);
    for (std::size_t j = 0; j <= std::min<std::size_t>(m, farthest); ++j) previous[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= n; ++i) {
        const std::size_t first = i > farthest ? i - farthest : 0;
        const std::size_t last = std::min(m, i + farthest);
        // The cells just outside the band are read by the next rows.
        if (first > 0) current[first - 1] = tooFar;
        if (last < m) current[last + 1] = tooFar;
        int best = tooFar;
        for (std::size_t j = first; j <= last; ++j) {
            int cell = std::min(static_cast<int>(std::min<std::size_t>(i, tooFar)), previous[j] + 1);
            if (j > 0) {
                const int replace = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
                cell = std::min({replace, previous[j] + 1, current[j - 1] + 1});
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                    cell = std::min(cell, before[j - 2] + 1);
            }
            current[j] = std::min(cell, tooFar);
            best = std::min(best, current[j]);
        }
        if (best > farthest) return -1;
        int* oldest = before;
        before = previous;
        previous = current;
        current = oldest;
    }
    return previous[m] <= farthest ? previous[m] : -1;
}

}  // namespace

// Edit distance with swaps of neighbours (the restricted form: no edit
// inside a swapped pair), over a band of the table: cells more than two
// apart from the diagonal can never come within two edits, so a name of
// any length costs a few cells per character, and a row that is past two
// everywhere ends the search.
int typoDistance(std::string_view a, std::string_view b) {
    if (equalIgnoringCase(a, b)) return 0;
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > farthest) return -1;
    // What both begin and end with takes no edit: glyph names such as
    // uni0410 and uni0411 differ in a letter or two, and the table is left
    // with those.
    while (!a.empty() && !b.empty() && a.front() == b.front()) {
        a.remove_prefix(1);
        b.remove_prefix(1);
    }
    while (!a.empty() && !b.empty() && a.back() == b.back()) {
        a.remove_suffix(1);
        b.remove_suffix(1);
    }
    const std::size_t n = a.size(), m = b.size();
    if (n == 0 || m == 0) return static_cast<int>(n + m);
    // Names of usual length keep the rows on the stack, as one name may be
    // compared with every glyph name of a font.
    constexpr std::size_t onStack = 64;
    if (m < onStack) {
        std::array<int, 3 * onStack> rows;
        return bandedDistance(a, b, rows.data(), rows.data() + onStack, rows.data() + 2 * onStack);
    }
    std::vector<int> rows(3 * (m + 1));
    return bandedDistance(a, b, rows.data(), rows.data() + (m + 1), rows.data() + 2 * (m + 1));
}

SpellingKey::SpellingKey(std::string_view name) : length_(name.size()) {
    for (char c : name) characters_ |= std::uint64_t(1) << (static_cast<unsigned char>(lowerCase(c)) % 64);
}

// An edit adds at most one character to the set and removes at most one;
// sharing a bit between characters only hides differences.
bool SpellingKey::mayBeNear(const SpellingKey& other) const {
    const std::size_t lengths = length_ > other.length_ ? length_ - other.length_ : other.length_ - length_;
    return lengths <= farthest && std::popcount(characters_ ^ other.characters_) <= 2 * farthest;
}

namespace {

// The lower-cased name and what it becomes with up to `deletions` (at most
// two) characters left out, each once, as hashes. Each text is hashed from
// the hashes of the name's beginnings, a polynomial one, instead of being
// built or read again for every pair of places left out: the note of every
// unreferenced function asks for these keys, and building and sorting the
// texts was most of a run with a hundred thousand of them. The same text
// from different places gives the same key, which only repeats; a run of
// one character, which gives the same text from each of its places, is
// left out at its first place only.
std::vector<std::uint32_t> deletionKeys(std::string_view name, int deletions) {
    constexpr std::uint64_t base = 1099511628211u;
    const std::size_t size = name.size();
    // prefix[k]: the hash of the first k characters; power[k]: base^k.
    std::vector<std::uint64_t> prefix(size + 1), power(size + 1);
    prefix[0] = 0;
    power[0] = 1;
    for (std::size_t i = 0; i < size; ++i) {
        prefix[i + 1] = prefix[i] * base + static_cast<unsigned char>(lowerCase(name[i]));
        power[i + 1] = power[i] * base;
    }
    auto part = [&](std::size_t from, std::size_t to) { return prefix[to] - prefix[from] * power[to - from]; };
    // The 64 bits folded to 32, high and low mixed.
    auto key = [](std::uint64_t hash) {
        hash *= 0x9E3779B97F4A7C15u;
        return static_cast<std::uint32_t>(hash >> 32);
    };
    std::vector<std::uint32_t> keys;
    keys.reserve(1 + size + (deletions >= 2 ? size * size / 2 : 0));
    keys.push_back(key(prefix[size]));
    auto same = [&](std::size_t i) { return lowerCase(name[i]) == lowerCase(name[i - 1]); };
    for (std::size_t i = 0; deletions >= 1 && i < size; ++i) {
        if (i != 0 && same(i)) continue;
        keys.push_back(key(prefix[i] * power[size - i - 1] + part(i + 1, size)));
        for (std::size_t j = i + 1; deletions >= 2 && j < size; ++j)
            if (j == i + 1 || !same(j))
                keys.push_back(key((prefix[i] * power[j - i - 1] + part(i + 1, j)) * power[size - j - 1] +
                                   part(j + 1, size)));
    }
    return keys;
}

}  // namespace

void NearNames::add(std::string_view name) {
    const auto number = static_cast<std::uint32_t>(names_.size());
    names_.emplace_back(name);
    if (name.empty()) return;
    // The name may be the one within reach of a longer name: one of eight
    // characters and two edits reaches back to names of six.
    const int deletions = name.size() >= 6 ? 2 : name.size() >= 3 ? 1 : 0;
    std::vector<std::uint32_t> keys = deletionKeys(name, deletions);
    // Each key once for the name, so that the entries do not repeat.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (std::uint32_t key : keys) entries_.push_back({key, number});
    sorted_ = false;
}

std::uint32_t NearNames::firstOf(std::uint32_t key) const {
    if (starts_.empty()) return static_cast<std::uint32_t>(entries_.size());
    const std::size_t mask = starts_.size() - 1;
    for (std::size_t slot = static_cast<std::size_t>(key) & mask;; slot = (slot + 1) & mask) {
        if (starts_[slot] == 0) return static_cast<std::uint32_t>(entries_.size());
        if (entries_[starts_[slot] - 1].key == key) return starts_[slot] - 1;
    }
}

std::int64_t NearNames::nearest(std::string_view name) {
    if (!sorted_) {
        std::sort(entries_.begin(), entries_.end());
        sorted_ = true;
        std::size_t keys = 0;
        for (std::size_t i = 0; i < entries_.size(); ++i) keys += i == 0 || entries_[i].key != entries_[i - 1].key;
        std::size_t slots = 16;
        while (slots < keys + keys / 2) slots *= 2;
        starts_.assign(slots, 0);
        present_.assign(slots * 8 / 64, 0);
        const std::size_t mask = slots - 1;
        const std::size_t bitMask = slots * 8 - 1;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (i != 0 && entries_[i].key == entries_[i - 1].key) continue;
            const std::size_t bit = entries_[i].key & bitMask;
            present_[bit / 64] |= std::uint64_t(1) << (bit % 64);
            std::size_t slot = static_cast<std::size_t>(entries_[i].key) & mask;
            while (starts_[slot] != 0) slot = (slot + 1) & mask;
            starts_[slot] = static_cast<std::uint32_t>(i + 1);
        }
    }
    if (present_.empty()) return -1;  // no name was ever added
    const int allowed = editsAllowed(name.size());
    int bestDistance = allowed + 1;
    std::int64_t best = -1;
    const std::size_t bitMask = present_.size() * 64 - 1;
    for (std::uint32_t key : deletionKeys(name, allowed)) {
        const std::size_t bit = key & bitMask;
        if (!(present_[bit / 64] >> (bit % 64) & 1)) continue;
        const auto first = entries_.begin() + firstOf(key);
        for (auto entry = first; entry != entries_.end() && entry->key == key; ++entry) {
            // A shared key is a hint, not a proof: the hash and the
            // deletions on either side may bring farther names together.
            const int distance = typoDistance(name, names_[entry->name]);
            if (distance < 0 || distance > allowed) continue;
            if (distance < bestDistance || (distance == bestDistance && entry->name < best)) {
                bestDistance = distance;
                best = entry->name;
            }
        }
    }
    return best;
}

}  // namespace util
