#pragma once
// The detail of one LALUR (M300) or LACS (M350) adjustment line, as its detail dialog and
// the part B link dialogs edit it: the accounting accounts linked to the line (M310 /
// M360) with the entries behind each (M312 / M362), and the line's amounts in part B
// accounts (M305 / M355).
//
// Value of the line. A line with links takes its value from them (PartA's
// AtualizaValorM300 / AtualizaValorM350) and its value cannot be typed; a line whose
// last link goes gets 0. An account link's value is the movement of its account over
// the entries still linked to it. Every change of a link writes the link, the account
// link's value, the line's value and, when the line's value changed, the totals of the
// line's period, in one transaction (the caller's when one is open).
//
// The company: the lists, the searches and the movements all read the accounts, entries
// and branches of the closing's company, so an account offered by a search is one the
// lists show and whose movement the line takes.
//
// Signed amounts: "C" negative, "D" positive.
//
// Searches: the statements for the shared search dialog embed only numbers and dates
// read from the database (keys, the company, the line's period), never typed text. The
// LACS account search first rewrites the session's scratch lists 1 (the branches whose
// items count) and 2 (the branch codes shown, 0 for the head office) in
// KORVO.CLAUSULA_IN, which are private to the database session.
//
// Errors: korvo::Error for a closed closing, an unknown line or link, and the part B
// link checks ("Obrigatório informar o valor!", "Obrigatório informar se é crédito ou
// débito!", "Código de Conta Inválido"); db::DatabaseError from the statements.
#include "books.h"
#include "parta.h"

#include "db/connection.h"
#include "db/decimal.h"

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

namespace taxbooks {

struct SignedTotal {
    db::Decimal valor;  // absolute
    QString tipo;       // "C" or "D"
};

struct AccountLink {
    qint64 id = 0;
    qint64 conta = 0;       // CODIGO_CONTA_CONTABIL
    QString codigo;         // CONTA
    QString classificacao;
    QString descricao;
    db::Decimal valor;
    QString tipo;
};

struct EntryLink {
    qint64 id = 0;
    qint64 numero = 0;  // NUMERO_LANCAMENTO
    QString documento;
    QString complemento;
    db::Decimal valor;  // the entry's items on the account, absolute
    QString tipo;
};

struct PartBLink {
    std::optional<qint64> id;         // none until stored
    qint64 lineId = 0;
    std::optional<qint64> accountId;  // the part B account
    QString codigoConta;
    QString descricao;
    std::optional<db::Decimal> valor;
    QString tipo;
};

struct PartBAccountRef {
    qint64 id = 0;
    QString codigo;
    QString descricao;
    db::Decimal saldoInicial;
    QString tipo;
};

// What the part B link dialog shows beside the link.
struct PartBBalances {
    db::Decimal saldoInicial;
    QString tipoSaldoInicial;
    db::Decimal lancamentos;   // the account's other links in the period, absolute
    QString tipoLancamentos;   // empty when they sum to 0
    db::Decimal disponivel;    // opening plus movement, absolute
    QString tipoDisponivel;    // its nature; empty when it is 0
};

class LineDetails {
public:
    LineDetails(db::Connection& connection, Book book);

    Book book() const { return m_book; }
    BookLine line(qint64 lineId);
    qint64 company(qint64 lineId);

    std::vector<AccountLink> accountLinks(qint64 lineId);
    std::vector<EntryLink> entryLinks(qint64 accountLinkId);
    // The sum of the entries' signed values: absolute, "D" above zero, otherwise "C".
    static SignedTotal entryTotal(const std::vector<EntryLink>& entries);
    std::vector<PartBLink> partBLinks(qint64 lineId);
    // The value may be typed only while the line has neither account nor part B links.
    bool valueEditable(qint64 lineId);

    // The account search of the line's book over the line's period (see above); the
    // first column is the account key, empty for a LACS account that has sub-accounts.
    QString sqlPesquisaContas(qint64 lineId);
    // Links the account with its movement and entries of the line's period; false (and
    // nothing written) when the line already has the account or the account is not an
    // active account of the closing's company without sub-accounts (LACS).
    bool addAccount(qint64 lineId, qint64 conta);
    void deleteAccountLink(qint64 accountLinkId);
    void deleteEntryLink(qint64 entryLinkId);
    // The account link's value from the entries still linked to it, stored.
    SignedTotal AtualizaValorConta(qint64 accountLinkId);
    // The line's value from its links (0 without any), stored; the period's totals
    // follow when it changed. Returns the value.
    db::Decimal AtualizaValorTotal(qint64 lineId);

    // Part B links. linkId is the link being edited (none for a new one): its own
    // account stays available to it.
    QString sqlPesquisaParteB(qint64 lineId, std::optional<qint64> linkId);
    std::optional<PartBAccountRef> partBAccount(qint64 lineId, const QString& codigo, std::optional<qint64> linkId);
    PartBBalances AtualizaSaldos(qint64 lineId, const QString& codigo, std::optional<qint64> linkId);
    // Checks and stores the link (a new one gets its key), then the line's value.
    void savePartBLink(PartBLink& link);
    void deletePartBLink(qint64 linkId);

private:
    struct Names;
    const Names& names() const;
    Closing openClosingOf(qint64 lineId);
    qint64 lineOfAccountLink(qint64 accountLinkId);
    db::Decimal updateLineValue(qint64 lineId);
    void writeBranchLists(qint64 empresa);

    db::Connection& m_c;
    Book m_book;
};

} // namespace taxbooks
