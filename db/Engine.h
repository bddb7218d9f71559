#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace tarnbeck::db {

// What a database engine gives the recordsets: forward-only query rows, and the keyed rows
// of a table for table-type recordsets. The encrypted file and the database server each
// implement it, so a recordset (and the window above it) never knows which one it reads.
// Every failure throws RuntimeError with a number and a description in plain words.

// Rows of one query, read front to back.
class RowCursor {
  public:
    virtual ~RowCursor() = default;

    // Moves to the next row (the first on the first call): false at the end, where the
    // cursor has let go of everything it held in the engine. A failure leaves no current
    // row and nothing held either.
    virtual bool Step() = 0;
    // Stops reading and lets go of what the cursor holds in the engine. Safe to repeat.
    virtual void Close() noexcept = 0;

    // Valid once Step has been called.
    virtual int ColumnCount() const = 0;
    virtual QString ColumnName(int index) const = 0;

    // Values of the current row; false (and the output untouched) for Null.
    virtual bool IsNull(int index) const = 0;
    virtual bool ReadText(int index, QString& text) const = 0;
    // The text as UTF-8, without a copy where the engine allows it; `scratch` holds it
    // otherwise. Valid until the cursor moves.
    virtual bool ReadUtf8(int index, QByteArrayView& utf8, QByteArray& scratch) const = 0;
    // Several fields at once, as ReadUtf8 reads each: field indexes[i] into texts[i], with
    // scratchByField[indexes[i]] as its scratch. Bit i of the result is set when that
    // field is not Null. For loops over many rows: one call a row instead of one a field.
    virtual unsigned ReadUtf8Fields(std::span<const int> indexes, QByteArrayView* texts,
                                    QByteArray* scratchByField) const {
        return ReadEachUtf8(indexes, texts, scratchByField,
                            [this](int index, QByteArrayView& utf8, QByteArray& scratch) {
                                return ReadUtf8(index, utf8, scratch);
                            });
    }

    // Null QVariant for Null; qlonglong, double, QByteArray or QString otherwise.
    virtual QVariant Value(int index) const = 0;

  protected:
    // The loop of ReadUtf8Fields around one engine's way to read a field.
    template <typename ReadOne>
    static unsigned ReadEachUtf8(std::span<const int> indexes, QByteArrayView* texts,
                                 QByteArray* scratchByField, ReadOne readOne) {
        unsigned present = 0;
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            const int index = indexes[i];
            present |= readOne(index, texts[i], scratchByField[index]) ? 1U << i : 0U;
        }
        return present;
    }
};

// One row of a table with the key that finds it again (the file's rowid, the server's id).
struct KeyedRow {
    QStringList fields;  // the table's field names, also when no row was found
    bool found = false;
    long long key = 0;
    std::vector<QVariant> values;
};

enum class RowSeek { First, After, At };

// A changed field of an edit: its name as the engine gave it, and the new value.
using FieldChange = std::pair<QString, QVariant>;

class EngineConnection {
  public:
    virtual ~EngineConnection() = default;

    // Runs a query text (the program's own SQL, written as the site's file engine takes it).
    virtual std::unique_ptr<RowCursor> Query(const QString& sql) = 0;

    // The row with the lowest key, the next one after `key`, or the one at `key`. The read
    // is finished before this returns: nothing stays held.
    virtual KeyedRow ReadRow(const QString& table, RowSeek seek, long long key) = 0;

    // Writes the changes into the row with `key`, values bound, and gives the row as stored
    // (found false when no row has the key, so nothing was written; no values when the write
    // is done but the row could not be read back).
    virtual KeyedRow UpdateRow(const QString& table, long long key,
                               const std::vector<FieldChange>& changes) = 0;

    // Runs SQL text that gives no rows (transactions, scripts).
    virtual void Execute(const QString& sql) = 0;

    // Throws 8 (read-only) when the engine knows before trying that it cannot write.
    virtual void CheckWritable() {}

    // False when the engine cannot store this text as it is (the server's text has no NUL).
    virtual bool StoresTextWhole(const QString& text) const {
        (void)text;
        return true;
    }

    // How long a statement waits for a lock held by another program (milliseconds).
    virtual void SetBusyTimeout(int milliseconds) = 0;

    // Calls `handler` now and then while a statement runs or waits for its answer, so that
    // long work can show that it is working; an empty handler stops the calls. The handler
    // must not throw.
    virtual void SetProgressHandler(std::function<void()> handler) = 0;
};

}  // namespace tarnbeck::db
