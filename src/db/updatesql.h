#pragma once
// The insert, modify and delete statements that write a dataset's cached changes
// (a screen's UPD_ holder).
//
// Parameters are named after the dataset's fields: :NAME (or :"Quoted Name") takes the
// field's value after the change, :OLD_NAME its value before the change (null for an
// inserted row). A field whose own name begins with OLD_ is matched by its name first.
// Extra parameters that no field supplies are given with bind(); a parameter that is
// neither a field nor bound is an error, so a misspelt name never writes a null.
//
// A statement that holds only comments or blanks ("/* inserido para permitir
// inserir */") is skipped: the change stays in memory and nothing is written.
//
// Errors: apply() throws db::DatabaseError with the engine's message; when a modify or
// delete statement touches no row (the row was changed or removed by someone else), it
// throws too, unless setCheckRowsAffected(false).
#include "connection.h"

#include <QStringList>
#include <QVariant>
#include <utility>
#include <vector>

namespace db {

enum class UpdateKind { Insert, Modify, Delete };

// The refusal of a modify or delete whose row was changed or removed by someone else
// since it was read (the message every screen shows for it).
QString changedElsewhereMessage(UpdateKind kind);

// One row's values by field name, before and after the change.
struct UpdateRow {
    QStringList names;
    QVariantList values;     // after the change
    QVariantList oldValues;  // before the change (null for an inserted row)
};

class UpdateSql {
public:
    UpdateSql() = default;
    UpdateSql(const QStringList& insertSql, const QStringList& modifySql, const QStringList& deleteSql);

    const QStringList& sql(UpdateKind kind) const { return m_sql[int(kind)]; }
    void setSql(UpdateKind kind, const QStringList& lines) { m_sql[int(kind)] = lines; }
    const QStringList& insertSql() const { return sql(UpdateKind::Insert); }
    const QStringList& modifySql() const { return sql(UpdateKind::Modify); }
    const QStringList& deleteSql() const { return sql(UpdateKind::Delete); }
    void setInsertSql(const QStringList& lines) { setSql(UpdateKind::Insert, lines); }
    void setModifySql(const QStringList& lines) { setSql(UpdateKind::Modify, lines); }
    void setDeleteSql(const QStringList& lines) { setSql(UpdateKind::Delete, lines); }

    // A value for a parameter that is not a field (kept for every later apply).
    void bind(const QString& name, const QVariant& value);

    void setCheckRowsAffected(bool check) { m_checkRows = check; }

    // Runs the statement of one change; returns the rows affected, -1 when the statement
    // is only comments and was skipped.
    int apply(Connection& connection, UpdateKind kind, const UpdateRow& row) const;

    // Fields named by OLD_ parameters of the delete statement (else of the modify
    // statement): the row's key, in order of first occurrence.
    QStringList keyFields(Engine engine) const;

    // True when the text holds no statement (only blanks and comments).
    static bool isBlank(const QString& sql);

private:
    QStringList m_sql[3];
    std::vector<std::pair<QString, QVariant>> m_extra;
    bool m_checkRows = true;
};

} // namespace db
