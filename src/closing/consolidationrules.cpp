/*
 * Rules and database access for consolidating several companies into one accounting closing: the
 * companies taking part, the account mappings, the eliminated values and the late entries declared
 * against the closing. Reads run a query and copy its rows into plain structs. Saves first check
 * and complete the caller's struct, throwing Recusa with a message and often a column name when a
 * rule fails, and then write. Each write, including the calls to the host routines, goes through
 * emTransacao, which requires the stored closing to be open before the work runs. The static
 * methods at the end return search statements as text and touch no connection.
 */
#include "consolidationrules.h"

#include "hostdb/routines.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/query.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace closing {

using db::Decimal;
using db::Query;

namespace consolidacao {
// One text covers three cases, because empresaMatriz gives the same empty result for an unknown
// code, a company that is not a head company and one that PERMISSAO_EMPRESA does not allow. The
// caller therefore cannot tell these apart.
const QString kEmpresaNaoMatriz = QStringLiteral("Empresa não encontrada ou não é uma Empresa Matriz!");
const QString kPeriodoForaDaApuracao =
    QStringLiteral("O Período de Consolidação deverá pertencer ao Período da Apuração! Por favor, verifique! ");
const QString kContaNaoEncontrada = QStringLiteral("Conta Contábil não encontrada!");
const QString kContaSintetica = QStringLiteral("Não é permitido informar Contas Sintéticas! Por favor, verifique!");
const QString kMapeamentoSemConta =
    QStringLiteral("É necessário informar a Conta Contábil para o Mapeamento de Contas! ");
const QString kMapeamentoEmpresaPropria =
    QStringLiteral("A Empresa informada deverá ser diferente da Empresa da Apuração! Por favor, verifique! ");
const QString kDataInicialPesquisa = QStringLiteral(
    "Atenção! A Data Inicial deve ser menor que a Data Inicial da Apuração. Por favor, verifique!");
const QString kDataFinalMenorQueInicial =
    QStringLiteral("Atenção! A Data Final não pode ser menor que a Data Inicial. Por favor, verifique!");
const QString kDataFinalPesquisa =
    QStringLiteral("Atenção! A Data Final deve ser menor que a Data Inicial da Apuração. Por favor, verifique!");
const QString kPesquisaSemDatas = QStringLiteral(
    "Atenção! É necessário preencher a Data Início e Data Fim da pesquisa. Por favor, verifique!");
const QString kConfirmaExclusaoLancamento =
    QStringLiteral("Atenção! Tem certeza que deseja excluir o registro selecionado?");
} // namespace consolidacao

using namespace consolidacao;

namespace {

// Draws the key before the INSERT, so the caller can bind it and also hand it back in the struct.
// The statement comes from the dialect because sequence syntax differs between databases.
qint64 nextKey(db::Connection& c, const QString& sequence)
{
    Query q(c, c.dialect().nextSequenceValueSql(sequence));
    return q.scalar().toLongLong();
}

// An absent value is stored as NULL and not as zero, so a percentage left blank stays distinct
// from a typed 0 when empresasConsolidadas reads it back.
void bindDecimal(Query& q, const QString& name, const std::optional<Decimal>& d)
{
    if (d) q.bind(name, *d);
    else q.bindNull(name);
}

// A head company: not registered as a non-affiliated branch of another company.
const QString kMatriz = QStringLiteral(
    "NOT EXISTS (SELECT 1 FROM KORVO_FIS.FILIAL F WHERE F.CODIGO_EMPRESA_FILIAL = E.CODIGO_EMPRESA"
    " AND F.CODIGO_EMPRESA <> E.CODIGO_EMPRESA AND F.COLIGADA = 0)");

// SQL fragment that yields 1 for an account that is the parent of at least one other and 0 for a
// leaf. It refers to the outer row as C, so a statement using it must give CONTA_CONTABIL that
// alias. Inactive children count too, as the subquery does not look at ATIVA.
const QString kTemFilhos = QStringLiteral(
    "CASE WHEN EXISTS (SELECT 1 FROM KORVO_FIS.CONTA_CONTABIL F WHERE F.SEQUENCIAL_PAI = C.CODIGO_CONTA_CONTABIL)"
    " THEN 1 ELSE 0 END");

} // namespace

// The text is derived from the flag and is not stored: mapeamentos() sets automatico just on the
// row it builds for the closing's own company.
QString Mapeamento::origem() const
{
    return automatico ? QStringLiteral("Automático") : QStringLiteral("Manual");
}

ConsolidationRules::ConsolidationRules(db::Connection& connection, hostdb::Routines& routines)
    : m_c(connection), m_routines(routines)
{
}

// Runs work after the check that the closing is open, both in the same transaction. Work runs
// before this method returns, so lambdas may capture locals by reference. An exception from the
// check or from work leaves before the commit and reaches the caller. The template body lives
// here, so its callers belong in this source file too.
template <class Work>
void ConsolidationRules::emTransacao(qint64 idApuracao, Work&& work)
{
    // The stored closing is read inside the write's transaction: a closing another user
    // closed (or deleted) after this screen read it keeps its data as they were.
    const auto protegido = [&] {
        // Must come before work(): it is the one place where the writes in this class are stopped
        // for a closing that is no longer open.
        exigeApuracaoAberta(m_c, idApuracao);
        work();
    };
    // When the caller already holds a transaction, the work joins it and nothing is committed
    // here. The outer owner decides, so several saves can succeed or fail together.
    if (m_c.inTransaction()) {
        protegido();
        return;
    }
    db::Transaction t(m_c);
    protegido();
    t.commit();
}

// Finds which closing a stored row belongs to, for deletes that receive just the row. The table
// and column names are put into the SQL text because identifiers cannot be bound as parameters, so
// pass literals there, as the callers do; the key value itself is bound.
qint64 ConsolidationRules::apuracaoDaLinha(const QString& tabela, const QString& chave, qint64 valor) const
{
    Query q(m_c, QStringLiteral("SELECT ID_APURACAO_CONTABIL FROM KORVO_FIS.%1 WHERE %2 = :chave").arg(tabela, chave));
    q.bind("chave", valor);
    const QVariant id = q.scalar();
    // No row and a NULL closing both become 0, which the delete methods read as nothing left to
    // delete.
    return id.isValid() && !id.isNull() ? id.toLongLong() : 0;
}

// ---- host routines ------------------------------------------------------------------

void ConsolidationRules::preparaConsolidacao(const ApuracaoConsolidada& a)
{
    // The routine's own changes fall under the same transaction and open-closing check as the
    // direct writes, so a closed closing is refused before the routine starts.
    emTransacao(a.id, [&] { m_routines.geraempresaconsolidada(a.id, a.empresa, a.inicio, a.fim); });
}

bool ConsolidationRules::consolidada(qint64 idApuracao) const
{
    // COUNT turns a missing closing into 0, so an unknown id answers false just as a closing
    // without the flag does.
    Query q(m_c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = :id "
                                "AND ESCRITURACAO_CONSOLIDADA = 1"));
    q.bind("id", idApuracao);
    return q.scalar().toLongLong() > 0;
}

void ConsolidationRules::carregaDaAnterior(qint64 idAnterior, const ApuracaoConsolidada& nova)
{
    // The open check applies to the new closing, which receives the data. The previous one is
    // merely named as the source and may well be closed.
    emTransacao(nova.id, [&] { m_routines.geranovoregistro(idAnterior, nova.id, nova.inicio, nova.fim); });
}

// ---- companies ------------------------------------------------------------------------

std::optional<EmpresaEncontrada> ConsolidationRules::empresaMatriz(qint64 codigo) const
{
    // Codes start above zero here, so an empty or unset field ends without a query.
    if (codigo <= 0) return std::nullopt;
    // kMatriz refers to the outer row as E, so EMPRESA must keep that alias. Suppose FILIAL lists
    // 11 under 10 with COLIGADA 0, and 12 under 10 with COLIGADA 1: company 11 is rejected, while
    // 10 and 12 pass. A company listed as a branch of itself passes as well, because that row
    // fails the <> test.
    Query q(m_c, QStringList{
                     "SELECT E.CODIGO_EMPRESA, E.RAZAO_SOCIAL, E.CGC FROM KORVO_FIS.EMPRESA E",
                     " WHERE E.CODIGO_EMPRESA = :codigo AND " + kMatriz,
                 });
    q.bind("codigo", codigo).open();
    if (!q.next()) return std::nullopt;
    EmpresaEncontrada e{q.integer(0), q.text(1), m_routines.FORMATA_CNPJ(q.text(2)).left(20)};
    q.close();
    // Permission is asked last, once the company is known to exist and to be a head company. Any
    // answer other than 1 counts as a refusal.
    if (m_routines.PERMISSAO_EMPRESA(codigo) != 1) return std::nullopt;
    return e;
}

// Turns the empty result of empresaMatriz into a refusal. The column name travels with the
// exception so that the same check can point at CODIGO_EMPRESA in one save and
// EMPRESA_PARTICIPANTE in another.
EmpresaEncontrada ConsolidationRules::exigeEmpresaMatriz(qint64 codigo, const QString& coluna) const
{
    const auto e = empresaMatriz(codigo);
    if (!e) throw Recusa(kEmpresaNaoMatriz, coluna);
    return *e;
}

// Lists the head companies to choose from, without the one given. Permission comes from a join
// with EMPRESAS_PERMITIDAS here, where empresaMatriz asks the routine for its single company. The
// conditions match those of sqlPesquisaEmpresas, so change both together.
std::vector<EmpresaEncontrada> ConsolidationRules::empresasMatriz(qint64 excluida) const
{
    Query q(m_c, QStringList{
                     "SELECT E.CODIGO_EMPRESA, E.RAZAO_SOCIAL, E.CGC FROM KORVO_FIS.EMPRESA E",
                     "  JOIN KORVO.EMPRESAS_PERMITIDAS P ON P.CODIGO_EMPRESA = E.CODIGO_EMPRESA",
                     " WHERE E.CODIGO_EMPRESA <> :excluida AND " + kMatriz,
                     " ORDER BY E.CODIGO_EMPRESA",
                 });
    q.bind("excluida", excluida).open();
    std::vector<EmpresaEncontrada> out;
    while (q.next()) out.push_back({q.integer(0), q.text(1), m_routines.FORMATA_CNPJ(q.text(2)).left(20)});
    return out;
}

// The LEFT JOIN keeps a consolidated row in the list even if its company record is gone; an inner
// join would hide it from the user while planoConsolidado still counted it.
std::vector<EmpresaConsolidada> ConsolidationRules::empresasConsolidadas(qint64 idApuracao) const
{
    Query q(m_c, QStringList{
                     "SELECT C.ID_ECD_EMPRESA_CONSOLIDADA, C.CODIGO_EMPRESA, C.DATA_INICIAL, C.DATA_FINAL,",
                     "       C.PARTICIPACAO, C.PERCENTUAL_CONSOLIDACAO, E.RAZAO_SOCIAL, E.CGC",
                     "  FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA C",
                     "  LEFT JOIN KORVO_FIS.EMPRESA E ON E.CODIGO_EMPRESA = C.CODIGO_EMPRESA",
                     " WHERE C.ID_APURACAO_CONTABIL = :id",
                     " ORDER BY C.CODIGO_EMPRESA",
                 });
    q.bind("id", idApuracao).open();
    std::vector<EmpresaConsolidada> out;
    while (q.next()) {
        EmpresaConsolidada e;
        e.id = q.integer(0);
        e.codigoEmpresa = q.integer(1);
        e.inicio = q.date(2);
        e.fim = q.date(3);
        // The NULL test leaves the optional empty, which gravaEmpresa writes back as NULL. Without
        // it a blank percentage could turn into a number on the way through the screen.
        if (!q.isNull(4)) e.participacao = Decimal::fromVariant(q.value(4), 4);
        if (!q.isNull(5)) e.percentual = Decimal::fromVariant(q.value(5), 4);
        e.razaoSocial = q.text(6);
        e.cgc = m_routines.FORMATA_CNPJ(q.text(7)).left(20);
        out.push_back(e);
    }
    return out;
}

// Both ends are inclusive. With a closing from 2023-01-01 to 2023-12-31, a company from 2023-03-01
// to 2023-12-31 passes, but one ending on 2024-01-31 is refused because its end exceeds the
// closing's. An invalid date on either side of the company's period is refused as well.
void ConsolidationRules::exigePeriodo(const ApuracaoConsolidada& a, const EmpresaConsolidada& e)
{
    // The company's period lies within the closing's (and does not end before it starts).
    const bool dentro = e.inicio.isValid() && e.fim.isValid() && e.inicio >= a.inicio && e.inicio <= a.fim
                        && e.fim <= a.fim && e.fim >= a.inicio && e.inicio <= e.fim;
    if (!dentro) throw Recusa(kPeriodoForaDaApuracao, QStringLiteral("DATA_INICIAL"));
}

// Inserts when e.id is 0 and updates otherwise. The struct is also an output: name and CNPJ are
// overwritten with the registered ones, and a new row receives its key. The checks run in a fixed
// order (company, period, percentages, duplicate), so the first broken rule is the one reported.
void ConsolidationRules::gravaEmpresa(const ApuracaoConsolidada& a, EmpresaConsolidada& e)
{
    const EmpresaEncontrada found = exigeEmpresaMatriz(e.codigoEmpresa, QStringLiteral("CODIGO_EMPRESA"));
    e.razaoSocial = found.razaoSocial;
    e.cgc = found.cgc;
    exigePeriodo(a, e);
    // The limits are inclusive and a blank value is accepted: 0 and 100 pass, 100.01 and -1 do
    // not.
    const auto percentual = [](const std::optional<Decimal>& v, const QString& texto, const QString& coluna) {
        if (v && (*v < Decimal(0) || *v > Decimal(100)))
            throw Recusa(QStringLiteral("O Percentual de %1 deve estar entre 0 e 100! Por favor, verifique!").arg(texto),
                         coluna);
    };
    percentual(e.participacao, QStringLiteral("Participação"), QStringLiteral("PARTICIPACAO"));
    percentual(e.percentual, QStringLiteral("Consolidação"), QStringLiteral("PERCENTUAL_CONSOLIDACAO"));
    // A company may appear once per closing. Leaving out the row's own key lets an existing row be
    // saved again without colliding with itself; a new row carries 0 there.
    Query dup(m_c, QStringList{
                       "SELECT COUNT(*) FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA",
                       " WHERE ID_APURACAO_CONTABIL = :id AND CODIGO_EMPRESA = :empresa",
                       "   AND ID_ECD_EMPRESA_CONSOLIDADA <> :chave",
                   });
    dup.bind("id", a.id).bind("empresa", e.codigoEmpresa).bind("chave", e.id);
    if (dup.scalar().toLongLong() > 0)
        throw Recusa(QStringLiteral("A Empresa informada já está consolidada nesta Apuração! Por favor, verifique!"),
                     QStringLiteral("CODIGO_EMPRESA"));

    emTransacao(a.id, [&] {
        if (e.id == 0) {
            const qint64 chave = nextKey(m_c, QStringLiteral("KORVO_FIS.SQ_ECD_EMPRESA_CONSOLIDADA"));
            Query q(m_c, QStringList{
                             "INSERT INTO KORVO_FIS.ECD_EMPRESA_CONSOLIDADA",
                             "  (ID_ECD_EMPRESA_CONSOLIDADA, ID_APURACAO_CONTABIL, CODIGO_EMPRESA, DATA_INICIAL,",
                             "   DATA_FINAL, PARTICIPACAO, PERCENTUAL_CONSOLIDACAO)",
                             "VALUES (:chave, :id, :empresa, :inicio, :fim, :participacao, :percentual)",
                         });
            q.bind("chave", chave).bind("id", a.id).bind("empresa", e.codigoEmpresa);
            q.bind("inicio", e.inicio).bind("fim", e.fim);
            bindDecimal(q, QStringLiteral("participacao"), e.participacao);
            bindDecimal(q, QStringLiteral("percentual"), e.percentual);
            q.exec();
            // From here on the struct stands for a stored row, so saving it again takes the UPDATE
            // path and does not insert a second row.
            e.id = chave;
        } else {
            // The company of a stored row stays: its mappings and eliminated values
            // belong to it (the code can be typed only while the row is new).
            Query q(m_c, QStringList{
                             "UPDATE KORVO_FIS.ECD_EMPRESA_CONSOLIDADA",
                             "   SET DATA_INICIAL = :inicio, DATA_FINAL = :fim, PARTICIPACAO = :participacao,",
                             "       PERCENTUAL_CONSOLIDACAO = :percentual",
                             " WHERE ID_ECD_EMPRESA_CONSOLIDADA = :chave",
                         });
            q.bind("inicio", e.inicio).bind("fim", e.fim).bind("chave", e.id);
            bindDecimal(q, QStringLiteral("participacao"), e.participacao);
            bindDecimal(q, QStringLiteral("percentual"), e.percentual);
            q.exec();
        }
    });
}

// Builds the question to ask before excluiEmpresa, with the number of dependent rows that would go
// too. An empty string means there are none, so the caller needs no special warning. The two
// counts use the same conditions as the deletes there and must stay in step with them, or the user
// would confirm wrong numbers.
QString ConsolidationRules::perguntaExclusaoEmpresa(qint64 idApuracao, const EmpresaConsolidada& e) const
{
    Query m(m_c, QStringList{"SELECT COUNT(*) FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA",
                             " WHERE ID_APURACAO_CONTABIL = :id AND CODIGO_EMPRESA = :empresa"});
    m.bind("id", idApuracao).bind("empresa", e.codigoEmpresa);
    const qint64 mapeamentos = m.scalar().toLongLong();
    Query v(m_c, QStringList{"SELECT COUNT(*) FROM KORVO_FIS.ECD_VALOR_ELIMINADO",
                             " WHERE ID_APURACAO_CONTABIL = :id AND EMPRESA_PARTICIPANTE = :empresa"});
    v.bind("id", idApuracao).bind("empresa", e.codigoEmpresa);
    const qint64 valores = v.scalar().toLongLong();
    if (mapeamentos == 0 && valores == 0) return {};
    return QStringLiteral("A Empresa %1 - %2 possui %3 mapeamento(s) de contas e %4 valor(es) eliminado(s) nesta "
                          "Apuração, que também serão excluídos. Deseja excluir?")
        .arg(e.codigoEmpresa)
        .arg(e.razaoSocial.trimmed())
        .arg(mapeamentos)
        .arg(valores);
}

// Removes the company together with what depends on it, in one transaction, so no mapping or
// eliminated value is left pointing at a company outside the consolidation. Those rows are found
// by closing and company code, as they do not hold the key of the company row. Dependents go first
// and the company row last.
void ConsolidationRules::excluiEmpresa(qint64 idApuracao, const EmpresaConsolidada& e)
{
    emTransacao(idApuracao, [&] {
        Query m(m_c, QStringList{"DELETE FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA",
                                 " WHERE ID_APURACAO_CONTABIL = :id AND CODIGO_EMPRESA = :empresa"});
        m.bind("id", idApuracao).bind("empresa", e.codigoEmpresa).exec();
        Query v(m_c, QStringList{"DELETE FROM KORVO_FIS.ECD_VALOR_ELIMINADO",
                                 " WHERE ID_APURACAO_CONTABIL = :id AND EMPRESA_PARTICIPANTE = :empresa"});
        v.bind("id", idApuracao).bind("empresa", e.codigoEmpresa).exec();
        Query d(m_c, QStringList{"DELETE FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA WHERE ID_ECD_EMPRESA_CONSOLIDADA = :chave"});
        d.bind("chave", e.id).exec();
    });
}

// ---- chart ------------------------------------------------------------------------------

std::vector<LinhaPlanoConsolidado> ConsolidationRules::planoConsolidado(const ApuracaoConsolidada& a) const
{
    Query qtde(m_c, QStringList{"SELECT COUNT(*) FROM KORVO_FIS.ECD_EMPRESA_CONSOLIDADA WHERE ID_APURACAO_CONTABIL = :id"});
    qtde.bind("id", a.id);
    const int empresas = int(qtde.scalar().toLongLong());

    // Accounts without a mapping have no entry here, and value() then gives 0 for them.
    QHash<qint64, int> mapeados;
    Query m(m_c, QStringList{"SELECT CODIGO_CONTA_CONTABIL, COUNT(*) FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA",
                             " WHERE ID_APURACAO_CONTABIL = :id GROUP BY CODIGO_CONTA_CONTABIL"});
    m.bind("id", a.id).open();
    while (m.next()) mapeados.insert(m.integer(0), int(m.integer(1)));
    m.close();

    // Summed exactly here rather than in SQL (SQLite keeps amounts as binary floats).
    QHash<qint64, std::pair<Decimal, Decimal>> eliminados;  // C, D
    Query v(m_c, QStringList{"SELECT CODIGO_CONTA_CONTABIL, TIPO, VALOR FROM KORVO_FIS.ECD_VALOR_ELIMINADO",
                             " WHERE ID_APURACAO_CONTABIL = :id"});
    v.bind("id", a.id).open();
    while (v.next()) {
        // operator[] creates a pair on the first row of an account and later rows add to it. Rows
        // of 100.00 C, 50.00 C and 30.00 D give 150.00 in first and 30.00 in second. The type is
        // trimmed so that a padded value still compares equal to C; gravaValorEliminado lets just
        // C and D in, so the other branch is D.
        auto& s = eliminados[v.integer(0)];
        (v.text(1).trimmed() == QLatin1String("C") ? s.first : s.second) += Decimal::fromVariant(v.value(2), 2);
    }
    v.close();

    Query q(m_c, QStringList{
                     "SELECT C.CODIGO_EMPRESA, C.CODIGO_CONTA_CONTABIL, C.CONTA, C.DESCRICAO, C.CLASSIFICACAO,",
                     "       " + kTemFilhos,
                     "  FROM KORVO_FIS.CONTA_CONTABIL C",
                     " WHERE C.CODIGO_EMPRESA = :empresa AND C.ATIVA = 1",
                     " ORDER BY C.CLASSIFICACAO",
                 });
    q.bind("empresa", a.empresa).open();
    std::vector<LinhaPlanoConsolidado> out;
    while (q.next()) {
        LinhaPlanoConsolidado l;
        l.codigoEmpresa = q.integer(0);
        l.chave = q.integer(1);
        l.conta = q.integer(2);
        l.descricao = q.text(3);
        l.classificacao = q.text(4);
        l.possuiFilhos = int(q.integer(5));
        // Four spaces per level show the tree in a flat list: an account for which NIVEL returns 2
        // is indented by eight. The cut to 120 characters comes after the indentation, so deep
        // accounts keep less of their description.
        l.descricaoConta =
            (QString(4 * m_routines.NIVEL(l.classificacao), u' ') + l.descricao).left(120);
        // The 1 stands for the account itself, which mapeamentos() shows as the automatic row.
        // With three consolidated companies, one stored mapping gives 2, which is below 3 and
        // marks the account I; a second mapping gives 3 and the status becomes C.
        if (l.possuiFilhos == 0) l.mapeamento = 1 + mapeados.value(l.chave);
        // An account without eliminated values gets a default pair, so both totals are still
        // filled in.
        const auto s = eliminados.value(l.chave);
        l.eliminadoC = s.first;
        l.eliminadoD = s.second;
        l.qtdeEmpresasConsolidadas = empresas;
        // An account with children has no mapping of its own: nothing is missing.
        l.situacao = l.mapeamento && *l.mapeamento < empresas ? QStringLiteral("I") : QStringLiteral("C");
        out.push_back(std::move(l));
    }
    return out;
}

// Translates an account number, as the user types it, into the account's key, which is what the
// mapping and elimination tables store. The number is looked up within one company's chart, so the
// caller must pass the company that owns the account. Inactive accounts are reported as not found,
// and accounts with children are refused separately.
ContaEncontrada ConsolidationRules::contaAnalitica(qint64 empresa, qint64 numero, const QString& coluna) const
{
    Query q(m_c, QStringList{
                     "SELECT C.CODIGO_CONTA_CONTABIL, C.CONTA, C.DESCRICAO, C.CLASSIFICACAO, " + kTemFilhos,
                     "  FROM KORVO_FIS.CONTA_CONTABIL C",
                     " WHERE C.CODIGO_EMPRESA = :empresa AND C.CONTA = :numero AND C.ATIVA = 1",
                 });
    q.bind("empresa", empresa).bind("numero", numero).open();
    // Zero and negative numbers are refused with the same message as an unknown account, and the
    // result row is not read for them.
    if (numero <= 0 || !q.next()) throw Recusa(kContaNaoEncontrada, coluna);
    if (q.integer(4) != 0) throw Recusa(kContaSintetica, coluna);
    return {q.integer(0), q.integer(1), q.text(2), q.text(3)};
}

// Returns accounts with children as well, in chart order. Picking one of those is refused later by
// contaAnalitica, when the row is saved.
std::vector<ContaEncontrada> ConsolidationRules::contasAtivas(qint64 empresa) const
{
    Query q(m_c, QStringList{
                     "SELECT CODIGO_CONTA_CONTABIL, CONTA, DESCRICAO, CLASSIFICACAO FROM KORVO_FIS.CONTA_CONTABIL",
                     " WHERE CODIGO_EMPRESA = :empresa AND ATIVA = 1 ORDER BY CLASSIFICACAO",
                 });
    q.bind("empresa", empresa).open();
    std::vector<ContaEncontrada> out;
    while (q.next()) out.push_back({q.integer(0), q.integer(1), q.text(2), q.text(3)});
    return out;
}

// Returns the stored mappings of one account plus one automatic row that maps the account onto
// itself. The automatic flag is what makes gravaMapeamento and excluiMapeamento refuse that row.
// LEFT JOINs keep a mapping visible even when its account or company record no longer exists.
std::vector<Mapeamento> ConsolidationRules::mapeamentos(const ApuracaoConsolidada& a, qint64 conta) const
{
    std::vector<Mapeamento> out;
    Query q(m_c, QStringList{
                     "SELECT M.ID_ECD_CONTA_CONSOLIDADA, M.CODIGO_EMPRESA, M.CONTA_CONSOLIDADA, C.CONTA, E.RAZAO_SOCIAL",
                     "  FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA M",
                     "  LEFT JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = M.CONTA_CONSOLIDADA",
                     "  LEFT JOIN KORVO_FIS.EMPRESA E ON E.CODIGO_EMPRESA = M.CODIGO_EMPRESA",
                     " WHERE M.ID_APURACAO_CONTABIL = :id AND M.CODIGO_CONTA_CONTABIL = :conta",
                     " ORDER BY M.CODIGO_EMPRESA, M.ID_ECD_CONTA_CONSOLIDADA",
                 });
    q.bind("id", a.id).bind("conta", conta).open();
    while (q.next()) {
        Mapeamento m;
        m.id = q.integer(0);
        m.codigoEmpresa = q.integer(1);
        m.contaConsolidada = q.integer(2);
        m.numeroConta = q.integer(3);
        m.razaoSocial = q.text(4);
        out.push_back(m);
    }
    q.close();
    // The account itself, for the closing's company: shown, never stored.
    Query own(m_c, QStringList{
                       "SELECT C.CONTA, E.RAZAO_SOCIAL FROM KORVO_FIS.CONTA_CONTABIL C",
                       "  JOIN KORVO_FIS.EMPRESA E ON E.CODIGO_EMPRESA = C.CODIGO_EMPRESA",
                       " WHERE C.CODIGO_CONTA_CONTABIL = :conta",
                   });
    own.bind("conta", conta).open();
    // If the account or its company is not found, the list simply has no automatic row.
    if (own.next()) {
        Mapeamento m;
        m.codigoEmpresa = a.empresa;
        m.contaConsolidada = conta;
        m.numeroConta = own.integer(0);
        m.razaoSocial = own.text(1);
        m.automatico = true;
        out.push_back(m);
    }
    // Puts the automatic row, appended last, at its place by company code: stored rows for
    // companies 2 and 7 and a closing of company 5 come out as 2, 5, 7. The sort is stable so that
    // rows of the same company keep the key order the query gave them.
    std::stable_sort(out.begin(), out.end(),
                     [](const Mapeamento& x, const Mapeamento& y) { return x.codigoEmpresa < y.codigoEmpresa; });
    return out;
}

// Saves the mapping of one account of another company onto the account conta of the closing. The
// caller fills in company code and account number; the company name, the mapped key and, for a new
// row, the row key are set here.
void ConsolidationRules::gravaMapeamento(const ApuracaoConsolidada& a, qint64 conta, Mapeamento& m)
{
    if (m.automatico)
        throw Recusa(QStringLiteral("O mapeamento automático da própria conta não pode ser alterado!"));
    if (m.numeroConta <= 0) throw Recusa(kMapeamentoSemConta, QStringLiteral("CONTA"));
    // Checked on a change as well as on insert: a row moved onto the closing's company
    // would map the account onto itself twice.
    if (m.codigoEmpresa == a.empresa) throw Recusa(kMapeamentoEmpresaPropria, QStringLiteral("CODIGO_EMPRESA"));
    m.razaoSocial = exigeEmpresaMatriz(m.codigoEmpresa, QStringLiteral("CODIGO_EMPRESA")).razaoSocial;
    // This tests the closing's own account, the target of the mapping. The account on the other
    // company's side is tested by contaAnalitica in the next step.
    if (m_routines.POSSUI_FILHOS(conta) != 0) throw Recusa(kContaSintetica);
    // The number is searched in the chart of the mapped company, not in the closing's: the same
    // number can belong to different accounts in the two charts.
    const ContaEncontrada mapeada = contaAnalitica(m.codigoEmpresa, m.numeroConta, QStringLiteral("CONTA"));
    m.contaConsolidada = mapeada.chave;
    // The search covers the whole closing and does not filter on conta, so an account of another
    // company can feed one consolidated account at most. If account 310 of company 7 is mapped to
    // account A, mapping it to B as well is refused; otherwise its balance would belong to two
    // accounts.
    Query dup(m_c, QStringList{
                       "SELECT COUNT(*) FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA",
                       " WHERE ID_APURACAO_CONTABIL = :id AND CODIGO_EMPRESA = :empresa",
                       "   AND CONTA_CONSOLIDADA = :mapeada AND ID_ECD_CONTA_CONSOLIDADA <> :chave",
                   });
    dup.bind("id", a.id).bind("empresa", m.codigoEmpresa).bind("mapeada", m.contaConsolidada).bind("chave", m.id);
    if (dup.scalar().toLongLong() > 0)
        throw Recusa(QStringLiteral("A Conta informada já está mapeada nesta Apuração! Por favor, verifique!"),
                     QStringLiteral("CONTA"));
    emTransacao(a.id, [&] {
        if (m.id == 0) {
            const qint64 chave = nextKey(m_c, QStringLiteral("KORVO_FIS.SQ_ECD_CONTA_CONSOLIDADA"));
            Query q(m_c, QStringList{
                             "INSERT INTO KORVO_FIS.ECD_CONTA_CONSOLIDADA",
                             "  (ID_ECD_CONTA_CONSOLIDADA, ID_APURACAO_CONTABIL, CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA,",
                             "   CONTA_CONSOLIDADA)",
                             "VALUES (:chave, :id, :conta, :empresa, :mapeada)",
                         });
            q.bind("chave", chave).bind("id", a.id).bind("conta", conta).bind("empresa", m.codigoEmpresa);
            q.bind("mapeada", m.contaConsolidada).exec();
            m.id = chave;
        } else {
            // The consolidated account is not part of the UPDATE: editing changes which company
            // and account are mapped, while the row stays with the account it was created for.
            Query q(m_c, QStringList{
                             "UPDATE KORVO_FIS.ECD_CONTA_CONSOLIDADA SET CODIGO_EMPRESA = :empresa,",
                             "       CONTA_CONSOLIDADA = :mapeada WHERE ID_ECD_CONTA_CONSOLIDADA = :chave",
                         });
            q.bind("empresa", m.codigoEmpresa).bind("mapeada", m.contaConsolidada).bind("chave", m.id).exec();
        }
    });
}

void ConsolidationRules::excluiMapeamento(const Mapeamento& m)
{
    if (m.automatico)
        throw Recusa(QStringLiteral("O mapeamento automático da própria conta não pode ser excluído!"));
    // The method is not given a closing, so it is read from the stored row; emTransacao needs it
    // to check that this closing is still open.
    const qint64 apuracao =
        apuracaoDaLinha(QStringLiteral("ECD_CONTA_CONSOLIDADA"), QStringLiteral("ID_ECD_CONTA_CONSOLIDADA"), m.id);
    if (apuracao == 0) return;  // removed already
    emTransacao(apuracao, [&] {
        Query q(m_c, QStringList{"DELETE FROM KORVO_FIS.ECD_CONTA_CONSOLIDADA WHERE ID_ECD_CONTA_CONSOLIDADA = :chave"});
        q.bind("chave", m.id).exec();
    });
}

// Lists the eliminations of one account in the order of their keys. The participating company and
// the counterpart account are LEFT JOINed, so a row whose reference is missing still shows and can
// be removed.
std::vector<ValorEliminado> ConsolidationRules::valoresEliminados(qint64 idApuracao, qint64 conta) const
{
    Query q(m_c, QStringList{
                     "SELECT V.ID_ECD_VALOR_ELIMINADO, V.EMPRESA_PARTICIPANTE, V.CONTRA_PARTIDA, V.VALOR, V.TIPO,",
                     "       E.RAZAO_SOCIAL, C.CONTA, C.DESCRICAO",
                     "  FROM KORVO_FIS.ECD_VALOR_ELIMINADO V",
                     "  LEFT JOIN KORVO_FIS.EMPRESA E ON E.CODIGO_EMPRESA = V.EMPRESA_PARTICIPANTE",
                     "  LEFT JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = V.CONTRA_PARTIDA",
                     " WHERE V.ID_APURACAO_CONTABIL = :id AND V.CODIGO_CONTA_CONTABIL = :conta",
                     " ORDER BY V.ID_ECD_VALOR_ELIMINADO",
                 });
    q.bind("id", idApuracao).bind("conta", conta).open();
    std::vector<ValorEliminado> out;
    while (q.next()) {
        ValorEliminado v;
        v.id = q.integer(0);
        v.empresaParticipante = q.integer(1);
        v.contraPartida = q.integer(2);
        v.valor = Decimal::fromVariant(q.value(3), 2);
        v.tipo = q.text(4).trimmed();
        v.razaoSocial = q.text(5);
        v.numeroContraPartida = q.integer(6);
        v.descricaoContraPartida = q.text(7);
        out.push_back(v);
    }
    return out;
}

// Saves an amount to be eliminated from the account conta, with the company taking part and the
// counterpart account. The struct is completed on the way: name, counterpart key and description
// are looked up, and the type is normalised before it is tested and stored.
void ConsolidationRules::gravaValorEliminado(const ApuracaoConsolidada& a, qint64 conta, ValorEliminado& v)
{
    // Every field reaches K310 and K315: none may be missing.
    if (v.empresaParticipante <= 0)
        throw Recusa(QStringLiteral("É necessário informar a Empresa Participante! Por favor, verifique!"),
                     QStringLiteral("EMPRESA_PARTICIPANTE"));
    v.razaoSocial = exigeEmpresaMatriz(v.empresaParticipante, QStringLiteral("EMPRESA_PARTICIPANTE")).razaoSocial;
    if (v.numeroContraPartida <= 0)
        throw Recusa(QStringLiteral("É necessário informar a Contra Partida! Por favor, verifique!"),
                     QStringLiteral("CONTRA_PARTIDA"));
    // The counterpart is searched in the closing company's own chart, in contrast to
    // gravaMapeamento, which searches the other company's. Like a mapped account, it must be
    // active and without children.
    const ContaEncontrada contra = contaAnalitica(a.empresa, v.numeroContraPartida, QStringLiteral("CONTRA_PARTIDA"));
    v.contraPartida = contra.chave;
    v.descricaoContraPartida = contra.descricao;
    // The amount is stored without a sign and the direction is held in the type, so zero and
    // negative amounts are refused: a reduction is entered as a positive value with the opposite
    // letter.
    if (!v.valor || *v.valor <= Decimal(0))
        throw Recusa(QStringLiteral("É necessário informar um Valor maior que zero! Por favor, verifique!"),
                     QStringLiteral("VALOR"));
    // Done before the comparison so that an entry such as " d " is accepted and stored as D, the
    // form planoConsolidado compares against.
    v.tipo = v.tipo.trimmed().toUpper();
    if (v.tipo != QLatin1String("D") && v.tipo != QLatin1String("C"))
        throw Recusa(QStringLiteral("É necessário informar D ou C em D/C! Por favor, verifique!"), QStringLiteral("TIPO"));
    emTransacao(a.id, [&] {
        if (v.id == 0) {
            const qint64 chave = nextKey(m_c, QStringLiteral("KORVO_FIS.SQ_ECD_VALOR_ELIMINADO"));
            Query q(m_c, QStringList{
                             "INSERT INTO KORVO_FIS.ECD_VALOR_ELIMINADO",
                             "  (ID_ECD_VALOR_ELIMINADO, ID_APURACAO_CONTABIL, CODIGO_CONTA_CONTABIL,",
                             "   EMPRESA_PARTICIPANTE, CONTRA_PARTIDA, VALOR, TIPO)",
                             "VALUES (:chave, :id, :conta, :participante, :contra, :valor, :tipo)",
                         });
            q.bind("chave", chave).bind("id", a.id).bind("conta", conta);
            q.bind("participante", v.empresaParticipante).bind("contra", v.contraPartida);
            q.bind("valor", *v.valor).bind("tipo", v.tipo).exec();
            v.id = chave;
        } else {
            Query q(m_c, QStringList{
                             "UPDATE KORVO_FIS.ECD_VALOR_ELIMINADO SET EMPRESA_PARTICIPANTE = :participante,",
                             "       CONTRA_PARTIDA = :contra, VALOR = :valor, TIPO = :tipo",
                             " WHERE ID_ECD_VALOR_ELIMINADO = :chave",
                         });
            q.bind("participante", v.empresaParticipante).bind("contra", v.contraPartida);
            q.bind("valor", *v.valor).bind("tipo", v.tipo).bind("chave", v.id).exec();
        }
    });
}

void ConsolidationRules::excluiValorEliminado(const ValorEliminado& v)
{
    // As with mappings, the closing comes from the stored row, so the open check applies to the
    // closing that owns the value.
    const qint64 apuracao = apuracaoDaLinha(QStringLiteral("ECD_VALOR_ELIMINADO"), QStringLiteral("ID_ECD_VALOR_ELIMINADO"), v.id);
    if (apuracao == 0) return;  // removed already
    emTransacao(apuracao, [&] {
        Query q(m_c, QStringList{"DELETE FROM KORVO_FIS.ECD_VALOR_ELIMINADO WHERE ID_ECD_VALOR_ELIMINADO = :chave"});
        q.bind("chave", v.id).exec();
    });
}

// ---- header --------------------------------------------------------------------------------

QStringList ConsolidationRules::cnpjsFiliais(qint64 empresa) const
{
    Query q(m_c, QStringList{
                     "SELECT E.CGC, E.TIPO_PESSOA FROM KORVO_FIS.FILIAL F",
                     "  JOIN KORVO_FIS.EMPRESA E ON E.CODIGO_EMPRESA = F.CODIGO_EMPRESA_FILIAL",
                     " WHERE F.CODIGO_EMPRESA = :empresa AND E.CGC IS NOT NULL",
                     " ORDER BY E.CGC",
                 });
    q.bind("empresa", empresa).open();
    QStringList out;
    QSet<QString> vistos;
    while (q.next()) {
        const QString cgc = q.text(0);
        // Compares the raw number, before formatting, so two branches registered with the same one
        // appear once. The set is just for the lookup; the list keeps the query's order.
        if (vistos.contains(cgc)) continue;
        vistos.insert(cgc);
        // A person type of J is formatted as a CNPJ and any other type as a CPF, since a branch
        // may be registered under an individual's number.
        out << (q.text(1).trimmed() == QLatin1String("J") ? m_routines.FORMATA_CNPJ(cgc) : m_routines.FORMATA_CPF(cgc));
    }
    return out;
}

// ---- extemporaneous entries ---------------------------------------------------------------------

std::vector<LancamentoExtemporaneo> ConsolidationRules::lancamentosExtemporaneos(qint64 idApuracao) const
{
    Query q(m_c, QStringList{
                     "SELECT X.ID_LANCAMENTO_EXTEMPORANEO, L.ID_LANCAMENTO_CONTABIL, L.DATA, L.ORIGEM, L.SEQUENCIAL_DIA,",
                     "       H.CODIGO_HISTORICO, H.DESCRICAO, L.DOCUMENTO, L.COMPLEMENTO, L.VALOR, X.MOTIVO",
                     "  FROM KORVO_FIS.LANCAMENTO_EXTEMPORANEO X",
                     "  JOIN KORVO_FIS.LANCAMENTO_CONTABIL L ON L.ID_LANCAMENTO_CONTABIL = X.ID_LANCAMENTO_CONTABIL",
                     "  LEFT JOIN KORVO_FIS.HISTORICO H ON H.ID_HISTORICO = L.ID_HISTORICO",
                     " WHERE X.ID_APURACAO_CONTABIL = :id",
                     " ORDER BY L.DATA, X.ID_LANCAMENTO_EXTEMPORANEO",
                 });
    q.bind("id", idApuracao).open();
    std::vector<LancamentoExtemporaneo> out;
    while (q.next()) {
        LancamentoExtemporaneo l;
        l.id = q.integer(0);
        l.idLancamento = q.integer(1);
        l.data = q.date(2);
        l.origem = q.integer(3);
        // Kept as variants, so an entry without a sequence or history code stays empty and is not
        // shown as 0.
        l.sequencial = q.value(4);
        l.codigoHistorico = q.value(5);
        l.descricaoHistorico = q.text(6);
        l.documento = q.text(7);
        l.complemento = q.text(8);
        l.valor = Decimal::fromVariant(q.value(9), 2);
        l.motivo = q.text(10).left(500);
        out.push_back(l);
    }
    return out;
}

// Takes the key of the accounting entry, not that of the declaration. The fields are filled by
// position, so the SELECT columns, the indexes below and the member order of ItemLancamento must
// change together.
std::vector<ItemLancamento> ConsolidationRules::itensLancamento(qint64 idLancamento) const
{
    Query q(m_c, QStringList{
                     "SELECT I.TIPO, I.ID_FILIAL, I.CODIGO_OBJETO_CUSTO, C.CONTA, C.DESCRICAO, I.ORIGEM_ANALITICA,",
                     "       I.CODIGO_ANALITICO, I.VALOR",
                     "  FROM KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I",
                     "  JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = I.CODIGO_CONTA_CONTABIL",
                     " WHERE I.ID_LANCAMENTO_CONTABIL = :id",
                     " ORDER BY I.ID_ITEM_LANCAMENTO",
                 });
    q.bind("id", idLancamento).open();
    std::vector<ItemLancamento> out;
    while (q.next())
        out.push_back({q.text(0), q.value(1), q.value(2), q.integer(3), q.text(4), q.text(5), q.value(6),
                       Decimal::fromVariant(q.value(7), 2)});
    return out;
}

// Returns the message to show, or an empty string when the date is acceptable. For a closing that
// starts on 2024-01-01, 2023-12-31 passes and 2024-01-01 is refused. A date not filled in yet is
// not reported here, so the field can be checked while the user is still typing.
QString ConsolidationRules::validaDataInicialPesquisa(const QDate& inicio, const QDate& inicioApuracao)
{
    if (inicio.isValid() && inicioApuracao.isValid() && inicio >= inicioApuracao) return kDataInicialPesquisa;
    return {};
}

// Follows the same convention, and tests the order of the two dates before the limit of the
// closing. For a start of 2023-06-01 and a closing from 2024-01-01, an end of 2023-05-31 gives the
// first message, 2024-01-01 gives the second and 2023-12-31 passes.
QString ConsolidationRules::validaDataFinalPesquisa(const QDate& inicio, const QDate& fim, const QDate& inicioApuracao)
{
    if (!fim.isValid()) return {};
    if (inicio.isValid() && fim < inicio) return kDataFinalMenorQueInicial;
    if (inicioApuracao.isValid() && fim >= inicioApuracao) return kDataFinalPesquisa;
    return {};
}

// Offers the company's entries between two dates, both included, that no closing has declared yet.
// The NOT EXISTS does not look at the closing, so an entry declared by another one is hidden too.
// The period is taken as given: comparing it with the start of the closing is up to the caller and
// the two date checks above.
std::vector<LancamentoCandidato> ConsolidationRules::candidatos(qint64 empresa, const QDate& de, const QDate& ate) const
{
    Query q(m_c, QStringList{
                     "SELECT L.ID_LANCAMENTO_CONTABIL, L.DATA, L.DOCUMENTO, L.COMPLEMENTO, L.VALOR",
                     "  FROM KORVO_FIS.LANCAMENTO_CONTABIL L",
                     " WHERE L.CODIGO_EMPRESA = :empresa AND L.DATA BETWEEN :de AND :ate",
                     "   AND NOT EXISTS (SELECT 1 FROM KORVO_FIS.LANCAMENTO_EXTEMPORANEO X",
                     "                    WHERE X.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL)",
                     " ORDER BY L.DATA, L.ID_LANCAMENTO_CONTABIL",
                 });
    q.bind("empresa", empresa).bind("de", de).bind("ate", ate).open();
    std::vector<LancamentoCandidato> out;
    while (q.next())
        out.push_back({q.integer(0), q.date(1), q.text(2), q.text(3), Decimal::fromVariant(q.value(4), 2)});
    return out;
}

// Declares an entry as belonging late to this closing and returns the key of the new declaration.
// It repeats the search's conditions and adds the limit of the closing's start, so an id that did
// not come from the list is still checked.
qint64 ConsolidationRules::declaraExtemporaneo(const ApuracaoConsolidada& a, qint64 idLancamento, const QString& motivo)
{
    // Trimming is just for the test: a reason made of blanks is refused, and an accepted one is
    // stored as typed.
    if (motivo.trimmed().isEmpty())
        throw Recusa(QStringLiteral("É necessário informar o Motivo do Lançamento Extemporâneo! Por favor, verifique!"));
    // The entry must be one the search offers: the company's, before the closing, and
    // not declared by any closing yet.
    Query q(m_c, QStringList{
                     "SELECT COUNT(*) FROM KORVO_FIS.LANCAMENTO_CONTABIL L",
                     " WHERE L.ID_LANCAMENTO_CONTABIL = :lancamento AND L.CODIGO_EMPRESA = :empresa",
                     "   AND L.DATA < :inicio",
                     "   AND NOT EXISTS (SELECT 1 FROM KORVO_FIS.LANCAMENTO_EXTEMPORANEO X",
                     "                    WHERE X.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL)",
                 });
    q.bind("lancamento", idLancamento).bind("empresa", a.empresa).bind("inicio", a.inicio);
    // One message serves every failed condition: unknown entry, another company's entry, a date on
    // or after the start of the closing, or an entry already declared.
    if (q.scalar().toLongLong() == 0)
        throw Recusa(QStringLiteral("Lançamento não encontrado ou já declarado extemporâneo! Por favor, verifique!"));
    // Declared outside the lambda so that the key drawn inside the transaction can be returned
    // after it.
    qint64 chave = 0;
    emTransacao(a.id, [&] {
        chave = nextKey(m_c, QStringLiteral("KORVO_FIS.SQ_LANCAMENTO_EXTEMPORANEO"));
        Query i(m_c, QStringList{
                         "INSERT INTO KORVO_FIS.LANCAMENTO_EXTEMPORANEO",
                         "  (ID_LANCAMENTO_EXTEMPORANEO, ID_APURACAO_CONTABIL, ID_LANCAMENTO_CONTABIL, MOTIVO)",
                         "VALUES (:chave, :id, :lancamento, :motivo)",
                     });
        i.bind("chave", chave).bind("id", a.id).bind("lancamento", idLancamento).bind("motivo", motivo).exec();
    });
    return chave;
}

// Removes the declaration and leaves the accounting entry untouched. With the row gone, the NOT
// EXISTS tests no longer exclude the entry, so candidatos offers it again.
void ConsolidationRules::excluiExtemporaneo(qint64 id)
{
    const qint64 apuracao =
        apuracaoDaLinha(QStringLiteral("LANCAMENTO_EXTEMPORANEO"), QStringLiteral("ID_LANCAMENTO_EXTEMPORANEO"), id);
    if (apuracao == 0) return;  // removed already
    emTransacao(apuracao, [&] {
        Query q(m_c, QStringList{"DELETE FROM KORVO_FIS.LANCAMENTO_EXTEMPORANEO WHERE ID_LANCAMENTO_EXTEMPORANEO = :chave"});
        q.bind("chave", id).exec();
    });
}

// ---- search statements ---------------------------------------------------------------------

QString ConsolidationRules::sqlPesquisaEmpresas(qint64 excluida)
{
    return QStringLiteral(
               "SELECT B.\"Codigo Empresa\", B.\"Empresa\", B.\"Razão Social\" FROM ("
               "SELECT E.CODIGO_EMPRESA \"Codigo Empresa\", CAST(E.CODIGO_EMPRESA AS VARCHAR(20)) || ' - ' || "
               "E.RAZAO_SOCIAL \"Empresa\", E.RAZAO_SOCIAL \"Razão Social\" FROM KORVO_FIS.EMPRESA E "
               "JOIN KORVO.EMPRESAS_PERMITIDAS P ON P.CODIGO_EMPRESA = E.CODIGO_EMPRESA "
               "WHERE E.CODIGO_EMPRESA <> %1 AND %2) B")
        .arg(excluida)
        .arg(kMatriz);
}

// Same set of accounts as contasAtivas, including those with children, but without an order of its
// own.
QString ConsolidationRules::sqlPesquisaContas(qint64 empresa)
{
    return QStringLiteral(
               "SELECT B.\"Conta\", B.\"Descrição\", B.\"Classificação\" FROM ("
               "SELECT C.CONTA \"Conta\", C.DESCRICAO \"Descrição\", C.CLASSIFICACAO \"Classificação\" "
               "FROM KORVO_FIS.CONTA_CONTABIL C WHERE C.CODIGO_EMPRESA = %1 AND C.ATIVA = 1) B")
        .arg(empresa);
}

// Same set of entries as candidatos, as text. Both dates must be valid: an invalid QDate converts
// to an empty string, which would leave an empty literal in the BETWEEN.
QString ConsolidationRules::sqlPesquisaLancamentos(qint64 empresa, const QDate& de, const QDate& ate)
{
    return QStringLiteral(
               "SELECT B.\"ID\", B.\"Data\", B.\"Documento\", B.\"Complemento\", B.\"Valor\" FROM ("
               "SELECT L.ID_LANCAMENTO_CONTABIL \"ID\", L.DATA \"Data\", L.DOCUMENTO \"Documento\", "
               "L.COMPLEMENTO \"Complemento\", L.VALOR \"Valor\" FROM KORVO_FIS.LANCAMENTO_CONTABIL L "
               "WHERE L.CODIGO_EMPRESA = %1 AND L.DATA BETWEEN '%2' AND '%3' "
               "AND NOT EXISTS (SELECT 1 FROM KORVO_FIS.LANCAMENTO_EXTEMPORANEO X "
               "WHERE X.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL)) B")
        .arg(empresa)
        .arg(de.toString(Qt::ISODate), ate.toString(Qt::ISODate));
}

} // namespace closing
