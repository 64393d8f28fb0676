#pragma once
// Helpers shared by the files that implement LocalRoutines; not for other callers.
#include "db/connection.h"
#include "db/decimal.h"
#include "db/query.h"

#include <QString>

namespace hostdb::detail {

// SQL for the exact sum of an amount expression: whole cents summed as integers, so
// that SQLite (which keeps amounts as binary floating point) adds them exactly too.
// Read the result with fromCents.
inline QString centsSum(const QString& amountExpr)
{
    return QStringLiteral("SUM(CAST(ROUND((%1) * 100) AS BIGINT))").arg(amountExpr);
}

inline db::Decimal fromCents(const QVariant& v)
{
    return db::Decimal::fromUnits(db::Decimal::fromVariant(v, 0).units() / 100);
}

// Runs work in the caller's transaction when one is open, otherwise in one of its own.
template <class Work>
void inTransaction(db::Connection& c, Work&& work)
{
    if (c.inTransaction()) {
        work();
        return;
    }
    db::Transaction t(c);
    work();
    t.commit();
}

// Next value of a sequence written as SCHEMA.NAME.
inline qint64 nextKey(db::Connection& c, const QString& sequence)
{
    db::Query q(c, c.dialect().nextSequenceValueSql(sequence));
    return q.scalar().toLongLong();
}

} // namespace hostdb::detail
