/*
 * Sorts the rows of a user list by one text column under a Collation, and remembers each text's
 * rank between calls so a later sort only runs collation comparisons for texts it has not ranked
 * before. SortByHash buckets rows by a seeded hash of their text; Sort groups equal texts and
 * keeps the remembered texts in their old order. It then sorts the new texts, merges them in by
 * binary search, emits rows group by group, and stores the new ranks. Sort and Forget share the
 * remembered hashes, ranks and count.
 */
#include "CollationOrder.h"

#include <QHashFunctions>
#include <algorithm>
#include <bit>
#include <limits>

#include "Collation.h"

namespace tarnbeck::data {

namespace {

// Marks an old rank that no text in the current rows holds.
constexpr std::uint32_t None = std::numeric_limits<std::uint32_t>::max();

}  // namespace

// One seed is kept, so the hashes remembered by one Sort match those computed by the next.
CollationOrder::CollationOrder(const Collation& collation)
    : collation_(collation), seed_(QHashSeed::globalSeed()) {}

CollationOrder::~CollationOrder() = default;

void CollationOrder::Forget() noexcept {
    // Assigning empty vectors also frees their capacity, which MemoryBytes counts; afterwards the
    // next Sort compares every text.
    knownHashes_ = {};
    knownRanks_ = {};
    knownCount_ = 0;
}

std::size_t CollationOrder::MemoryBytes() const noexcept {
    return knownHashes_.capacity() * sizeof(std::uint64_t) +
           knownRanks_.capacity() * sizeof(std::uint32_t);
}

// Every row with its text's hash, ordered by hash and then row: a counting sort on the
// hash's top bits, then each small bucket in order.
void CollationOrder::SortByHash(const UserRows& rows, Column column,
                                std::vector<Entry>& entries) const {
    const std::size_t count = rows.size();
    // Example: 1000 rows give bit_width 10, so 7 bits and 128 buckets of about 8 rows each; under
    // 16 rows everything goes into one bucket.
    const unsigned bits =
        count < 16 ? 0U : std::min(24U, static_cast<unsigned>(std::bit_width(count)) - 3U);
    const auto bucketOf = [bits](std::uint64_t hash) {
        return bits == 0 ? std::size_t{0} : static_cast<std::size_t>(hash >> (64U - bits));
    };
    const auto hashOf = [&](std::size_t row) {
        return static_cast<std::uint64_t>(qHash(rows.At(row).*column, seed_));
    };
    // Counts are stored one slot up, so after the prefix sum start[b] is where bucket b begins;
    // the placement loop then advances each entry to its bucket's end.
    std::vector<std::uint32_t> start((std::size_t{1} << bits) + 1, 0U);
    for (std::size_t row = 0; row < count; ++row) {
        ++start[bucketOf(hashOf(row)) + 1];
    }
    for (std::size_t b = 1; b < start.size(); ++b) {
        start[b] += start[b - 1];
    }
    entries.resize(count);
    for (std::size_t row = 0; row < count; ++row) {
        const std::uint64_t hash = hashOf(row);
        entries[start[bucketOf(hash)]++] = {hash, static_cast<std::uint32_t>(row)};
    }
    std::size_t begin = 0;
    // The last slot holds the row count and is never advanced, so the final range ends there; max
    // keeps each range from running backwards.
    for (std::uint32_t end : start) {
        std::sort(entries.begin() + static_cast<std::ptrdiff_t>(begin),
                  entries.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(begin, end)),
                  [](const Entry& a, const Entry& b) {
                      return a.hash != b.hash ? a.hash < b.hash : a.row < b.row;
                  });
        begin = std::max<std::size_t>(begin, end);
    }
}

void CollationOrder::Sort(const UserRows& rows, Column column, bool descending,
                          std::vector<std::uint32_t>& order) {
    const auto text = [&](std::uint32_t row) { return rows.At(row).*column; };

    // 1. Group the rows by text. Groups come in hash order; rows inside a group ascend.
    std::vector<Entry> entries;
    SortByHash(rows, column, entries);
    std::vector<std::uint32_t> groupStart;  // first entry of each group, then the end
    std::vector<bool> shared;               // the group's hash belongs to another text too
    // Entries with one hash form a run; sorting the run by text, then row, puts equal texts next
    // to each other, and each distinct text opens a group.
    for (std::size_t i = 0; i < entries.size();) {
        std::size_t end = i + 1;
        while (end < entries.size() && entries[end].hash == entries[i].hash) {
            ++end;
        }
        const auto first = entries.begin() + static_cast<std::ptrdiff_t>(i);
        const auto last = entries.begin() + static_cast<std::ptrdiff_t>(end);
        std::sort(first, last, [&](const Entry& a, const Entry& b) {
            const int c = text(a.row).compare(text(b.row));
            return c != 0 ? c < 0 : a.row < b.row;
        });
        const std::size_t groupsBefore = groupStart.size();
        for (std::size_t k = i; k < end; ++k) {
            if (k == i || text(entries[k].row) != text(entries[k - 1].row)) {
                groupStart.push_back(static_cast<std::uint32_t>(k));
            }
        }
        // Every group from a run holding two or more distinct texts is marked shared, so it is
        // never matched by hash alone.
        shared.resize(groupStart.size(), groupStart.size() - groupsBefore > 1);
        i = end;
    }
    const std::size_t groups = groupStart.size();
    groupStart.push_back(static_cast<std::uint32_t>(entries.size()));
    const auto firstRow = [&](std::size_t g) { return entries[groupStart[g]].row; };

    // 2. The texts sorted last time keep their order; find their old ranks by hash.
    std::vector<std::uint32_t> atOldRank(knownCount_, None);
    std::vector<std::uint32_t> fresh;
    std::size_t known = 0;
    // Walks the current groups and the remembered hashes together; both ascend by hash.
    for (std::size_t g = 0; g < groups; ++g) {
        const std::uint64_t hash = entries[groupStart[g]].hash;
        while (known < knownHashes_.size() && knownHashes_[known] < hash) {
            ++known;
        }
        if (!shared[g] && known < knownHashes_.size() && knownHashes_[known] == hash) {
            atOldRank[knownRanks_[known]] = static_cast<std::uint32_t>(g);
        } else {
            fresh.push_back(static_cast<std::uint32_t>(g));
        }
    }
    std::vector<std::uint32_t> placed;  // groups in collation order
    placed.reserve(groups);
    // atOldRank is indexed by old rank, so placed keeps the previous order; empty slots are texts
    // that are gone.
    for (std::uint32_t g : atOldRank) {
        if (g != None) {
            placed.push_back(g);
        }
    }
    atOldRank = {};

    // 3. New texts are sorted among themselves, then each is placed by a binary search.
    const auto before = [&](std::uint32_t a, std::uint32_t b) {
        return collation_.Compare(text(firstRow(a)), text(firstRow(b))) < 0;
    };
    std::sort(fresh.begin(), fresh.end(), before);
    if (!fresh.empty()) {
        std::vector<std::uint32_t> merged;
        merged.reserve(groups);
        auto from = placed.begin();
        for (std::uint32_t g : fresh) {
            // Since fresh ascends, each search starts where the previous insert ended; lower_bound
            // puts a new text before an equal remembered one.
            const auto at = std::lower_bound(from, placed.end(), g, before);
            merged.insert(merged.end(), from, at);
            merged.push_back(g);
            from = at;
        }
        merged.insert(merged.end(), from, placed.end());
        placed.swap(merged);
    }

    // 4. The rows, group by group.
    order.clear();
    order.reserve(entries.size());
    const auto addGroup = [&](std::uint32_t g) {
        for (std::uint32_t k = groupStart[g]; k < groupStart[g + 1]; ++k) {
            order.push_back(entries[k].row);
        }
    };
    // Descending reverses only the group order; rows inside a group still ascend.
    if (descending) {
        std::for_each(placed.rbegin(), placed.rend(), addGroup);
    } else {
        std::for_each(placed.begin(), placed.end(), addGroup);
    }

    // 5. Remember every text's rank, in hash order, for the next sort.
    std::vector<std::uint32_t> rankOf(groups);
    for (std::size_t r = 0; r < placed.size(); ++r) {
        rankOf[placed[r]] = static_cast<std::uint32_t>(r);
    }
    knownHashes_.clear();
    knownRanks_.clear();
    knownHashes_.reserve(groups);
    knownRanks_.reserve(groups);
    // Shared groups are left out, but knownCount_ still counts them, because the stored ranks run
    // up to the number of groups.
    for (std::size_t g = 0; g < groups; ++g) {
        if (!shared[g]) {
            knownHashes_.push_back(entries[groupStart[g]].hash);
            knownRanks_.push_back(rankOf[g]);
        }
    }
    knownCount_ = static_cast<std::uint32_t>(groups);
}

}  // namespace tarnbeck::data
