#pragma once
// What apuracao ecd and ecf check of the closing before generating: it exists, it is
// closed (an open closing only with --draft, and the file is then said to be a draft),
// and only a closed closing's file is stored with it (--store).
#include "command.h"

#include "closing/closingrules.h"

#include "db/query.h"

namespace apps {

// False, with the reason on stderr, when there is no closing closingId.
inline bool closingExists(db::Connection& c, qint64 closingId)
{
    db::Query q(c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = :id"));
    q.bind(QStringLiteral("id"), closingId);
    if (q.scalar().toLongLong() != 0) return true;
    err(QStringLiteral("Apuração contábil %1 não encontrada.").arg(closingId));
    return false;
}

// -1 when the run may go on, otherwise the exit status (the reason printed on stderr).
inline int checkClosingForRun(db::Connection& c, hostdb::Routines& routines, qint64 closingId, const QString& out,
                              bool draft, bool store)
{
    if (!closingExists(c, closingId)) return 1;
    if (closing::ClosingRules(c, routines).ApuracaoFechada(closingId)) return -1;
    if (!draft) {
        err(QStringLiteral("A apuração contábil %1 está aberta: feche-a para gerar o arquivo, ou use --draft para gerar "
                           "um rascunho.")
                .arg(closingId));
        return 1;
    }
    if (store) {
        err(QStringLiteral("A apuração contábil %1 está aberta: um rascunho não é guardado com a apuração (--store).")
                .arg(closingId));
        return 1;
    }
    err(QStringLiteral("RASCUNHO: a apuração contábil %1 está aberta; o arquivo %2 é um rascunho e não deve ser "
                       "transmitido.")
            .arg(closingId)
            .arg(out));
    return -1;
}

} // namespace apps
