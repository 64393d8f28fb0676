// The rules of an accounting closing without a window (closing::ClosingRules) and the
// files kept in a closing's row, on SQLite and PostgreSQL: a new closing's defaults and
// copy, the save's checks and derivations, the guards of delete, close and reopen, the
// delete of a closing's dependent rows, the guarded update of the stamps, and the
// streamed files.
#include "closing/closingrules.h"
#include "closing/storedfile.h"
#include "hostdb/routines.h"
#include "hostdb/schema.h"
#include "taxbooks/books.h"

#include "db/query.h"
#include "testdb.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace {

using closing::ClosingRules;
using closing::Recusa;

QDate d(int y, int m, int day) { return QDate(y, m, day); }

// Fixture that runs the rules against a real database. SetUp builds a schema with two companies
// and a dataset over the closings of company 1, wired to the same select, insert, update and
// delete statements as the list. A test stores closings with apuracao, edits a row of ds through
// f, and calls grava to run the checks made before a save. Writing the row takes three more steps:
// post, applyUpdates and commitUpdates.
class ClosingRulesTest : public testdb::EngineTest {
public:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A fatal assertion or a skip inside the base SetUp returns from that function alone, so
        // the state must be asked for here. Without this line the code below would go on to use a
        // connection that may not have been opened.
        if (HasFatalFailure() || IsSkipped()) return;
        hostdb::createSchema(connection());
        exec("INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'EMPRESA UM')");
        exec("INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (2, 'EMPRESA DOIS')");
        // The routines come first because the rules are built on a reference to them.
        routines = std::make_unique<hostdb::LocalRoutines>(connection());
        rules = std::make_unique<ClosingRules>(connection(), *routines);
        upd.setInsertSql(closing::sqlInsere());
        upd.setModifySql(closing::sqlAltera());
        upd.setDeleteSql(closing::sqlExclui());
        ds = std::make_unique<db::Dataset>(connection());
        ds->setSql(closing::sqlPrincipal());
        ds->setUpdateSql(&upd);
        closing::defineFields(*ds);
        // The dataset is prepared but left closed. Tests can therefore store closings first and
        // see them when ds is opened, either directly or through nova.
        ds->bind(QStringLiteral("EMPRESA"), 1);
    }

    void exec(const QString& sql, const QVariantMap& params = {})
    {
        db::Query q(connection(), sql);
        for (auto it = params.begin(); it != params.end(); ++it) q.bind(it.key(), it.value());
        q.exec();
    }
    // First value of the first row, used to look at the database itself rather than at what ds
    // holds in memory.
    QVariant valor(const QString& sql, const QVariantMap& params = {})
    {
        db::Query q(connection(), sql);
        for (auto it = params.begin(); it != params.end(); ++it) q.bind(it.key(), it.value());
        return q.scalar();
    }
    // A stored closing of company 1 (or another) with the given period and stamps.
    void apuracao(qint64 id, const QDate& inicio, const QDate& fim, const QDate& fechamento = {},
                  const QString& usuario = {}, qint64 empresa = 1)
    {
        // Missing end, closing date and user go in as NULL instead of an invalid date or an empty
        // text, since the guards tell open from closed by these stamps. The form of assessment is
        // fixed at 'A' (yearly); tests that need a quarterly closing update it to 'T'. Columns not
        // named here keep what the schema gives them.
        exec("INSERT INTO KORVO_FIS.APURACAO_CONTABIL (ID_APURACAO_CONTABIL, CODIGO_EMPRESA, DATA_INICIAL, DATA_FINAL,"
             " DATA_FECHAMENTO, USUARIO_FECHAMENTO, ECF_FORMA_APURACAO) VALUES (:id, :e, :i, :f, :df, :u, 'A')",
             {{"id", id}, {"e", empresa}, {"i", inicio}, {"f", fim.isValid() ? QVariant(fim) : QVariant()},
              {"df", fechamento.isValid() ? QVariant(fechamento) : QVariant()},
              {"u", usuario.isEmpty() ? QVariant() : QVariant(usuario)}});
    }
    // A new row filled as the list screen fills it.
    qint64 nova(qint64 id = 50)
    {
        // Opened on the first call alone, so nova can be repeated within a test once the previous
        // new row was cancelled or saved.
        if (!ds->isActive()) ds->open();
        ds->append();
        // Returns the id of the closing the answers were copied from, or 0 when the company has
        // none. The date and the user passed here are what the creation stamps must show.
        return rules->preencheNova(*ds, {id, 1, d(2026, 12, 15), QStringLiteral("KORVO")});
    }
    db::Field& f(const char* name) { return ds->fieldByName(QLatin1String(name)); }
    // Runs the checks and derivations of a save without posting the row, so a test can correct a
    // field and call it again. A refusal comes back as "message @column", a pass as an empty text.
    // The default argument sets the first flag to true, which the check for a legally responsible
    // signer needs, and has no receiver for warnings.
    QString grava(closing::Gravacao g = {true, false, {}})
    {
        try {
            rules->antesDeGravar(*ds, g);
        } catch (const Recusa& r) {
            // The " @" is added even when the refusal names no column, so a refusal cannot be
            // mistaken for the empty text of a pass.
            return r.message() + QStringLiteral(" @") + r.column();
        }
        return {};
    }
    // Sets up a row being closed that passes every closing check.
    void fechavel()
    {
        // Starts from the defaults and changes just what they lack for a close. The type "L" they
        // bring is refused together with real profit, hence "C", and the accountant's default
        // qualification 900 demands number, state and date of the CRC. The row is left in edit; a
        // caller in a loop must cancel it before the next call.
        nova();
        f("DATA_INICIAL").setValue(d(2023, 1, 1));
        f("DATA_FECHAMENTO").setValue(d(2024, 3, 1));
        f("ECF_CONTADOR_CRC").setValue(QStringLiteral("40321"));
        f("ECF_TIP_ESC_PRE").setValue(QStringLiteral("C"));
        f("ECF_CONTADOR_CRC_UF").setValue(QStringLiteral("PR"));
        f("ECF_CONTADOR_CRC_DATA").setValue(d(2025, 1, 1));
    }

    // Members are destroyed in reverse order of declaration. Keep routines above rules, which
    // refers to it, and upd above ds, which was given its address.
    std::unique_ptr<hostdb::LocalRoutines> routines;
    std::unique_ptr<ClosingRules> rules;
    db::UpdateSql upd;
    std::unique_ptr<db::Dataset> ds;
};

// Walks through the whole column list, so a default that is added, dropped or changed in the rules
// shows up here even when no one thought of that column.
TEST_P(ClosingRulesTest, FirstClosingGetsExactlyTheDefaults)
{
    // Were the company left out of the search for the previous closing, this row would be taken as
    // the source and nova would return 9 instead of 0.
    apuracao(9, d(2023, 1, 1), d(2023, 12, 31), {}, {}, 2);  // another company's
    EXPECT_EQ(nova(), 0);
    // Columns with a default of their own. A column that is neither here nor caught by the prefix
    // rule in the loop is expected to be empty.
    const QVariantMap esperado{
        {"ID_APURACAO_CONTABIL", 50}, {"CODIGO_EMPRESA", 1}, {"USUARIO_CRIACAO", "KORVO"},
        {"ECF_RETIFICADORA", "N"}, {"ECF_ECD_TIPO", 0}, {"ECF_SIT_ESPECIAL", 0}, {"ECF_IND_SIT_INI_PER", 0},
        {"ECF_CONTADOR_COD_QUALIF", 900}, {"ECF_PROCURADOR_COD_QUALIF", 309}, {"ECF_FORMA_TRIBUTACAO", 1},
        {"ECF_FORMA_APURACAO", "A"}, {"ECF_COD_QUALIF_PJ", "01"}, {"ECF_FORMA_TRIB_PER", "R"},
        {"ECF_MES_BAL_RED", "E"}, {"ECF_TIP_ESC_PRE", "L"}, {"ECF_IND_AVAL_ESTOQ", 1},
        {"ECD_FINALIDADE_ESCRITURACAO", 0}, {"ECF_IND_REC_RECEITA", 2}, {"ESCRITURACAO_CONSOLIDADA", 0},
        {"INDICADOR_MUDANCA_PLANO_CONTAS", 0}, {"INDICADOR_MODALIDADE_ECD", 0},
    };
    QStringList ns;
    for (const closing::Column& c : closing::columns()) {
        const QString n = c.name;
        // A name missing from the map gives an invalid QVariant, and the prefix rule then expects
        // "N" for text columns. The type matters: ECF_IND_QTE_SCP has the prefix but starts empty,
        // as checked at the end. Columns such as ECF_IND_AVAL_ESTOQ are found in the map and keep
        // the value given there.
        QVariant e = esperado.value(n);
        if (!e.isValid() && (n.startsWith(QLatin1String("ECF_OPT_")) || n.startsWith(QLatin1String("ECF_IND_"))
                             || n.startsWith(QLatin1String("IND_"))) && c.type == db::Field::Type::Text)
            e = QStringLiteral("N");
        // Compared as a date, which spares the test from depending on how a date field is written
        // as text.
        if (n == QLatin1String("DATA_CRIACAO")) {
            EXPECT_EQ(ds->fieldByName(n).asDate(), d(2026, 12, 15));
            continue;
        }
        // Qt treats a null and an empty QString as equal, so this comparison accepts either for a
        // column without default. The isNull checks after the loop are the stricter ones.
        const QString tem = ds->fieldByName(n).asString();
        EXPECT_EQ(tem, e.isValid() ? e.toString() : QString()) << n.toStdString();
        if (tem == QLatin1String("N")) ns << n;
    }
    // Every questionnaire column but ECF_DIF_FCONT starts "N" (and nothing else does).
    EXPECT_EQ(ns.size(), 3 + 1 + 25 + 3 + 7 + 1) << ns.join(u',').toStdString();  // + ECF_RETIFICADORA
    EXPECT_TRUE(f("ECF_DIF_FCONT").isNull());
    EXPECT_TRUE(f("ECF_IND_QTE_SCP").isNull());
}

TEST_P(ClosingRulesTest, SecondClosingCopiesExactlyTheCopiedColumnsOfTheLatestClosing)
{
    // The latest closing by start date (an undated closing with a higher id is no
    // candidate), with every column set to a value no default has, some left empty.
    apuracao(5, d(2021, 1, 1), d(2021, 12, 31));
    apuracao(7, d(2022, 1, 1), d(2022, 12, 31));
    exec("INSERT INTO KORVO_FIS.APURACAO_CONTABIL (ID_APURACAO_CONTABIL, CODIGO_EMPRESA) VALUES (8, 1)");
    QStringList sets;
    QVariantMap valores;
    for (const closing::Column& c : closing::columns()) {
        // Identity and dates stay as stored, because the start date is what makes closing 7 the
        // latest one. The form of assessment gets its own value 'T' further down and is checked by
        // itself.
        const QString n = c.name;
        if (n.startsWith(QLatin1String("ID_APURACAO")) || n == QLatin1String("CODIGO_EMPRESA") || n.startsWith(QLatin1String("DATA_"))
            || n == QLatin1String("ECF_FORMA_APURACAO"))
            continue;
        // One recognisable value per type. Among texts, ECF_CONTADOR_CRC_UF gets "S" because of
        // its ending, while ECF_TIP_ESC_PRE matches none of the conditions and gets "X"; neither
        // is a default.
        QVariant v;
        switch (c.type) {
        case db::Field::Type::Integer: v = 7; break;
        case db::Field::Type::Decimal: v = 12.5; break;
        case db::Field::Type::Date: v = d(2020, 2, 2); break;
        default: v = n.size() > 20 || n.startsWith(QLatin1String("ECF_I")) || n.startsWith(QLatin1String("IND_"))
                         || n.startsWith(QLatin1String("ECF_O")) || n.endsWith(QLatin1String("_UF"))
                             ? QStringLiteral("S")
                             : QStringLiteral("X");
        }
        // Two empty source columns with different expected results: the e-mail ends up empty in
        // the new row, whereas the attorney's qualification falls back to its default 309.
        if (n == QLatin1String("ECF_CONTADOR_EMAIL") || n == QLatin1String("ECF_PROCURADOR_COD_QUALIF")) v = QVariant();
        // arg replaces both places of %1, so the column name serves as its own parameter name and
        // the map can be bound by key afterwards.
        sets << QStringLiteral("%1 = :%1").arg(n);
        valores[n] = v;
    }
    db::Query up(connection(), QStringLiteral("UPDATE KORVO_FIS.APURACAO_CONTABIL SET %1 WHERE ID_APURACAO_CONTABIL = 7")
                                   .arg(sets.join(QStringLiteral(", "))));
    for (auto it = valores.begin(); it != valores.end(); ++it) up.bind(it.key(), it.value());
    up.exec();
    exec("UPDATE KORVO_FIS.APURACAO_CONTABIL SET ECF_FORMA_APURACAO = 'T' WHERE ID_APURACAO_CONTABIL = 7");

    // The returned id tells which closing served as source, before the single columns are looked
    // at.
    EXPECT_EQ(nova(), 7);
    for (const closing::Column& c : closing::columns()) {
        const QString n = c.name;
        if (!valores.contains(n)) continue;
        // The expectation follows the rules' own list of copied columns, so this loop checks that
        // the copy obeys the list. Whether the right columns are in the list is pinned by the
        // explicit checks after it.
        const bool copiada = closing::copiedColumns().contains(n);
        // Decimals need their own expected text: the field writes 12.5 with a decimal comma,
        // "12,5", while QVariant would give "12.5". Columns that are not copied are left to the
        // checks below.
        QString esperado;
        if (n == QLatin1String("ECF_PROCURADOR_COD_QUALIF")) esperado = QStringLiteral("309");  // empty there: kept
        else if (copiada) esperado = c.type == db::Field::Type::Decimal ? QStringLiteral("12,5") : valores[n].toString();
        else continue;
        EXPECT_EQ(ds->fieldByName(n).asString(), esperado) << n.toStdString();
    }
    EXPECT_EQ(f("ECF_FORMA_APURACAO").asString(), QStringLiteral("T"));
    EXPECT_TRUE(f("ECF_CONTADOR_EMAIL").isNull());  // an empty value is copied too
    // Not copied: names, CPF/CNPJ, period, and the answers the table marks so.
    for (const char* n : {"ECF_CONTADOR_NOME", "ECF_CONTADOR_CNPJ_CPF", "DATA_INICIAL", "ECD_HASH_ESCRITU_SUBSTITUIDA"})
        EXPECT_TRUE(f(n).isNull()) << n;
    // These three show their defaults again, not what closing 7 was given above, which proves that
    // they were left out of the copy.
    EXPECT_EQ(f("ECF_ECD_TIPO").asString(), QStringLiteral("0"));
    EXPECT_EQ(f("ECF_TIP_ESC_PRE").asString(), QStringLiteral("L"));
    EXPECT_EQ(f("ECF_IND_REC_RECEITA").asString(), QStringLiteral("2"));
    for (const char* n : {"ECF_IND_LUC_EXP", "ECF_IND_CAP_INF", "ECF_IND_POLO_AM"}) EXPECT_EQ(f(n).asString(), "N") << n;

    // A set attorney qualification is copied.
    ds->cancel();
    // The dataset is not read again after this update. That nova still finds 203 shows that the
    // source closing is read from the database and not from the rows in ds.
    exec("UPDATE KORVO_FIS.APURACAO_CONTABIL SET ECF_PROCURADOR_COD_QUALIF = 203 WHERE ID_APURACAO_CONTABIL = 7");
    nova(51);
    EXPECT_EQ(f("ECF_PROCURADOR_COD_QUALIF").asString(), QStringLiteral("203"));
}

// The period's end is derived on each save while the closing is open. Without a special situation
// it is 31 December of the start year. Situation 2 ends it on the day of the event and situation 9
// the day before: an event on 30/06/2023 gives 30/06 and 29/06.
TEST_P(ClosingRulesTest, DataFinalFollowsTheSpecialSituation)
{
    // All cases start on 15/03/2023. An event date that is not later than the start is ignored:
    // the end falls back to 31/12/2023 and the user is warned. The start day itself counts as too
    // early for situation 2 as well, although its period would not be reversed.
    struct Caso {
        int situacao;
        QDate dataSituacao;
        QDate fim;
        bool aviso;
    } casos[] = {
        {0, {}, d(2023, 12, 31), false},
        {9, d(2023, 6, 30), d(2023, 6, 29), false},
        {2, d(2023, 6, 30), d(2023, 6, 30), false},
        {2, d(2023, 3, 1), d(2023, 12, 31), true},   // before the start
        {9, d(2023, 3, 15), d(2023, 12, 31), true},  // on the start day: would end before it starts
        {2, d(2023, 3, 15), d(2023, 12, 31), true},
    };
    // One row goes through all the cases, so the end left by one case must be replaced by the next
    // instead of being kept because it is already filled.
    nova();
    for (const Caso& c : casos) {
        f("DATA_INICIAL").setValue(d(2023, 3, 15));
        f("ECF_SIT_ESPECIAL").setValue(c.situacao);
        f("ECD_DATA_SIT_ESP").setValue(c.dataSituacao.isValid() ? QVariant(c.dataSituacao) : QVariant());
        QStringList avisos;
        // The warning arrives through the callback and the save still passes; it is not a refusal.
        // Cases without a warning must leave the list empty, so a needless message fails too.
        EXPECT_EQ(grava({true, false, [&](const QString& t) { avisos << t; }}), QString());
        EXPECT_EQ(f("DATA_FINAL").asDate(), c.fim) << c.situacao << " " << c.dataSituacao.toString().toStdString();
        EXPECT_EQ(avisos, c.aviso ? QStringList{QStringLiteral("Data Situação Especial precisa ser maior que Data "
                                                                "Inicial! Por favor, verifique!")}
                                  : QStringList{});
    }
    // A closed closing keeps its end.
    f("DATA_FINAL").setValue(d(2023, 5, 5));
    // With the closing date set the end is no longer derived. Situation 0 alone would have turned
    // 05/05/2023 into 31/12/2023, as in the first case of the table.
    f("DATA_FECHAMENTO").setValue(d(2024, 1, 1));
    f("ECF_SIT_ESPECIAL").setValue(0);
    f("ECF_CONTADOR_COD_QUALIF").setValue(910);
    grava();
    EXPECT_EQ(f("DATA_FINAL").asDate(), d(2023, 5, 5));
}

// Breaks one thing at a time in a row that could be closed and expects the matching message and
// column. The texts are compared in full, including line breaks and spelling, so rewording a
// message in the rules means changing it here.
TEST_P(ClosingRulesTest, ClosingChecksRunOnlyWithDataFechamentoEachWithItsMessageAndFocus)
{
    const QString mes = QStringLiteral("ECF_MES_BAL_RED");
    const QString crc = QStringLiteral("O assinante da escrituração que estiver qualificado como Contador deverá ter os "
                                       "dados do CRC preenchidos.");
    // One way to spoil the row. The change is a function taking the fixture because the table is
    // built before the row exists; the fields are looked up when the case runs.
    struct Caso {
        std::function<void(ClosingRulesTest&)> muda;
        QString mensagem;
        QString foco;
        closing::Gravacao g{true, false, {}};
    };
    // The case without a change to the row differs in the first flag of Gravacao, now false like
    // the second, so no signer is legally responsible. Its refusal names no column, hence the
    // empty focus.
    const std::vector<Caso> casos = {
        {[](ClosingRulesTest& t) { t.f("ECF_MES_BAL_RED").clear(); },
         "Se Forma de Apuração igual \"Anual\" a forma de apuração da estivativa mensal deve ser informada!", mes},
        {[](ClosingRulesTest& t) { t.f("ECF_FORMA_APURACAO").setValue("T"); },
         "Se Forma de Apuração igual \"Trimestral\" a Forma de Apuração da Estivativa Mensal não deve ser informada!", mes},
        {[](ClosingRulesTest& t) { t.f("ECF_FORMA_TRIB_PER").setValue("P"); },
         "Se Forma de Apuração igual \"Anual\"\rForma de Tributação no Período diferente \"Real\" ou \"Real "
         "Estimativa\"\rForma de Apuração da Estimativa Mensal deve ser \"Fora do Período\"!",
         mes},
        {[](ClosingRulesTest& t) { t.f("ECF_MES_BAL_RED").setValue("X"); },
         "Se Forma de Apuração igual \"Anual\"\rForma de Tributação no Período igual \"Real\" ou \"Real "
         "Estimativa\"\rForma de Apuração da Estimativa Mensal deve ser \"Fora do Período\" ou \"Receita Bruta\" ou "
         "\"Balanço ou Balancete\"!",
         mes},
        {[](ClosingRulesTest&) {}, "Um dos assinantes deve ser o Responsável Legal pela Apuração", "", {false, false, {}}},
        // A CRC missing an item names it and its block, and its editor takes the focus.
        {[](ClosingRulesTest& t) { t.f("ECF_PROCURADOR_COD_QUALIF").setValue(900); },
         crc + "\nFalta preencher: CRC (bloco \"Procurador / Diretor\").", "ECF_PROCURADOR_CRC"},
        {[](ClosingRulesTest& t) { t.f("ECF_CONTADOR_CRC_UF").clear(); },
         crc + "\nFalta preencher: UF do CRC (bloco \"Contador\").", "ECF_CONTADOR_CRC_UF"},
        {[](ClosingRulesTest& t) { t.f("ECF_CONTADOR_CRC_DATA").clear(); },
         crc + "\nFalta preencher: Validade CRC (bloco \"Contador\").", "ECF_CONTADOR_CRC_DATA"},
        {[](ClosingRulesTest& t) { t.f("ECD_FINALIDADE_ESCRITURACAO").setValue(1); t.f("CODIGO_MOTIVO_SUBSTITUICAO").setValue("001"); },
         "A qualificação do responsável pelo termo de verificação para fins de substituição da ECD não foi informado.",
         "ID_ECD_RESP_TERMO_COD_QUALIF"},
        {[](ClosingRulesTest& t) {
             // Builds on the case before it: with the qualification filled in, the check moves on
             // to that person's CRC data and stops at the first missing item, the number.
             t.f("ECD_FINALIDADE_ESCRITURACAO").setValue(1);
             t.f("CODIGO_MOTIVO_SUBSTITUICAO").setValue("001");
             t.f("ECD_RESP_TERMO_COD_QUALIF").setValue(910);
         },
         "O responsável pelo termo de verificação para fins de substituição da ECD deverá ter os dados do CRC "
         "preenchidos.\nFalta preencher: CRC (bloco \"Responsável pelo Termo\").",
         "ECD_RESP_TERMO_CRC"},
    };
    for (size_t i = 0; i < casos.size(); ++i) {
        // The row is never posted and is cancelled at the end of the loop, so the same id 50 can
        // be used again in the next case.
        fechavel();
        casos[i].muda(*this);
        EXPECT_EQ(grava(casos[i].g), casos[i].mensagem + " @" + casos[i].foco) << "case " << i;
        // The same row while open saves: the closing checks do not run.
        f("DATA_FECHAMENTO").clear();
        // Same answers, same flags, but no closing date. This shows that the refusal belongs to
        // the close and that a user may save an unfinished closing.
        EXPECT_EQ(grava(casos[i].g), QString()) << "open, case " << i;
        ds->cancel();
    }
    // Control case: the untouched row passes, so the refusals above come from the single change
    // made in each case and not from the setup.
    fechavel();
    EXPECT_EQ(grava(), QString());

    // The qualification chosen in the lookup counts: a counter chosen as 309 loses the
    // CRC data on this save, and a closing of such a row passes the CRC check.
    ds->cancel();
    fechavel();
    // The lookup field holds the row's id in the view, not the code 309, so the id must be looked
    // up first.
    const QVariant id309 = valor("SELECT ID_ECF_COD_QUALIFICACAO FROM KORVO_FIS.V_ECF_COD_QUALIFICACAO WHERE CODIGO = 309");
    ASSERT_TRUE(id309.isValid());
    f("ID_ECF_COD_QUALIFICACAO").setValue(id309);
    // The missing state would be refused while the accountant is still 900, as the table above
    // shows. That the save passes proves that the code is derived from the lookup before the CRC
    // check runs.
    f("ECF_CONTADOR_CRC_UF").clear();
    EXPECT_EQ(grava(), QString());
    EXPECT_EQ(f("ECF_CONTADOR_COD_QUALIF").asString(), QStringLiteral("309"));
    EXPECT_TRUE(f("ECF_CONTADOR_CRC").isNull());
    // The attorney has the qualification 309 by default and the accountant now has it too. The
    // marks still follow the flags passed to the save, {true, false}: "S" for the accountant and
    // "N" for the attorney.
    EXPECT_EQ(f("ECF_CONTADOR_RESP_LEGAL").asString(), QStringLiteral("S"));
    EXPECT_EQ(f("ECF_PROCURADOR_RESP_LEGAL").asString(), QStringLiteral("N"));
}

// The ECF taxation parameters that the ECF's validation program refuses together, and a
// CRC number that cannot form the certificate number "UF/ano/número": refused when the
// closing is closed, each with its message and focus; the sound combination passes.
TEST_P(ClosingRulesTest, ClosingRefusesTaxationParametersTheEcfRefuses)
{
    // Two cases end in this refusal. The text carries the focus after the "@" because the expected
    // result here is the complete return of grava.
    const QString plano = QStringLiteral("O Plano de Contas Referencial informado não corresponde à Forma de Tributação "
                                         "da apuração. Por favor, verifique! @CODIGO_PLANO_REFERENCIAL");
    // The values are laid over the row made by fechavel. An invalid QVariant in the map means that
    // the field is emptied, not that it is left alone.
    struct Caso {
        QVariantMap valores;
        QString resultado;  // empty: saved
    };
    // Cases with a quarterly assessment 'T' also empty ECF_MES_BAL_RED, and a yearly case with the
    // period "P" sets it to "0"; otherwise the check of the monthly estimate would refuse first.
    // The REFIS cases vary one condition around the accepted one: yearly with REFIS passes for
    // taxation 3, the same without REFIS is refused, and so is a quarterly closing of taxation 4
    // with REFIS.
    const std::vector<Caso> casos = {
        {{{"ECF_TIP_ESC_PRE", "L"}},
         "A Escrituração \"Livro Caixa\" só se aplica ao lucro presumido, arbitrado, imune ou isento: com a Forma de "
         "Tributação do lucro real a escrituração é \"Contábil\"! @ECF_TIP_ESC_PRE"},
        {{{"ECF_TIP_ESC_PRE", "L"}, {"ECF_FORMA_TRIBUTACAO", 5}, {"ECF_FORMA_APURACAO", "T"},
          {"ECF_FORMA_TRIB_PER", "P"}, {"ECF_MES_BAL_RED", QVariant()}},
         ""},
        // The period's form of taxation the ECF accepts for each form of taxation
        // (REGRA_TRIBUT_INVALIDA): the real profit is "Real", with its monthly estimates
        // in MES_BAL_RED; "Real Estimativa" only for presumed-and-real under REFIS, yearly.
        {{{"ECF_FORMA_TRIB_PER", "E"}},
         "A Forma de Tributação no Período \"Real Estimativa\" não é aceita pela ECF com esta Forma de Tributação: "
         "informe \"Não Informado\" ou \"Real\"! @ECF_FORMA_TRIB_PER"},
        {{{"ECF_FORMA_TRIB_PER", "R"}, {"ECF_MES_BAL_RED", "B"}}, ""},
        {{{"ECF_IND_OP_EXT", "N"}, {"ECF_IND_OP_VINC", "S"}},
         "Operações com pessoa vinculada no exterior são operações com o exterior: com \"Operações com o Exterior\" "
         "igual a \"Não\", as operações com pessoa vinculada também são \"Não\"! @ECF_IND_OP_VINC"},
        {{{"ECF_IND_OP_EXT", "S"}, {"ECF_IND_OP_VINC", "S"}}, ""},
        {{{"ECF_FORMA_TRIB_PER", "P"}, {"ECF_FORMA_TRIBUTACAO", 2}, {"ECF_MES_BAL_RED", "0"}},
         "A Forma de Tributação no Período \"Presumido\" não é aceita pela ECF com esta Forma de Tributação: "
         "informe \"Não Informado\" ou \"Real\" ou \"Arbitrado\"! @ECF_FORMA_TRIB_PER"},
        {{{"ECF_FORMA_TRIB_PER", "E"}, {"ECF_FORMA_TRIBUTACAO", 3}, {"ECF_OPT_REFIS", "S"}, {"ECF_TIP_ESC_PRE", "C"}}, ""},
        {{{"ECF_FORMA_TRIB_PER", "E"}, {"ECF_FORMA_TRIBUTACAO", 3}, {"ECF_OPT_REFIS", "N"}, {"ECF_TIP_ESC_PRE", "C"}},
         "A Forma de Tributação no Período \"Real Estimativa\" não é aceita pela ECF com esta Forma de Tributação, "
         "Forma de Apuração e opção pelo REFIS: informe \"Não Informado\" ou \"Presumido\" ou \"Real\"! "
         "@ECF_FORMA_TRIB_PER"},
        {{{"ECF_FORMA_APURACAO", "T"}, {"ECF_FORMA_TRIB_PER", "E"}, {"ECF_MES_BAL_RED", QVariant()},
          {"ECF_FORMA_TRIBUTACAO", 4}, {"ECF_OPT_REFIS", "S"}, {"ECF_TIP_ESC_PRE", "C"}},
         "A Forma de Tributação no Período \"Real Estimativa\" não é aceita pela ECF com esta Forma de Tributação, "
         "Forma de Apuração e opção pelo REFIS: informe \"Não Informado\" ou \"Arbitrado\" ou \"Real\" ou "
         "\"Presumido\"! @ECF_FORMA_TRIB_PER"},
        {{{"ECF_FORMA_APURACAO", "T"}, {"ECF_FORMA_TRIB_PER", "R"}, {"ECF_MES_BAL_RED", QVariant()}}, ""},
        {{{"CODIGO_PLANO_REFERENCIAL", 2}}, plano},  // presumed-profit chart, real profit
        {{{"CODIGO_PLANO_REFERENCIAL", 3}}, ""},     // financial institutions, real profit
        {{{"CODIGO_PLANO_REFERENCIAL", 1}, {"ECF_FORMA_TRIBUTACAO", 5}, {"ECF_FORMA_APURACAO", "T"},
          {"ECF_FORMA_TRIB_PER", "P"}, {"ECF_MES_BAL_RED", QVariant()}},
         plano},
        {{{"CODIGO_PLANO_REFERENCIAL", 1}, {"ECF_FORMA_TRIBUTACAO", 3}}, ""},  // presumed and real: either chart
        // Immune and exempt entities answer neither the assessment nor the periods' forms.
        {{{"CODIGO_PLANO_REFERENCIAL", 5}, {"ECF_FORMA_TRIBUTACAO", 8}, {"ECF_FORMA_APURACAO", QVariant()},
          {"ECF_FORMA_TRIB_PER", QVariant()}, {"ECF_MES_BAL_RED", QVariant()}},
         ""},
        {{{"CODIGO_PLANO_REFERENCIAL", 5}, {"ECF_FORMA_TRIBUTACAO", 8}},
         "A Forma de Tributação no Período não se aplica a entidades imunes ou isentas: deixe-a em branco! "
         "@ECF_FORMA_TRIB_PER"},
        {{{"ECF_CONTADOR_CRC", "1SP107919"}},
         "O número do CRC \"1SP107919\" deve ter só algarismos: ele forma o número da certidão de regularidade "
         "profissional (UF/ano/número). Por favor, verifique! @ECF_CONTADOR_CRC"},
        {{{"ECF_PROCURADOR_COD_QUALIF", 900}, {"ECF_PROCURADOR_CRC", "PR-77"}, {"ECF_PROCURADOR_CRC_UF", "PR"},
          {"ECF_PROCURADOR_CRC_DATA", d(2025, 1, 1)}},
         "O número do CRC \"PR-77\" deve ter só algarismos: ele forma o número da certidão de regularidade "
         "profissional (UF/ano/número). Por favor, verifique! @ECF_PROCURADOR_CRC"},
        {{{"ECF_PROCURADOR_COD_QUALIF", 203}, {"ECF_PROCURADOR_CRC", "PR-77"}}, ""},  // no accountant: CRC emptied
    };
    for (size_t i = 0; i < casos.size(); ++i) {
        fechavel();
        // The map is walked in key order, not in the order written in the table. This does no
        // harm, since the answers are judged together when grava runs.
        for (auto it = casos[i].valores.begin(); it != casos[i].valores.end(); ++it) {
            if (it.value().isValid()) f(it.key().toLatin1().constData()).setValue(it.value());
            else f(it.key().toLatin1().constData()).clear();
        }
        // The second call of grava stands in the failure message, which googletest evaluates only
        // when the comparison fails. On a pass the row goes through the checks once here.
        EXPECT_EQ(grava(), casos[i].resultado) << "case " << i << ": " << grava().toStdString();
        f("DATA_FECHAMENTO").clear();  // an open closing keeps its answers
        EXPECT_EQ(grava(), QString()) << "open, case " << i;
        ds->cancel();
    }
}

// The closing date stays empty throughout, so these are the checks that hold for an open closing
// too. Each step repairs what the previous one was refused for and so uncovers the next refusal.
TEST_P(ClosingRulesTest, SaveRefusalsOutsideTheClosingChecks)
{
    apuracao(7, d(2022, 1, 1), d(2022, 12, 31));
    nova();
    EXPECT_EQ(grava(), QStringLiteral("ATENÇÃO! Informe a data inicial. @DATA_INICIAL"));
    // The end is derived before periods are compared: a start on 01/07/2022 gives 01/07 to
    // 31/12/2022, which lies inside closing 7. Starting on 01/01/2023 leaves no day in common.
    f("DATA_INICIAL").setValue(d(2022, 7, 1));
    EXPECT_EQ(grava(), QStringLiteral("O período informado coincide com o da apuração 7 (01/01/2022 a 31/12/2022) da "
                                      "mesma empresa. Por favor, verifique! @DATA_INICIAL"));
    f("DATA_INICIAL").setValue(d(2023, 1, 1));
    f("ECD_FINALIDADE_ESCRITURACAO").setValue(1);  // substitute, layout 9.00, no reason
    EXPECT_EQ(grava(), QStringLiteral("O Motivo Substituição da ECD deve ser prenchido para os casos de Finalidade "
                                      "Escrituração Substituta e versão 7.00 do Layout. @CODIGO_MOTIVO_SUBSTITUICAO"));
    // Whatever the reason 099 stands for, it fills the field and so satisfies the check just seen.
    // The next refusal concerns the tax benefits: a "Sim" in the leading question needs at least
    // one "Sim" among those that follow.
    f("CODIGO_MOTIVO_SUBSTITUICAO").setValue(QStringLiteral("099"));
    f("ECF_IND_PJ_HAB").setValue(QStringLiteral("S"));
    EXPECT_EQ(grava(), QStringLiteral("O campo \"") + closing::kPerguntaPjHab
                           + QStringLiteral("\"\restá valendo 'Sim' e neste caso é necessário que ao menos um dos "
                                            "próximos campos da mesma aba esteja valendo 'Sim' também! @"));
    // One positive answer is enough; the other benefit questions keep their "N".
    f("IND_RETID").setValue(QStringLiteral("S"));
    EXPECT_EQ(grava(), QString());
    // Saved through the list's statements.
    ds->post();
    // Up to here the row existed in the dataset alone. This runs the insert statement and lets the
    // database confirm that the derived end is part of what the list writes, not just of what it
    // shows.
    ds->applyUpdates();
    ds->commitUpdates();
    // Ten characters hold the date as yyyy-MM-dd; cutting there makes the check independent of a
    // time part that an engine may add.
    EXPECT_EQ(valor("SELECT DATA_FINAL FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = 50").toString().left(10),
              QStringLiteral("2023-12-31"));
}

// The guards ask the database, not a dataset: ds is not even opened here. Five closings cover the
// states open, closed, half-stamped and belonging to another company.
TEST_P(ClosingRulesTest, CloseAndReopenGuardsReadTheStoredRows)
{
    apuracao(1, d(2022, 1, 1), d(2022, 12, 31));                                  // open
    apuracao(2, d(2023, 1, 1), d(2023, 12, 31));                                  // open
    apuracao(3, d(2024, 1, 1), d(2024, 12, 31), d(2025, 2, 1), "KORVO");          // closed
    apuracao(4, d(2021, 1, 1), d(2021, 12, 31), d(2022, 2, 1));                   // half-stamped
    apuracao(5, d(2025, 1, 1), d(2025, 12, 31), {}, {}, 2);                       // other company
    // Closing 1, of 2022, is still open and lies before closing 2, so it stands in the way of
    // closing 2.
    EXPECT_TRUE(rules->ExisteApuracaoAnterior(1, 2, d(2023, 1, 1)));
    // Closing 4, of 2021, does come earlier, but it carries a closing date and so does not count
    // as an earlier open one. The user stamp it lacks matters for ApuracaoFechada, checked below.
    EXPECT_FALSE(rules->ExisteApuracaoAnterior(1, 1, d(2022, 1, 1)));
    // A closing not stored yet is judged by the period it would close.
    EXPECT_TRUE(rules->ExisteApuracaoAnterior(1, 50, d(2026, 1, 1)));
    // Company 2 has just closing 5, which starts on the very date asked about and so is not
    // earlier. The open closings of company 1 must not count.
    EXPECT_FALSE(rules->ExisteApuracaoAnterior(2, 50, d(2025, 1, 1)));
    // For a reopening the question is turned round: closing 3, of 2024, follows closing 2. The
    // line after it asks the same for closing 3, where the one later period belongs to company 2.
    EXPECT_TRUE(rules->ExisteApuracaoPosterior(1, 2, d(2023, 12, 31)));
    EXPECT_FALSE(rules->ExisteApuracaoPosterior(1, 3, d(2024, 12, 31)));
    EXPECT_TRUE(rules->ApuracaoFechada(3));
    EXPECT_FALSE(rules->ApuracaoFechada(4));  // only one stamp: open for the screen
    // The two guards treat a half-stamped closing differently on purpose of their use: both stamps
    // are needed to count as closed, while a single one is enough to refuse a delete.
    EXPECT_TRUE(rules->exclusaoRecusada(4));  // but it cannot be deleted
    EXPECT_FALSE(rules->exclusaoRecusada(1));
}

// The list read a closing open; another user closes it; the delete statement of the list
// then finds no row to delete, and the closing stays.
TEST_P(ClosingRulesTest, DeleteStatementSparesAClosingClosedSinceItWasRead)
{
    apuracao(2, d(2023, 1, 1), d(2023, 12, 31));
    ds->open();
    ASSERT_TRUE(ds->locate(QStringLiteral("ID_APURACAO_CONTABIL"), 2));
    // A second connection plays the other user. Going through connection() would not show that the
    // protection holds between sessions.
    auto outra = database().openAnother();
    db::Query(*outra, QStringLiteral("UPDATE KORVO_FIS.APURACAO_CONTABIL SET DATA_FECHAMENTO = CURRENT_DATE,"
                                     " USUARIO_FECHAMENTO = 'ANA' WHERE ID_APURACAO_CONTABIL = 2"))
        .exec();
    EXPECT_TRUE(rules->exclusaoRecusada(2));
    // This marks the row as deleted in the dataset; the statement reaches the database with
    // applyUpdates below.
    ds->remove();
    QString erro;
    try {
        // The exception leaves this block before the commit, and a transaction destroyed without
        // one is rolled back.
        db::Transaction t(connection());
        ds->applyUpdates();
        t.commit();
    } catch (const korvo::Error& e) {
        erro = e.message();
    }
    EXPECT_EQ(erro, QStringLiteral("O registro não foi encontrado para a exclusão: foi alterado ou excluído por outro "
                                   "usuário."));
    // The message alone would not prove that the row survived, so the table is counted as well.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = 2").toLongLong(), 1);
}

// Fills the tables that refer to a closing for two closings alike and deletes one. Closing 2 is
// the control that shows whether the deletion reaches too far.
TEST_P(ClosingRulesTest, DeletingAClosingLeavesNoRowPointingToIt)
{
    apuracao(1, d(2023, 1, 1), d(2023, 12, 31));
    apuracao(2, d(2024, 1, 1), d(2024, 12, 31));
    // Account, history and entry are shared parents that the dependent rows below refer to; they
    // belong to no closing and are not part of what is deleted.
    exec("INSERT INTO KORVO_FIS.CONTA_CONTABIL (CODIGO_CONTA_CONTABIL, CODIGO_EMPRESA, CONTA, CLASSIFICACAO, DESCRICAO,"
         " GRUPO_CONTAS, ATIVA) VALUES (10, 1, 10, '1', 'ATIVO', 1, 1)");
    exec("INSERT INTO KORVO_FIS.HISTORICO (ID_HISTORICO, CODIGO_HISTORICO, DESCRICAO, TIPO, PERMITE_PARTIDA_SIMPLES)"
         " VALUES (1, 1, 'H', 'A', 0)");
    exec("INSERT INTO KORVO_FIS.LANCAMENTO_CONTABIL (ID_LANCAMENTO_CONTABIL, CODIGO_EMPRESA, DATA, ORIGEM, ID_HISTORICO, VALOR)"
         " VALUES (77, 1, :d, 1, 1, 10)",
         {{"d", d(2023, 5, 5)}});
    for (qint64 id : {1, 2}) {
        routines->InserePeriodosLalur(id, 0, {});
        routines->InserePeriodosLacs(id, 1, {});
        routines->INSERE_PERIODOS_L210(id, 0, {});
        // The key is derived from the closing: account 100 belongs to closing 1 and 200 to closing
        // 2. The line inserted after the loop relies on the 100.
        exec("INSERT INTO KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB (ID_LALUR_CONTAS_PARTEB, ID_APURACAO_CONTABIL, CODIGO_CONTA,"
             " DESCRICAO, TIPO_TRIBUTO) VALUES (:k, :id, 'B1', 'CONTA B', 'I')",
             {{"k", id * 100}, {"id", id}});
        exec("INSERT INTO KORVO_FIS.ECD_EMPRESA_CONSOLIDADA (ID_ECD_EMPRESA_CONSOLIDADA, ID_APURACAO_CONTABIL, CODIGO_EMPRESA)"
             " VALUES (:id, :id, 2)",
             {{"id", id}});
        exec("INSERT INTO KORVO_FIS.ECD_VALOR_ELIMINADO (ID_ECD_VALOR_ELIMINADO, ID_APURACAO_CONTABIL, CODIGO_CONTA_CONTABIL,"
             " EMPRESA_PARTICIPANTE, CONTRA_PARTIDA, VALOR, TIPO) VALUES (:id, :id, 10, 2, 10, 5, 'D')",
             {{"id", id}});
    }
    // A line of closing 2 on a part B account of closing 1, and closing 1's entries.
    exec("INSERT INTO KORVO_FIS.APURACAO_LALUR_LANC_PARTEB (ID_APURACAO_LALUR_LANC_PARTEB, ID_APURACAO_LALUR,"
         " ID_APURACAO_LALUR_C_PARTEB, VALOR) SELECT 1, MIN(ID_APURACAO_LALUR), 100, 3 FROM KORVO_FIS.APURACAO_LALUR"
         " WHERE ID_APURACAO_CONTABIL = 2");
    exec("INSERT INTO KORVO_FIS.LANCAMENTO_EXTEMPORANEO (ID_LANCAMENTO_EXTEMPORANEO, ID_APURACAO_CONTABIL,"
         " ID_LANCAMENTO_CONTABIL) VALUES (1, 1, 77)");
    // Two levels below the closing: the account row hangs on a LALUR row of closing 1, and the
    // entry after it hangs on that account row. The entry has no closing id of its own, so it must
    // be found through its parents, and be deleted before them.
    exec("INSERT INTO KORVO_FIS.APURACAO_LALUR_CONTAS (ID_APURACAO_LALUR_CONTAS, ID_APURACAO_LALUR, CODIGO_CONTA_CONTABIL)"
         " SELECT 1, MIN(ID_APURACAO_LALUR), 10 FROM KORVO_FIS.APURACAO_LALUR WHERE ID_APURACAO_CONTABIL = 1");
    exec("INSERT INTO KORVO_FIS.APURACAO_LALUR_LANCAMENTOS (ID_APURACAO_LALUR_LANCAMENTOS, ID_APURACAO_LALUR_CONTAS,"
         " NUMERO_LANCAMENTO) VALUES (1, 1, 77)");
    // Adds up the rows of seven tables that carry the closing's id. A sum of 0 therefore means
    // that none of the seven kept a row; tables without that column are counted separately at the
    // end.
    const auto linhas = [&](qint64 id) {
        qint64 n = 0;
        for (const char* t : {"APURACAO_LALUR", "APURACAO_LACS", "APURACAO_L210", "APURACAO_LALUR_CONTAS_PARTEB",
                              "ECD_EMPRESA_CONSOLIDADA", "ECD_VALOR_ELIMINADO", "LANCAMENTO_EXTEMPORANEO"})
            n += valor(QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.%1 WHERE ID_APURACAO_CONTABIL = :id").arg(t), {{"id", id}})
                     .toLongLong();
        return n;
    };
    ASSERT_GT(linhas(1), 0);
    // Taken before the deletion, to be compared with the count afterwards.
    const qint64 deOutra = linhas(2);

    // In the delete's transaction: a failure after the dependents went brings them back.
    {
        // No commit in this block: leaving it rolls back, and the rows must be there again.
        // apagaDependentes therefore must not commit by itself or work on another connection.
        db::Transaction t(connection());
        rules->apagaDependentes(1);
        EXPECT_EQ(linhas(1), 0);
    }
    EXPECT_GT(linhas(1), 0);
    {
        db::Transaction t(connection());
        rules->apagaDependentes(1);
        // The dependents are gone by now, so the closing can be deleted without leaving rows that
        // point to it. Both steps share one transaction, so either both take effect or neither
        // does.
        exec("DELETE FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = 1");
        t.commit();
    }
    EXPECT_EQ(linhas(1), 0);
    // This line sat on a LALUR row of closing 2 but pointed to part B account 100 of closing 1. It
    // has to go with the account, although it is reached through another closing.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_LANC_PARTEB WHERE ID_APURACAO_LALUR_C_PARTEB = 100")
                  .toLongLong(),
              0);
    EXPECT_EQ(valor("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_LANCAMENTOS").toLongLong(), 0);
    // The line on account 100 is not among the counted tables, so its removal does not disturb
    // this comparison.
    EXPECT_EQ(linhas(2), deOutra);  // the other closing keeps its rows
}

// Here exigeNaoAlteradaPorOutro is left out, so the refusal has to come from the update statement
// itself, which is the last guard if a caller skips the check.
TEST_P(ClosingRulesTest, StaleRowCannotReopenOrRestampAClosingChangedElsewhere)
{
    apuracao(2, d(2023, 1, 1), d(2023, 12, 31), d(2024, 2, 1), "ANA");
    ds->open();
    ASSERT_TRUE(ds->locate(QStringLiteral("ID_APURACAO_CONTABIL"), 2));
    // Another screen reopens it and closes it again on another day.
    auto outra = database().openAnother();
    // The database now has both stamps empty, while ds still holds 01/02/2024 and ANA from its
    // earlier read.
    db::Query(*outra, QStringLiteral("UPDATE KORVO_FIS.APURACAO_CONTABIL SET DATA_FECHAMENTO = NULL, "
                                     "USUARIO_FECHAMENTO = NULL WHERE ID_APURACAO_CONTABIL = 2"))
        .exec();
    EXPECT_TRUE(rules->alteradaPorOutro(*ds));
    ds->edit();
    // The new values equal what is stored by now. The update must fail all the same, because it is
    // the stamps as read that no longer match.
    f("DATA_FECHAMENTO").clear();  // the stale screen reopens
    f("USUARIO_FECHAMENTO").clear();
    ds->post();
    try {
        ds->applyUpdates();
        // Reached only if no exception was thrown; without it a stale update that went through
        // would pass unnoticed.
        ADD_FAILURE() << "stale update applied";
    } catch (const korvo::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("alterado ou excluído por outro usuário"))) << e.message().toStdString();
    }
    // The refused change is still pending in the dataset. It is dropped before the refresh so that
    // the row can be read again and edited from its stored state.
    ds->cancelUpdates();
    // The same row read afresh saves.
    ds->refresh();
    ASSERT_TRUE(ds->locate(QStringLiteral("ID_APURACAO_CONTABIL"), 2));
    EXPECT_FALSE(rules->alteradaPorOutro(*ds));
    ds->edit();
    f("DATA_FECHAMENTO").setValue(d(2024, 3, 3));
    f("USUARIO_FECHAMENTO").setValue(QStringLiteral("BIA"));
    ds->post();
    ds->applyUpdates();
    ds->commitUpdates();
    EXPECT_EQ(valor("SELECT USUARIO_FECHAMENTO FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = 2").toString(),
              QStringLiteral("BIA"));
}

// Two users edit the same closing: whatever column the other changed, the second save is
// refused with the framework's message, and a row saved and read back is not taken for a
// changed one (amounts, dates, texts and the benefit answers read as "N").
TEST_P(ClosingRulesTest, ARowChangedElsewhereInAnyColumnIsNotWrittenOver)
{
    apuracao(2, d(2023, 1, 1), d(2023, 12, 31));
    ds->open();
    ASSERT_TRUE(ds->locate(QStringLiteral("ID_APURACAO_CONTABIL"), 2));
    ds->edit();
    // Written with five decimals on purpose: the stored amount differs from the one typed, and the
    // comparison must not take this rounding for another user's change.
    f("ECF_PAT_REMAN_CIS").setValue(QStringLiteral("33,33335"));  // the engine keeps four places
    f("ECF_CONTADOR_CRC_DATA").setValue(d(2025, 6, 30));
    f("ECF_CONTADOR_NOME").setValue(QStringLiteral("Ana Souza"));
    f("ECF_IND_ALIQ_CSLL").setValue(QStringLiteral("2"));
    {
        db::Transaction t(connection());
        // Called inside the transaction that writes, before the row is posted, so that the check
        // and the write belong together.
        rules->exigeNaoAlteradaPorOutro(*ds);
        ds->post();
        ds->applyUpdates();
        t.commit();
    }
    ds->commitUpdates();
    // No refresh has taken place, so what was typed is compared with what was stored. The benefit
    // answers, which apuracao left empty, must not count as changed either although they read as
    // "N".
    EXPECT_FALSE(rules->alteradaPorOutro(*ds));
    auto outra = database().openAnother();
    // One column of each kind: a code, an amount, a date, a benefit answer that may read as "N"
    // while empty, and a name that is emptied rather than changed.
    const struct {
        const char* coluna;
        QVariant valor;
    } casos[] = {{"ECF_FORMA_APURACAO", QStringLiteral("T")},
                 {"ECF_PAT_REMAN_CIS", 12.5},
                 {"ECF_CONTADOR_CRC_DATA", d(2026, 1, 1)},
                 {"IND_REPES", QStringLiteral("S")},
                 {"ECF_CONTADOR_NOME", QVariant()}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.coluna);
        // Makes the row current again, so that the single difference in each case is the one made
        // just below and not a leftover of the case before.
        ds->refresh();
        ASSERT_TRUE(ds->locate(QStringLiteral("ID_APURACAO_CONTABIL"), 2));
        // A column name cannot be bound as a parameter, so it is put into the text; it comes from
        // the fixed table above. The value is bound.
        db::Query q(*outra, QStringLiteral("UPDATE KORVO_FIS.APURACAO_CONTABIL SET %1 = :v WHERE ID_APURACAO_CONTABIL = 2")
                                .arg(QLatin1String(c.coluna)));
        q.bind(QStringLiteral("v"), c.valor).exec();
        ds->edit();
        // The user edits a different column from the one the other connection changed. Comparing
        // just the edited columns would let this save through.
        f("ECF_OPT_REFIS").setValue(QStringLiteral("S"));
        QString erro;
        try {
            db::Transaction t(connection());
            rules->exigeNaoAlteradaPorOutro(*ds);
            ds->post();
            ds->applyUpdates();
            t.commit();
        } catch (const korvo::Error& e) {
            erro = e.message();
        }
        ds->cancelUpdates();
        EXPECT_EQ(erro, QStringLiteral("O registro não foi encontrado para a alteração: foi alterado ou excluído por "
                                       "outro usuário."));
        // The refused save must leave no trace: the answer typed in this session may not be in the
        // database.
        EXPECT_NE(valor("SELECT ECF_OPT_REFIS FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = 2").toString(),
                  QStringLiteral("S"));
    }
}

// The closing checks judge a closing when it is closed; a closed closing kept afterwards
// (its justification, the stamps of a generation) is not refused for answers the checks
// would refuse today. Closed again after a reopening, it is judged again.
TEST_P(ClosingRulesTest, ClosingChecksJudgeTheCloseNotTheSavesAfter)
{
    apuracao(2, d(2023, 1, 1), d(2023, 12, 31), d(2024, 3, 1), "ANA");  // no monthly estimate
    const QString recusa = QStringLiteral("Se Forma de Apuração igual \"Anual\" a forma de apuração da estivativa mensal "
                                          "deve ser informada! @ECF_MES_BAL_RED");
    ds->open();
    ASSERT_TRUE(ds->locate(QStringLiteral("ID_APURACAO_CONTABIL"), 2));
    ds->edit();
    // Both stamps were there when the row was read, so this is a later save of a closed closing
    // and the missing monthly estimate is let through.
    f("ECF_JUSTITICATIVA_DIFERENCA").setValue(QStringLiteral("Saldo ajustado"));
    EXPECT_EQ(grava(), QString());
    ds->cancel();
    // Removing one stamp is enough to make it open, in line with ApuracaoFechada. The closing date
    // stays, so filling in the user completes the close and brings the checks back.
    exec("UPDATE KORVO_FIS.APURACAO_CONTABIL SET USUARIO_FECHAMENTO = NULL WHERE ID_APURACAO_CONTABIL = 2");
    ds->refresh();
    ASSERT_TRUE(ds->locate(QStringLiteral("ID_APURACAO_CONTABIL"), 2));
    ds->edit();
    f("USUARIO_FECHAMENTO").setValue(QStringLiteral("BIA"));  // closed again
    EXPECT_EQ(grava(), recusa);
}

// A closing's period changes after its books were made (another start, a special
// situation): the book rows move to the new dates with the save, the quarters of a
// quarterly closing to the new start year, and what the user wrote on them goes along.
TEST_P(ClosingRulesTest, BooksFollowAChangedPeriodWithTheSave)
{
    // Closing 2 is yearly and closing 3 is turned into a quarterly one. Their periods lie in 2023
    // and 2021, which leaves 2022 free for the move at the end.
    apuracao(2, d(2023, 1, 1), d(2023, 12, 31));
    apuracao(3, d(2021, 1, 1), d(2021, 12, 31));
    exec("UPDATE KORVO_FIS.APURACAO_CONTABIL SET ECF_FORMA_APURACAO = 'T' WHERE ID_APURACAO_CONTABIL = 3");
    // The second argument gives the kind of period: 0 for the yearly closing, 1 for the quarterly
    // one, whose books get four rows.
    for (const auto& [id, tipo] : {std::pair{qint64(2), 0}, std::pair{qint64(3), 1}}) {
        routines->InserePeriodosLalur(id, tipo, {});
        routines->InserePeriodosLacs(id, tipo, {});
        routines->INSERE_PERIODOS_L210(id, tipo, {});
    }
    // Stands for something the user typed into a book. It would be lost if the books were deleted
    // and made again instead of being moved.
    exec("UPDATE KORVO_FIS.APURACAO_LALUR SET HISTORICO = 'ajuste do contador' WHERE ID_APURACAO_LALUR = "
         "(SELECT MIN(ID_APURACAO_LALUR) FROM KORVO_FIS.APURACAO_LALUR WHERE ID_APURACAO_CONTABIL = 2)");
    // One text per book with its periods in order, so three equal entries mean that LALUR, LACS
    // and L210 agree.
    const auto periodos = [&](qint64 id) {
        QStringList out;
        for (taxbooks::Book b : {taxbooks::Book::Lalur, taxbooks::Book::Lacs, taxbooks::Book::L210}) {
            QStringList p;
            for (const taxbooks::Period& x : taxbooks::storedPeriods(connection(), b, id))
                p << x.start.toString(u"dd/MM/yyyy") + u'-' + x.end.toString(u"dd/MM/yyyy");
            out << p.join(u',');
        }
        return out;
    };
    // Hides the fixture's grava inside this test and performs a complete save. The order matters:
    // antesDeGravar derives the new end, applyUpdates writes the period, and livrosSeguemPeriodo
    // then moves the books within the same transaction, so period and books cannot be stored
    // apart.
    const auto grava = [&](qint64 id, const QDate& inicio, int situacao, const QDate& dataSituacao) {
        ds->refresh();
        ASSERT_TRUE(ds->locate(QStringLiteral("ID_APURACAO_CONTABIL"), id));
        ds->edit();
        f("DATA_INICIAL").setValue(inicio);
        f("ECF_SIT_ESPECIAL").setValue(situacao);
        f("ECD_DATA_SIT_ESP").setValue(dataSituacao);
        rules->antesDeGravar(*ds, {true, false, {}});
        db::Transaction t(connection());
        ds->post();
        ds->applyUpdates();
        rules->livrosSeguemPeriodo(*ds);
        t.commit();
        ds->commitUpdates();
    };
    ds->open();
    grava(2, d(2023, 1, 1), 2, d(2023, 6, 30));  // a special situation ends the period on 30/06
    EXPECT_EQ(periodos(2), QStringList(3, QStringLiteral("01/01/2023-30/06/2023")));
    // Now the start moves while the end stays at 30/06. The first save moved the end, so both
    // edges of the period are covered.
    grava(2, d(2023, 3, 1), 2, d(2023, 6, 30));
    EXPECT_EQ(periodos(2), QStringList(3, QStringLiteral("01/03/2023-30/06/2023")));
    // Looks for the note together with the new start date: the very row that carried it must have
    // been moved to 01/03/2023.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR WHERE ID_APURACAO_CONTABIL = 2 AND "
                    "HISTORICO = 'ajuste do contador' AND DATA_INICIAL = :i",
                    {{"i", d(2023, 3, 1)}})
                  .toLongLong(),
              1);
    // With situation 0 the end becomes 31/12/2022, and the four quarters of 2021 are mapped to the
    // same quarters of 2022.
    grava(3, d(2022, 1, 1), 0, {});  // quarterly: the quarters of the new year
    const QString trimestres = QStringLiteral("01/01/2022-31/03/2022,01/04/2022-30/06/2022,01/07/2022-30/09/2022,"
                                              "01/10/2022-31/12/2022");
    EXPECT_EQ(periodos(3), QStringList(3, trimestres));
}

// Closing a closing of the real profit prepares and recalculates every book, whatever
// pages were opened before: here a closing never saved and closed at once. A closing of
// another taxation gets no books.
TEST_P(ClosingRulesTest, ClosingARealProfitClosingPreparesEveryBook)
{
    // Fills a new closing and closes it in its first save. ASSERT_EQ inside the lambda returns
    // from the lambda alone, so after a refused save the checks that follow still run.
    const auto fecha = [&](qint64 id, const QString& tribPer, const QString& mesBalRed) {
        nova(id);
        // Closing 50 covers 2023 and closing 51 covers 2024, since overlapping periods of one
        // company are refused.
        f("DATA_INICIAL").setValue(d(id == 50 ? 2023 : 2024, 1, 1));
        // The end is set by hand because it is not derived once the closing date is filled.
        f("DATA_FINAL").setValue(d(id == 50 ? 2023 : 2024, 12, 31));
        f("DATA_FECHAMENTO").setValue(d(2025, 3, 1));
        f("USUARIO_FECHAMENTO").setValue(QStringLiteral("ANA"));
        f("ECF_CONTADOR_CRC").setValue(QStringLiteral("40321"));
        f("ECF_CONTADOR_CRC_UF").setValue(QStringLiteral("PR"));
        f("ECF_CONTADOR_CRC_DATA").setValue(d(2026, 1, 1));
        f("ECF_TIP_ESC_PRE").setValue(QStringLiteral("C"));
        f("ECF_FORMA_TRIB_PER").setValue(tribPer);
        f("ECF_MES_BAL_RED").setValue(mesBalRed);
        // A period form of "P" is not accepted with real profit, so the form of taxation changes
        // with it; otherwise the save would be refused before the books are reached.
        if (tribPer != QLatin1String("R")) f("ECF_FORMA_TRIBUTACAO").setValue(5);
        ASSERT_EQ(grava(), QString());
        db::Transaction t(connection());
        ds->post();
        ds->applyUpdates();
        // Runs after the closing has been written, because the book rows carry its id, and before
        // the commit, so a failure in the books also undoes the close.
        rules->livrosAoFechar(*ds);
        t.commit();
        ds->commitUpdates();
    };
    const auto periodos = [&](qint64 id) {
        QList<size_t> n;
        for (taxbooks::Book b : {taxbooks::Book::Lalur, taxbooks::Book::Lacs, taxbooks::Book::L210})
            n << taxbooks::storedPeriods(connection(), b, id).size();
        return n;
    };
    fecha(50, QStringLiteral("R"), QStringLiteral("E"));
    // A yearly closing has one period in each of the three books. None of them was made by the
    // test, so they come from livrosAoFechar.
    EXPECT_EQ(periodos(50), (QList<size_t>{1, 1, 1}));
    EXPECT_GT(valor("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LACS WHERE ID_APURACAO_CONTABIL = 50").toLongLong(), 0);
    fecha(51, QStringLiteral("P"), QStringLiteral("0"));
    // Closing 51 is closed in the same way, which shows that it is the taxation, not the act of
    // closing, that decides whether books are made.
    EXPECT_EQ(periodos(51), (QList<size_t>{0, 0, 0}));
}

TEST_P(ClosingRulesTest, StoredFilesAreWrittenAndReadInChunks)
{
    apuracao(2, d(2023, 1, 1), d(2023, 12, 31));
    const QString dir = testdb::tempDir();
    const QString path = QDir(dir).filePath(QStringLiteral("ECD.txt"));
    QByteArray conteudo;
    // The content is more than two blocks long, so writing and reading have to continue over block
    // borders. The last byte of each line runs through all 256 values, including zero, so treating
    // the content as text or stopping at a zero byte would alter it.
    for (int i = 0; conteudo.size() < 2 * closing::kTamanhoBloco + 12345; ++i)
        conteudo += QByteArray("|I200|") + QByteArray::number(i) + "|\r\n" + char(i % 256);
    {
        // The inner block closes the file before it is stored; until then part of the content may
        // still be in the write buffer.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
    }
    closing::gravaArquivo(connection(), 2, closing::ArquivoGuardado::ECD, path);
    QBuffer lido;
    lido.open(QIODevice::WriteOnly);
    ASSERT_TRUE(closing::leArquivo(connection(), 2, closing::ArquivoGuardado::ECD, lido));
    EXPECT_EQ(lido.data().size(), conteudo.size());
    // Compared inside EXPECT_TRUE, so that a difference does not print the whole content. The size
    // is checked before, which makes a cut-off file easy to recognise.
    EXPECT_TRUE(lido.data() == conteudo);
    QBuffer nada;
    nada.open(QIODevice::WriteOnly);
    // False means that nothing is stored for this kind of file. Compare the empty file below,
    // which is stored and gives true with no bytes.
    EXPECT_FALSE(closing::leArquivo(connection(), 2, closing::ArquivoGuardado::ECF, nada));

    // An empty file is a stored empty file; a missing file or closing is an error
    // naming the path, and what was stored stays.
    const QString vazio = QDir(dir).filePath(QStringLiteral("vazio.rtf"));
    // Opening for writing creates the file, and the temporary object closes it at the end of the
    // statement.
    QFile(vazio).open(QIODevice::WriteOnly);
    closing::gravaArquivo(connection(), 2, closing::ArquivoGuardado::TermoRTF, vazio);
    QBuffer v;
    v.open(QIODevice::WriteOnly);
    EXPECT_TRUE(closing::leArquivo(connection(), 2, closing::ArquivoGuardado::TermoRTF, v));
    EXPECT_TRUE(v.data().isEmpty());
    const QString falta = QDir(dir).filePath(QStringLiteral("falta.txt"));
    try {
        closing::gravaArquivo(connection(), 2, closing::ArquivoGuardado::ECD, falta);
        ADD_FAILURE() << "missing file accepted";
    } catch (const korvo::Error& e) {
        EXPECT_TRUE(e.message().contains(falta)) << e.message().toStdString();
    }
    try {
        // The file exists but there is no closing 99 to hold it. An update that meets no row must
        // be reported, or the file would be lost without a word.
        closing::gravaArquivo(connection(), 99, closing::ArquivoGuardado::ECD, path);
        ADD_FAILURE() << "missing closing accepted";
    } catch (const korvo::Error& e) {
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
    }
    QBuffer ainda;
    ainda.open(QIODevice::WriteOnly);
    // Reads the first file again after both failures: neither the missing source nor the missing
    // closing may have emptied or replaced it.
    closing::leArquivo(connection(), 2, closing::ArquivoGuardado::ECD, ainda);
    EXPECT_EQ(ainda.data().size(), conteudo.size());
    closing::apagaArquivo(connection(), 2, closing::ArquivoGuardado::ECD);
    EXPECT_FALSE(closing::leArquivo(connection(), 2, closing::ArquivoGuardado::ECD, ainda));
}

// LACS gets no periods here, so the list must name just the books that have rows. Deleting one
// book must leave the other, even though both belong to the same closing.
TEST_P(ClosingRulesTest, BooksWithRowsAndTheirDeletion)
{
    apuracao(2, d(2023, 1, 1), d(2023, 12, 31));
    EXPECT_TRUE(rules->livrosComLinhas(2).isEmpty());
    routines->InserePeriodosLalur(2, 0, {});
    routines->INSERE_PERIODOS_L210(2, 0, {});
    EXPECT_EQ(rules->livrosComLinhas(2), (QList<closing::Livro>{closing::Livro::Lalur, closing::Livro::L210}));
    rules->apagaLivro(closing::Livro::Lalur, 2, d(2023, 1, 1));
    EXPECT_EQ(rules->livrosComLinhas(2), (QList<closing::Livro>{closing::Livro::L210}));
}

// Runs the tests above once per engine. The tests below are plain ones, as they call static
// functions that need no database.
KORVO_INSTANTIATE_ENGINES(ClosingRulesTest);

// Which choices the question offers depends on the start year and on the year the newer rates
// begin. With 2019 as the start, a limit of 2020 still offers 17%, while a limit of 2019 already
// offers 15%; the limit year itself belongs to the newer rates. A start in 2014 has the plain yes
// or no question.
TEST(ClosingQuestions, CsllChoicesByStartYearInBothPaths)
{
    struct Caso {
        int ano, limite;
        const char* caption;
        QStringList valores;
        const char* reset;
    } casos[] = {
        {2014, 2020, "PJ Sujeita à Alíquota da CSLL de 15%", {"S", "N"}, "N"},
        {2018, 2020, "PJ Sujeita à Alíquota da CSLL de 9% ou 17% ou 20%", {"1", "2", "3"}, "2"},
        {2019, 2020, "PJ Sujeita à Alíquota da CSLL de 9% ou 17% ou 20%", {"1", "2", "3"}, "2"},
        {2020, 2020, "PJ Sujeita à Alíquota da CSLL de 9% ou 15% ou 20%", {"1", "4", "3"}, "1"},
        {2014, 2019, "PJ Sujeita à Alíquota da CSLL de 15%", {"S", "N"}, "N"},
        {2018, 2019, "PJ Sujeita à Alíquota da CSLL de 9% ou 17% ou 20%", {"1", "2", "3"}, "2"},
        {2019, 2019, "PJ Sujeita à Alíquota da CSLL de 9% ou 15% ou 20%", {"1", "4", "3"}, "1"},
        {2020, 2019, "PJ Sujeita à Alíquota da CSLL de 9% ou 15% ou 20%", {"1", "4", "3"}, "1"},
    };
    for (const Caso& c : casos) {
        const closing::PerguntaCsll p = ClosingRules::perguntaCsll(c.ano, c.limite);
        EXPECT_EQ(p.caption, QString::fromUtf8(c.caption)) << c.ano << "/" << c.limite;
        QStringList valores;
        // The second part of each choice is the stored value. Order matters in the comparison: the
        // newer rates use "1", "4", "3", not ascending values.
        for (const auto& ch : p.choices) valores << ch.second;
        EXPECT_EQ(valores, c.valores) << c.ano << "/" << c.limite;
        // The value the answer falls back to must be one of the choices offered, so it changes
        // with them: "N", then "2", then "1".
        EXPECT_EQ(p.reset, QLatin1String(c.reset));
    }
}

// An empty result means that the number is valid. Length is judged first and decides between CPF
// and CNPJ; the check digits come after.
TEST(ClosingQuestions, CpfAndCnpjByLengthAndCheckDigits)
{
    const QString tamanho = QStringLiteral("Atenção! Para CNPJ preencha com 14 digitos, para CPF preencha com 11 digitos.");
    // The first CPF ends in 25: the weighted sums are 295 and 347, and ten times each leaves 2 and
    // 5 when divided by 11. Eleven equal digits satisfy the same arithmetic, so they need a
    // refusal of their own. The last entry has 14 characters, but one is a letter, and it gets the
    // message about the number of digits.
    const std::pair<const char*, QString> casos[] = {
        {"52998224725", {}},
        {"529982247250", tamanho},
        {"5299822472", tamanho},
        {"52998224724", QStringLiteral("Atenção! CPF inválido: confira os dígitos verificadores.")},
        {"11111111111", QStringLiteral("Atenção! CPF inválido: confira os dígitos verificadores.")},
        {"11222333000181", {}},
        {"11222333000180", QStringLiteral("Atenção! CNPJ inválido: confira os dígitos verificadores.")},
        {"1122233300018a", tamanho},
    };
    for (const auto& [digitos, esperado] : casos)
        EXPECT_EQ(ClosingRules::validaCpfCnpj(QLatin1String(digitos)), esperado) << digitos;
}

} // namespace
