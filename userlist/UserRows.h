#pragma once

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarnbeck::userlist {

// The three texts of every listed user (name, log-on moment, computer), kept as the
// engine's UTF-8 in large blocks. The blocks are reused from fill to fill and never move,
// so a growing list neither copies what it holds nor has a moment of double size.
class UserRows {
  public:
    struct Texts {
        QByteArrayView name;
        QByteArrayView logon;
        QByteArrayView mac;
    };

    UserRows();
    ~UserRows();
    UserRows(const UserRows&) = delete;
    UserRows& operator=(const UserRows&) = delete;

    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }

    // Forgets the rows; the blocks stay for the next fill.
    void Clear() noexcept;
    // Gives back the blocks the rows no longer use (after a fill that listed fewer rows).
    void Trim() noexcept;

    // Appends a row; true when its three texts are plain ASCII, which the copy sees on the
    // way, so that a caller checking for UTF-8 need not read them again. Throws
    // RuntimeError 6 (Overflow) when the texts of all rows would pass what the row
    // addresses can reach (2 GiB).
    bool Append(QByteArrayView name, QByteArrayView logon, QByteArrayView mac);
    // Removes the row appended last and gives its room back (once after each Append).
    void DropLast() noexcept;

    // Removes the given rows (ascending, each once); the others close up in order.
    void Remove(const std::vector<std::uint32_t>& rows);

    Texts At(std::size_t row) const noexcept;
    QByteArrayView Name(std::size_t row) const noexcept { return At(row).name; }

    // Bytes held on the heap.
    std::size_t MemoryBytes() const noexcept;

  private:
    // Rows are addressed by a 32-bit offset into the pool of fixed-size blocks; an offset
    // with the top bit set is the number of a record too large for a block, kept on its own.
    static constexpr unsigned BlockBits = 20;
    static constexpr std::size_t BlockSize = std::size_t{1} << BlockBits;
    static constexpr std::size_t LargeRecord = BlockSize / 16;
    static constexpr unsigned OffsetChunkBits = 16;
    static constexpr std::size_t OffsetChunkSize = std::size_t{1} << OffsetChunkBits;
    static constexpr std::uint32_t LargeFlag = 0x80000000U;

    const char* RecordAt(std::uint32_t address) const noexcept;
    std::uint32_t& AddressOf(std::size_t row) noexcept;
    std::uint32_t AddressOf(std::size_t row) const noexcept;
    char* Reserve(std::size_t bytes, std::uint32_t& address);
    char* ReserveElsewhere(std::size_t bytes, std::uint32_t& address);

    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::unique_ptr<char[]>> large_;
    std::vector<std::size_t> largeSizes_;
    std::vector<std::unique_ptr<std::uint32_t[]>> addresses_;
    std::size_t count_ = 0;
    std::size_t blockInUse_ = 0;  // blocks_[0 .. blockInUse_] hold rows
    std::size_t used_ = 0;        // bytes used in blocks_[blockInUse_]
    std::size_t lastBytes_ = 0;   // the size of the row appended last
};

}  // namespace tarnbeck::userlist
