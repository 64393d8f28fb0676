#pragma once
// The referential mappings of a company's accounts and the referential accounts they
// name, read once per run beside the company's chart (sped::Chart).
//
// The referential question the host answers one account at a time
// (PLANO_CONTABIL_REFERENCIAL) is answered here from the rows read, by the host's own
// rule (hostdb::referentialAt).
#include "db/connection.h"
#include "hostdb/referential.h"

#include <QDate>
#include <QString>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ecf {

// A row of the referential chart (KORVO_FIS.PLANO_CONTAS_REFERENCIAL).
struct ReferentialAccount {
    qint64 id = 0;
    QString codigo;
    QString descricao;
    QString tipo;
    QDate validFrom;   // DATA_INICIO_VALIDADE
    QDate validTo;     // DATA_FIM_VALIDADE, null when open
};

// A mapping of an account to a referential account (KORVO_FIS.CONTA_CONTABIL_REFERENCIAL).
using Mapping = hostdb::ReferentialMapping;

class ReferentialChart {
public:
    void read(db::Connection& c, qint64 company);

    // Mappings of an account, in the order of their keys.
    std::vector<const Mapping*> mappings(qint64 account) const;
    const ReferentialAccount* referential(qint64 id) const;

    // PLANO_CONTABIL_REFERENCIAL: the referential account the account maps to at the date
    // (hostdb::referentialAt).
    std::optional<qint64> planoReferencial(qint64 account, const QDate& date) const;

private:
    std::vector<Mapping> m_mappings;  // by account, then key
    std::unordered_map<qint64, ReferentialAccount> m_referential;
};

} // namespace ecf
