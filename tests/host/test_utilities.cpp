// The utility routines on a real host database (SQLite and PostgreSQL).
#include "hostfixture.h"

#include "db/dataset.h"
#include "framework/entrygrid5.h"
#include "framework/routines.h"
#include "framework/services.h"
#include "host/utilities.h"
#include "hostdb/routines.h"

#include <QBuffer>
#include <QComboBox>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QThread>
#include <limits>

namespace {

QString errorMessage(const std::function<void()>& f)
{
    try {
        f();
    } catch (const korvo::Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// A second implementation of the host's routines: the stand-in's answers, except the
// session's company and the right to insert, which it answers itself.
class OtherRoutines final : public hostdb::Routines {
public:
    explicit OtherRoutines(db::Connection& c) : m_local(c) {}
    int calls = 0;

    qint64 GET_EMPRESA() override { ++calls; return 77; }
    int get_NO_INSERT() override { ++calls; return 1; }

#define KORVO_DELEGATE(ret, name, params, args) \
    ret name params override { return m_local.name args; }
    KORVO_DELEGATE(db::Decimal, SALDO_ANTERIOR, (qint64 a, const QDate& d, hostdb::BranchArg f), (a, d, f))
    KORVO_DELEGATE(db::Decimal, SALDO_ATUAL, (qint64 a, const QDate& d, hostdb::BranchArg f), (a, d, f))
    KORVO_DELEGATE(int, POSSUI_FILHOS, (qint64 a), (a))
    KORVO_DELEGATE(int, NIVEL, (const QString& c), (c))
    KORVO_DELEGATE(std::optional<qint64>, PLANO_CONTABIL_REFERENCIAL, (qint64 a, const QDate& d), (a, d))
    KORVO_DELEGATE(void, SALDO_CONTA_DRE, (const QDate& a, const QDate& b, qint64 e), (a, b, e))
    KORVO_DELEGATE(db::Decimal, SALDO_ANTERIOR_RAZAO, (qint64 a, qint64 b, const QDate& d, hostdb::BranchArg f, qint64 e),
                   (a, b, d, f, e))
    KORVO_DELEGATE(QString, CONTRA_PARTIDA, (qint64 a, qint64 b), (a, b))
    KORVO_DELEGATE(QString, BuscaVersaoECD, (const QDate& d), (d))
    KORVO_DELEGATE(QString, BuscaVersaoECF, (const QDate& d, int s), (d, s))
    KORVO_DELEGATE(void, InserePeriodosLalur, (qint64 a, int t, const QDate& d), (a, t, d))
    KORVO_DELEGATE(void, InserePeriodosLacs, (qint64 a, int t, const QDate& d), (a, t, d))
    KORVO_DELEGATE(void, INSERE_PERIODOS_L210, (qint64 a, int t, const QDate& d), (a, t, d))
    KORVO_DELEGATE(void, apagaperiodoslalur, (qint64 a, const QDate& d), (a, d))
    KORVO_DELEGATE(void, apagaperiodoslacs, (qint64 a, const QDate& d), (a, d))
    KORVO_DELEGATE(void, APAGA_PERIODOS_L210, (qint64 a, const QDate& d), (a, d))
    KORVO_DELEGATE(void, COPIAPERIODOLALUR, (qint64 a, const QString& p, qint64 b, const QString& q), (a, p, b, q))
    KORVO_DELEGATE(void, COPIAPERIODOLACS, (qint64 a, const QString& p, qint64 b, const QString& q), (a, p, b, q))
    KORVO_DELEGATE(void, Copia_Periodos_L210, (qint64 a, const QString& p, qint64 b, const QString& q), (a, p, b, q))
    KORVO_DELEGATE(void, geraempresaconsolidada, (qint64 a, qint64 e, const QDate& i, const QDate& f), (a, e, i, f))
    KORVO_DELEGATE(void, geranovoregistro, (qint64 a, qint64 b, const QDate& i, const QDate& f), (a, b, i, f))
    KORVO_DELEGATE(QString, MENSAGEM_ERRO, (const QString& m), (m))
    KORVO_DELEGATE(void, grava_inconsistencia, (), ())
    KORVO_DELEGATE(void, zera_inconsistencia, (), ())
    KORVO_DELEGATE(void, SET_NLS_PARAMETERS, (), ())
    KORVO_DELEGATE(void, SET_EMPRESA, (qint64 e), (e))
    KORVO_DELEGATE(int, get_NO_UPDATE, (), ())
    KORVO_DELEGATE(int, get_NO_DELETE, (), ())
    KORVO_DELEGATE(int, PERMISSAO_EMPRESA, (qint64 e), (e))
    KORVO_DELEGATE(QString, SO_NUMERO, (const QString& t), (t))
    KORVO_DELEGATE(QString, FORMATA_CNPJ, (const QString& t), (t))
    KORVO_DELEGATE(QString, FORMATA_CPF, (const QString& t), (t))
    KORVO_DELEGATE(std::optional<db::Decimal>, SAFE_TO_NUMBER, (const QString& t), (t))
#undef KORVO_DELEGATE

private:
    hostdb::LocalRoutines m_local;
};

class Utilities : public HostDatabaseTest {};

TEST_P(Utilities, NomeEmpresaNamesTheCompanyInUpperCaseAndAllForZeroOrLess)
{
    addCompany(1, QStringLiteral("Korvo Comércio Ltda"));
    EXPECT_EQ(host::NomeEmpresa(1), QStringLiteral("KORVO COMÉRCIO LTDA"));
    EXPECT_EQ(host::NomeEmpresa(99), QString());
    // No query at all for 0 or less: it works without any connection.
    db::Connection::unregisterAlias(QStringLiteral("Data_Base"));
    EXPECT_EQ(host::NomeEmpresa(0), QStringLiteral("<Todas>"));
    EXPECT_EQ(host::NomeEmpresa(-3), QStringLiteral("<Todas>"));
    EXPECT_THROW(host::NomeEmpresa(1), korvo::Error);
}

TEST_P(Utilities, ProximoCodigoNeverFailsAndSplicesOnlyIdentifiers)
{
    EXPECT_EQ(host::ProximoCodigo(QStringLiteral(" CODIGO_EMPRESA "), QStringLiteral(" KORVO_FIS.EMPRESA ")), 1);
    addCompany(7, QStringLiteral("Sete"));
    EXPECT_EQ(host::ProximoCodigo(QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("KORVO_FIS.EMPRESA")), 8);
    EXPECT_EQ(host::ProximoCodigo(QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("KORVO_FIS.EMPRESAS")), 0);
    EXPECT_EQ(host::ProximoCodigo(QStringLiteral("CODIGO_EMPRESA"),
                                  QStringLiteral("KORVO_FIS.EMPRESA; DELETE FROM KORVO_FIS.EMPRESA")), 0);
    EXPECT_EQ(host::ProximoCodigo(QStringLiteral("CODIGO_EMPRESA) FROM KORVO_FIS.EMPRESA --"),
                                  QStringLiteral("KORVO_FIS.EMPRESA")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.EMPRESA")).toInt(), 1);
}

TEST_P(Utilities, ProximoValorSequenciaAdvancesAndNamesAMissingSequence)
{
    const qint64 first = host::ProximoValorSequencia(QStringLiteral("KORVO_FIS.SQ_HISTORICO"));
    EXPECT_EQ(host::ProximoValorSequencia(QStringLiteral("  KORVO_FIS.SQ_HISTORICO ")), first + 1);
    EXPECT_EQ(errorMessage([] { host::ProximoValorSequencia(QStringLiteral("  KORVO_FIS.SQ_NAO_EXISTE  ")); }),
              QStringLiteral("Sequence KORVO_FIS.SQ_NAO_EXISTE não existe!"));
    EXPECT_EQ(errorMessage([] { host::ProximoValorSequencia(QStringLiteral("X') ; DROP TABLE KORVO.CLAUSULA_IN; --")); }),
              QStringLiteral("Sequence X') ; DROP TABLE KORVO.CLAUSULA_IN; -- não existe!"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM KORVO.CLAUSULA_IN")).toInt(), 0);
}

TEST_P(Utilities, BuscaCampoFindsTheFirstColumnWithKeyAndConditionBound)
{
    addCompany(1, QStringLiteral("Alfa"));
    addCompany(2, QStringLiteral("Beta"));
    exec(QStringLiteral("UPDATE KORVO_FIS.EMPRESA SET UF = CASE WHEN CODIGO_EMPRESA = 1 THEN 'SP' ELSE 'RJ' END"));
    const QString t = QStringLiteral("KORVO_FIS.EMPRESA"), c = QStringLiteral("RAZAO_SOCIAL"), k = QStringLiteral("CODIGO_EMPRESA");

    EXPECT_EQ(host::BuscaCampo(t, c, k, 1).toString(), QStringLiteral("Alfa"));
    EXPECT_EQ(host::BuscaCampo(t, c, k, 2.0).toString(), QStringLiteral("Beta"));
    const QVariant none = host::BuscaCampo(t, c, k, 99);
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(host::BuscaCampo(t, c, k, 2, QStringLiteral("UF = :uf"), {{QStringLiteral("uf"), QStringLiteral("RJ")}})
                  .toString(),
              QStringLiteral("Beta"));
    EXPECT_FALSE(host::BuscaCampo(t, c, k, 1, QStringLiteral("UF = :uf"), {{QStringLiteral("uf"), QStringLiteral("RJ")}})
                     .isValid());
    // A literal ';' inside quotes is part of a value, not a second statement.
    EXPECT_FALSE(host::BuscaCampo(t, c, k, 1, QStringLiteral("UF = 'S;P'")).isValid());

    EXPECT_EQ(host::BuscaCampoSql(t, c, k, QStringLiteral("UF = 'SP'")),
              (QStringList{QStringLiteral("SELECT RAZAO_SOCIAL FROM KORVO_FIS.EMPRESA WHERE CODIGO_EMPRESA = :1"),
                           QStringLiteral("AND (UF = 'SP')")}));
    EXPECT_EQ(host::BuscaCampoSql(t, c, k).size(), 1);

    for (const QString& bad : {QStringLiteral("UF = 'SP'; DELETE FROM KORVO_FIS.EMPRESA"), QStringLiteral("1=1) OR (1=1"),
                               QStringLiteral("UF = 'SP' -- "), QStringLiteral("UF = 'SP"), QStringLiteral("1=1 /* x */")})
        EXPECT_THROW(host::BuscaCampo(t, c, k, 1, bad), korvo::Error) << bad.toStdString();
    EXPECT_THROW(host::BuscaCampo(t, QStringLiteral("RAZAO_SOCIAL FROM KORVO_FIS.EMPRESA --"), k, 1), korvo::Error);
    EXPECT_THROW(host::BuscaCampo(QStringLiteral("KORVO_FIS.EMPRESA E, KORVO.KORVO_SESSION"), c, k, 1), korvo::Error);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.EMPRESA")).toInt(), 2);
}

TEST_P(Utilities, SessionQuestionsAnswerFromTheConnection)
{
    hostdb::LocalRoutines(connection()).SET_EMPRESA(5);
    const QVariant empresa = host::EmpresaAtual();
    EXPECT_EQ(empresa.toLongLong(), 5);
    EXPECT_FALSE(host::UsuarioAtual().isEmpty());
    const QDateTime server = host::DataServidor();
    ASSERT_TRUE(server.isValid());
    EXPECT_LT(qAbs(server.secsTo(QDateTime::currentDateTime())), 120);
}

TEST_P(Utilities, RoutinesAreTheInstalledImplementation)
{
    hostdb::LocalRoutines(connection()).SET_EMPRESA(5);
    OtherRoutines other(connection());
    framework::installRoutines([&](db::Connection& c) -> hostdb::Routines& {
        EXPECT_EQ(&c, &connection());
        return other;
    });
    struct Reset {
        ~Reset() { framework::installRoutines({}); }
    } reset;
    // The company of the session and the rights of a screen come from the installed
    // routines, not from a stand-in made on the spot.
    EXPECT_EQ(host::EmpresaAtual().toLongLong(), 77);
    EXPECT_TRUE(framework::lePermissoes(connection()).NO_Insert);
    EXPECT_EQ(other.calls, 2);
    framework::installRoutines({});
    EXPECT_EQ(host::EmpresaAtual().toLongLong(), 5);
    EXPECT_FALSE(framework::lePermissoes(connection()).NO_Insert);
}

TEST_P(Utilities, ServerClockIsTruncatedToTheSecondNeverRoundedUp)
{
    // Both clocks in one zone: the server session in UTC against the local UTC clock
    // (PostgreSQL), or the local time on both sides (SQLite).
    const bool postgres = engine() == db::Engine::PostgreSQL;
    if (postgres) connection().execute(QStringLiteral("SET TIME ZONE 'UTC'"));
    const auto now = [&] { return postgres ? QDateTime::currentDateTimeUtc() : QDateTime::currentDateTime(); };
    const auto asWritten = [](const QDateTime& t) { return QDateTime(t.date(), t.time(), Qt::UTC); };
    // Spread over a second, so that the readings fall on every part of it.
    for (int i = 0; i < 20; ++i) {
        const QDateTime before = asWritten(now());
        const QDateTime server = asWritten(host::DataServidor());
        const QDateTime after = asWritten(now());
        EXPECT_EQ(server.time().msec(), 0);
        EXPECT_LE(server, after) << "the server clock ran ahead of the local one";
        EXPECT_GE(server, before.addMSecs(-before.time().msec()));
        QThread::msleep(53);
    }
}

TEST_P(Utilities, ClausulaInPutsEachKindInItsColumnAndRefusesTheRest)
{
    host::InsereClausulaIn(4, 99);  // another list, left alone
    host::LimpaClausulaIn(3);
    host::InsereClausulaIn(3, 1);
    host::InsereClausulaIn(3, 2.5);
    host::InsereClausulaIn(3, QVariant::fromValue<short>(3));
    host::InsereClausulaIn(3, QVariant::fromValue<uchar>(4));
    host::InsereClausulaIn(3, QVariant::fromValue(db::Decimal::fromString(u"1234.56")));
    host::InsereClausulaIn(3, QDate(2024, 1, 31));
    host::InsereClausulaIn(3, QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    host::InsereClausulaIn(3, QStringLiteral("ABC"));
    host::InsereClausulaIn(3, QByteArray("xyz"));
    // An id as a query gives it: a 64-bit integer (unsigned when PostgreSQL's is positive).
    const QVariant id = scalar(QStringLiteral("SELECT CAST(5000000000 AS BIGINT)"));
    ASSERT_TRUE(id.metaType().id() == QMetaType::LongLong || id.metaType().id() == QMetaType::ULongLong);
    host::InsereClausulaIn(3, id);

    const auto count = [&](const QString& condition) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM KORVO.CLAUSULA_IN WHERE CHAVE = 3 AND ") + condition).toInt();
    };
    EXPECT_EQ(count(QStringLiteral("NUMERO IS NOT NULL AND DATA IS NULL AND CARACTER IS NULL")), 6);
    EXPECT_EQ(count(QStringLiteral("NUMERO = 5000000000")), 1);
    EXPECT_EQ(count(QStringLiteral("DATA IS NOT NULL AND NUMERO IS NULL AND CARACTER IS NULL")), 2);
    EXPECT_EQ(count(QStringLiteral("CARACTER IN ('ABC', 'xyz') AND NUMERO IS NULL AND DATA IS NULL")), 2);
    EXPECT_EQ(count(QStringLiteral("NUMERO = 1234.56")), 1);
    EXPECT_EQ(count(QStringLiteral("NUMERO = 2.5")), 1);

    for (const QVariant& bad : {QVariant(true), QVariant(5u), QVariant(std::numeric_limits<quint64>::max()), QVariant(),
                                QVariant(QStringList{})})
        EXPECT_EQ(errorMessage([&] { host::InsereClausulaIn(3, bad); }), QStringLiteral("Tipo de dado inválido!"));
    EXPECT_EQ(count(QStringLiteral("1 = 1")), 10);

    // The list feeds a sub-select; clearing a key leaves the others.
    addCompany(1, QStringLiteral("A"));
    addCompany(2, QStringLiteral("B"));
    addCompany(3, QStringLiteral("C"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.EMPRESA WHERE CODIGO_EMPRESA IN "
                                    "(SELECT NUMERO FROM KORVO.CLAUSULA_IN WHERE CHAVE = 3)"))
                  .toInt(),
              2);
    host::LimpaClausulaIn(3);
    EXPECT_EQ(count(QStringLiteral("1 = 1")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM KORVO.CLAUSULA_IN WHERE CHAVE = 4")).toInt(), 1);
}

TEST_P(Utilities, EmpresaDaFilialPrefersTheBranchMapping)
{
    addCompany(1, QStringLiteral("Matriz"));
    addCompany(2, QStringLiteral("Filial"));
    addCompany(3, QStringLiteral("Outra"));
    exec(QStringLiteral("INSERT INTO KORVO_FIS.FILIAL (ID_FILIAL, CODIGO_EMPRESA, CODIGO_EMPRESA_FILIAL, CODIGO_FILIAL, "
                        "ATIVO, COLIGADA, PADRAO) VALUES (1, 1, 2, 2, 1, 0, 0)"));
    const QList<QPair<double, qint64>> cases{{2, 1}, {1, 1}, {3, 3}, {77, 0}, {2.5, 0}};
    for (const auto& [code, expected] : cases) EXPECT_EQ(host::EmpresaDaFilial(code), expected) << code;
}

TEST_P(Utilities, LogotipoEmpresaIsThePictureOfTheCurrentCompanyOrNone)
{
    addCompany(1, QStringLiteral("Com logo"));
    hostdb::LocalRoutines(connection()).SET_EMPRESA(1);
    EXPECT_FALSE(host::LogotipoEmpresa().has_value());

    QImage red(4, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    exec(QStringLiteral("UPDATE KORVO_FIS.EMPRESA SET LOGOTIPO = :l"), {{QStringLiteral("l"), png}});
    const std::optional<QImage> logo = host::LogotipoEmpresa();
    ASSERT_TRUE(logo.has_value());
    EXPECT_EQ(logo->size(), QSize(4, 3));
    EXPECT_EQ(logo->pixelColor(0, 0), QColor(Qt::red));

    exec(QStringLiteral("UPDATE KORVO_FIS.EMPRESA SET LOGOTIPO = :l"), {{QStringLiteral("l"), QByteArray("not a picture")}});
    EXPECT_FALSE(host::LogotipoEmpresa().has_value());
    db::Connection::unregisterAlias(QStringLiteral("Data_Base"));
    EXPECT_FALSE(host::LogotipoEmpresa().has_value());
}

TEST_P(Utilities, RegistroAlteradoSeesTypedValuesNotRoundTrips)
{
    addCompany(1, QStringLiteral("Alfa"));
    EXPECT_FALSE(host::RegistroAlterado(nullptr));
    db::Dataset d(connection());
    d.setSql(QStringLiteral("SELECT CODIGO_EMPRESA, RAZAO_SOCIAL, UF, LOGOTIPO FROM KORVO_FIS.EMPRESA ORDER BY 1"));
    d.defineField(QStringLiteral("LOGOTIPO")).setType(db::Field::Type::Blob);
    EXPECT_FALSE(host::RegistroAlterado(&d));  // closed
    d.open();
    EXPECT_FALSE(host::RegistroAlterado(&d));  // browsing

    d.append();
    EXPECT_FALSE(host::RegistroAlterado(&d));  // a new record with every field null
    d.fieldByName(QStringLiteral("UF")).setValue(QStringLiteral("SP"));
    EXPECT_TRUE(host::RegistroAlterado(&d));
    d.cancel();

    d.first();
    d.edit();
    d.fieldByName(QStringLiteral("RAZAO_SOCIAL")).setValue(QStringLiteral("Outra"));
    EXPECT_TRUE(host::RegistroAlterado(&d));
    d.fieldByName(QStringLiteral("RAZAO_SOCIAL")).setValue(QStringLiteral("Alfa"));
    EXPECT_FALSE(host::RegistroAlterado(&d));
    d.fieldByName(QStringLiteral("LOGOTIPO")).setValue(QByteArray("x"));
    EXPECT_TRUE(host::RegistroAlterado(&d));
    d.cancel();

    db::Dataset empty(connection());
    empty.setSql(QStringLiteral("SELECT CODIGO_EMPRESA FROM KORVO_FIS.EMPRESA WHERE 1 = 0"));
    empty.open();
    EXPECT_FALSE(host::RegistroAlterado(&empty));
}

KORVO_INSTANTIATE_ENGINES(Utilities);

TEST(IIf, ConvertsTheConditionOrFails)
{
    const QVariant a(QStringLiteral("a")), b(QStringLiteral("b"));
    const QList<QPair<QVariant, QVariant>> cases{{true, a}, {false, b}, {1, a}, {0, b}, {2.5, a}, {qlonglong(0), b},
                                                 {QStringLiteral("True"), a}, {QStringLiteral("false"), b},
                                                 {QStringLiteral("0"), b}, {QStringLiteral(" 7 "), a}};
    for (const auto& [condition, expected] : cases) EXPECT_EQ(host::IIf(condition, a, b), expected) << condition.toString().toStdString();
    EXPECT_THROW(host::IIf(QStringLiteral("talvez"), a, b), korvo::Error);
    EXPECT_THROW(host::IIf(QVariant(), a, b), korvo::Error);
    EXPECT_THROW(host::IIf(QDate(2024, 1, 1), a, b), korvo::Error);
}

TEST(HabilitaCampo, ReadOnlyEditorsStayEnabledAndSelectable)
{
    const QColor menu = QApplication::palette("QMenu").color(QPalette::Window);
    QLineEdit edit;
    edit.setEnabled(false);
    host::HabilitaCampo(&edit, true);
    EXPECT_TRUE(edit.isEnabled());
    EXPECT_FALSE(edit.isReadOnly());
    EXPECT_EQ(edit.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(Qt::white));
    host::HabilitaCampo(&edit, false);
    EXPECT_TRUE(edit.isEnabled());
    EXPECT_TRUE(edit.isReadOnly());
    EXPECT_EQ(edit.focusPolicy(), Qt::ClickFocus);  // out of the tab order, still focusable
    EXPECT_EQ(edit.palette().color(QPalette::Base), menu);

    QPlainTextEdit memo;
    host::HabilitaCampo(&memo, false);
    EXPECT_TRUE(memo.isReadOnly());
    EXPECT_EQ(memo.focusPolicy(), Qt::StrongFocus);  // memos keep their tab stop

    QDateEdit date;
    host::HabilitaCampo(&date, false);
    EXPECT_TRUE(date.isReadOnly());
    EXPECT_EQ(date.focusPolicy(), Qt::ClickFocus);

    QComboBox combo;
    combo.addItems({QStringLiteral("S"), QStringLiteral("N")});
    host::HabilitaCampo(&combo, false);
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.currentIndex(), 0);
    host::HabilitaCampo(&combo, true);
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.currentIndex(), 1);

    QCheckBox other;
    other.setEnabled(false);
    host::HabilitaCampo(&other, true);
    EXPECT_FALSE(other.isEnabled());
}

} // namespace
