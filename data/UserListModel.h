#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnbeck::data {

class Recordset;

// The logged-on users list shown in a report view: six columns (an empty first column,
// sequence number, user's name, date, time, computer's name) and one row per user, keyed
// by the user's name.
//
// Rows are kept compactly so that a list of a hundred thousand users stays small: the
// three texts of every row live in one shared character pool, and the date, time and
// sequence number are derived when the view asks for them. Keys are case-sensitive.
class UserListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    static constexpr int ColumnCount = 6;
    enum Column : int { ColBlank = 0, ColSeq, ColName, ColDate, ColTime, ColComputer };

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

    // Empties the rows; the columns stay.
    void Clear();

    // Appends a row keyed by Name. Throws RuntimeError 35602 when Name is already a key;
    // the list is then unchanged.
    void Add(QStringView Name, QStringView Logon, QStringView Mac);

    // Empties the list and adds one row per record of the recordset, from where it stands
    // to its end. A record that cannot be listed (Name already a key, Null Name, Logon or
    // Mac) is skipped and the fill goes on. A failure of the recordset itself (stepping,
    // a missing field) passes to the caller, with the rows read so far kept.
    FillResult Fill(Recordset& rs);

    // Row of a key, or -1.
    int Find(QStringView key) const;
    QString Text(int row, int column) const;

    // The date "dd/mm/yyyy" from characters 7-8, 5-6 and 1-4 of a log-on text, and its
    // time, the last eight characters; parts beyond the end give what exists.
    static QString LogonDate(QStringView Logon);
    static QString LogonTime(QStringView Logon);

    // Bytes the rows and the key index hold on the heap.
    std::size_t MemoryBytes() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    // Offsets of a row's texts in pool_: name, logon and mac follow each other.
    struct Row {
        std::uint32_t name;
        std::uint32_t logon;
        std::uint32_t mac;
        std::uint32_t end;
    };

    QStringView NameOf(const Row& r) const;
    QStringView LogonOf(const Row& r) const;
    QStringView MacOf(const Row& r) const;

    // Open-addressing index of rows by key: a slot holds the key's hash in its high half
    // and row + 1 in its low half (0 is empty), so probing rarely has to compare texts.
    static std::uint32_t HashOf(QStringView key);
    std::size_t SlotOf(QStringView key, std::uint32_t hash) const;
    void GrowIndex();
    void AppendRow(QStringView Name, QStringView Logon, QStringView Mac, std::size_t slot,
                   std::uint32_t hash);

    std::array<QString, ColumnCount> captions_;
    std::vector<char16_t> pool_;
    std::vector<Row> rows_;
    std::vector<std::uint64_t> index_;
};

}  // namespace tarnbeck::data
