#include "accountitems.h"

namespace hostdb {

QStringList accountItemsFromWhere()
{
    return QStringList{
        "  FROM KORVO_FIS.LANCAMENTO_CONTABIL L",
        "  JOIN KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL",
        "  JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL",
        " WHERE L.CODIGO_EMPRESA = :empresa AND L.DATA >= :inicio AND L.DATA <= :fim AND L.ORIGEM <> 9",
        "   AND I.CODIGO_CONTA_CONTABIL = :conta AND C.CODIGO_EMPRESA = :empresa AND C.ATIVA = 1",
    } + accountItemsBranchCondition();
}

QStringList accountItemsBranchCondition()
{
    return {
        "   AND (I.ID_FILIAL IS NULL OR I.ID_FILIAL IN (",
        "        SELECT F.ID_FILIAL FROM KORVO_FIS.FILIAL F",
        "         WHERE F.PADRAO = 1 AND F.ATIVO = 1",
        "           AND ((F.CODIGO_EMPRESA = :empresa AND F.COLIGADA = 0)",
        "             OR (F.CODIGO_EMPRESA_FILIAL = :empresa AND F.COLIGADA = 1))))",
    };
}

} // namespace hostdb
