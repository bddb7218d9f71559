#pragma once

#include <QByteArrayView>
#include <QHashFunctions>
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "userlist/TextHash.h"

namespace tarnbeck::userlist {

// A row of a users list with the hash of one of its texts.
struct HashedRow {
    std::uint64_t hash;
    std::uint32_t row;
};

// Puts rows 0 .. count - 1, row r with hash hashOf(r), into out[0 .. count) in order of
// hash, then row: a counting sort on the hash's top bits (about four rows a bucket), then
// each small bucket in order. Linear in the rows, and sized exactly.
template <typename HashOf>
void SortByHash(std::size_t count, HashOf hashOf, HashedRow* out,
                std::vector<std::uint32_t>& start) {
    const unsigned bits =
        count < 16 ? 0U : std::min(24U, static_cast<unsigned>(std::bit_width(count)) - 3U);
    const auto bucketOf = [bits](std::uint64_t hash) {
        return bits == 0 ? std::size_t{0} : static_cast<std::size_t>(hash >> (64U - bits));
    };
    start.assign((std::size_t{1} << bits) + 1, 0U);
    for (std::size_t row = 0; row < count; ++row) {
        ++start[bucketOf(hashOf(row)) + 1];
    }
    for (std::size_t b = 1; b < start.size(); ++b) {
        start[b] += start[b - 1];
    }
    for (std::size_t row = 0; row < count; ++row) {
        const std::uint64_t hash = hashOf(row);
        out[start[bucketOf(hash)]++] = {hash, static_cast<std::uint32_t>(row)};
    }
    // Now start[b] is where bucket b ends.
    std::size_t begin = 0;
    for (const std::uint32_t end : start) {
        if (end > begin + 1) {
            std::sort(out + begin, out + end, [](const HashedRow& a, const HashedRow& b) {
                return a.hash != b.hash ? a.hash < b.hash : a.row < b.row;
            });
        }
        begin = std::max<std::size_t>(begin, end);
    }
}

}  // namespace tarnbeck::userlist
