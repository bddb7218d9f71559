#include "UserNameIndex.h"

#include <QHashFunctions>
#include <algorithm>
#include <bit>

#include "UserRows.h"

namespace tarnbeck::data {

UserNameIndex::UserNameIndex() : seed_(QHashSeed::globalSeed()) {}

UserNameIndex::~UserNameIndex() = default;

std::uint32_t UserNameIndex::HashOf(QByteArrayView name) const noexcept {
    const std::size_t h = qHash(name, seed_);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

void UserNameIndex::Allocate(std::size_t count) {
    // A list much shorter than the last gives its room back; a longer one gets exactly what
    // it needs, after the old room has gone.
    if (count > capacity_ || count < capacity_ / 4) {
        entries_.reset();
        capacity_ = 0;
        entries_ = std::make_unique_for_overwrite<Entry[]>(std::max<std::size_t>(count, 1));
        capacity_ = std::max<std::size_t>(count, 1);
    }
    size_ = count;
}

void UserNameIndex::Note(QByteArrayView name) {
    if ((noted_ >> HashChunkBits) == hashes_.size()) {
        hashes_.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(HashChunkSize));
    }
    hashes_[noted_ >> HashChunkBits][noted_ & (HashChunkSize - 1)] = HashOf(name);
    ++noted_;
}

std::vector<std::uint32_t> UserNameIndex::Build(const UserRows& rows) {
    Allocate(std::min(rows.size(), noted_));
    // A counting sort on the top bits of the hash puts every row into its bucket (about
    // four rows each), then each bucket is put in order.
    const unsigned bits =
        size_ < 16 ? 0U : std::min(24U, static_cast<unsigned>(std::bit_width(size_)) - 3U);
    const unsigned shift = 32U - bits;
    std::vector<std::uint32_t> start((std::size_t{1} << bits) + 1, 0U);
    const auto bucketOf = [bits, shift](std::uint32_t hash) {
        return bits == 0 ? std::size_t{0} : static_cast<std::size_t>(hash >> shift);
    };
    for (std::size_t row = 0; row < size_; ++row) {
        ++start[bucketOf(NotedHash(row)) + 1];
    }
    for (std::size_t b = 1; b < start.size(); ++b) {
        start[b] += start[b - 1];
    }
    for (std::size_t row = 0; row < size_; ++row) {
        const std::uint32_t hash = NotedHash(row);
        entries_[start[bucketOf(hash)]++] = {hash, static_cast<std::uint32_t>(row)};
    }
    // Now start[b] is where bucket b ends; equal hashes stay in row order.
    std::size_t begin = 0;
    for (std::uint32_t end : start) {
        std::sort(entries_.get() + begin, entries_.get() + end, [](const Entry& a, const Entry& b) {
            return a.hash != b.hash ? a.hash < b.hash : a.row < b.row;
        });
        begin = std::max<std::size_t>(begin, end);
    }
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
                      [&rows](const Entry& a, const Entry& b) {
                          const int c = rows.Name(a.row).compare(rows.Name(b.row));
                          return c != 0 ? c < 0 : a.row < b.row;
                      });
            for (std::size_t k = i + 1; k < end; ++k) {
                if (rows.Name(entries_[k].row) == rows.Name(entries_[k - 1].row)) {
                    duplicates.push_back(entries_[k].row);
                }
            }
        }
        i = end;
    }
    std::sort(duplicates.begin(), duplicates.end());
}

void UserNameIndex::Remove(const std::vector<std::uint32_t>& removed) {
    if (removed.empty()) {
        return;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size_; ++i) {
        const std::uint32_t row = entries_[i].row;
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
    const std::uint32_t hash = HashOf(name);
    const Entry* first = entries_.get();
    const Entry* last = first + size_;
    const Entry* at = std::lower_bound(first, last, hash,
                                       [](const Entry& e, std::uint32_t h) { return e.hash < h; });
    for (; at != last && at->hash == hash; ++at) {
        if (at->row < rows.size() && rows.Name(at->row) == name) {
            return at->row;
        }
    }
    return -1;
}

std::size_t UserNameIndex::MemoryBytes() const noexcept {
    return capacity_ * sizeof(Entry) + hashes_.size() * HashChunkSize * sizeof(std::uint32_t);
}

}  // namespace tarnbeck::data
