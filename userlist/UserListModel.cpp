#include "userlist/UserListModel.h"

#include <QByteArrayView>
#include <algorithm>
#include <limits>

#include "db/Recordset.h"
#include "platform/RuntimeError.h"

namespace tarnbeck::userlist {

namespace {

// Characters [start, start + count) of a text, clipped to what exists.
QStringView Part(QStringView text, qsizetype start, qsizetype count) {
    if (start >= text.size()) {
        return {};
    }
    return text.sliced(start, std::min(count, text.size() - start));
}

// Records are read in batches of this many between two progress calls.
constexpr std::size_t ProgressEvery = 4096;

}  // namespace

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
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void UserListModel::SetSortDescriptions(const QString& ascending, const QString& descending) {
    sortedAscending_ = ascending;
    sortedDescending_ = descending;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void UserListModel::AppendValid(QByteArrayView name, QByteArrayView logon, QByteArrayView mac) {
    // Plain ASCII, the usual case, is seen while the texts are copied; other texts are
    // checked after.
    if (rows_.Append(name, logon, mac) ||
        (name.isValidUtf8() && logon.isValidUtf8() && mac.isValidUtf8())) {
        index_.Note(name);
        return;
    }
    // Bytes that are not UTF-8 are kept as the replacement characters the list shows, so
    // that two names that show alike are one key.
    rows_.DropLast();
    const auto shown = [](QByteArrayView text) { return QString::fromUtf8(text).toUtf8(); };
    const QByteArray shownName = shown(name);
    rows_.Append(shownName, shown(logon), shown(mac));
    index_.Note(shownName);
}

UserListModel::FillResult UserListModel::Fill(db::Recordset& rs,
                                              const std::function<void()>& progress) {
    // One reset for the whole fill; it ends even when the recordset fails half-way, so the
    // view shows the rows read so far.
    struct ResetScope {
        UserListModel* model;
        explicit ResetScope(UserListModel* m) : model(m) { model->beginResetModel(); }
        ~ResetScope() { model->endResetModel(); }
        ResetScope(const ResetScope&) = delete;
        ResetScope& operator=(const ResetScope&) = delete;
    } scope(this);

    rows_.Clear();
    index_.Clear();
    Skips skips;
    FillResult result;
    try {
        ReadRecords(rs, skips, progress);
    } catch (...) {
        FinishFill(skips, result);
        throw;
    }
    FinishFill(skips, result);
    return result;
}

void UserListModel::ReadRecords(db::Recordset& rs, Skips& skips,
                                const std::function<void()>& progress) {
    const int fields[] = {rs.FieldIndex(QStringLiteral("Name")),
                          rs.FieldIndex(QStringLiteral("Logon")),
                          rs.FieldIndex(QStringLiteral("Mac"))};
    constexpr unsigned AllThree = 0b111;
    QByteArrayView texts[3];
    for (std::size_t record = 0; !rs.Eof(); ++record) {
        if (progress && record % ProgressEvery == 0) {
            progress();
        }
        const unsigned present = rs.TextsUtf8(fields, texts);
        if (present == AllThree) {
            AppendValid(texts[0], texts[1], texts[2]);
        } else {
            if (skips.listedBefore.empty()) {
                const bool named = (present & 1U) != 0;
                skips.firstNullRecord = record;
                skips.firstNullHasName = named;
                skips.firstNullName = named ? texts[0].toByteArray() : QByteArray();
            }
            skips.listedBefore.push_back(static_cast<std::uint32_t>(rows_.size()));
        }
        rs.MoveNext();
    }
}

// Takes out the rows whose name an earlier row has, works out the first skip's error (a
// duplicate name is 35602, a Null 94, as a record by record fill would have met them),
// and puts the rows in the chosen order.
void UserListModel::FinishFill(const Skips& skips, FillResult& result) {
    const std::vector<std::uint32_t> duplicates = index_.Build(rows_);
    const auto recordOf = [&skips](std::size_t row) {
        const auto& before = skips.listedBefore;
        return row + static_cast<std::size_t>(std::upper_bound(before.begin(), before.end(), row) -
                                              before.begin());
    };
    const std::size_t skipped = skips.listedBefore.size() + duplicates.size();
    if (skipped > 0) {
        constexpr std::size_t Never = std::numeric_limits<std::size_t>::max();
        const std::size_t firstDuplicate = duplicates.empty() ? Never : recordOf(duplicates[0]);
        const std::size_t firstNull = skips.listedBefore.empty() ? Never : skips.firstNullRecord;
        int number = err::KeyNotUnique;
        if (firstNull < firstDuplicate) {
            number = err::InvalidUseOfNull;
            if (skips.firstNullHasName) {
                // Its Name is checked as a key before its Logon and Mac are read.
                const std::ptrdiff_t row = index_.Find(rows_, skips.firstNullName);
                if (row >= 0 && recordOf(static_cast<std::size_t>(row)) < firstNull) {
                    number = err::KeyNotUnique;
                }
            }
        }
        result.firstErrorNumber = number;
        result.firstErrorDescription = RuntimeError::standardDescription(number);
    }
    if (!duplicates.empty()) {
        rows_.Remove(duplicates);
        index_.Remove(duplicates);
    }
    order_.Update(rows_, index_);
    rows_.Trim();
    result.listed = static_cast<int>(rows_.size());
    result.skipped = static_cast<int>(skipped);
}

void UserListModel::sort(int column, Qt::SortOrder order) {
    const QModelIndexList before = persistentIndexList();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<std::uint32_t> rowsBefore;
    rowsBefore.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before) {
        rowsBefore.push_back(order_.RowAt(static_cast<std::size_t>(index.row())));
    }
    order_.Choose(column, order == Qt::DescendingOrder);
    order_.Update(rows_, index_);
    if (!before.isEmpty()) {
        // Selected and current rows stay with their users.
        std::vector<std::uint32_t> shownAt(rows_.size());
        for (std::size_t position = 0; position < rows_.size(); ++position) {
            shownAt[order_.RowAt(position)] = static_cast<std::uint32_t>(position);
        }
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype i = 0; i < before.size(); ++i) {
            after.append(index(static_cast<int>(shownAt[rowsBefore[static_cast<std::size_t>(i)]]),
                               before[i].column()));
        }
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);  // the sort's description
}

int UserListModel::Find(QStringView key) const {
    const std::ptrdiff_t row = index_.Find(rows_, key.toUtf8());
    if (row < 0) {
        return -1;
    }
    for (std::size_t position = 0; position < rows_.size(); ++position) {
        if (order_.RowAt(position) == static_cast<std::uint32_t>(row)) {
            return static_cast<int>(position);
        }
    }
    return -1;
}

int UserListModel::FindNameStartingWith(QStringView prefix, int from) const {
    const int count = rowCount();
    if (count == 0) {
        return -1;
    }
    from = std::clamp(from, 0, count - 1);
    for (int i = 0; i < count; ++i) {
        const int position = (from + i) % count;
        const QString name = QString::fromUtf8(rows_.Name(order_.RowAt(std::size_t(position))));
        if (name.startsWith(prefix, Qt::CaseInsensitive)) {
            return position;
        }
    }
    return -1;
}

QString UserListModel::LogonDate(QStringView Logon) {
    QString date;
    date.reserve(10);
    date.append(Part(Logon, 6, 2)).append(u'/').append(Part(Logon, 4, 2)).append(u'/');
    date.append(Part(Logon, 0, 4));
    return date;
}

QString UserListModel::LogonTime(QStringView Logon) {
    return Logon.size() <= 8 ? Logon.toString() : Logon.last(8).toString();
}

QString UserListModel::Text(int row, int column) const {
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    const std::uint32_t source = order_.RowAt(static_cast<std::size_t>(row));
    const UserRows::Texts texts = rows_.At(source);
    switch (column) {
        case ColSeq:
            return QString::number(std::uint64_t{source} + 1);
        case ColName:
            return QString::fromUtf8(texts.name);
        case ColDate:
            return LogonDate(QString::fromUtf8(texts.logon));
        case ColTime:
            return LogonTime(QString::fromUtf8(texts.logon));
        case ColComputer:
            return QString::fromUtf8(texts.mac);
        default:
            return {};
    }
}

QString UserListModel::CopyText(const std::vector<int>& rows) const {
    QString text;
    text.reserve(static_cast<qsizetype>((rows.size() + 1) * 48));
    for (int column = ColSeq; column < ColumnCount; ++column) {
        AppendCopiedCell(text, captions_[static_cast<std::size_t>(column)]);
        text.append(column == ColumnCount - 1 ? u'\n' : u'\t');
    }
    for (int row : rows) {
        for (int column = ColSeq; column < ColumnCount; ++column) {
            AppendCopiedCell(text, Text(row, column));
            text.append(column == ColumnCount - 1 ? u'\n' : u'\t');
        }
    }
    return text;
}

// One cell of the copied table, as spreadsheets read tab-separated text back:
// - control characters (tab, the line breaks, NUL, which ends the text for many programs)
//   and the Unicode line and paragraph separators would break the table's shape: spaces;
// - a text that starts with "=", "+", "-" or "@" would be taken for a formula, which a name
//   written by someone else must never run: it gets an apostrophe in front, the sign
//   spreadsheets read as "this is text" (Excel then hides the apostrophe; others may show
//   it on a plain paste, a visible mark rather than a formula that runs);
// - a text that holds a quote is put in quotes, its own quotes doubled, or its quote would
//   start a quoted field that runs on over the following cells and rows.
void UserListModel::AppendCopiedCell(QString& text, QStringView cell) {
    const auto breaksTable = [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
    };
    const bool formula = !cell.isEmpty() && (cell.front() == u'=' || cell.front() == u'+' ||
                                             cell.front() == u'-' || cell.front() == u'@');
    bool quoted = false;
    bool broken = false;
    for (QChar c : cell) {
        quoted = quoted || c == u'"';
        broken = broken || breaksTable(c);
    }
    if (formula || quoted || broken) {
        if (quoted) {
            text.append(u'"');
        }
        if (formula) {
            text.append(u'\'');
        }
        for (QChar c : cell) {
            if (c == u'"') {
                text.append(u'"');
            }
            text.append(breaksTable(c) ? QChar(u' ') : c);
        }
        if (quoted) {
            text.append(u'"');
        }
        return;
    }
    text.append(cell);  // the usual cell, as it stands
}

std::size_t UserListModel::MemoryBytes() const {
    return rows_.MemoryBytes() + index_.MemoryBytes() + order_.MemoryBytes();
}

int UserListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int UserListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

Qt::ItemFlags UserListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QVariant UserListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= ColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return Text(index.row(), index.column());
    }
    if (role == Qt::TextAlignmentRole) {
        return ColumnAlignments[static_cast<std::size_t>(index.column())].toInt();
    }
    return {};
}

QVariant UserListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return captions_[static_cast<std::size_t>(section)];
        case Qt::TextAlignmentRole:
            return ColumnAlignments[static_cast<std::size_t>(section)].toInt();
        case Qt::InitialSortOrderRole:
            return static_cast<int>(Qt::AscendingOrder);  // a first click sorts ascending
        case Qt::AccessibleDescriptionRole:
            if (section != order_.column()) {
                return {};
            }
            return order_.descending() ? sortedDescending_ : sortedAscending_;
        default:
            return {};
    }
}

}  // namespace tarnbeck::userlist
