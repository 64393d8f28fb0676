#pragma once
// A company's chart of accounts with its referential mappings, read once per run.
//
// Accounts are kept sorted by classification, the order of the ECF's account lines;
// the subtree of an account is every account whose classification begins with its own
// (so 1.1.1 takes in 1.1.10 as well as 1.1.1.01), summed by sped::SubtreeSums.
//
// The referential questions the host answers one account at a time
// (PLANO_CONTABIL_REFERENCIAL, POSSUI_FILHOS, NIVEL) are answered here from the rows
// read, by the host's own rules.
#include "db/connection.h"
#include "hostdb/referential.h"
#include "sped/subtree.h"

#include <QDate>
#include <QString>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ecf {

struct Account {
    qint64 key = 0;             // CODIGO_CONTA_CONTABIL
    QString classificacao;      // as stored
    QString descricao;
    int grupo = 0;              // GRUPO_CONTAS
    bool ativa = false;
    QDate criacao;              // DATA_CRIACAO
    bool parentExists = false;  // SEQUENCIAL_PAI names an existing account
    QString parentClassificacao;
    bool possuiFilhos = false;  // some account names this one as its parent
    int nivel = 0;              // NIVEL of the classification
    bool balancoPatrimonial = false;  // BALANCO_PATRIMONIAL = 1: an account of the balance sheet

    // The level is 1, or the parent account exists.
    bool passesParentTest() const { return nivel == 1 || parentExists; }
};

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

class Chart {
public:
    void read(db::Connection& c, qint64 company);

    const std::vector<Account>& accounts() const { return m_accounts; }  // by classification
    const Account* account(qint64 key) const;
    const sped::SubtreeSums& subtrees() const { return *m_subtrees; }    // same order as accounts()

    // Mappings of an account, in the order of their keys.
    std::vector<const Mapping*> mappings(qint64 account) const;
    const ReferentialAccount* referential(qint64 id) const;

    // PLANO_CONTABIL_REFERENCIAL: the referential account the account maps to at the date
    // (hostdb::referentialAt).
    std::optional<qint64> planoReferencial(qint64 account, const QDate& date) const;

private:
    std::vector<Account> m_accounts;
    std::unordered_map<qint64, std::size_t> m_index;
    std::optional<sped::SubtreeSums> m_subtrees;
    std::vector<Mapping> m_mappings;  // by account, then key
    std::unordered_map<qint64, ReferentialAccount> m_referential;
};

} // namespace ecf
