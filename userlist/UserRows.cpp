/*
 * Stores each row as one packed record in 1 MiB blocks: three variable-length sizes, then the
 * name, log-on and computer bytes. A record of 64 KiB or more that does not fit the block in use
 * gets an allocation of its own. Rows reach their record through 32-bit addresses held in chunks
 * of 65536, so removing rows moves only addresses. Clear keeps blocks and chunks for the next
 * fill, and Trim releases the unused ones.
 */
#include "userlist/UserRows.h"

#include <cstring>

#include "platform/RuntimeError.h"

namespace tarnbeck::userlist {

namespace {

// A record is the three lengths as little-endian base-128 numbers, then the three texts.
constexpr std::size_t MaxLengthBytes = 10;

// Example: a length of 100 takes one byte and 200 takes two, one per seven bits.
std::size_t LengthSize(std::size_t length) noexcept {
    std::size_t bytes = 1;
    while (length >= 0x80) {
        length >>= 7;
        ++bytes;
    }
    return bytes;
}

// Writes the low seven bits first and sets the top bit on every byte but the last, so 200 becomes
// 0xC8 0x01.
char* PutLength(char* out, std::size_t length) noexcept {
    while (length >= 0x80) {
        *out++ = static_cast<char>((length & 0x7f) | 0x80);
        length >>= 7;
    }
    *out++ = static_cast<char>(length);
    return out;
}

const char* GetLength(const char* in, std::size_t& length) noexcept {
    length = 0;
    for (unsigned shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*in++);
        length |= static_cast<std::size_t>(byte & 0x7f) << shift;
        // Reading stops at a byte without the top bit, or after the tenth byte, which already
        // covers 64 bits.
        if ((byte & 0x80) == 0 || shift >= 7 * (MaxLengthBytes - 1)) {
            return in;
        }
    }
}

std::size_t Size(QByteArrayView text) noexcept {
    return static_cast<std::size_t>(text.size());
}

// Copies a text eight bytes at a time (the last eight may overlap the ones before), without
// a library call for the short texts most are, and ORs every byte copied into `seen`;
// gives the end.
char* CopyNoting(char* out, QByteArrayView text, std::uint64_t& seen) noexcept {
    const std::size_t n = Size(text);
    const char* in = text.data();
    if (n >= 8) {
        std::uint64_t word = 0;
        // For 13 bytes the loop copies bytes 0-7 and the final copy takes 5-12, writing 5-7 twice
        // with the same values. Repeating bytes leaves the OR in seen unchanged.
        for (std::size_t i = 0; i + 8 < n; i += 8) {
            std::memcpy(&word, in + i, 8);
            std::memcpy(out + i, &word, 8);
            seen |= word;
        }
        std::memcpy(&word, in + n - 8, 8);
        std::memcpy(out + n - 8, &word, 8);
        seen |= word;
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = in[i];
            seen |= static_cast<unsigned char>(in[i]);
        }
    }
    return out + n;
}

}  // namespace

UserRows::UserRows() = default;

UserRows::~UserRows() = default;

void UserRows::Clear() noexcept {
    count_ = 0;
    // Large records are freed, but blocks and address chunks stay and are overwritten from the
    // start by the next fill.
    blockInUse_ = 0;
    used_ = 0;
    large_.clear();
    largeSizes_.clear();
}

void UserRows::Trim() noexcept {
    // Example: 70000 rows keep two address chunks, and only blocks up to the one in use are kept.
    const std::size_t blocksInUse = count_ == 0 ? 0 : blockInUse_ + 1;
    if (blocks_.size() > blocksInUse) {
        blocks_.resize(blocksInUse);
        blocks_.shrink_to_fit();
    }
    const std::size_t chunksInUse = (count_ + OffsetChunkSize - 1) >> OffsetChunkBits;
    if (addresses_.size() > chunksInUse) {
        addresses_.resize(chunksInUse);
        addresses_.shrink_to_fit();
    }
}

inline char* UserRows::Reserve(std::size_t bytes, std::uint32_t& address) {
    // DropLast gives back this many bytes of the block in use.
    lastBytes_ = bytes;
    if (!blocks_.empty() && used_ + bytes <= BlockSize) {  // the usual case
        // Example: block 2 at offset 100 gives the address 2 * 1048576 + 100 = 2097252.
        address = static_cast<std::uint32_t>((blockInUse_ << BlockBits) + used_);
        char* at = blocks_[blockInUse_].get() + used_;
        used_ += bytes;
        return at;
    }
    return ReserveElsewhere(bytes, address);
}

// A large record on its own, or the start of the next block.
char* UserRows::ReserveElsewhere(std::size_t bytes, std::uint32_t& address) {
    // Only a record that did not fit the block in use reaches this line. One of LargeRecord bytes
    // or more gets its own allocation rather than starting a new block.
    if (bytes >= LargeRecord) {
        if (large_.size() >= LargeFlag - 1) {
            throw RuntimeError(err::Overflow);
        }
        large_.push_back(std::make_unique_for_overwrite<char[]>(bytes));
        largeSizes_.push_back(bytes);
        address = LargeFlag | static_cast<std::uint32_t>(large_.size() - 1);
        return large_.back().get();
    }
    if (blocks_.empty()) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(BlockSize));
    } else if (used_ + bytes > BlockSize) {
        // Block addresses must stay below the top bit, which allows 2048 blocks of 1 MiB.
        if (((blockInUse_ + 1) << BlockBits) >= LargeFlag) {
            throw RuntimeError(err::Overflow);
        }
        // A block kept from an earlier fill is reused, and the tail of the block left behind stays
        // unused.
        if (blocks_.size() == blockInUse_ + 1) {
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(BlockSize));
        }
        ++blockInUse_;
        used_ = 0;
    }
    address = static_cast<std::uint32_t>((blockInUse_ << BlockBits) + used_);
    char* at = blocks_[blockInUse_].get() + used_;
    used_ += bytes;
    return at;
}

std::uint32_t& UserRows::AddressOf(std::size_t row) noexcept {
    return addresses_[row >> OffsetChunkBits][row & (OffsetChunkSize - 1)];
}

std::uint32_t UserRows::AddressOf(std::size_t row) const noexcept {
    return addresses_[row >> OffsetChunkBits][row & (OffsetChunkSize - 1)];
}

bool UserRows::Append(QByteArrayView name, QByteArrayView logon, QByteArrayView mac) {
    if (count_ >= LargeFlag) {
        throw RuntimeError(err::Overflow);
    }
    if ((count_ >> OffsetChunkBits) == addresses_.size()) {
        addresses_.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(OffsetChunkSize));
    }
    std::uint32_t address = 0;
    char* out = nullptr;
    // The OR of the sizes is below 0x80 only when each size is, so each length fits the single
    // byte PutLength would also write.
    if ((Size(name) | Size(logon) | Size(mac)) < 0x80) {  // the usual case: one byte each
        out = Reserve(3 + Size(name) + Size(logon) + Size(mac), address);
        *out++ = static_cast<char>(name.size());
        *out++ = static_cast<char>(logon.size());
        *out++ = static_cast<char>(mac.size());
    } else {
        const std::size_t bytes = LengthSize(Size(name)) + LengthSize(Size(logon)) +
                                  LengthSize(Size(mac)) + Size(name) + Size(logon) + Size(mac);
        out = Reserve(bytes, address);
        out = PutLength(out, Size(name));
        out = PutLength(out, Size(logon));
        out = PutLength(out, Size(mac));
    }
    std::uint64_t seen = 0;
    out = CopyNoting(out, name, seen);
    out = CopyNoting(out, logon, seen);
    CopyNoting(out, mac, seen);
    // The address is stored and the count raised only after the copy, so a throw from Reserve
    // leaves the row count as it was.
    AddressOf(count_) = address;
    ++count_;
    return (seen & 0x8080808080808080ULL) == 0;
}

void UserRows::DropLast() noexcept {
    if (count_ == 0) {
        return;
    }
    --count_;
    // The address shows where the row's room came from. A large record is freed; otherwise the
    // block in use shrinks by the last reservation, back to zero if that Append began a new block.
    if ((AddressOf(count_) & LargeFlag) != 0) {
        large_.pop_back();
        largeSizes_.pop_back();
    } else {
        used_ -= lastBytes_;  // it was the last record of the block in use
    }
}

void UserRows::Remove(const std::vector<std::uint32_t>& rows) {
    std::size_t kept = 0;
    std::size_t next = 0;
    for (std::size_t row = 0; row < count_; ++row) {
        if (next < rows.size() && rows[next] == row) {
            ++next;
            continue;
        }
        // Only addresses move; the removed rows' bytes stay in their blocks until the next Clear.
        AddressOf(kept++) = AddressOf(row);
    }
    count_ = kept;
}

const char* UserRows::RecordAt(std::uint32_t address) const noexcept {
    if ((address & LargeFlag) != 0) {
        return large_[address & ~LargeFlag].get();
    }
    return blocks_[address >> BlockBits].get() + (address & (BlockSize - 1));
}

UserRows::Texts UserRows::At(std::size_t row) const noexcept {
    const char* in = RecordAt(AddressOf(row));
    std::size_t name = 0;
    std::size_t logon = 0;
    std::size_t mac = 0;
    in = GetLength(in, name);
    in = GetLength(in, logon);
    in = GetLength(in, mac);
    const auto view = [](const char* at, std::size_t length) {
        return QByteArrayView(at, static_cast<qsizetype>(length));
    };
    // The views point into the stored record: a new fill after Clear overwrites block bytes, and
    // Clear frees large records.
    return {view(in, name), view(in + name, logon), view(in + name + logon, mac)};
}

std::size_t UserRows::MemoryBytes() const noexcept {
    std::size_t bytes = blocks_.capacity() * sizeof(blocks_[0]) + blocks_.size() * BlockSize +
                        addresses_.capacity() * sizeof(addresses_[0]) +
                        addresses_.size() * OffsetChunkSize * sizeof(std::uint32_t) +
                        large_.capacity() * sizeof(large_[0]) +
                        largeSizes_.capacity() * sizeof(largeSizes_[0]);
    // Whole blocks and chunks count even when partly used; large records add their exact sizes.
    for (std::size_t size : largeSizes_) {
        bytes += size;
    }
    return bytes;
}

}  // namespace tarnbeck::userlist
