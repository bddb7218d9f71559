#pragma once

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "userlist/HashedRows.h"
#include "userlist/UserRows.h"

namespace tarnbeck::userlist {

class Collation;

// Puts the rows of a users list in the collation order of one of their texts. It keeps
// each distinct text's place from the last sort, so that sorting the next fill of the list
// (a refresh, which mostly holds the same users) only has to place the texts it has not
// seen before. A text is recognised from one sort to the next by a 64-bit hash with this
// run's random seed; within one sort texts are told apart exactly.
class CollationOrder {
  public:
    using Column = QByteArrayView UserRows::Texts::*;

    explicit CollationOrder(const Collation& collation);
    ~CollationOrder();
    CollationOrder(const CollationOrder&) = delete;
    CollationOrder& operator=(const CollationOrder&) = delete;

    // Gives every row (in the order it is shown) by its text, ascending or descending;
    // rows with equal texts keep their own order either way.
    void Sort(const UserRows& rows, Column column, bool descending,
              std::vector<std::uint32_t>& order);

    // The same for a column whose texts all differ (the names), with every row given in
    // order of its text's hash (as the name index has them).
    void SortUnique(const UserRows& rows, Column column, const HashedRow* byHash, std::size_t count,
                    bool descending, std::vector<std::uint32_t>& order);

    // Drops what the last sort learnt (another column is sorted next).
    void Forget() noexcept;

    std::size_t MemoryBytes() const noexcept;

  private:
    // Orders groups of rows with equal texts: group g is byHash[start[g] .. start[g + 1]),
    // or with no `start` each row is a group of its own.
    void Place(const UserRows& rows, Column column, const HashedRow* byHash, std::size_t count,
               const std::vector<std::uint32_t>* start, bool descending,
               std::vector<std::uint32_t>& order);

    const Collation& collation_;
    // One entry per distinct text of the last sort, ordered by hash, with its rank.
    std::vector<std::uint64_t> knownHashes_;
    std::vector<std::uint32_t> knownRanks_;
    std::uint32_t knownCount_ = 0;
    // Work lists, kept from sort to sort.
    std::vector<std::uint32_t> scratch_;
    std::vector<std::uint32_t> placed_;
    std::vector<std::uint32_t> merged_;
};

}  // namespace tarnbeck::userlist
