// What the ECD engine refuses, and what it leaves on disk when it does.
#include "ecdfixture.h"
#include "faults.h"
#include "faultsweep.h"
#include "testdb.h"

#include "closing/generation.h"
#include "db/query.h"
#include "hostdb/generator.h"
#include "hostdb/routines.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using namespace ecdtest;

namespace {

QDate d(int y, int m, int day) { return QDate(y, m, day); }

struct Book {
    Fixture f;
    qint64 closing = 0;
    qint64 entry = 0;
    explicit Book(db::Connection& c, const QString& form = QStringLiteral("G")) : f(c)
    {
        f.company(1, "EMPRESA UM LTDA", form);
        f.branch(1, 1);
        f.account(1, "1", "ATIVO", 1);
        f.account(1, "1.1", "CAIXA", 1);
        f.account(1, "2", "PASSIVO", 2);
        f.account(1, "2.1", "FORNECEDORES", 2);
        const qint64 h = f.history(10, "VENDA");
        entry = f.entry(1, d(2022, 3, 1), "D1", {{"1.1", 'D', "10.00"}, {"2.1", 'C', "10.00"}}, h);
        closing = f.closing(1, d(2022, 1, 1), d(2022, 12, 31));
    }
};

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

} // namespace

class EcdFailures : public testdb::EngineTest {};

TEST_P(EcdFailures, InputAndCompanyChecksStopBeforeAnyFileExists)
{
    using Field = ecd::InputError::Field;
    struct Case {
        const char* name;
        QString form;
        std::function<void(Book&)> change;
        QString order;
        QList<int> books;
        std::optional<QStringList> branches;
        QString message;
        Field field;
    };
    const QString noOrder = QStringLiteral("É necessário preencher o campo Ordem!");
    const std::vector<Case> cases = {
        {"postal code missing", "G", [](Book& b) { b.f.exec("UPDATE KORVO_FIS.EMPRESA SET CEP = NULL WHERE CODIGO_EMPRESA = 1"); },
         "1", {}, std::nullopt, "Não é possível gerar o arquivo ECD: o CEP da empresa 1 - EMPRESA UM LTDA não está informado.",
         Field::Company},
        {"city without IBGE code", "G", [](Book& b) { b.f.exec("UPDATE KORVO_FIN.CIDADE SET CODIGO_MUNICIPIO_IBGE = NULL"); },
         "1", {}, std::nullopt,
         "Não é possível gerar o arquivo ECD: a cidade do CEP 80010-000 da empresa 1 - EMPRESA UM LTDA não tem o código de "
         "município do IBGE.",
         Field::Company},
        {"branch of no one", "G", {}, "1", {}, QStringList{"0", " 99"}, "Filial ( 99) não cadastrada para empresa informada!",
         Field::Branches},
        {"order empty", "G", {}, "  ", {}, std::nullopt, noOrder, Field::Order},
        {"order not a number", "G", {}, "1a", {}, std::nullopt,
         "O campo Ordem deve conter um número inteiro (\"1a\" não é).", Field::Order},
        {"summarised journal without books", "R", {}, "1", {}, std::nullopt, "É necessário selecionar a Natureza do Livro!",
         Field::Books},
        {"auxiliary journal with a general book", "A", {}, "1", {1}, std::nullopt,
         "A natureza do livro 1 não pode ser usada com a forma de escrituração A.", Field::Books},
        {"layout of 2013 not built", "G",
         [](Book& b) { b.f.exec("UPDATE KORVO_FIS.APURACAO_CONTABIL SET DATA_INICIAL = :a, DATA_FINAL = :b", {{"a", d(2013, 1, 1)}, {"b", d(2013, 12, 31)}}); },
         "1", {}, std::nullopt,
         "O leiaute 2.00 da ECD, que vale para o período iniciado em 01/01/2013, ainda não é gerado por este sistema.",
         Field::Layout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testdb::FreshDatabase db(GetParam());
        Book b(db.connection(), c.form);
        if (c.change) c.change(b);
        const QString dir = testdb::tempDir();
        try {
            b.f.generate(b.closing, c.order, c.books, c.branches, dir + "/ECD.txt");
            ADD_FAILURE() << "generated";
        } catch (const ecd::InputError& e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(int(e.field()), int(c.field));
        }
        EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
    }
}

TEST_P(EcdFailures, ValueTheFileCannotHoldStopsTheRunNamingRegisterFieldAndRecord)
{
    struct Case { const char* name; std::function<void(Book&)> change; QString where; QString problem; };
    const std::vector<Case> cases = {
        {"pipe in a history text", [](Book& b) { b.f.exec("UPDATE KORVO_FIS.HISTORICO SET DESCRICAO = 'VENDA | PRAZO'"); },
         "o campo DESCR_HIST do registro I075 (histórico 10)", "\"|\""},
        {"character outside Windows-1252",
         [](Book& b) { b.f.exec("UPDATE KORVO_FIS.EMPRESA SET RAZAO_SOCIAL = :n WHERE CODIGO_EMPRESA = 1", {{"n", QStringLiteral("ŁÓDŹ LTDA")}}); },
         "o campo NOME do registro 0000 (empresa 1)", "\"Ł\" (U+0141)"},
        {"line break in an extemporaneous reason",
         [](Book& b) { b.f.extemporaneous(b.closing, b.entry, QStringLiteral("primeira linha\nsegunda")); },
         "o campo HIST do registro I250 (lançamento 1)", "quebra de linha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testdb::FreshDatabase db(GetParam());
        Book b(db.connection());
        c.change(b);
        const QString dir = testdb::tempDir();
        {
            QFile previous(dir + "/ECD.txt");
            ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
            previous.write("livro anterior\r\n");
        }
        try {
            b.f.generate(b.closing, "1", {}, std::nullopt, dir + "/ECD.txt");
            ADD_FAILURE() << "generated";
        } catch (const korvo::Error& e) {
            EXPECT_TRUE(e.message().startsWith("Ocorreu um erro tentar gerar o arquivo ECD. Segue abaixo o erro retornado.\n"));
            EXPECT_TRUE(e.message().contains(c.where)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.problem)) << e.message().toStdString();
        }
        // The previous book is intact; only the unfinished backup is left beside it, with
        // every line written before the failure (none left behind in a buffer).
        EXPECT_EQ(readFile(dir + "/ECD.txt"), "livro anterior\r\n");
        EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList({"ECD.txt", "ECD_BKP.txt"}));
        const QByteArray partial = readFile(dir + "/ECD_BKP.txt");
        EXPECT_TRUE(partial.startsWith("|0000|LECD|")) << partial.left(80).constData();
        if (c.where.contains("I075") || c.where.contains("I250")) {
            EXPECT_TRUE(partial.contains("\r\n|I200|")) << c.name;
        }
    }
}

TEST_P(EcdFailures, FinishedBookReplacesThePreviousOneAndLeavesNoWorkingFiles)
{
    Book b(connection());
    const QString dir = testdb::tempDir();
    {
        QFile previous(dir + "/LIVRO.TXT");
        ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
        previous.write("livro anterior\r\n");
    }
    const QByteArray book = b.f.generate(b.closing, "1", {}, std::nullopt, dir + "/LIVRO.TXT");
    EXPECT_TRUE(book.startsWith("|0000|LECD|01012022|31122022|EMPRESA UM LTDA|12345678000101|PR|901234567|4106902|12345||0|1|0||0|0||N|N|0|0|1|\r\n"))
        << book.left(200).constData();
    EXPECT_EQ(readFile(dir + "/LIVRO.TXT"), book);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList({"LIVRO.TXT"}));
    EXPECT_EQ(structureProblems(book), QStringList());
}

// The counts cannot be placed (a folder took the final name while the book was being
// written): the message names the cause, the words and the file to edit, and that file,
// edited as told, is the book a good run gives, the I075 lines held in memory until the
// end included.
TEST_P(EcdFailures, FailedSubstitutionLeavesABackupThatTheManualFixTurnsIntoTheBook)
{
    Book b(connection());
    const QString dir = testdb::tempDir();
    const QByteArray good = b.f.generate(b.closing, "1", {}, std::nullopt, dir + "/BOM.txt");
    ASSERT_TRUE(good.contains("\r\n|I075|10|VENDA|\r\n"));
    struct FolderAtTheEnd final : sped::Progress {
        QString dir;
        void stage(const QString& text) override
        {
            if (text == QLatin1String("Substituindo totalizadores")) QDir(dir).mkdir("ECD.txt");
        }
    } progress;
    progress.dir = dir;
    try {
        b.f.generate(b.closing, "1", {}, std::nullopt, dir + "/ECD.txt", &progress);
        ADD_FAILURE() << "generated";
    } catch (const ecd::SubstitutionError& e) {
        const QString backup = dir + "/ECD_BKP.txt";
        EXPECT_TRUE(e.manualFix());
        EXPECT_EQ(e.file(), backup);
        EXPECT_TRUE(e.message().startsWith("Erro ao Substituir totalizadores do arquivo: ")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("\"" + dir + "/ECD.txt\": é uma pasta.")) << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith("no arquivo " + backup)) << e.message().toStdString();
        QByteArray edited = readFile(backup);
        const QRegularExpression word("\"(QTD_LIN_\\w+)\"\\s+por (\\d+)");
        int replaced = 0;
        for (auto m = word.globalMatch(e.message()); m.hasNext(); ++replaced) {
            const QRegularExpressionMatch w = m.next();
            const qsizetype at = edited.indexOf(w.captured(1).toLatin1());
            ASSERT_GE(at, 0) << w.captured(1).toStdString();
            edited.replace(at, w.capturedLength(1), w.captured(2).toLatin1());
        }
        EXPECT_EQ(replaced, 3);
        EXPECT_TRUE(edited == good) << "the backup, edited as the message says, is not the book";
    }
}

// A run whose statements or row reads fail in turn: the previous book stays under the
// final name and no unfinished file looks like a book; storing the book with the
// closing puts the file and the stamps of the generation in, or neither.
TEST_P(EcdFailures, GenerationAndItsStoringAreAllOrNothingWhateverStepFails)
{
    Book b(connection());
    const QString dir = testdb::tempDir();
    const QString path = dir + "/LIVRO.TXT";
    const QByteArray book = b.f.generate(b.closing, "1", {}, std::nullopt, testdb::tempDir() + "/BOM.TXT");
    ASSERT_FALSE(book.isEmpty());

    testdb::FaultSweep run;
    run.arrange = [&] {
        for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) QFile::remove(dir + u'/' + name);
        QFile previous(path);
        ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
        previous.write("livro anterior\r\n");
    };
    run.act = [&] {
        hostdb::LocalRoutines routines(connection());
        ecd::Request r;
        r.closingId = b.closing;
        r.order = QStringLiteral("1");
        r.path = path;
        ecd::Generator(connection(), routines).run(r);
    };
    run.state = [&] {
        // Backups are left for inspection by a failed run; every other name counts.
        QStringList files;
        for (const QString& name : QDir(dir).entryList(QDir::Files))
            if (!name.contains(QLatin1String("_BKP"))) files << name;
        const QByteArray final = readFile(path);
        return files.join(u' ') + QStringLiteral("\nLIVRO.TXT: ")
               + (final == book ? QStringLiteral("o livro") : QString::fromLatin1(final.left(40)));
    };
    run.limit = 60;
    const testdb::SweepCount counted = testdb::sweepFaults(connection().database(), run);
    EXPECT_GT(counted.rows, 0);

    // Storing: the stored file and the stamps, read back as text.
    const QString stored = testdb::tempDir() + "/GUARDADO.TXT";
    {
        QFile f(stored);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(book);
    }
    testdb::FaultSweep store;
    store.arrange = [&] {
        db::Query q(connection(), "UPDATE KORVO_FIS.APURACAO_CONTABIL SET ECD_ARQUIVO_GERADO = NULL,"
                                  " ULTIMA_DATA_GERACAO_ECD = NULL, USUARIO_ECD = NULL WHERE ID_APURACAO_CONTABIL = :id");
        q.bind("id", b.closing).exec();
    };
    store.act = [&] { closing::guardaGeracao(connection(), b.closing, closing::Sped::ECD, stored); };
    store.state = [&] {
        QBuffer bytes;
        bytes.open(QIODevice::WriteOnly);
        const bool any = closing::leArquivo(connection(), b.closing, closing::ArquivoGuardado::ECD, bytes);
        db::Query q(connection(), "SELECT ULTIMA_DATA_GERACAO_ECD, USUARIO_ECD FROM KORVO_FIS.APURACAO_CONTABIL"
                                  " WHERE ID_APURACAO_CONTABIL = :id");
        q.bind("id", b.closing).open();
        QString stamps;
        if (q.next()) stamps = q.text(0) + u'|' + q.text(1);
        return (any ? QString::fromLatin1(QCryptographicHash::hash(bytes.data(), QCryptographicHash::Sha1).toHex())
                    : QStringLiteral("nenhum"))
               + u' ' + stamps;
    };
    testdb::sweepFaults(connection().database(), store);
}

KORVO_INSTANTIATE_ENGINES(EcdFailures);

// A damaged page in the middle of the entry items: the read that reaches it fails, and
// the run must stop with the engine's message instead of taking the failure for the end
// of the entries (a shorter book whose counts agree with themselves).
TEST(EcdDamagedDatabase, ReadErrorPartWayStopsTheRunWithoutAFinalFile)
{
    const QString folder = testdb::tempDir();
    hostdb::GeneratedSummary summary;
    {
        testdb::FreshDatabase source(db::Engine::SQLite);
        hostdb::GeneratorOptions options = hostdb::GeneratorOptions::forSize(QStringLiteral("tiny"));
        options.createSchema = true;
        summary = hostdb::generate(source.connection(), options);
        for (const QString& name : QDir(source.target()).entryList({"*.db"}, QDir::Files))
            ASSERT_TRUE(QFile::copy(source.target() + u'/' + name, folder + u'/' + name));
    }
    const hostdb::GeneratedClosing& closing = summary.closings.front();
    qint64 rowid = 0;
    {
        // An item of the middle of the closing's year: reached only by the stream of the
        // entries, after it has returned rows.
        auto c = db::Connection::open(folder);
        db::Query q(*c, QStringList{
            "SELECT MIN(I.ROWID) FROM KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I",
            "  JOIN KORVO_FIS.LANCAMENTO_CONTABIL L ON L.ID_LANCAMENTO_CONTABIL = I.ID_LANCAMENTO_CONTABIL",
            " WHERE L.CODIGO_EMPRESA = :e AND L.DATA >= :d AND L.ORIGEM <> 9"});
        rowid = q.bind("e", closing.company).bind("d", closing.start.addMonths(6)).scalar().toLongLong();
    }
    ASSERT_GT(testdb::damageLeafPage(folder + "/korvo_fis.db", "ITEM_LANCAMENTO_CONTABIL", rowid), 0);

    auto c = db::Connection::open(folder);
    hostdb::LocalRoutines routines(*c);
    ecd::Request r;
    r.closingId = closing.id;
    r.order = QStringLiteral("1");
    r.path = testdb::tempDir() + QStringLiteral("/ECD.txt");
    try {
        ecd::Generator(*c, routines).run(r);
        ADD_FAILURE() << "a book was published from a damaged database";
    } catch (const korvo::Error& e) {
        EXPECT_TRUE(e.message().startsWith("Ocorreu um erro tentar gerar o arquivo ECD. Segue abaixo o erro retornado.\n"))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("malformed")) << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(r.path));
}
