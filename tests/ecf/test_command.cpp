// "apuracao ecf": the file of a closing from the command line, the refusal of a layout
// this system does not write yet, and failures reported with a non-zero exit.
#include "fixture.h"
#include "testdb.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

class EcfCommand : public testdb::EngineTest {
protected:
    struct Result { int exit; QString out; QString err; };
    Result run(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral(APURACAO_BIN), QStringList{"ecf"} + args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
    }
};

} // namespace

TEST_P(EcfCommand, WritesTheFileOrSaysWhyNot)
{
    ecftest::Fixture f(connection());
    const QString out = testdb::tempDir() + QStringLiteral("/ECF.txt");
    // The fixture's closing is open: refused, and written only as a draft.
    const Result refused = run({"--db", database().target(), "--closing", "1", "--out", out});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("está aberta"))) << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
    const QStringList args{"--db", database().target(), "--closing", "1", "--out", out, "--draft"};

    const Result ok = run(args);
    EXPECT_TRUE(ok.err.contains(QStringLiteral("RASCUNHO"))) << ok.err.toStdString();
    // The file is checked after it is written; with errors it stays and the status is 3.
    EXPECT_TRUE(ok.out.contains(QStringLiteral("Arquivo gerado: "))) << ok.out.toStdString();
    EXPECT_EQ(ok.exit, ok.out.contains(QStringLiteral("Arquivo gerado: 0 erros")) ? 0 : 3) << ok.err.toStdString();
    EXPECT_TRUE(ok.out.contains(QStringLiteral("bloco 0: 6 linhas"))) << ok.out.toStdString();
    EXPECT_TRUE(ok.out.contains(QStringLiteral("bloco 9: "))) << ok.out.toStdString();
    EXPECT_TRUE(ok.err.contains(QStringLiteral("Bloco K"))) << ok.err.toStdString();  // progress
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(ecftest::structureProblems(file.readAll(), *ecf::layoutVersion(u"0009")), QStringList());

    // The books of 2019 are written in their own layout, 0006.
    f.closingPeriod(ecftest::d(1, 1, 2019), ecftest::d(31, 12, 2019), "A");
    const Result old = run(args);
    EXPECT_EQ(old.exit, old.out.contains(QStringLiteral("Arquivo gerado: 0 erros")) ? 0 : 3) << old.err.toStdString();
    EXPECT_TRUE(old.err.contains(QStringLiteral("SPED ECF, leiaute 0006"))) << old.err.toStdString();
    QFile oldFile(out);
    ASSERT_TRUE(oldFile.open(QIODevice::ReadOnly));
    const QByteArray oldBytes = oldFile.readAll();
    EXPECT_TRUE(oldBytes.startsWith("|0000|LECF|0006|"));
    EXPECT_EQ(ecftest::structureProblems(oldBytes, *ecf::layoutVersion(u"0006")), QStringList());

    // A period without an ECF layout is refused before any file, even as a draft, naming
    // its year and the layouts written; an extinction in 2026 takes 2025's layout.
    QFile::remove(out);
    const QString layouts = QStringLiteral("este sistema gera a ECF dos anos-calendário 2014 a 2025, nos leiautes 0001 a 0012.");
    for (int year : {2026, 2013}) {
        f.closingPeriod(ecftest::d(1, 1, year), ecftest::d(31, 12, year), "A");
        const Result none = run(args);
        EXPECT_EQ(none.exit, 2) << year;
        EXPECT_TRUE(none.err.contains(QStringLiteral("Não há leiaute da ECF para o período desta apuração (ano-calendário %1): ")
                                          .arg(year) + layouts))
            << none.err.toStdString();
        EXPECT_FALSE(QFile::exists(out)) << year;
    }
    f.closingPeriod(ecftest::d(1, 1, 2026), ecftest::d(31, 3, 2026), "A");
    f.closing("ECF_SIT_ESPECIAL", 1);
    f.closing("ECD_DATA_SIT_ESP", ecftest::d(31, 3, 2026));
    const Result extinction = run(args);
    EXPECT_TRUE(extinction.err.contains(QStringLiteral("SPED ECF, leiaute 0012"))) << extinction.err.toStdString();
    f.closing("ECF_SIT_ESPECIAL", 0);
    f.closing("ECD_DATA_SIT_ESP", QVariant());

    f.closingPeriod(ecftest::d(1, 1), ecftest::d(31, 12), "A");
    f.c.execute(QStringLiteral("UPDATE KORVO_FIS.EMPRESA SET CEP = NULL"));
    const Result failed = run(args);
    EXPECT_EQ(failed.exit, 1);
    EXPECT_TRUE(failed.err.contains(QStringLiteral("CEP"))) << failed.err.toStdString();

    EXPECT_EQ(run({"--db", database().target(), "--closing", "99", "--out", out}).exit, 1);
    EXPECT_EQ(run({"--db", database().target(), "--out", out}).exit, 2);
}

// Standard output that cannot be written (a full disk) makes the command fail.
TEST_P(EcfCommand, OutputThatCannotBeWrittenIsAFailure)
{
    ecftest::Fixture f(connection());
    QProcess p;
    p.setStandardOutputFile(QStringLiteral("/dev/full"));
    p.start(QStringLiteral(APURACAO_BIN), QStringList{"ecf", "--db", database().target(), "--closing", "1", "--draft",
                                                      "--out", testdb::tempDir() + QStringLiteral("/ECF.txt")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardError()).contains(QStringLiteral("saída padrão")));
}

KORVO_INSTANTIATE_ENGINES(EcfCommand);
