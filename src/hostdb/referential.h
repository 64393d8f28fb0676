#pragma once
// Which referential account (KORVO_FIS.PLANO_CONTAS_REFERENCIAL) an account of the chart
// maps to at a date: the rule of the host's PLANO_CONTABIL_REFERENCIAL, in one place for
// the routine itself (one account) and for the SPED engines (every account at once).
#include "db/connection.h"

#include <QDate>
#include <QString>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace hostdb {

// A row of KORVO_FIS.CONTA_CONTABIL_REFERENCIAL with the validity of the referential
// account it names.
struct ReferentialMapping {
    qint64 id = 0;           // ID_CONTA_CONTABIL_REFERENCIAL
    qint64 account = 0;      // CODIGO_CONTA_CONTABIL
    qint64 referential = 0;  // ID_PLANO_CONTAS_REFERENCIAL
    QString endYear;         // ANO_FIM, empty for the mapping in force (an empty text is no year)
    QDate validFrom;         // DATA_INICIO_VALIDADE; null when the referential account is missing
    QDate validTo;           // DATA_FIM_VALIDADE; null when open

    bool inForce() const { return endYear.isEmpty(); }
    bool referentialValidOn(const QDate& date) const
    {
        return validFrom.isValid() && validFrom <= date && (!validTo.isValid() || validTo >= date);
    }
};

// The mappings of every account of a company, ordered by account, then by key.
std::vector<ReferentialMapping> readReferentialMappings(db::Connection& c, qint64 company);
// The mappings of one account, ordered by key.
std::vector<ReferentialMapping> readAccountMappings(db::Connection& c, qint64 account);

// The mappings of one account (a run of the vectors above).
std::span<const ReferentialMapping> mappingsOf(std::span<const ReferentialMapping> sorted, qint64 account);

// Of one account's mappings, the referential account at the date: among the mappings in
// force in the date's year (no end year, or an end year not before it), one whose
// referential account is valid on the date first; then those with an end year, the
// soonest first; then the newest mapping. None when no mapping qualifies.
std::optional<qint64> referentialAt(std::span<const ReferentialMapping> ofOneAccount, const QDate& date);

// The same choice for every account of an ordered list of mappings; accounts without a
// qualifying mapping are absent.
std::unordered_map<qint64, qint64> referentialsAt(std::span<const ReferentialMapping> sorted, const QDate& date);

} // namespace hostdb
