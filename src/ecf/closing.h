#pragma once
// The accounting closing an ECF is written for: its row of KORVO_FIS.APURACAO_CONTABIL
// with the company, its postal code and city, read once at the start of a run.
//
// Errors: korvo::Error with a Portuguese message, before anything is written, when the
// closing does not exist, belongs to another company, or its company has no postal
// code or city on file (the opening register 0000 could not be written); database
// errors as db::DatabaseError.
#include "db/connection.h"
#include "db/decimal.h"
#include "periods.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>

namespace ecf {

class Closing {
public:
    static Closing read(db::Connection& c, qint64 company, qint64 closingId);

    qint64 id() const { return m_id; }
    qint64 company() const { return m_company; }
    QDate start() const { return date("DATA_INICIAL"); }
    QDate end() const { return date("DATA_FINAL"); }

    // Columns by name (closing, company EMPRESA_*, postal code CEP_CEP, city CIDADE_*).
    QVariant value(const char* column) const { return m_values.value(QLatin1StringView(column)); }
    bool isNull(const char* column) const { return value(column).isNull(); }
    QString text(const char* column) const { return value(column).toString(); }
    // The text, or empty when it holds only blanks (an empty column of the host).
    bool filled(const char* column) const { return !text(column).trimmed().isEmpty(); }
    QDate date(const char* column) const;
    std::optional<qint64> integer(const char* column) const;
    std::optional<db::Decimal> decimal(const char* column, int places) const;

    // The answers that decide the periods and the optional registers.
    PeriodFlags flags() const;
    // ECF_JUSTITICATIVA_DIFERENCA, the justification of K915 and K935.
    QString justificativa() const { return text("ECF_JUSTITICATIVA_DIFERENCA"); }

private:
    qint64 m_id = 0;
    qint64 m_company = 0;
    QHash<QString, QVariant> m_values;
};

} // namespace ecf
