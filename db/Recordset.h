#pragma once

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <memory>
#include <span>

namespace tarnbeck::db {

class EngineConnection;

// Runtime error numbers of recordset use (the engine's own failures carry its codes).
namespace rserr {
inline constexpr int UpdateWithoutEdit = 3020;  // "Update or CancelUpdate without AddNew or Edit."
inline constexpr int NoCurrentRecord = 3021;    // "No current record."
inline constexpr int ReadOnly = 3027;           // "Cannot update. Database or object is read-only."
inline constexpr int RecordDeleted = 3167;      // "Record is deleted."
inline constexpr int ItemNotFound = 3265;       // "Item not found in this collection."
}  // namespace rserr

// Rows of a table or of a query, one current row at a time. Made by
// Database::OpenRecordset; it shares the database's connection (see Database), whichever
// engine that is.
//
// A table-type recordset holds a copy of its current row and nothing in the engine, so it
// can be kept for a long time while other programs write. A query recordset reads its rows
// front to back; it holds the file's read lock (or the server's read transaction) only
// until it reaches its end or is closed.
class Recordset {
  public:
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // True when the recordset stands after its last row (or had none).
    bool Eof() const noexcept;
    // Moves to the next row; 3021 when already at the end.
    void MoveNext();
    // Stops reading: the recordset stands at its end and holds no lock, so that a fill
    // that fails half-way does not keep other programs from writing. Safe to repeat.
    void Close() noexcept;

    int FieldCount() const noexcept;
    // A field's name as the engine gives it; 3265 for an index out of range.
    QString FieldName(int index) const;
    // Index of a field by name, any case; 3265 when there is none.
    int FieldIndex(const QString& name) const;
    // 3021 at the end, 3265 for an index out of range.
    bool IsNull(int index) const;
    // The value as text (numbers as decimal text); 94 "Invalid use of Null" for Null.
    QString Text(int index) const;
    // The same text as UTF-8 without a copy, for loops over many rows: false for Null.
    // `utf8` stays valid until the recordset moves or reads the same field again.
    bool TextUtf8(int index, QByteArrayView& utf8) const;
    // Several fields' texts at once (at most 32, each field once): field indexes[i] into
    // utf8[i], as TextUtf8 reads each. Bit i of the result is set when that field is not
    // Null.
    unsigned TextsUtf8(std::span<const int> indexes, QByteArrayView* utf8) const;
    // The value by field name: null QVariant for Null, qlonglong, double, QString or
    // QByteArray otherwise.
    QVariant Field(const QString& name) const;

    // Editing, table-type recordsets only (3027 otherwise): Edit starts on the current row
    // (3021 at the end), SetField changes a field of the edit (3020 without Edit), Update
    // writes only the changed fields of the row with that key (the file's rowid, the
    // server's id), with bound values (3020 without Edit); its other fields keep whatever
    // they hold now, also what another program wrote meanwhile. When no row has that key
    // any more, nothing is written, the edit ends and the recordset stays on the row as it
    // was last read (3167). An engine failure (e.g. 5, locked by another program) leaves
    // the edit open for a retry.
    void Edit();
    void SetField(const QString& name, const QVariant& value);
    void Update();
    bool EditInProgress() const noexcept;

  private:
    friend class Database;
    struct Impl;
    explicit Recordset(std::unique_ptr<Impl> impl);

    static std::unique_ptr<Recordset> OpenTable(std::shared_ptr<EngineConnection> connection,
                                                const QString& table);
    static std::unique_ptr<Recordset> OpenQuery(std::shared_ptr<EngineConnection> connection,
                                                const QString& sql);

    void RequireRow() const;
    void RequireIndex(int index) const;

    std::unique_ptr<Impl> impl_;
};

}  // namespace tarnbeck::db
