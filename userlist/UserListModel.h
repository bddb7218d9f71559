#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "userlist/UserListColumns.h"
#include "userlist/UserListOrder.h"
#include "userlist/UserNameIndex.h"
#include "userlist/UserRows.h"

namespace tarnbeck::db {
class Recordset;
}

namespace tarnbeck::userlist {

// The logged-on users list shown in a report view: six columns (an empty first column,
// sequence number, user's name, date, time, computer's name) and one row per user, keyed
// by the user's name (case-sensitive). Rows are numbered in log-on order and can be shown
// sorted by any column (sort()); the model's rows are the rows as shown.
//
// The rows keep the engine's UTF-8 texts and derive what a cell shows when the view asks
// for it, so a list of a million users stays small (see UserRows and UserNameIndex).
class UserListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    static constexpr int ColumnCount = UserListColumnCount;

    // Column widths in logical pixels and alignments, in column order.
    static const std::array<int, ColumnCount> ColumnWidths;
    static const std::array<Qt::Alignment, ColumnCount> ColumnAlignments;

    // What a fill did: rows listed, records skipped and the first skip's error.
    struct FillResult {
        int listed = 0;
        int skipped = 0;
        int firstErrorNumber = 0;
        std::string firstErrorDescription;
    };

    explicit UserListModel(QObject* parent = nullptr);
    ~UserListModel() override;

    // Header captions; copied, so later changes to the source do not show.
    void SetCaptions(const std::array<QString, ColumnCount>& captions);
    // What screen readers hear about the sorted column's header (its accessible
    // description), in the captions' language.
    void SetSortDescriptions(const QString& ascending, const QString& descending);

    // Empties the list and adds one row per record of the recordset, from where it stands
    // to its end, in the sort chosen last. A record that cannot be listed (its Name already
    // a key, a Null Name, Logon or Mac) is skipped and the fill goes on. A failure of the
    // recordset itself (stepping, a missing field) passes to the caller, with the rows read
    // so far listed. `progress`, when given, is called now and then while the fill runs.
    FillResult Fill(db::Recordset& rs, const std::function<void()>& progress = {});

    // Row (as shown) of a key, or -1.
    int Find(QStringView key) const;
    // The text a cell shows; row as shown.
    QString Text(int row, int column) const;

    // The first row, from `from` on and then from the top, whose name starts with
    // `prefix` (any case); -1 when none does.
    int FindNameStartingWith(QStringView prefix, int from) const;

    // Rows (as shown, ascending) as tab-separated text: the captions first, then each row,
    // without the blank first column; every line ends with a line feed. Spreadsheets read it
    // back cell for cell: tabs, line breaks and other control characters inside a text
    // become spaces, a text holding a quote is quoted with its quotes doubled, and a text
    // that would be taken for a formula ("=", "+", "-", "@" first) starts with an apostrophe.
    QString CopyText(const std::vector<int>& rows) const;

    // The date "dd/mm/yyyy" from characters 7-8, 5-6 and 1-4 of a log-on text, and its
    // time, the last eight characters; parts beyond the end give what exists.
    static QString LogonDate(QStringView Logon);
    static QString LogonTime(QStringView Logon);

    // Bytes the rows, the key index and the display order hold on the heap.
    std::size_t MemoryBytes() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Sorts by a column (the blank column: log-on order); later fills keep the choice.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  private:
    static void AppendCopiedCell(QString& text, QStringView cell);

    // Records skipped while reading, for the fill's first error.
    struct Skips {
        std::vector<std::uint32_t> listedBefore;  // rows listed when each Null was met
        std::size_t firstNullRecord = 0;
        bool firstNullHasName = false;  // a Null Logon or Mac: its Name may be a key
        QByteArray firstNullName;
    };

    void ReadRecords(db::Recordset& rs, Skips& skips, const std::function<void()>& progress);
    void FinishFill(const Skips& skips, FillResult& result);
    void AppendValid(QByteArrayView name, QByteArrayView logon, QByteArrayView mac);

    std::array<QString, ColumnCount> captions_;
    QString sortedAscending_;
    QString sortedDescending_;
    UserRows rows_;
    UserNameIndex index_;
    UserListOrder order_;
};

}  // namespace tarnbeck::userlist
