#include "userlist/UserListOrder.h"

#include <QString>
#include <QStringView>
#include <algorithm>

#include "userlist/TextBytes.h"
#include "userlist/UserNameIndex.h"
#include "userlist/UserRows.h"

namespace tarnbeck::userlist {

namespace {

// A stable least-significant-digit radix sort by key; digits that all keys share are
// skipped (the colons of a time, the century of a date). `other` and `counts` are its room.
void RadixSort(std::vector<UserListOrder::Keyed>& items, std::vector<UserListOrder::Keyed>& other,
               std::vector<std::uint32_t>& counts) {
    using Keyed = UserListOrder::Keyed;
    const unsigned digitBits = items.size() < 65536 ? 8U : 16U;
    const unsigned digits = 64U / digitBits;
    const std::size_t buckets = std::size_t{1} << digitBits;
    const std::uint64_t mask = buckets - 1;
    counts.assign(digits * buckets, 0U);
    for (const Keyed& item : items) {
        for (unsigned d = 0; d < digits; ++d) {
            ++counts[d * buckets + ((item.key >> (d * digitBits)) & mask)];
        }
    }
    other.resize(items.size());
    for (unsigned d = 0; d < digits; ++d) {
        std::uint32_t* count = counts.data() + d * buckets;
        if (std::any_of(count, count + buckets,
                        [&](std::uint32_t c) { return c == items.size(); })) {
            continue;
        }
        std::uint32_t total = 0;
        for (std::size_t b = 0; b < buckets; ++b) {
            const std::uint32_t c = count[b];
            count[b] = total;
            total += c;
        }
        for (const Keyed& item : items) {
            other[count[(item.key >> (d * digitBits)) & mask]++] = item;
        }
        items.swap(other);
    }
}

// Up to eight ASCII characters as a number that orders like the text: each character is
// one byte, one more than its code, so that a shorter text sorts before a longer one it
// begins.
std::uint64_t PackedKey(QByteArrayView part) noexcept {
    std::uint64_t key = 0;
    for (qsizetype i = 0; i < 8; ++i) {
        key <<= 8;
        if (i < part.size()) {
            key |= static_cast<unsigned char>(part[i]) + 1U;
        }
    }
    return key;
}

// The first eight characters of a log-on text (year, month and day) or its last eight
// (the time), as the list shows them.
template <typename Text>
Text LogonPart(Text logon, bool date) {
    if (logon.size() <= 8) {
        return logon;
    }
    return date ? logon.first(8) : logon.last(8);
}

}  // namespace

UserListOrder::UserListOrder() : textOrder_(collation_) {}

UserListOrder::~UserListOrder() = default;

void UserListOrder::Choose(int column, bool descending) {
    if (column != column_) {
        textOrder_.Forget();
        keyed_ = {};
        keyedOther_ = {};
        counts_ = {};
    }
    column_ = column;
    descending_ = descending;
}

void UserListOrder::Update(const UserRows& rows, const UserNameIndex& names) {
    count_ = rows.size();
    reversed_ = false;
    switch (column_) {
        case ColSeq:
            order_ = {};
            reversed_ = descending_;
            break;
        case ColName:
            textOrder_.SortUnique(rows, &UserRows::Texts::name, names.Entries(), names.size(),
                                  descending_, order_);
            break;
        case ColComputer:
            textOrder_.Sort(rows, &UserRows::Texts::mac, descending_, order_);
            break;
        case ColDate:
        case ColTime:
            SortByLogonPart(rows, column_ == ColDate);
            break;
        default:
            order_ = {};
            break;
    }
}

void UserListOrder::SortByLogonPart(const UserRows& rows, bool date) {
    // The work lists keep their room from sort to sort: a refresh sorts as many rows again.
    std::vector<Keyed>& items = keyed_;
    items.resize(count_);
    bool ascii = true;
    for (std::size_t row = 0; row < count_ && ascii; ++row) {
        const QByteArrayView logon = rows.At(row).logon;
        ascii = IsAscii(logon);
        const std::uint64_t key = PackedKey(LogonPart(logon, date));
        items[row] = {descending_ ? ~key : key, static_cast<std::uint32_t>(row)};
    }
    order_.resize(count_);
    if (ascii) {
        // The rows come oldest log-on first, so by date they are usually in order already.
        const bool sorted =
            std::is_sorted(items.begin(), items.end(),
                           [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
        if (sorted) {
            order_ = {};
            return;
        }
        RadixSort(items, keyedOther_, counts_);
        for (std::size_t i = 0; i < count_; ++i) {
            order_[i] = items[i].row;
        }
        return;
    }
    // Texts beyond ASCII: characters are UTF-16 code units, as the list shows them.
    std::vector<QString> parts(count_);
    for (std::size_t row = 0; row < count_; ++row) {
        parts[row] = LogonPart(QString::fromUtf8(rows.At(row).logon), date);
        order_[row] = static_cast<std::uint32_t>(row);
    }
    std::stable_sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = QStringView(parts[a]).compare(QStringView(parts[b]));
        return descending_ ? c > 0 : c < 0;
    });
}

std::size_t UserListOrder::MemoryBytes() const noexcept {
    return (order_.capacity() + counts_.capacity()) * sizeof(std::uint32_t) +
           (keyed_.capacity() + keyedOther_.capacity()) * sizeof(Keyed) + textOrder_.MemoryBytes();
}

}  // namespace tarnbeck::userlist
