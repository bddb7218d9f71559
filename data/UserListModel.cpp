/*
 * Holds a table model of users in three flat arrays: the texts of all rows back to back in pool_,
 * four offsets per row in rows_, and an open-addressing hash index_ from name to row. Add and Fill
 * both grow the index first, then probe for the name's slot, and hand that slot to AppendRow,
 * which writes the texts, the row and the index entry together. A slot number stays valid only
 * until the next GrowIndex. Clear and Fill empty the pool and rows and zero the index but keep its
 * size. The view reads cells through Text, which slices the pool and works out the date, time and
 * sequence number on every call.
 */
#include "UserListModel.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <QHashFunctions>
#include <algorithm>
#include <limits>

#include "Recordset.h"
#include "RuntimeError.h"

namespace tarnbeck::data {

namespace {

// Characters [start, start + count) of a text, clipped to what exists.
QStringView Part(QStringView text, qsizetype start, qsizetype count) {
    // A start at or past the end gives an empty view; otherwise the count is cut to what remains,
    // so Part("ABCDE", 4, 2) gives "E".
    if (start >= text.size()) {
        return {};
    }
    return text.sliced(start, std::min(count, text.size() - start));
}

// This is a power of two and every growth doubles it, so index_.size() - 1 is always a mask that
// SlotOf can apply to a hash.
constexpr std::size_t MinIndexSlots = 64;

}  // namespace

// Widths are in Column order; the blank first column gets width 0.
const std::array<int, UserListModel::ColumnCount> UserListModel::ColumnWidths = {0,  40, 100,
                                                                                 80, 73, 120};

const std::array<Qt::Alignment, UserListModel::ColumnCount> UserListModel::ColumnAlignments = {
    Qt::AlignLeft | Qt::AlignVCenter,    Qt::AlignHCenter | Qt::AlignVCenter,
    Qt::AlignLeft | Qt::AlignVCenter,    Qt::AlignHCenter | Qt::AlignVCenter,
    Qt::AlignHCenter | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignVCenter};

UserListModel::UserListModel(QObject* parent) : QAbstractTableModel(parent) {}

UserListModel::~UserListModel() = default;

void UserListModel::SetCaptions(const std::array<QString, ColumnCount>& captions) {
    captions_ = captions;
    // Tells attached views that every header caption, columns 0 to 5, may have changed.
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void UserListModel::Clear() {
    beginResetModel();
    pool_.clear();
    rows_.clear();
    // The index keeps its slot count and only has its entries zeroed, so later adds need not grow
    // it again up to the same size.
    std::fill(index_.begin(), index_.end(), 0U);
    endResetModel();
}

// A row's texts lie back to back in pool_, so each one ends where the next begins and the last
// ends at r.end.
QStringView UserListModel::NameOf(const Row& r) const {
    return QStringView(pool_.data() + r.name, r.logon - r.name);
}

QStringView UserListModel::LogonOf(const Row& r) const {
    return QStringView(pool_.data() + r.logon, r.mac - r.logon);
}

QStringView UserListModel::MacOf(const Row& r) const {
    return QStringView(pool_.data() + r.mac, r.end - r.mac);
}

std::uint32_t UserListModel::HashOf(QStringView key) {
    const std::size_t h = qHash(key, 0);
    // Folds the high half of the hash into the low half, since a slot stores only 32 bits of it.
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::size_t UserListModel::SlotOf(QStringView key, std::uint32_t hash) const {
    // Linear probing; the index is kept at most half full, so an empty slot is always found.
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = hash & mask;
    for (;; slot = (slot + 1) & mask) {
        const std::uint64_t entry = index_[slot];
        if (entry == 0) {
            // An empty slot means the key is absent, and it is where AppendRow will put the key.
            return slot;
        }
        // The stored hash is compared first, and the texts only when it matches; the low half
        // holds row + 1, hence the minus one.
        if (static_cast<std::uint32_t>(entry >> 32) == hash &&
            NameOf(rows_[static_cast<std::uint32_t>(entry) - 1]) == key) {
            return slot;
        }
    }
}

void UserListModel::GrowIndex() {
    // Wanted doubles until it is at least twice the row count after one more row, so the index is
    // at most half full once that row is added: with 31 rows 64 slots suffice, with 32 rows it
    // becomes 128.
    std::size_t wanted = std::max(index_.size(), MinIndexSlots);
    while (wanted < 2 * (rows_.size() + 1)) {
        wanted *= 2;
    }
    // Nothing is rebuilt when the size holds; otherwise every entry has to move, because the mask
    // changes.
    if (wanted == index_.size()) {
        return;
    }
    index_.assign(wanted, 0U);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const std::uint32_t hash = HashOf(NameOf(rows_[i]));
        // Each row is reinserted by probing from its hash with the new mask; the rows hold
        // distinct keys, so SlotOf reaches an empty slot each time.
        index_[SlotOf(NameOf(rows_[i]), hash)] = (std::uint64_t{hash} << 32) | (i + 1);
    }
}

void UserListModel::AppendRow(QStringView Name, QStringView Logon, QStringView Mac,
                              std::size_t slot, std::uint32_t hash) {
    const std::size_t start = pool_.size();
    const std::size_t total =
        start + static_cast<std::size_t>(Name.size() + Logon.size() + Mac.size());
    // Offsets and the row + 1 in an index entry are 32-bit, so the check comes before anything is
    // written, and a throw leaves the pool and rows as they were.
    if (total > std::numeric_limits<std::uint32_t>::max() ||
        rows_.size() >= std::numeric_limits<std::uint32_t>::max() - 1) {
        throw RuntimeError(err::Overflow);
    }
    const auto at = [](std::size_t v) { return static_cast<std::uint32_t>(v); };
    // Example: with 10 characters already in the pool and texts of 3, 4 and 2 characters, the row
    // is {10, 13, 17, 19}.
    const Row row{at(start), at(start + static_cast<std::size_t>(Name.size())),
                  at(start + static_cast<std::size_t>(Name.size() + Logon.size())), at(total)};
    pool_.insert(pool_.end(), Name.utf16(), Name.utf16() + Name.size());
    pool_.insert(pool_.end(), Logon.utf16(), Logon.utf16() + Logon.size());
    pool_.insert(pool_.end(), Mac.utf16(), Mac.utf16() + Mac.size());
    rows_.push_back(row);
    // After push_back, rows_.size() is the new row's number plus one, which is the value an
    // entry's low half holds.
    index_[slot] = (std::uint64_t{hash} << 32) | rows_.size();
}

void UserListModel::Add(QStringView Name, QStringView Logon, QStringView Mac) {
    // The index grows before probing, because growing rebuilds the slots and would make an earlier
    // slot number stale.
    GrowIndex();
    const std::uint32_t hash = HashOf(Name);
    const std::size_t slot = SlotOf(Name, hash);
    // SlotOf returns an occupied slot only when it holds this same name.
    if (index_[slot] != 0) {
        throw RuntimeError(err::KeyNotUnique);
    }
    const int row = static_cast<int>(rows_.size());
    // Views are told of one new row at the end, before and after the pool and rows change.
    beginInsertRows(QModelIndex(), row, row);
    AppendRow(Name, Logon, Mac, slot, hash);
    endInsertRows();
}

UserListModel::FillResult UserListModel::Fill(Recordset& rs) {
    FillResult result;
    // Counts every skipped record but keeps the number and description of the first one only.
    const auto skip = [&result](int number) {
        if (result.skipped++ == 0) {
            result.firstErrorNumber = number;
            result.firstErrorDescription = RuntimeError::standardDescription(number);
        }
    };

    // One reset for the whole fill; it ends even when the recordset fails half-way, so the
    // view shows the rows read so far.
    struct ResetScope {
        UserListModel* model;
        explicit ResetScope(UserListModel* m) : model(m) { model->beginResetModel(); }
        ~ResetScope() { model->endResetModel(); }
        ResetScope(const ResetScope&) = delete;
        ResetScope& operator=(const ResetScope&) = delete;
    } scope(this);

    // A refresh usually lists about as many users as the one before: keep the room.
    const std::size_t previousRows = rows_.size();
    // clear keeps the capacity of pool_ and rows_, and the reserve keeps rows_ at least as large
    // as the previous list.
    pool_.clear();
    rows_.clear();
    rows_.reserve(previousRows);
    std::fill(index_.begin(), index_.end(), 0U);

    // Field positions are looked up once, before the loop, and used for every record.
    const int name = rs.FieldIndex(QStringLiteral("Name"));
    const int logon = rs.FieldIndex(QStringLiteral("Logon"));
    const int mac = rs.FieldIndex(QStringLiteral("Mac"));

    // Each text is decoded from the engine's UTF-8 into a buffer kept across rows, so the
    // loop allocates nothing once the buffers have grown.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const auto text = [&rs, &decoder](int index, std::vector<char16_t>& buffer, QStringView& out) {
        QByteArrayView utf8;
        // False for a Null field, which the caller counts as a skip.
        if (!rs.TextUtf8(index, utf8)) {
            return false;
        }
        // UTF-8 never takes fewer bytes than the UTF-16 units it decodes to, so a buffer as long
        // as the byte count always holds the result.
        if (buffer.size() < static_cast<std::size_t>(utf8.size())) {
            buffer.resize(static_cast<std::size_t>(utf8.size()));
        }
        auto* start = reinterpret_cast<QChar*>(buffer.data());
        // appendToBuffer returns the end of what it wrote. The view points into the buffer and
        // stays valid only until the next call with that buffer, so AppendRow copies it into the
        // pool before the next record.
        out = QStringView(start, decoder.appendToBuffer(start, utf8) - start);
        return true;
    };
    std::vector<char16_t> nameBuffer;
    std::vector<char16_t> logonBuffer;
    std::vector<char16_t> macBuffer;
    QStringView nameText;
    QStringView logonText;
    QStringView macText;
    while (!rs.Eof()) {
        if (!text(name, nameBuffer, nameText)) {
            skip(err::InvalidUseOfNull);
        } else {
            GrowIndex();
            const std::uint32_t hash = HashOf(nameText);
            const std::size_t slot = SlotOf(nameText, hash);
            // The name is checked for a duplicate before Logon and Mac are decoded, so a duplicate
            // costs no further decoding.
            if (index_[slot] != 0) {
                skip(err::KeyNotUnique);
            } else if (!text(logon, logonBuffer, logonText) || !text(mac, macBuffer, macText)) {
                skip(err::InvalidUseOfNull);
            } else {
                AppendRow(nameText, logonText, macText, slot, hash);
                ++result.listed;
            }
        }
        // Every record moves on, whether listed or skipped, so the loop ends at the recordset's
        // end.
        rs.MoveNext();
    }
    return result;
}

int UserListModel::Find(QStringView key) const {
    // Before the first add the index has no slots, and SlotOf would then mask with size() - 1 of
    // an empty vector.
    if (rows_.empty()) {
        return -1;
    }
    const std::uint64_t entry = index_[SlotOf(key, HashOf(key))];
    // The low half minus one is the row; a probe that ends on an empty slot means the key is
    // absent.
    return entry == 0 ? -1 : static_cast<int>(static_cast<std::uint32_t>(entry) - 1);
}

QString UserListModel::LogonDate(QStringView Logon) {
    QString date;
    date.reserve(10);
    // Example: a Logon of "ABCDEFGH" gives "GH/EF/ABCD"; a Logon of "ABCDE" gives "/E/ABCD".
    date.append(Part(Logon, 6, 2)).append(u'/').append(Part(Logon, 4, 2)).append(u'/');
    date.append(Part(Logon, 0, 4));
    return date;
}

QString UserListModel::LogonTime(QStringView Logon) {
    // Example: "ABCDEFGHIJ" gives "CDEFGHIJ"; a text of eight or fewer characters is returned
    // whole.
    return Logon.size() <= 8 ? Logon.toString() : Logon.last(8).toString();
}

QString UserListModel::Text(int row, int column) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
        return {};
    }
    const Row& r = rows_[static_cast<std::size_t>(row)];
    switch (column) {
        case ColSeq:
            // The sequence number is the row plus one and is not stored, so it follows the row's
            // position.
            return QString::number(row + 1);
        case ColName:
            return NameOf(r).toString();
        case ColDate:
            return LogonDate(LogonOf(r));
        case ColTime:
            return LogonTime(LogonOf(r));
        case ColComputer:
            return MacOf(r).toString();
        // ColBlank and any unknown column fall here and show nothing.
        default:
            return {};
    }
}

std::size_t UserListModel::MemoryBytes() const {
    // Capacities rather than sizes are counted, so the room that Clear and Fill keep is included.
    return pool_.capacity() * sizeof(char16_t) + rows_.capacity() * sizeof(Row) +
           index_.capacity() * sizeof(std::uint64_t);
}

int UserListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int UserListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant UserListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= ColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return Text(index.row(), index.column());
    }
    if (role == Qt::TextAlignmentRole) {
        // Alignment is given per column, the same for every row.
        return ColumnAlignments[static_cast<std::size_t>(index.column())].toInt();
    }
    return {};
}

QVariant UserListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the horizontal header has captions; row headers give nothing.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return captions_[static_cast<std::size_t>(section)];
    }
    if (role == Qt::TextAlignmentRole) {
        return ColumnAlignments[static_cast<std::size_t>(section)].toInt();
    }
    return {};
}

}  // namespace tarnbeck::data
