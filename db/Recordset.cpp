#include "db/Recordset.h"

#include <optional>
#include <utility>
#include <vector>

#include "db/Engine.h"
#include "platform/RuntimeError.h"

namespace tarnbeck::db {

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
    std::shared_ptr<EngineConnection> connection;
    QStringList fields;
    bool eof = true;

    // Query recordsets: the engine's cursor, standing on the current row until the end.
    std::unique_ptr<RowCursor> query;

    // Table-type recordsets: a copy of the current row and its key.
    bool table = false;
    QString tableName;
    long long key = 0;
    std::vector<QVariant> values;
    bool editing = false;
    std::vector<std::optional<QVariant>> edits;

    // Texts of numbers and of a table row's values, one for each field, for TextUtf8, so
    // that the texts of several fields stay valid together.
    mutable std::vector<QByteArray> scratch;

    QByteArray* ScratchByField() const {
        if (scratch.size() < static_cast<std::size_t>(fields.size())) {
            scratch.resize(static_cast<std::size_t>(fields.size()));
        }
        return scratch.data();
    }
    QByteArray& ScratchOf(int index) const { return ScratchByField()[index]; }

    // Table-type: loads the row with the lowest key, the next one after `at`, or the one
    // at `at`.
    void LoadTableRow(RowSeek seek, long long at = 0) {
        KeyedRow row = connection->ReadRow(tableName, seek, at);
        fields = std::move(row.fields);
        values = std::move(row.values);
        key = row.key;
        eof = !row.found;
        editing = false;
        edits.clear();
    }

    void StepQuery() {
        try {
            eof = !query->Step();
        } catch (...) {
            // The failed step holds nothing any more: there is no current row.
            eof = true;
            throw;
        }
    }
};

Recordset::Recordset(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Recordset::~Recordset() = default;

std::unique_ptr<Recordset> Recordset::OpenTable(std::shared_ptr<EngineConnection> connection,
                                                const QString& table) {
    auto impl = std::make_unique<Impl>();
    impl->connection = std::move(connection);
    impl->table = true;
    impl->tableName = table;
    impl->LoadTableRow(RowSeek::First);
    return std::unique_ptr<Recordset>(new Recordset(std::move(impl)));
}

std::unique_ptr<Recordset> Recordset::OpenQuery(std::shared_ptr<EngineConnection> connection,
                                                const QString& sql) {
    auto impl = std::make_unique<Impl>();
    impl->connection = std::move(connection);
    impl->query = impl->connection->Query(sql);
    impl->StepQuery();
    // Named after the first step: when another program changed the table since the
    // query was prepared, the step prepares it again and the columns follow the table.
    for (int i = 0; i < impl->query->ColumnCount(); ++i) {
        impl->fields.append(impl->query->ColumnName(i));
    }
    return std::unique_ptr<Recordset>(new Recordset(std::move(impl)));
}

bool Recordset::Eof() const noexcept {
    return impl_->eof;
}

void Recordset::MoveNext() {
    if (impl_->eof) {
        RequireRow();  // throws
    }
    if (impl_->table) {
        impl_->LoadTableRow(RowSeek::After, impl_->key);
    } else {
        impl_->StepQuery();
    }
}

void Recordset::Close() noexcept {
    if (impl_->query) {
        impl_->query->Close();
    }
    impl_->eof = true;
    impl_->values.clear();
    impl_->editing = false;
    impl_->edits.clear();
}

QString Recordset::FieldName(int index) const {
    if (index < 0 || index >= FieldCount()) {
        Throw(rserr::ItemNotFound);
    }
    return impl_->fields.at(index);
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
    return impl_->query->IsNull(index);
}

QString Recordset::Text(int index) const {
    if (!impl_->table) {
        RequireIndex(index);
        QString text;
        if (!impl_->query->ReadText(index, text)) {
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
    // Checked in line: the users list reads three texts of each of a hundred thousand rows.
    const Impl& impl = *impl_;
    if (impl.eof || index < 0 || index >= impl.fields.size()) {
        RequireIndex(index);  // throws
    }
    if (!impl.table) {
        return impl.query->ReadUtf8(index, utf8, impl.ScratchOf(index));
    }
    const QVariant& value = impl.values[static_cast<std::size_t>(index)];
    if (value.isNull()) {
        return false;
    }
    QByteArray& text = impl.ScratchOf(index);
    text = VariantText(value).toUtf8();
    utf8 = text;
    return true;
}

unsigned Recordset::TextsUtf8(std::span<const int> indexes, QByteArrayView* utf8) const {
    const Impl& impl = *impl_;
    for (const int index : indexes) {
        if (impl.eof || index < 0 || index >= impl.fields.size()) {
            RequireIndex(index);  // throws
        }
    }
    if (indexes.size() > 32) {
        throw RuntimeError(err::InvalidArgument);
    }
    if (indexes.empty()) {
        return 0;
    }
    if (!impl.table) {
        return impl.query->ReadUtf8Fields(indexes, utf8, impl.ScratchByField());
    }
    unsigned present = 0;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        present |= TextUtf8(indexes[i], utf8[i]) ? 1U << i : 0U;
    }
    return present;
}

QVariant Recordset::Field(const QString& name) const {
    const int index = FieldIndex(name);
    RequireIndex(index);
    if (impl_->table) {
        return impl_->values[static_cast<std::size_t>(index)];
    }
    return impl_->query->Value(index);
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
    std::vector<FieldChange> changes;
    for (std::size_t i = 0; i < impl_->edits.size(); ++i) {
        if (impl_->edits[i]) {
            changes.emplace_back(impl_->fields.at(static_cast<qsizetype>(i)), *impl_->edits[i]);
        }
    }
    if (!changes.empty()) {
        // The row is found by its key alone and only the edited fields are written, so the
        // other fields keep what the engine holds: what another program wrote meanwhile, or
        // bytes that are not UTF-8, which the copy read earlier could not give back exactly.
        KeyedRow stored = impl_->connection->UpdateRow(impl_->tableName, impl_->key, changes);
        if (!stored.found) {
            // Deleted by another program: nothing was written and the edit ends; the
            // recordset keeps standing on its copy, so the caller still sees what was there.
            impl_->editing = false;
            impl_->edits.clear();
            Throw(rserr::RecordDeleted);
        }
        if (!stored.values.empty()) {
            // The copy as the engine stored it (column affinity may convert values).
            impl_->fields = std::move(stored.fields);
            impl_->values = std::move(stored.values);
        } else {
            // The write is done; the edits stand in when the row could not be read back.
            for (std::size_t i = 0; i < impl_->edits.size(); ++i) {
                if (impl_->edits[i]) {
                    impl_->values[i] = *impl_->edits[i];
                }
            }
        }
    }
    impl_->editing = false;
    impl_->edits.clear();
}

}  // namespace tarnbeck::db
