/*
 * Turns the names noted during a fill into an index ordered by hash. Note keeps each appended
 * row's hash in fixed chunks. Build sorts (hash, row) pairs into an exactly sized array and
 * reports rows that repeat an earlier name. Remove drops those rows and renumbers the rest, and
 * Find binary-searches a name's hash. A fill calls Note once per row in order, then Build, then
 * Remove.
 */
#include "userlist/UserNameIndex.h"

#include <algorithm>

#include "userlist/UserRows.h"

namespace tarnbeck::userlist {

UserNameIndex::UserNameIndex() = default;

UserNameIndex::~UserNameIndex() = default;

void UserNameIndex::Allocate(std::size_t count) {
    // A list much shorter than the last gives its room back; a longer one gets exactly what
    // it needs, after the old room has gone.
    if (count > capacity_ || count < capacity_ / 4) {
        entries_.reset();
        // Example: with room for 1000 entries, a fill of 200 reallocates to 200 (200 < 250), while
        // a fill of 300 keeps the 1000.
        capacity_ = std::max<std::size_t>(count, 1);
        entries_ = std::make_unique_for_overwrite<HashedRow[]>(capacity_);
    }
    size_ = count;
}

void UserNameIndex::Note(QByteArrayView name) {
    // A chunk is added when noted_ reaches the end of the last one, at the 65536th name for
    // example, and earlier chunks keep their place.
    if ((noted_ >> HashChunkBits) == hashes_.size()) {
        hashes_.push_back(std::make_unique_for_overwrite<std::uint64_t[]>(HashChunkSize));
    }
    hashes_[noted_ >> HashChunkBits][noted_ & (HashChunkSize - 1)] = TextHash(name);
    ++noted_;
}

std::vector<std::uint32_t> UserNameIndex::Build(const UserRows& rows) {
    // Row i is paired with the i-th noted hash, for rows up to the smaller of the row count and
    // the number of notes.
    Allocate(std::min(rows.size(), noted_));
    SortByHash(
        size_, [this](std::size_t row) { return NotedHash(row); }, entries_.get(), buckets_);
    std::vector<std::uint32_t> duplicates;
    FindDuplicates(rows, duplicates);
    return duplicates;
}

void UserNameIndex::FindDuplicates(const UserRows& rows, std::vector<std::uint32_t>& duplicates) {
    for (std::size_t i = 0; i < size_;) {
        std::size_t end = i + 1;
        while (end < size_ && entries_[end].hash == entries_[i].hash) {
            ++end;
        }
        if (end - i > 1) {
            // Names that share a hash: order them by name, then row, so that the first row
            // of each name keeps it and the later ones are duplicates.
            std::sort(entries_.get() + i, entries_.get() + end,
                      [&rows](const HashedRow& a, const HashedRow& b) {
                          const int c = rows.Name(a.row).compare(rows.Name(b.row));
                          return c != 0 ? c < 0 : a.row < b.row;
                      });
            for (std::size_t k = i + 1; k < end; ++k) {
                // Example: rows 7 and 2 both named "ann" sort as 2 then 7, so 7 is reported;
                // different names sharing a hash stay apart.
                if (rows.Name(entries_[k].row) == rows.Name(entries_[k - 1].row)) {
                    duplicates.push_back(entries_[k].row);
                }
            }
        }
        i = end;
    }
    // Runs are visited in hash order, so this sort gives the ascending order that Remove needs.
    std::sort(duplicates.begin(), duplicates.end());
}

void UserNameIndex::Remove(const std::vector<std::uint32_t>& removed) {
    if (removed.empty()) {
        return;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size_; ++i) {
        const std::uint32_t row = entries_[i].row;
        // The position found counts the removed rows below this one: with 3 and 5 removed, row 6
        // becomes 4 and row 4 becomes 3. Kept entries stay in hash order.
        const auto below = std::lower_bound(removed.begin(), removed.end(), row);
        if (below != removed.end() && *below == row) {
            continue;
        }
        entries_[kept++] = {entries_[i].hash,
                            row - static_cast<std::uint32_t>(below - removed.begin())};
    }
    size_ = kept;
}

std::ptrdiff_t UserNameIndex::Find(const UserRows& rows, QByteArrayView name) const {
    const std::uint64_t hash = TextHash(name);
    const HashedRow* first = entries_.get();
    const HashedRow* last = first + size_;
    const HashedRow* at = std::lower_bound(
        first, last, hash, [](const HashedRow& e, std::uint64_t h) { return e.hash < h; });
    std::ptrdiff_t found = -1;
    for (; at != last && at->hash == hash; ++at) {
        // Entries for rows past the list's end are skipped, and among matches the lowest row wins.
        if (at->row < rows.size() && rows.Name(at->row) == name &&
            (found < 0 || at->row < static_cast<std::uint32_t>(found))) {
            found = at->row;
        }
    }
    return found;
}

std::size_t UserNameIndex::MemoryBytes() const noexcept {
    return capacity_ * sizeof(HashedRow) + hashes_.size() * HashChunkSize * sizeof(std::uint64_t);
}

}  // namespace tarnbeck::userlist
