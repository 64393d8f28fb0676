// The consolidation procedures: preparing a closing's consolidation rows, and carrying
// them over from the previous closing to a new one.
#include "routines.h"
#include "routinesupport.h"

#include "db/query.h"

#include <vector>

namespace hostdb {

using db::Query;
using detail::nextKey;

void LocalRoutines::geraempresaconsolidada(qint64 idApuracao, qint64 codigoEmpresa, const QDate& dataInicial,
                                           const QDate& dataFinal)
{
    // 1. The closing's own company is one of the consolidated companies (it is listed in
    //    K100 with the others, and the chart counts it as the first mapping of every
    //    account): added for the closing's period with 100 % participation and
    //    consolidation when it is missing; an existing row is left as the user keeps it.
    // 2. Each other consolidated company whose chart has not been mapped at all in this
    //    closing gets a first mapping: every active leaf account of it mapped onto the
    //    closing company's active leaf account of the same classification. A company
    //    with any mapping row is left alone, so mappings the user removed stay removed.
    detail::inTransaction(m_c, [&] {
        Query own(m_c, QStringList{
                           "SELECT COUNT(*) FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA",
                           " WHERE ID_APURACAO_CONTABIL = :id AND CODIGO_EMPRESA = :empresa",
                       });
        own.bind("id", idApuracao).bind("empresa", codigoEmpresa);
        if (own.scalar().toLongLong() == 0) {
            Query insert(m_c, QStringList{
                                  "INSERT INTO KORVO_FIS.ECD_EMPRESA_CONSOLIDADA",
                                  "  (ID_ECD_EMPRESA_CONSOLIDADA, ID_APURACAO_CONTABIL, CODIGO_EMPRESA, DATA_INICIAL,",
                                  "   DATA_FINAL, PARTICIPACAO, PERCENTUAL_CONSOLIDACAO)",
                                  "VALUES (:chave, :id, :empresa, :inicio, :fim, 100, 100)",
                              });
            insert.bind("chave", nextKey(m_c, QStringLiteral("KORVO_FIS.SQ_ECD_EMPRESA_CONSOLIDADA")));
            insert.bind("id", idApuracao).bind("empresa", codigoEmpresa);
            insert.bind("inicio", dataInicial).bind("fim", dataFinal).exec();
        }

        Query unmapped(m_c, QStringList{
                                "SELECT E.CODIGO_EMPRESA FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA E",
                                " WHERE E.ID_APURACAO_CONTABIL = :id AND E.CODIGO_EMPRESA <> :empresa",
                                "   AND NOT EXISTS (SELECT 1 FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA M",
                                "                    WHERE M.ID_APURACAO_CONTABIL = E.ID_APURACAO_CONTABIL",
                                "                      AND M.CODIGO_EMPRESA = E.CODIGO_EMPRESA)",
                                " ORDER BY E.CODIGO_EMPRESA",
                            });
        unmapped.bind("id", idApuracao).bind("empresa", codigoEmpresa).open();
        std::vector<qint64> companies;
        while (unmapped.next()) companies.push_back(unmapped.integer(0));
        unmapped.close();

        const QString leaf = QStringLiteral(
            "NOT EXISTS (SELECT 1 FROM KORVO_FIS.CONTA_CONTABIL F WHERE F.SEQUENCIAL_PAI = %1.CODIGO_CONTA_CONTABIL)");
        Query pairs(m_c, QStringList{
                             "SELECT A.CODIGO_CONTA_CONTABIL, B.CODIGO_CONTA_CONTABIL",
                             "  FROM KORVO_FIS.CONTA_CONTABIL A",
                             "  JOIN KORVO_FIS.CONTA_CONTABIL B ON B.CLASSIFICACAO = A.CLASSIFICACAO",
                             " WHERE A.CODIGO_EMPRESA = :empresa AND A.ATIVA = 1 AND " + leaf.arg("A"),
                             "   AND B.CODIGO_EMPRESA = :outra AND B.ATIVA = 1 AND " + leaf.arg("B"),
                             " ORDER BY A.CLASSIFICACAO",
                         });
        Query insert(m_c, QStringList{
                              "INSERT INTO KORVO_FIS.ECD_CONTA_CONSOLIDADA",
                              "  (ID_ECD_CONTA_CONSOLIDADA, ID_APURACAO_CONTABIL, CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA,",
                              "   CONTA_CONSOLIDADA)",
                              "VALUES (:chave, :id, :conta, :outra, :consolidada)",
                          });
        for (qint64 other : companies) {
            pairs.bind("empresa", codigoEmpresa).bind("outra", other).open();
            std::vector<std::pair<qint64, qint64>> found;
            while (pairs.next()) found.emplace_back(pairs.integer(0), pairs.integer(1));
            pairs.close();
            for (const auto& [account, mapped] : found) {
                insert.bind("chave", nextKey(m_c, QStringLiteral("KORVO_FIS.SQ_ECD_CONTA_CONSOLIDADA")));
                insert.bind("id", idApuracao).bind("conta", account).bind("outra", other);
                insert.bind("consolidada", mapped).exec();
            }
        }
    });
}

void LocalRoutines::geranovoregistro(qint64 idApuracaoAnterior, qint64 idNovaApuracao, const QDate& dataInicial,
                                     const QDate& dataFinal)
{
    // The previous closing's consolidated companies (now for the new closing's period)
    // and its account mapping are copied to the new closing. Eliminated values are
    // amounts of the previous period and are not carried over. A new closing that has
    // consolidation rows already is left alone, so a second call adds nothing.
    if (idApuracaoAnterior <= 0 || idApuracaoAnterior == idNovaApuracao) return;
    detail::inTransaction(m_c, [&] {
        Query existing(m_c, QStringList{
                                "SELECT COUNT(*) FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA WHERE ID_APURACAO_CONTABIL = :id",
                            });
        existing.bind("id", idNovaApuracao);
        if (existing.scalar().toLongLong() > 0) return;

        struct Company { qint64 empresa; QVariant participacao, percentual; };
        std::vector<Company> companies;
        Query readCompanies(m_c, QStringList{
                                     "SELECT CODIGO_EMPRESA, PARTICIPACAO, PERCENTUAL_CONSOLIDACAO",
                                     "  FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA WHERE ID_APURACAO_CONTABIL = :id",
                                     " ORDER BY ID_ECD_EMPRESA_CONSOLIDADA",
                                 });
        readCompanies.bind("id", idApuracaoAnterior).open();
        while (readCompanies.next())
            companies.push_back({readCompanies.integer(0), readCompanies.value(1), readCompanies.value(2)});
        readCompanies.close();

        Query insertCompany(m_c, QStringList{
                                     "INSERT INTO KORVO_FIS.ECD_EMPRESA_CONSOLIDADA",
                                     "  (ID_ECD_EMPRESA_CONSOLIDADA, ID_APURACAO_CONTABIL, CODIGO_EMPRESA, DATA_INICIAL,",
                                     "   DATA_FINAL, PARTICIPACAO, PERCENTUAL_CONSOLIDACAO)",
                                     "VALUES (:chave, :id, :empresa, :inicio, :fim, :participacao, :percentual)",
                                 });
        for (const Company& e : companies) {
            insertCompany.bind("chave", nextKey(m_c, QStringLiteral("KORVO_FIS.SQ_ECD_EMPRESA_CONSOLIDADA")));
            insertCompany.bind("id", idNovaApuracao).bind("empresa", e.empresa);
            insertCompany.bind("inicio", dataInicial).bind("fim", dataFinal);
            insertCompany.bind("participacao", e.participacao).bind("percentual", e.percentual).exec();
        }

        std::vector<std::tuple<qint64, qint64, qint64>> mapping;
        Query readMapping(m_c, QStringList{
                                   "SELECT CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA_CONSOLIDADA",
                                   "  FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA WHERE ID_APURACAO_CONTABIL = :id",
                                   " ORDER BY ID_ECD_CONTA_CONSOLIDADA",
                               });
        readMapping.bind("id", idApuracaoAnterior).open();
        while (readMapping.next())
            mapping.emplace_back(readMapping.integer(0), readMapping.integer(1), readMapping.integer(2));
        readMapping.close();

        Query insertMapping(m_c, QStringList{
                                     "INSERT INTO KORVO_FIS.ECD_CONTA_CONSOLIDADA",
                                     "  (ID_ECD_CONTA_CONSOLIDADA, ID_APURACAO_CONTABIL, CODIGO_CONTA_CONTABIL,",
                                     "   CODIGO_EMPRESA, CONTA_CONSOLIDADA)",
                                     "VALUES (:chave, :id, :conta, :empresa, :consolidada)",
                                 });
        for (const auto& [conta, empresa, consolidada] : mapping) {
            insertMapping.bind("chave", nextKey(m_c, QStringLiteral("KORVO_FIS.SQ_ECD_CONTA_CONSOLIDADA")));
            insertMapping.bind("id", idNovaApuracao).bind("conta", conta).bind("empresa", empresa);
            insertMapping.bind("consolidada", consolidada).exec();
        }
    });
}

} // namespace hostdb
