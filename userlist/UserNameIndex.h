#pragma once

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "userlist/HashedRows.h"

namespace tarnbeck::userlist {

class UserRows;

// The rows of a users list by name: each row's name hash with its row number, ordered by
// hash. The fill notes each row's name as it appends the row; the index is built once
// after the fill, in a few passes and sized exactly, which is much cheaper than probing a
// hash table row by row and never grows.
class UserNameIndex {
  public:
    UserNameIndex();
    ~UserNameIndex();
    UserNameIndex(const UserNameIndex&) = delete;
    UserNameIndex& operator=(const UserNameIndex&) = delete;

    // Notes the name of the row just appended (rows are noted in order).
    void Note(QByteArrayView name);

    // Indexes every row noted since Clear and gives the rows whose name an earlier row
    // already has, in ascending order; they are still in the index (see Remove).
    std::vector<std::uint32_t> Build(const UserRows& rows);

    // Takes out rows that were removed from the list (ascending, each once) and renumbers
    // the rows after them as the list closed up.
    void Remove(const std::vector<std::uint32_t>& removed);

    // Forgets the index and the noted names; the room stays for the next fill.
    void Clear() noexcept {
        size_ = 0;
        noted_ = 0;
    }

    // The row with exactly this name, or -1.
    std::ptrdiff_t Find(const UserRows& rows, QByteArrayView name) const;

    // Every row with its name's hash, in order of hash (one row per name).
    const HashedRow* Entries() const noexcept { return entries_.get(); }
    std::size_t size() const noexcept { return size_; }

    std::size_t MemoryBytes() const noexcept;

  private:
    static constexpr unsigned HashChunkBits = 16;
    static constexpr std::size_t HashChunkSize = std::size_t{1} << HashChunkBits;

    std::uint64_t NotedHash(std::size_t row) const noexcept {
        return hashes_[row >> HashChunkBits][row & (HashChunkSize - 1)];
    }
    void Allocate(std::size_t count);
    void FindDuplicates(const UserRows& rows, std::vector<std::uint32_t>& duplicates);

    std::unique_ptr<HashedRow[]> entries_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    // The noted names' hashes, in chunks that never move.
    std::vector<std::unique_ptr<std::uint64_t[]>> hashes_;
    std::size_t noted_ = 0;
    std::vector<std::uint32_t> buckets_;  // the counting sort's room, kept from fill to fill
};

}  // namespace tarnbeck::userlist
