#pragma once
// The accounting closing a SPED file is written for: its row of
// KORVO_FIS.APURACAO_CONTABIL with its company's row and the postal code and city of
// the company's address, read in one statement at the start of a run.
//
// Columns are asked for by name: the closing's own (DATA_INICIAL, ECF_SIT_ESPECIAL...),
// the company's with the prefix EMPRESA_ (EMPRESA_CGC), the postal code's CEP_CEP and the
// city's CIDADE_ID and CIDADE_CODIGO_MUNICIPIO_IBGE. A name the reader does not read is
// a fault of the program: it throws at once instead of reading as null.
//
// Errors: korvo::Error for a column that is not read; db::DatabaseError from the statement.
#include "db/connection.h"
#include "db/decimal.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>
#include <optional>

namespace sped {

class Closing {
public:
    // The closing with the id, or nullopt when there is none.
    static std::optional<Closing> read(db::Connection& c, qint64 closingId);

    qint64 id() const { return m_id; }
    qint64 company() const { return m_company; }  // CODIGO_EMPRESA, 0 when null
    QDate start() const { return date("DATA_INICIAL"); }
    QDate end() const { return date("DATA_FINAL"); }

    QVariant value(const char* column) const;
    bool isNull(const char* column) const { return value(column).isNull(); }
    QString text(const char* column) const { return value(column).toString(); }
    // The text holds more than blanks (an empty column of the host holds blanks).
    bool filled(const char* column) const { return !text(column).trimmed().isEmpty(); }
    QDate date(const char* column) const;
    // Null or blank: nullopt; a decimal text or number: its whole part.
    std::optional<qint64> integer(const char* column) const;
    std::optional<db::Decimal> decimal(const char* column, int places) const;

private:
    qint64 m_id = 0;
    qint64 m_company = 0;
    QHash<QString, QVariant> m_values;
};

} // namespace sped
