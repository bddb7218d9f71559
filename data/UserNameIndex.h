#pragma once

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarnbeck::data {

class UserRows;

// The rows of a users list by name: each row's name hash with its row number, ordered by
// hash. It is built once after a fill, in a few passes over the rows and sized exactly,
// which is much cheaper than probing a hash table row by row and never grows.
class UserNameIndex {
  public:
    UserNameIndex();
    ~UserNameIndex();
    UserNameIndex(const UserNameIndex&) = delete;
    UserNameIndex& operator=(const UserNameIndex&) = delete;

    // Indexes every row and gives the rows whose name an earlier row already has, in
    // ascending order; they are still in the index (see Remove).
    std::vector<std::uint32_t> Build(const UserRows& rows);

    // Takes out rows that were removed from the list (ascending, each once) and renumbers
    // the rows after them as the list closed up.
    void Remove(const std::vector<std::uint32_t>& removed);

    void Clear() noexcept { size_ = 0; }

    // The row with exactly this name, or -1.
    std::ptrdiff_t Find(const UserRows& rows, QByteArrayView name) const;

    std::size_t MemoryBytes() const noexcept;

  private:
    struct Entry {
        std::uint32_t hash;
        std::uint32_t row;
    };

    std::uint32_t HashOf(QByteArrayView name) const noexcept;
    void Allocate(std::size_t count);
    void SortBuckets(const UserRows& rows);
    void FindDuplicates(const UserRows& rows, std::vector<std::uint32_t>& duplicates);

    std::unique_ptr<Entry[]> entries_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t seed_;
};

}  // namespace tarnbeck::data
