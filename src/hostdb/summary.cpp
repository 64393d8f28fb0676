#include "summary.h"

#include "db/query.h"
#include "routines.h"

namespace hostdb {

GeneratedSummary summarize(db::Connection& c)
{
    GeneratedSummary s;
    db::Query companies(c, QStringList{
        "SELECT E.CODIGO_EMPRESA, E.RAZAO_SOCIAL, E.CGC, E.FORMA_ESCRITURACAO_SPED,",
        "       (SELECT COUNT(*) FROM KORVO_FIS.FILIAL F WHERE F.CODIGO_EMPRESA = E.CODIGO_EMPRESA AND F.ATIVO = 1 AND F.COLIGADA = 0) FILIAIS,",
        "       (SELECT COUNT(*) FROM KORVO_FIS.CONTA_CONTABIL C WHERE C.CODIGO_EMPRESA = E.CODIGO_EMPRESA) CONTAS,",
        "       (SELECT COUNT(*) FROM KORVO_FIS.LANCAMENTO_CONTABIL L WHERE L.CODIGO_EMPRESA = E.CODIGO_EMPRESA) LANCAMENTOS",
        "  FROM KORVO_FIS.EMPRESA E",
        " WHERE EXISTS (SELECT 1 FROM KORVO_FIS.APURACAO_CONTABIL A WHERE A.CODIGO_EMPRESA = E.CODIGO_EMPRESA)",
        " ORDER BY E.CODIGO_EMPRESA"});
    companies.open();
    while (companies.next()) {
        GeneratedCompany g;
        g.code = companies.integer(0);
        g.name = companies.text(1);
        g.cnpj = companies.text(2);
        g.form = companies.text(3);
        g.branches = int(companies.integer(4));
        g.accounts = int(companies.integer(5));
        g.entries = companies.integer(6);
        s.companies << g;
    }
    companies.close();
    db::Query closings(c, QStringList{
        "SELECT A.ID_APURACAO_CONTABIL, A.CODIGO_EMPRESA, A.DATA_INICIAL, A.DATA_FINAL, A.DATA_FECHAMENTO,",
        "       A.ECF_FORMA_APURACAO, A.ESCRITURACAO_CONSOLIDADA",
        "  FROM KORVO_FIS.APURACAO_CONTABIL A",
        " ORDER BY A.CODIGO_EMPRESA, A.DATA_INICIAL, A.ID_APURACAO_CONTABIL"});
    closings.open();
    while (closings.next()) {
        GeneratedClosing g;
        g.id = closings.integer(0);
        g.company = closings.integer(1);
        g.start = closings.date(2);
        g.end = closings.date(3);
        g.closed = !closings.isNull(4);
        g.assessment = closings.text(5);
        g.consolidated = closings.integer(6) == 1;
        g.ecdLayout = versaoEcd(g.start);
        g.ecfLayout = versaoEcf(g.start, 0);
        s.closings << g;
    }
    closings.close();
    s.entries = db::Query(c, "SELECT COUNT(*) FROM KORVO_FIS.LANCAMENTO_CONTABIL").scalar().toLongLong();
    s.items = db::Query(c, "SELECT COUNT(*) FROM KORVO_FIS.ITEM_LANCAMENTO_CONTABIL").scalar().toLongLong();
    s.dailyTotals = db::Query(c, "SELECT COUNT(*) FROM KORVO_FIS.SALDO_CONTA").scalar().toLongLong();
    return s;
}

} // namespace hostdb
