#include "Recordset.h"

#include <optional>
#include <utility>
#include <vector>

#include "RuntimeError.h"
#include "Statement.h"

namespace tarnbeck::data {

namespace {

[[noreturn]] void Throw(int number) {
    switch (number) {
        case rserr::UpdateWithoutEdit:
            throw RuntimeError(number, "Update or CancelUpdate without AddNew or Edit.");
        case rserr::NoCurrentRecord:
            throw RuntimeError(number, "No current record.");
        case rserr::ReadOnly:
            throw RuntimeError(number, "Cannot update. Database or object is read-only.");
        case rserr::RecordDeleted:
            throw RuntimeError(number, "Record is deleted.");
        case rserr::ItemNotFound:
            throw RuntimeError(number, "Item not found in this collection.");
        default:
            throw RuntimeError(number);
    }
}

QString QuoteName(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString VariantText(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::LongLong:
            return QString::number(value.toLongLong());
        case QMetaType::Double:
            return QString::number(value.toDouble(), 'g', 15);
        case QMetaType::QByteArray:
            return QString::fromUtf8(value.toByteArray());
        default:
            return value.toString();
    }
}

}  // namespace

struct Recordset::Impl {
    std::shared_ptr<Connection> connection;
    QStringList fields;
    bool eof = true;

    // Query recordsets: the statement, standing on the current row until the end.
    std::unique_ptr<Statement> query;

    // Table-type recordsets: a copy of the current row and its rowid.
    bool table = false;
    QString tableName;
    long long rowid = 0;
    std::vector<QVariant> values;
    bool editing = false;
    std::vector<std::optional<QVariant>> edits;

    // Text of a number or of a table row's value, for TextUtf8.
    mutable QByteArray scratch;

    enum class Seek { First, After, At };

    // Table-type: loads the row with the lowest rowid, the next one after `key`, or the
    // one at `key`.
    void LoadTableRow(Seek seek, long long key = 0) {
        QString sql = QStringLiteral("SELECT rowid, * FROM ") + QuoteName(tableName);
        if (seek == Seek::After) {
            sql += QStringLiteral(" WHERE rowid > ?1");
        } else if (seek == Seek::At) {
            sql += QStringLiteral(" WHERE rowid = ?1");
        }
        sql += QStringLiteral(" ORDER BY rowid LIMIT 1");
        Statement stmt(connection, sql);
        if (seek != Seek::First) {
            stmt.Bind(1, QVariant(static_cast<qlonglong>(key)));
        }
        const bool row = stmt.Step();
        QStringList names;
        for (int i = 1; i < stmt.ColumnCount(); ++i) {
            names.append(stmt.ColumnName(i));
        }
        std::vector<QVariant> rowValues;
        if (row) {
            rowValues.reserve(static_cast<std::size_t>(names.size()));
            for (int i = 1; i < stmt.ColumnCount(); ++i) {
                rowValues.push_back(stmt.ColumnValue(i));
            }
            rowid = stmt.ColumnInt64(0);
        }
        // Finish the read at once: a table recordset may be kept for the whole run and
        // must not keep other programs from writing.
        stmt.Reset();
        fields = std::move(names);
        values = std::move(rowValues);
        eof = !row;
        editing = false;
        edits.clear();
    }

    void StepQuery() {
        try {
            eof = !query->Step();
        } catch (...) {
            // The failed step has reset the statement: there is no current row any more.
            eof = true;
            throw;
        }
        if (eof) {
            query->Reset();
        }
    }
};

Recordset::Recordset(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Recordset::~Recordset() = default;

std::unique_ptr<Recordset> Recordset::OpenTable(std::shared_ptr<Connection> connection,
                                                const QString& table) {
    auto impl = std::make_unique<Impl>();
    impl->connection = std::move(connection);
    impl->table = true;
    impl->tableName = table;
    impl->LoadTableRow(Impl::Seek::First);
    return std::unique_ptr<Recordset>(new Recordset(std::move(impl)));
}

std::unique_ptr<Recordset> Recordset::OpenQuery(std::shared_ptr<Connection> connection,
                                                const QString& sql) {
    auto impl = std::make_unique<Impl>();
    impl->connection = std::move(connection);
    impl->query = std::make_unique<Statement>(impl->connection, sql);
    impl->StepQuery();
    // Named after the first step: when another program changed the table since the
    // statement was prepared, the step prepares it again and the columns follow the table.
    for (int i = 0; i < impl->query->ColumnCount(); ++i) {
        impl->fields.append(impl->query->ColumnName(i));
    }
    return std::unique_ptr<Recordset>(new Recordset(std::move(impl)));
}

bool Recordset::Eof() const noexcept {
    return impl_->eof;
}

void Recordset::MoveNext() {
    RequireRow();
    if (impl_->table) {
        impl_->LoadTableRow(Impl::Seek::After, impl_->rowid);
    } else {
        impl_->StepQuery();
    }
}

void Recordset::Close() noexcept {
    if (impl_->query) {
        impl_->query->Reset();
    }
    impl_->eof = true;
    impl_->values.clear();
    impl_->editing = false;
    impl_->edits.clear();
}

int Recordset::FieldCount() const noexcept {
    return static_cast<int>(impl_->fields.size());
}

int Recordset::FieldIndex(const QString& name) const {
    for (int i = 0; i < impl_->fields.size(); ++i) {
        if (impl_->fields.at(i).compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    Throw(rserr::ItemNotFound);
}

void Recordset::RequireRow() const {
    if (impl_->eof) {
        Throw(rserr::NoCurrentRecord);
    }
}

void Recordset::RequireIndex(int index) const {
    if (index < 0 || index >= FieldCount()) {
        Throw(rserr::ItemNotFound);
    }
    RequireRow();
}

bool Recordset::IsNull(int index) const {
    RequireIndex(index);
    if (impl_->table) {
        return impl_->values[static_cast<std::size_t>(index)].isNull();
    }
    return impl_->query->ColumnIsNull(index);
}

QString Recordset::Text(int index) const {
    if (!impl_->table) {
        RequireIndex(index);
        QString text;
        if (!impl_->query->ReadColumnText(index, text)) {
            throw RuntimeError(err::InvalidUseOfNull);
        }
        return text;
    }
    if (IsNull(index)) {
        throw RuntimeError(err::InvalidUseOfNull);
    }
    return VariantText(impl_->values[static_cast<std::size_t>(index)]);
}

bool Recordset::TextUtf8(int index, QByteArrayView& utf8) const {
    RequireIndex(index);
    if (!impl_->table) {
        return impl_->query->ReadColumnUtf8(index, utf8, impl_->scratch);
    }
    const QVariant& value = impl_->values[static_cast<std::size_t>(index)];
    if (value.isNull()) {
        return false;
    }
    impl_->scratch = VariantText(value).toUtf8();
    utf8 = impl_->scratch;
    return true;
}

QVariant Recordset::Field(const QString& name) const {
    const int index = FieldIndex(name);
    RequireIndex(index);
    if (impl_->table) {
        return impl_->values[static_cast<std::size_t>(index)];
    }
    return impl_->query->ColumnValue(index);
}

void Recordset::Edit() {
    if (!impl_->table) {
        Throw(rserr::ReadOnly);
    }
    RequireRow();
    impl_->editing = true;
    impl_->edits.assign(impl_->values.size(), std::nullopt);
}

bool Recordset::EditInProgress() const noexcept {
    return impl_->editing;
}

void Recordset::SetField(const QString& name, const QVariant& value) {
    if (!impl_->table) {
        Throw(rserr::ReadOnly);
    }
    const int index = FieldIndex(name);
    if (!impl_->editing) {
        Throw(rserr::UpdateWithoutEdit);
    }
    impl_->edits[static_cast<std::size_t>(index)] = value;
}

void Recordset::Update() {
    if (!impl_->table) {
        Throw(rserr::ReadOnly);
    }
    if (!impl_->editing) {
        Throw(rserr::UpdateWithoutEdit);
    }
    QString assignments;
    std::vector<QVariant> bound;
    for (std::size_t i = 0; i < impl_->edits.size(); ++i) {
        if (!impl_->edits[i]) {
            continue;
        }
        bound.push_back(*impl_->edits[i]);
        if (!assignments.isEmpty()) {
            assignments += QStringLiteral(", ");
        }
        assignments += QuoteName(impl_->fields.at(static_cast<qsizetype>(i))) +
                       QStringLiteral(" = ?") + QString::number(bound.size());
    }
    if (!bound.empty()) {
        // The row is found by its rowid alone and only the edited fields are written, so the
        // other fields keep what the engine holds: what another program wrote meanwhile, or
        // bytes that are not UTF-8, which the copy read earlier could not give back exactly.
        const QString sql = QStringLiteral("UPDATE ") + QuoteName(impl_->tableName) +
                            QStringLiteral(" SET ") + assignments +
                            QStringLiteral(" WHERE rowid = ?") + QString::number(bound.size() + 1);
        Statement stmt(impl_->connection, sql);
        int position = 1;
        for (const QVariant& value : bound) {
            stmt.Bind(position++, value);
        }
        stmt.Bind(position, QVariant(static_cast<qlonglong>(impl_->rowid)));
        stmt.Step();
        if (impl_->connection->Changes() == 0) {
            // Deleted by another program: nothing was written and the edit ends; the
            // recordset keeps standing on its copy, so the caller still sees what was there.
            impl_->editing = false;
            impl_->edits.clear();
            Throw(rserr::RecordDeleted);
        }
        for (std::size_t i = 0; i < impl_->edits.size(); ++i) {
            if (impl_->edits[i]) {
                impl_->values[i] = *impl_->edits[i];
            }
        }
    }
    impl_->editing = false;
    impl_->edits.clear();
    try {
        // Keep the copy as the engine stored it (column affinity may convert values).
        impl_->LoadTableRow(Impl::Seek::At, impl_->rowid);
    } catch (const RuntimeError&) {
        // The write is done; the copy above stands in when the row can't be read back.
    }
}

}  // namespace tarnbeck::data
