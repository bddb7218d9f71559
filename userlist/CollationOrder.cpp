#include "userlist/CollationOrder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "userlist/Collation.h"

namespace tarnbeck::userlist {

namespace {

constexpr std::uint32_t None = std::numeric_limits<std::uint32_t>::max();

}  // namespace

CollationOrder::CollationOrder(const Collation& collation) : collation_(collation) {}

CollationOrder::~CollationOrder() = default;

void CollationOrder::Forget() noexcept {
    knownHashes_ = {};
    knownRanks_ = {};
    knownCount_ = 0;
    scratch_ = {};
    placed_ = {};
    merged_ = {};
}

std::size_t CollationOrder::MemoryBytes() const noexcept {
    return knownHashes_.capacity() * sizeof(std::uint64_t) +
           (knownRanks_.capacity() + scratch_.capacity() + placed_.capacity() +
            merged_.capacity()) *
               sizeof(std::uint32_t);
}

void CollationOrder::Sort(const UserRows& rows, Column column, bool descending,
                          std::vector<std::uint32_t>& order) {
    const auto text = [&](std::uint32_t row) { return rows.At(row).*column; };
    const std::size_t count = rows.size();
    const auto byHash =
        std::make_unique_for_overwrite<HashedRow[]>(std::max<std::size_t>(count, 1));
    std::vector<std::uint32_t> buckets;
    SortByHash(
        count, [&](std::size_t row) { return TextHash(text(static_cast<std::uint32_t>(row))); },
        byHash.get(), buckets);
    // Rows of one hash are put in order of text, then row, and each text is a group.
    std::vector<std::uint32_t> start;
    for (std::size_t i = 0; i < count;) {
        std::size_t end = i + 1;
        while (end < count && byHash[end].hash == byHash[i].hash) {
            ++end;
        }
        std::sort(byHash.get() + i, byHash.get() + end,
                  [&](const HashedRow& a, const HashedRow& b) {
                      const int c = text(a.row).compare(text(b.row));
                      return c != 0 ? c < 0 : a.row < b.row;
                  });
        for (std::size_t k = i; k < end; ++k) {
            if (k == i || text(byHash[k].row) != text(byHash[k - 1].row)) {
                start.push_back(static_cast<std::uint32_t>(k));
            }
        }
        i = end;
    }
    start.push_back(static_cast<std::uint32_t>(count));
    Place(rows, column, byHash.get(), count, &start, descending, order);
}

void CollationOrder::SortUnique(const UserRows& rows, Column column, const HashedRow* byHash,
                                std::size_t count, bool descending,
                                std::vector<std::uint32_t>& order) {
    Place(rows, column, byHash, count, nullptr, descending, order);
}

void CollationOrder::Place(const UserRows& rows, Column column, const HashedRow* byHash,
                           std::size_t count, const std::vector<std::uint32_t>* start,
                           bool descending, std::vector<std::uint32_t>& order) {
    const std::size_t groups = start != nullptr ? start->size() - 1 : count;
    const auto first = [&](std::size_t g) { return start != nullptr ? (*start)[g] : g; };
    const auto hashOf = [&](std::size_t g) { return byHash[first(g)].hash; };
    const auto textOf = [&](std::uint32_t g) { return rows.At(byHash[first(g)].row).*column; };
    // A hash that two texts share tells neither of them: both are placed as new.
    const auto shared = [&](std::size_t g) {
        return (g > 0 && hashOf(g - 1) == hashOf(g)) ||
               (g + 1 < groups && hashOf(g + 1) == hashOf(g));
    };

    // The texts sorted last time keep their order; their old ranks are found by hash. The
    // work lists keep their room from sort to sort: a refresh sorts as many rows again.
    std::vector<std::uint32_t>& atOldRank = scratch_;
    atOldRank.assign(knownCount_, None);
    std::vector<std::uint32_t> fresh;
    std::size_t known = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        const std::uint64_t hash = hashOf(g);
        while (known < knownHashes_.size() && knownHashes_[known] < hash) {
            ++known;
        }
        if (known < knownHashes_.size() && knownHashes_[known] == hash && !shared(g)) {
            atOldRank[knownRanks_[known]] = static_cast<std::uint32_t>(g);
        } else {
            fresh.push_back(static_cast<std::uint32_t>(g));
        }
    }
    std::vector<std::uint32_t>& placed = placed_;  // groups in collation order
    placed.clear();
    placed.reserve(groups);
    std::copy_if(atOldRank.begin(), atOldRank.end(), std::back_inserter(placed),
                 [](std::uint32_t g) { return g != None; });

    // New texts are sorted among themselves by their collation keys, made once per text
    // (comparing texts directly runs the collation over both at every comparison, several
    // times slower with numbers compared by value), then each is placed by a binary search.
    struct Fresh {
        std::size_t keyStart;
        std::size_t keyLength;
        std::uint32_t group;
    };
    std::vector<Fresh> sorted;
    sorted.reserve(fresh.size());
    std::vector<std::uint8_t> keys;
    for (const std::uint32_t g : fresh) {
        const std::size_t keyStart = keys.size();
        collation_.AppendSortKey(textOf(g), keys);
        sorted.push_back({keyStart, keys.size() - keyStart, g});
    }
    std::sort(sorted.begin(), sorted.end(), [&](const Fresh& a, const Fresh& b) {
        const int c = std::memcmp(keys.data() + a.keyStart, keys.data() + b.keyStart,
                                  std::min(a.keyLength, b.keyLength));
        if (c != 0 || a.keyLength != b.keyLength) {
            return c != 0 ? c < 0 : a.keyLength < b.keyLength;
        }
        return textOf(a.group).compare(textOf(b.group)) < 0;  // equal keys: by bytes
    });
    std::transform(sorted.begin(), sorted.end(), fresh.begin(),
                   [](const Fresh& f) { return f.group; });
    sorted = {};
    keys = {};
    const auto before = [&](std::uint32_t a, std::uint32_t b) {
        return collation_.Compare(textOf(a), textOf(b)) < 0;
    };
    if (!fresh.empty()) {
        std::vector<std::uint32_t>& merged = merged_;
        merged.clear();
        merged.reserve(groups);
        auto from = placed.begin();
        for (const std::uint32_t g : fresh) {
            const auto at = std::lower_bound(from, placed.end(), g, before);
            merged.insert(merged.end(), from, at);
            merged.push_back(g);
            from = at;
        }
        merged.insert(merged.end(), from, placed.end());
        placed.swap(merged);
    }

    // The rows, group by group; a group's rows keep their own order.
    order.resize(count);
    std::size_t next = 0;
    const auto addGroup = [&](std::uint32_t g) {
        const std::size_t end = start != nullptr ? (*start)[g + 1] : g + 1;
        for (std::size_t k = first(g); k < end; ++k) {
            order[next++] = byHash[k].row;
        }
    };
    if (descending) {
        std::for_each(placed.rbegin(), placed.rend(), addGroup);
    } else {
        std::for_each(placed.begin(), placed.end(), addGroup);
    }

    // Every text's rank, in hash order, for the next sort.
    std::vector<std::uint32_t>& rankOf = scratch_;
    rankOf.resize(groups);
    for (std::size_t r = 0; r < placed.size(); ++r) {
        rankOf[placed[r]] = static_cast<std::uint32_t>(r);
    }
    knownHashes_.clear();
    knownRanks_.clear();
    knownHashes_.reserve(groups);
    knownRanks_.reserve(groups);
    for (std::size_t g = 0; g < groups; ++g) {
        if (!shared(g)) {
            knownHashes_.push_back(hashOf(g));
            knownRanks_.push_back(rankOf[g]);
        }
    }
    knownCount_ = static_cast<std::uint32_t>(groups);
}

}  // namespace tarnbeck::userlist
