#pragma once
// A query's rows held in memory with cached updates: what a screen lists, edits and
// saves (a list screen's MainTable).
//
// open() runs the statement and reads every row (datasets are for screens; generators
// read with a forward-only db::Query). Fields are named as the statement's columns;
// names that the engine folded to lower case (PostgreSQL) are presented in upper case,
// quoted mixed-case aliases ("Código") as written; lookups ignore case.
//
// States: Inactive, Browse, Edit, Insert. Values change only in Edit or Insert, in an
// edit buffer that post() writes into the row and into the change log; cancel()
// drops it. The change log lists the inserted, modified and deleted rows in the order
// of their first change; applyUpdates() writes them through an UpdateSql (in that
// order, inside the connection's transaction, or in one of its own when none is open)
// and changes nothing in memory, so a failed apply leaves rows and log as they were
// and the caller can roll back and let the user try again. commitUpdates() then
// empties the log (the written values become the rows' old values); cancelUpdates()
// brings every row back to its old values.
//
// Types: integers are held as qlonglong, amounts as db::Decimal (inside the QVariant),
// dates as QDate, texts as QString (an empty text is null, as the host database has
// it). SQLite does not declare the type of a date column: a text column whose values
// are all ISO dates is read as a date column; defineField(name).setType() declares a
// type when the rows cannot tell (an empty result).
//
// Events are plain hooks; any of them may throw to stop the operation (a silent abort
// after the hook's own message): beforeOpen, beforePost and beforeDelete stop it
// before anything changes; onValidate refuses a field's new value (the field keeps its
// previous value).
//
// Errors: korvo::Error with a message for the user (wrong state, a required field
// empty, a value of the wrong kind); db::DatabaseError from the engine.
#include "connection.h"
#include "decimal.h"
#include "displayformat.h"
#include "query.h"
#include "updatesql.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace db {

class Dataset;

// A value a field cannot take: a typed text that is no date, no number. The message
// names the field by its caption and says how to type the value; without a caption it
// names no field at all (a column name means nothing to the user). An editor that shows
// the field under a caption of its own tells the refusal with it (withCaption).
class InvalidValue : public korvo::Error {
public:
    InvalidValue(const QString& typed, const QString& expected, const QString& howToType, const QString& caption);
    static InvalidValue date(const QString& typed, const QString& caption = {});
    static InvalidValue number(const QString& typed, const QString& caption = {});
    static InvalidValue integer(const QString& typed, const QString& caption = {});
    InvalidValue withCaption(const QString& caption) const { return {m_typed, m_expected, m_howToType, caption}; }

private:
    QString m_typed, m_expected, m_howToType;
};

class Field {
public:
    enum class Type { Text, Memo, Integer, Decimal, Date, DateTime, Boolean, Blob };

    const QString& name() const { return m_name; }
    Type type() const { return m_type; }
    void setType(Type type);  // before open, or when the rows cannot tell
    bool isNumeric() const { return m_type == Type::Integer || m_type == Type::Decimal; }
    // Column in the open dataset, -1 when the field is only a definition.
    int index() const { return m_index; }
    Dataset& dataset() const { return *m_dataset; }

    // The current row (the edit buffer while editing); null when there is no row.
    QVariant value() const;
    // The value before the cached changes, as the database holds it; null on a new row.
    QVariant oldValue() const;
    bool isNull() const { return value().isNull(); }
    // Changed in the current edit (cleared by post, cancel and scrolling).
    bool isModified() const;

    // Edit or Insert state only. The value is converted to the field's type (texts
    // with a comma are read as pt_BR numbers: "1.234,56"; dates as dd/mm/yyyy or ISO).
    void setValue(const QVariant& value);
    void setValue(Decimal value);
    void clear() { setValue(QVariant()); }

    QString asString() const;  // plain text: "1234,5", "31/01/2024"; empty when null
    qint64 asInteger() const;
    Decimal asDecimal() const;
    QDate asDate() const;

    // Text for grids and reports: the display format, else the type's default.
    QString displayText() const { return displayText(value()); }
    QString displayText(const QVariant& value) const;

    // Attributes; they survive closing and reopening the dataset.
    // Numbers: "#,0.00", ",0.00", "Total:,0" (',' groups thousands, '0' a digit always
    // shown, '#' a digit shown when needed, ';' separates the negative and zero forms).
    // Dates: "dd/mm/yyyy", "dd/mm/yyyy hh:nn" ('m' is the month, 'n' or 'm' after 'h'
    // the minutes).
    const QString& displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString& format);
    QString displayLabel() const { return m_displayLabel.isEmpty() ? m_name : m_displayLabel; }
    // The label a screen gave the field; empty when none did.
    const QString& caption() const { return m_displayLabel; }
    void setDisplayLabel(const QString& label);
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    bool isRequired() const { return m_required; }
    void setRequired(bool required) { m_required = required; }
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // Converts a value to this field's type; throws InvalidValue when it cannot.
    QVariant convert(const QVariant& value) const;

private:
    friend class Dataset;
    Field(Dataset* dataset, const QString& name) : m_dataset(dataset), m_name(name) {}

    Dataset* m_dataset;
    QString m_name;
    Type m_type = Type::Text;
    bool m_typeDeclared = false;
    int m_index = -1;
    QString m_displayFormat;
    QString m_displayLabel;
    bool m_visible = true;
    bool m_required = false;
    bool m_readOnly = false;
};

// Where a row was: its id while the rows stay loaded, its key values across a refresh.
struct Bookmark {
    qint64 rowId = -1;
    QVariantList key;
    bool isValid() const { return rowId >= 0; }
};

// What a view is told; every "about to" call comes before the change.
class DatasetObserver {
public:
    virtual ~DatasetObserver() = default;
    virtual void datasetAboutToReset(Dataset&) {}
    virtual void datasetReset(Dataset&) {}  // opened, closed, reverted, fields changed
    virtual void rowAboutToBeInserted(Dataset&, int /*row*/) {}
    virtual void rowInserted(Dataset&, int /*row*/) {}
    virtual void rowAboutToBeRemoved(Dataset&, int /*row*/) {}
    virtual void rowRemoved(Dataset&, int /*row*/) {}
    virtual void rowChanged(Dataset&, int /*row*/) {}
    virtual void currentChanged(Dataset&, int /*row*/) {}
    virtual void stateChanged(Dataset&) {}
    virtual void datasetDestroyed(Dataset&) {}
};

class Dataset {
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum class RowStatus { Unchanged, Inserted, Modified, Deleted };
    struct Change {
        UpdateKind kind;
        qint64 rowId;
    };
    enum LocateOption { CaseInsensitive = 1, PartialKey = 2 };

    explicit Dataset(Connection& connection);
    // A dataset that asks for its connection at every use (see ConnectionSource).
    explicit Dataset(ConnectionSource source);
    ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    Connection& connection() const { return m_query.connection(); }

    // The statement as lines; changing it closes the dataset.
    const QStringList& sql() const { return m_query.sql(); }
    void setSql(const QStringList& lines);
    void setSql(const QString& text);
    void addLine(const QString& line);
    // Parameters of the statement (kept across reopening).
    Dataset& bind(const QString& name, const QVariant& value);
    Dataset& bind(const QString& name, Decimal value);
    QVariant param(const QString& name) const { return m_query.param(name); }
    Query& query() { return m_query; }

    // The statements that write the cached changes (not owned).
    void setUpdateSql(UpdateSql* updateSql) { m_updateSql = updateSql; }
    UpdateSql* updateSql() const { return m_updateSql; }
    // Fields that identify a row across a refresh; by default the OLD_ parameters of
    // the update statements.
    void setKeyFields(const QStringList& names) { m_keyFields = names; }
    QStringList keyFields() const;

    void open();
    void close();  // drops the rows and every cached change
    // Reads the rows again and returns to the current row (by key); cached changes
    // not applied are dropped as by close().
    void refresh();
    bool isActive() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }

    // Fields of the open statement, in column order.
    int fieldCount() const { return int(m_fields.size()); }
    Field& field(int i) const { return *m_fields.at(size_t(i)); }
    Field* findField(const QString& name) const;
    Field& fieldByName(const QString& name) const;  // throws korvo::Error when absent
    QStringList fieldNames() const;
    // A field's definition before (or regardless of) open: its attributes and declared
    // type are kept for every opening in which the statement has that column.
    Field& defineField(const QString& name);

    // Rows (deleted rows are not counted); row numbers start at 0.
    int recordCount() const { return int(m_visible.size()); }
    bool isEmpty() const { return m_visible.empty(); }
    int currentRow() const { return m_current; }  // -1 when empty
    // Navigation posts a pending edit first (or cancels it when nothing was typed).
    void first();
    void last();
    void next();   // at the last row: eof() becomes true and the row stays
    void prior();  // at the first row: bof() becomes true
    void moveTo(int row);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    // A row's value by column, for grids (the edit buffer on the row being edited).
    QVariant value(int row, int column) const;
    RowStatus rowStatus(int row) const;
    qint64 rowId(int row) const;

    // Moves to the first row whose fields hold the values; false leaves the row as is.
    bool locate(const QString& fieldName, const QVariant& value, int options = 0);
    bool locate(const QStringList& fieldNames, const QVariantList& values, int options = 0);

    Bookmark bookmark() const;
    bool gotoBookmark(const Bookmark& bookmark);

    void edit();    // on an empty dataset: insert()
    void insert();  // a new row before the current one
    void append();  // a new row at the end
    void post();
    void cancel();
    void remove();  // the current row (cancels a row being inserted)
    void checkBrowseMode();  // post when something was typed, else cancel
    bool isModified() const { return m_modified; }

    // Cached updates.
    bool updatesPending() const { return !m_log.isEmpty(); }
    QList<Change> changeLog() const;
    void applyUpdates();
    void commitUpdates();
    void cancelUpdates();

    // Event hooks.
    using Hook = std::function<void(Dataset&)>;
    Hook beforeOpen, afterOpen, afterInsert, beforePost, afterPost, beforeDelete, afterDelete, afterScroll;
    std::function<void(Field&)> onValidate;  // the new value is in the field

    void addObserver(DatasetObserver* observer);
    void removeObserver(DatasetObserver* observer);

private:
    friend class Field;
    struct Row {
        qint64 id;
        QVariantList values;
        QVariantList original;
        RowStatus status = RowStatus::Unchanged;
    };

    void checkActive() const;
    void checkBrowse(const char* operation);
    void rebuildVisible();
    Row& currentRowData();
    const Row* rowById(qint64 id) const;
    int visibleIndexOf(qint64 id) const;
    void setCurrent(int row, bool scrolled);
    void startInsert(bool atEnd);
    void beginEdit(State state);
    void endEdit();
    void setState(State state);
    void setFieldValue(Field& field, const QVariant& value);
    QVariant currentValue(int column) const;
    QVariant currentOldValue(int column) const;
    UpdateRow updateRow(const Row& row) const;
    void fieldsChanged();
    template <typename F> void notify(F f);

    Query m_query;
    UpdateSql* m_updateSql = nullptr;
    QStringList m_keyFields;
    std::vector<std::unique_ptr<Field>> m_definitions;  // every field ever defined
    std::vector<Field*> m_fields;                        // fields of the open statement
    std::vector<Row> m_rows;                             // including deleted rows
    std::vector<int> m_visible;                          // indexes of the rows not deleted
    QList<qint64> m_log;
    State m_state = State::Inactive;
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    QVariantList m_buffer;
    std::vector<bool> m_fieldModified;
    bool m_modified = false;
    qint64 m_insertedId = -1;   // the new row while in Insert state
    int m_rowBeforeInsert = -1;
    qint64 m_nextId = 1;
    std::vector<DatasetObserver*> m_observers;
};

} // namespace db
