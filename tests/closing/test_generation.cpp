// Generating and exporting a closing's SPED files without a window: the command line's
// rules (an open closing only as a draft, --store stamps the closing, export writes the
// stored bytes), and a 60 MB book stored and exported with memory that does not grow
// with the file, on SQLite and PostgreSQL.
#include "testdb.h"

#include "closing/generation.h"
#include "db/dialect.h"
#include "db/query.h"
#include "hostdb/generator.h"
#include "hostdb/schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

QByteArray conteudo(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<sem arquivo>");
}

QByteArray hashDe(const QString& path)
{
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !h.addData(&f)) return {};
    return h.result();
}

// kB of a line of /proc/self/status ("VmRSS", "VmHWM").
qint64 statusKb(const char* chave)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& linha : f.readAll().split('\n'))
        if (linha.startsWith(chave)) return linha.mid(linha.indexOf(':') + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The peak resident size starts again from the current one.
bool reiniciaPico()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

class GenerationCommands : public testdb::EngineTest {
protected:
    struct Saida {
        int status;
        QString out;
        QString err;
    };
    // `limiteArquivo`: the largest file the program may write, in bytes (0: no limit), to
    // see it meet a full disk; past the limit a write fails with EFBIG.
    Saida apuracao(const QStringList& args, rlim_t limiteArquivo = 0)
    {
        QProcess p;
        if (limiteArquivo)
            p.setChildProcessModifier([limiteArquivo] {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limite{limiteArquivo, limiteArquivo};
                ::setrlimit(RLIMIT_FSIZE, &limite);
            });
        p.start(QStringLiteral(APURACAO_BIN), args);
        EXPECT_TRUE(p.waitForFinished(180000));
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
                QString::fromLocal8Bit(p.readAllStandardError())};
    }
    QVariant valor(const QString& sql, qint64 id)
    {
        db::Query q(connection(), sql);
        q.bind(QStringLiteral("id"), id);
        return q.scalar();
    }
};

TEST_P(GenerationCommands, OpenClosingOnlyAsDraftAndStoreThenExportGiveTheSameBytes)
{
    hostdb::GeneratorOptions options = hostdb::GeneratorOptions::forSize(QStringLiteral("tiny"));
    options.createSchema = true;
    const hostdb::GeneratedSummary dados = hostdb::generate(connection(), options);
    // The closed and the open closing of the company whose book is a general journal.
    qint64 empresa = 0, fechada = 0, aberta = 0;
    for (const auto& e : dados.companies)
        if (e.form == QLatin1String("G") && !empresa) empresa = e.code;
    for (const auto& a : dados.closings)
        if (a.company == empresa) (a.closed ? fechada : aberta) = a.id;
    ASSERT_TRUE(fechada && aberta);
    const QString dir = testdb::tempDir();
    const QString alvo = database().target();
    const QDate hoje = db::serverClock(connection()).date();

    for (const closing::Sped sped : {closing::Sped::ECD, closing::Sped::ECF}) {
        const QString nome = closing::nomeSped(sped);
        SCOPED_TRACE(nome.toStdString());
        const QString comando = nome.toLower();
        const QStringList extra = sped == closing::Sped::ECD ? QStringList{"--ordem", "1"} : QStringList{};
        const auto gera = [&](qint64 id, const QString& out, const QStringList& opcoes) {
            return apuracao(QStringList{comando, "--db", alvo, "--closing", QString::number(id), "--out", out} + extra + opcoes);
        };
        const auto exporta = [&](qint64 id, const QString& out) {
            return apuracao({"export", "--db", alvo, "--closing", QString::number(id), "--" + comando, "--out", out});
        };
        const QString colunaArquivo = closing::colunaDo(closing::arquivoDe(sped));
        const auto guardado = [&](qint64 id) {
            return !valor(QStringLiteral("SELECT %1 FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = :id")
                              .arg(colunaArquivo),
                          id)
                        .isNull();
        };
        const auto carimbo = [&](qint64 id) {
            return valor(QStringLiteral("SELECT %1 FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = :id")
                             .arg(closing::colunaUsuarioGeracao(sped)),
                         id)
                .toString();
        };

        // An open closing: refused, then a draft that is never stored.
        const QString rascunho = dir + "/rascunho_" + nome + ".txt";
        Saida s = gera(aberta, rascunho, {});
        EXPECT_EQ(s.status, 1);
        EXPECT_TRUE(s.err.contains(QStringLiteral("está aberta"))) << s.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(rascunho));
        s = gera(aberta, rascunho, {"--draft", "--store"});
        EXPECT_EQ(s.status, 1);
        EXPECT_FALSE(QFileInfo::exists(rascunho));
        s = gera(aberta, rascunho, {"--draft"});
        EXPECT_TRUE(s.status == 0 || s.status == 3) << s.err.toStdString();
        EXPECT_TRUE(s.err.contains(QStringLiteral("RASCUNHO"))) << s.err.toStdString();
        EXPECT_TRUE(QFileInfo(rascunho).size() > 0);
        EXPECT_FALSE(guardado(aberta));
        EXPECT_EQ(carimbo(aberta), QString());
        s = exporta(aberta, dir + "/x.txt");
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(s.err.trimmed(), closing::mensagemExportacaoAberta(sped));

        // A closed closing: nothing stored yet, then stored with its stamps and exported
        // twice, byte for byte the generated file (also to a name without extension).
        s = exporta(fechada, dir + "/nada.txt");
        EXPECT_EQ(s.status, 1);
        EXPECT_EQ(s.err.trimmed(), closing::mensagemSemArquivo(sped));
        EXPECT_FALSE(QFileInfo::exists(dir + "/nada.txt"));
        const QString gerado = dir + "/" + nome + ".TXT";
        s = gera(fechada, gerado, {"--store"});
        EXPECT_TRUE(s.status == 0 || s.status == 3) << s.err.toStdString();
        EXPECT_TRUE(s.out.contains(QStringLiteral("guardado com a apuração contábil"))) << s.out.toStdString();
        EXPECT_FALSE(s.err.contains(QStringLiteral("RASCUNHO")));
        EXPECT_EQ(valor(QStringLiteral("SELECT %1 FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = :id")
                            .arg(closing::colunaDataGeracao(sped)),
                        fechada)
                      .toDate(),
                  hoje);
        EXPECT_EQ(carimbo(fechada), db::currentUser(connection()));
        const QByteArray bytes = conteudo(gerado);
        ASSERT_GT(bytes.size(), 100);
        for (const QString& destino : {dir + "/export1.txt", dir + "/export2.txt", dir + "/" + nome + "_sem_extensao"}) {
            s = exporta(fechada, destino);
            EXPECT_EQ(s.status, 0) << s.err.toStdString();
            EXPECT_TRUE(conteudo(destino) == bytes) << destino.toStdString();
        }
        // A folder or a special file as the final name is refused before any work, with
        // the reason, and left as it was.
        const QString pasta = dir + "/pasta_" + nome, fila = dir + "/fila_" + nome;
        ASSERT_TRUE(QDir().mkpath(pasta));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fila).constData(), 0600), 0);
        for (const Saida& r : {gera(fechada, pasta, {"--store"}), exporta(fechada, fila)}) {
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(r.err.contains(QStringLiteral("Não é possível gravar o arquivo"))) << r.err.toStdString();
        }
        EXPECT_TRUE(QDir(pasta).isEmpty());
        EXPECT_FALSE(QFileInfo(fila).isFile());
        EXPECT_EQ(apuracao({"export", "--db", alvo, "--closing", QString::number(fechada), "--ecd", "--ecf", "--out",
                            dir + "/y.txt"})
                      .status,
                  2);
    }
    // Only the files asked for are left: no backup or temporary file of any run.
    QStringList sobras = QDir(dir).entryList(QDir::Files);
    sobras.sort();
    EXPECT_EQ(sobras, (QStringList{"ECD.TXT", "ECD_sem_extensao", "ECF.TXT", "ECF_sem_extensao", "export1.txt",
                                   "export2.txt", "rascunho_ECD.txt", "rascunho_ECF.txt"}));
}

// The header options of the older layouts: a value out of range is refused before
// anything is read, and an option the closing's layout does not take (purpose, hash,
// type and SCP code come from the closing from 5.00 on and do not exist in 1.00;
// institution and decentralisation exist only up to 4.00) is refused naming the layout,
// with no file.
TEST_P(GenerationCommands, HeaderOptionsOnlyWithValidValuesAndWhereTheLayoutTakesThem)
{
    hostdb::GeneratorOptions options = hostdb::GeneratorOptions::forSize(QStringLiteral("tiny"));
    options.createSchema = true;
    options.olderLayouts = true;
    const hostdb::GeneratedSummary dados = hostdb::generate(connection(), options);
    QMap<int, qint64> doAno;  // the general journal's closed closing of each year
    for (const auto& a : dados.closings)
        if (a.company == 1 && a.closed) doAno[a.start.year()] = a.id;
    ASSERT_TRUE(doAno.contains(2022) && doAno.contains(2019) && doAno.contains(2015) && doAno.contains(2012));
    struct Caso {
        int ano;
        QStringList opcoes;
        QString erro;
    };
    const QString nove = QStringLiteral("o leiaute 9.00 da ECD, que vale para o período iniciado em 01/01/2022, não tem ");
    const QString oito = QStringLiteral("o leiaute 8.00 da ECD, que vale para o período iniciado em 01/01/2019, não tem ");
    const std::vector<Caso> casos = {
        {2022, {"--finalidade", "1"}, "--finalidade: " + nove + "a finalidade da escrituração a informar aqui: vem da apuração contábil."},
        {2019, {"--scp", "123"}, "--scp: " + oito + "o código da SCP a informar aqui: vem da apuração contábil."},
        {2022, {"--instituicao", "1"}, "--instituicao: " + nove + "a instituição responsável pelo cadastro."},
        {2019, {"--descentralizacao", "filial"}, "--descentralizacao: " + oito + "o indicador de descentralização."},
        {2012, {"--tipo", "1"}, "--tipo: o leiaute 1.00 da ECD, que vale para o período iniciado em 01/01/2012, não tem o "
                                "indicador do tipo da ECD."},
        {2015, {"--finalidade", "4"}, "--finalidade espera 0 (original), 1 (substituta com NIRE), 2 (substituta sem NIRE) ou 3 "
                                      "(substituta com troca de NIRE), não \"4\"."},
        {2015, {"--hash", "ABC"}, "--hash só se informa com uma finalidade substituta (--finalidade 1, 2 ou 3)."},
        {2015, {"--tipo", "x"}, "--tipo espera 0 (empresa não participante de SCP como sócio ostensivo), 1 (participante) ou 2 "
                                "(ECD da SCP), não \"x\"."},
        {2015, {"--instituicao", "05"}, "--instituicao espera o código da instituição responsável pelo cadastro: 1 (Banco "
                                        "Central), 2 (Susep), 3 (CVM) ou 4 (ANTT), não \"05\"."},
        {2015, {"--descentralizacao", "sede"}, "--descentralizacao espera matriz ou filial, não \"sede\"."},
    };
    const QString dir = testdb::tempDir();
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.opcoes.join(u' ').toStdString());
        const QString out = dir + "/ECD.txt";
        const Saida s = apuracao(QStringList{"ecd", "--db", database().target(), "--closing", QString::number(doAno[k.ano]),
                                             "--out", out, "--ordem", "1"} + k.opcoes);
        EXPECT_EQ(s.status, 2);
        EXPECT_EQ(s.err.section(u'\n', 0, 0), k.erro);
        EXPECT_FALSE(QFileInfo::exists(out));
    }
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
}

// What stops a generation or an export is told with its cause and the file it concerns,
// and leaves the final file as it was: a write the system refuses (a full disk), the
// final name held by another run, and a database error, whose statement only --verbose
// shows.
TEST_P(GenerationCommands, FailuresNameTheirCauseAndLeaveThePreviousFile)
{
    hostdb::GeneratorOptions options = hostdb::GeneratorOptions::forSize(QStringLiteral("tiny"));
    options.createSchema = true;
    const hostdb::GeneratedSummary dados = hostdb::generate(connection(), options);
    qint64 fechada = 0;
    for (const auto& a : dados.closings)
        if (a.company == 1 && a.closed) fechada = a.id;
    ASSERT_TRUE(fechada);
    const QString dir = testdb::tempDir();
    const QString alvo = database().target();
    const QString id = QString::number(fechada);
    ASSERT_EQ(apuracao({"ecd", "--db", alvo, "--closing", id, "--out", dir + "/guardado.txt", "--ordem", "1", "--store",
                        "--no-check"})
                  .status,
              0);
    const QString final = dir + "/LIVRO.txt";
    const QStringList ecd{"ecd", "--db", alvo, "--closing", id, "--out", final, "--ordem", "1", "--no-check"};
    const QStringList ecf{"ecf", "--db", alvo, "--closing", id, "--out", final, "--no-check"};
    const QStringList exporta{"export", "--db", alvo, "--closing", id, "--ecd", "--out", final};
    const QString cheio = QString::fromLocal8Bit(std::strerror(EFBIG));
    const QString bkp = QDir::toNativeSeparators(dir + "/LIVRO_BKP.txt");
    struct Caso {
        const char* nome;
        QStringList args;
        rlim_t limite;
        QStringList dizem;  // what the message must hold
    };
    const std::vector<Caso> casos = {
        {"ECD, disco cheio", ecd, 20000, {"Erro ao gravar o arquivo \"" + bkp + "\": " + cheio}},
        {"ECF, disco cheio", ecf, 20000, {"Erro ao gravar o arquivo \"" + bkp + "\": " + cheio}},
        {"exportação, disco cheio", exporta, 20000, {"O arquivo \"" + bkp + "\" não pôde ser gravado: " + cheio}},
    };
    const QByteArray anterior = "o livro anterior\n";
    const auto restaura = [&] {
        QFile f(final);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(anterior);
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        restaura();
        const Saida s = apuracao(k.args, k.limite);
        EXPECT_EQ(s.status, 1);
        for (const QString& texto : k.dizem) EXPECT_TRUE(s.err.contains(texto)) << s.err.toStdString();
        EXPECT_FALSE(s.err.contains(QStringLiteral("Unknown error"))) << s.err.toStdString();
        EXPECT_EQ(conteudo(final), anterior);
        QFile::remove(dir + "/LIVRO_BKP.txt");  // what a generation leaves for inspection
    }

    // Another run holds the final name: refused at once, before any database work.
    {
        restaura();
        QFile trava(dir + "/.LIVRO.txt.lock");
        ASSERT_TRUE(trava.open(QIODevice::ReadWrite));
        ASSERT_EQ(::flock(trava.handle(), LOCK_EX | LOCK_NB), 0);
        for (const QStringList& args : {ecd, ecf, exporta}) {
            const Saida s = apuracao(args);
            EXPECT_EQ(s.status, 1);
            EXPECT_TRUE(s.err.contains(QStringLiteral("outro processo está gerando este arquivo."))) << s.err.toStdString();
            EXPECT_FALSE(s.err.contains(QStringLiteral("[0."))) << "no stage started: " << s.err.toStdString();
        }
        EXPECT_EQ(conteudo(final), anterior);
    }

    // A database error: the engine's message and the stage; the statement with --verbose.
    connection().execute(QStringLiteral("ALTER TABLE KORVO_FIS.ITEM_LANCAMENTO_CONTABIL RENAME TO ITEM_SUMIDO"));
    const Saida curta = apuracao(ecd);
    const Saida longa = apuracao(ecd + QStringList{"--verbose"});
    connection().execute(QStringLiteral("ALTER TABLE KORVO_FIS.ITEM_SUMIDO RENAME TO ITEM_LANCAMENTO_CONTABIL"));
    for (const Saida& s : {curta, longa}) {
        EXPECT_EQ(s.status, 1);
        EXPECT_TRUE(s.err.contains(QStringLiteral("item_lancamento_contabil"), Qt::CaseInsensitive)) << s.err.toStdString();
    }
    EXPECT_TRUE(curta.err.contains(QStringLiteral("Use --verbose para ver o comando que falhou."))) << curta.err.toStdString();
    EXPECT_FALSE(curta.err.contains(QStringLiteral("SELECT"))) << curta.err.toStdString();
    EXPECT_TRUE(longa.err.contains(QStringLiteral("Comando que falhou:\nSELECT"))) << longa.err.toStdString();
    EXPECT_EQ(conteudo(final), anterior);
}

KORVO_INSTANTIATE_ENGINES(GenerationCommands);

class StoredBook : public testdb::EngineTest {};

TEST_P(StoredBook, SixtyMegabytesAreStoredAndExportedWithFlatMemory)
{
    db::Connection& c = connection();
    hostdb::createSchema(c);
    db::Query(c, QStringLiteral("INSERT INTO KORVO_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'UM')")).exec();
    db::Query(c, QStringLiteral("INSERT INTO KORVO_FIS.APURACAO_CONTABIL (ID_APURACAO_CONTABIL, CODIGO_EMPRESA) VALUES (1, 1)"))
        .exec();
    // A book of about 60 MB (the size the large data's ECD has), lines of a journal.
    const QString dir = testdb::tempDir();
    const QString livro = dir + "/ECD.txt";
    {
        QFile f(livro);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray bloco;
        for (qint64 i = 0; f.size() + bloco.size() < 60'000'000; ++i) {
            bloco += "|I250|" + QByteArray::number(1000 + i % 997) + "|" + QByteArray::number(i * 37 % 100000) + ",5|D|||"
                     + QByteArray::number(i) + "|LANCAMENTO " + QByteArray::number(i) + "||\r\n";
            if (bloco.size() > (1 << 20)) {
                ASSERT_EQ(f.write(bloco), bloco.size());
                bloco.clear();
            }
        }
        f.write(bloco);
    }
    const qint64 tamanho = QFileInfo(livro).size();
    ASSERT_GE(tamanho, 59'000'000);
#ifdef KORVO_SANITIZE
    // The sanitizer's allocator keeps freed blocks in quarantine: its resident size says
    // nothing about what the program holds. The bytes are still compared.
    constexpr bool sobSanitizer = true;
#else
    constexpr bool sobSanitizer = false;
#endif
    const bool medeMemoria = !sobSanitizer && reiniciaPico();
    if (!sobSanitizer && !medeMemoria) GTEST_SKIP() << "the peak resident size cannot be reset here";
    const qint64 antes = statusKb("VmRSS");
    closing::gravaArquivo(c, 1, closing::ArquivoGuardado::ECD, livro);
    const QString exportado = dir + "/exportado.txt";
    ASSERT_TRUE(closing::exportaArquivo(c, 1, closing::Sped::ECD, exportado));
    if (medeMemoria) {
        const qint64 pico = statusKb("VmHWM");
        const double crescimentoMb = double(pico - antes) / 1024.0;
        std::printf("stored and exported %.1f MB: peak RSS %.1f MB, %.1f MB above the RSS before\n",
                    double(tamanho) / 1e6, double(pico) / 1024.0, crescimentoMb);
        EXPECT_LT(crescimentoMb, 24.0);
    }
    EXPECT_EQ(QFileInfo(exportado).size(), tamanho);
    EXPECT_EQ(hashDe(exportado), hashDe(livro));
}

KORVO_INSTANTIATE_ENGINES(StoredBook);

} // namespace
