// korvo-bench: measures, in one run, the raw cost of the work (the floor) and the
// generation of the ECD and ECF files of a large book.
//
//   korvo-bench run --db TARGET --items N [--runs R] [--bin DIR]
//   korvo-bench floor --db TARGET --closing ID --bytes N --out FILE   (child process)
//
// Every measured program runs as a child process, so its wall time and peak resident
// memory (wait4's ru_maxrss) are measured the same way for the floor and the engines.
#include "db/query.h"
#include "hostdb/generator.h"
#include "hostdb/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Measure {
    double seconds = 0;
    double rssMb = 0;
    int status = 0;
};

Measure runChild(const QStringList& argv, const QString& stdoutFile = {})
{
    std::vector<QByteArray> raw;
    for (const QString& a : argv) raw.push_back(a.toLocal8Bit());
    std::vector<char*> args;
    for (auto& r : raw) args.push_back(r.data());
    args.push_back(nullptr);
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!stdoutFile.isEmpty()) {
            FILE* f = std::freopen(stdoutFile.toLocal8Bit().constData(), "w", stdout);
            (void)f;
        }
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    Measure m;
    m.seconds = t.nsecsElapsed() / 1e9;
    m.rssMb = ru.ru_maxrss / 1024.0;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

struct Closing {
    qint64 id = 0;
    qint64 company = 0;
    QDate start, end;
};

// The closed annual closing of the company kept in form G (the main company of the data).
Closing findClosing(db::Connection& c)
{
    db::Query q(c, QStringList{
        "SELECT A.ID_APURACAO_CONTABIL, A.CODIGO_EMPRESA, A.DATA_INICIAL, A.DATA_FINAL",
        "FROM KORVO_FIS.APURACAO_CONTABIL A",
        "JOIN KORVO_FIS.EMPRESA E ON E.CODIGO_EMPRESA = A.CODIGO_EMPRESA",
        "WHERE E.FORMA_ESCRITURACAO_SPED = 'G' AND A.DATA_FECHAMENTO IS NOT NULL",
        "ORDER BY A.DATA_INICIAL, A.ID_APURACAO_CONTABIL"});
    q.open();
    Closing r;
    if (q.next()) {
        r.id = q.integer(0);
        r.company = q.integer(1);
        r.start = q.date(2);
        r.end = q.date(3);
    }
    return r;
}

// The floor: every row of the largest tables that the files need, read forward only
// through our database layer, and as many bytes written as a generated file has.
int floorMain(const QStringList& args)
{
    QString target, out;
    qint64 closingId = 0, bytes = 0;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--db") target = args[i + 1];
        else if (args[i] == "--closing") closingId = args[i + 1].toLongLong();
        else if (args[i] == "--bytes") bytes = args[i + 1].toLongLong();
        else if (args[i] == "--out") out = args[i + 1];
    }
    auto c = db::Connection::open(target);
    db::Query cl(*c, "SELECT CODIGO_EMPRESA, DATA_INICIAL, DATA_FINAL FROM KORVO_FIS.APURACAO_CONTABIL "
                     "WHERE ID_APURACAO_CONTABIL = :id");
    cl.bind("id", closingId).open();
    if (!cl.next()) return 3;
    const QVariant company = cl.value(0);
    const QDate start = cl.date(1), end = cl.date(2);
    cl.close();
    qint64 rows = 0;
    db::Decimal checksum;
    auto readAll = [&](const QStringList& sql) {
        db::Query q(*c, sql);
        q.bind("empresa", company).bind("inicio", start).bind("fim", end).open();
        const int n = q.columnCount();
        while (q.next()) {
            for (int i = 0; i < n; ++i) (void)q.value(i);
            checksum += q.decimal(n - 1);
            ++rows;
        }
    };
    readAll({"SELECT L.ID_LANCAMENTO_CONTABIL, L.DATA, L.DOCUMENTO, L.ID_HISTORICO, L.COMPLEMENTO,",
             "I.ID_ITEM_LANCAMENTO, I.CODIGO_CONTA_CONTABIL, I.ID_FILIAL, I.TIPO, I.COMPLEMENTO, I.VALOR",
             "FROM KORVO_FIS.LANCAMENTO_CONTABIL L",
             "JOIN KORVO_FIS.ITEM_LANCAMENTO_CONTABIL I ON I.ID_LANCAMENTO_CONTABIL = L.ID_LANCAMENTO_CONTABIL",
             "WHERE L.CODIGO_EMPRESA = :empresa AND L.DATA BETWEEN :inicio AND :fim"});
    readAll({"SELECT S.CODIGO_CONTA_CONTABIL, S.DATA, S.ID_FILIAL, S.TOTAL_DEBITO, S.TOTAL_CREDITO",
             "FROM KORVO_FIS.SALDO_CONTA S",
             "JOIN KORVO_FIS.CONTA_CONTABIL C ON C.CODIGO_CONTA_CONTABIL = S.CODIGO_CONTA_CONTABIL",
             "WHERE C.CODIGO_EMPRESA = :empresa AND S.DATA <= :fim AND S.DATA >= :inicio"});
    readAll({"SELECT C.CODIGO_CONTA_CONTABIL, C.CLASSIFICACAO, C.DESCRICAO, C.SEQUENCIAL_PAI, C.GRUPO_CONTAS",
             "FROM KORVO_FIS.CONTA_CONTABIL C WHERE C.CODIGO_EMPRESA = :empresa"});
    QFile f(out);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 4;
    QByteArray block(1 << 16, 'x');
    for (qint64 left = bytes; left > 0; left -= block.size())
        f.write(block.constData(), std::min<qint64>(left, block.size()));
    f.close();
    std::printf("%lld rows, checksum %s\n", static_cast<long long>(rows), qPrintable(checksum.toString()));
    return 0;
}

int runMain(const QStringList& args)
{
    QString target, bin = QCoreApplication::applicationDirPath() + "/..";
    qint64 items = 1000000;
    int runs = 3;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--db") target = args[i + 1];
        else if (args[i] == "--items") items = args[i + 1].toLongLong();
        else if (args[i] == "--runs") runs = args[i + 1].toInt();
        else if (args[i] == "--bin") bin = args[i + 1];
    }
    if (target.isEmpty()) target = QStringLiteral("bench-data/items-%1").arg(items);
    const QString host = QFileInfo(bin + "/apps/korvo-host/korvo-host").absoluteFilePath();
    const QString apuracao = QFileInfo(bin + "/apps/apuracao/apuracao").absoluteFilePath();
    const QString self = QCoreApplication::applicationFilePath();
    {
        bool fresh = true;
        try {
            auto c = db::Connection::open(target);
            fresh = !hostdb::schemaExists(*c) || !hostdb::hasData(*c);
        } catch (const korvo::Error&) {
        }
        if (fresh) {
            std::fprintf(stderr, "creating %s with %lld items...\n", qPrintable(target), static_cast<long long>(items));
            const Measure m = runChild({host, "init", "--db", target, "--size", QString::number(items), "--force"});
            if (m.status != 0) { std::fprintf(stderr, "korvo-host init failed\n"); return 1; }
            std::fprintf(stderr, "created in %.1f s\n", m.seconds);
        }
    }
    Closing closing;
    qint64 dbItems = 0;
    {
        auto c = db::Connection::open(target);
        closing = findClosing(*c);
        dbItems = db::Query(*c, "SELECT COUNT(*) FROM KORVO_FIS.ITEM_LANCAMENTO_CONTABIL").scalar().toLongLong();
    }
    if (closing.id == 0) { std::fprintf(stderr, "no closed closing of a company in form G\n"); return 1; }
    const QString outDir = QDir::tempPath() + "/korvo-bench";
    QDir().mkpath(outDir);
    const QString ecdFile = outDir + "/ECD.txt", ecfFile = outDir + "/ECF.txt", floorFile = outDir + "/floor.bin";
    std::vector<double> ecdT, ecfT, floorEcdT, floorEcfT, checkEcdT, checkEcfT;
    double ecdRss = 0, ecfRss = 0, floorRss = 0, checkRss = 0;
    for (int r = 0; r < runs; ++r) {
        // Generation is timed without the check that follows it; the check is timed apart.
        const Measure ecd = runChild({apuracao, "ecd", "--db", target, "--closing", QString::number(closing.id),
                                      "--out", ecdFile, "--ordem", "1", "--no-check"}, "/dev/null");
        const Measure ecf = runChild({apuracao, "ecf", "--db", target, "--closing", QString::number(closing.id),
                                      "--out", ecfFile, "--no-check"}, "/dev/null");
        if (ecd.status != 0 || ecf.status != 0) {
            std::fprintf(stderr, "generation failed (ecd %d, ecf %d)\n", ecd.status, ecf.status);
            return 1;
        }
        // Status 1 is a file with errors, which is checked all the same; 2 could not be read.
        const Measure ce = runChild({apuracao, "check", ecdFile}, "/dev/null");
        const Measure cf = runChild({apuracao, "check", ecfFile}, "/dev/null");
        if (ce.status > 1 || cf.status > 1) {
            std::fprintf(stderr, "check failed (ecd %d, ecf %d)\n", ce.status, cf.status);
            return 1;
        }
        checkEcdT.push_back(ce.seconds);
        checkEcfT.push_back(cf.seconds);
        checkRss = std::max(checkRss, std::max(ce.rssMb, cf.rssMb));
        const qint64 ecdBytes = QFileInfo(ecdFile).size(), ecfBytes = QFileInfo(ecfFile).size();
        const Measure f1 = runChild({self, "floor", "--db", target, "--closing", QString::number(closing.id),
                                     "--bytes", QString::number(ecdBytes), "--out", floorFile}, "/dev/null");
        const Measure f2 = runChild({self, "floor", "--db", target, "--closing", QString::number(closing.id),
                                     "--bytes", QString::number(ecfBytes), "--out", floorFile}, "/dev/null");
        ecdT.push_back(ecd.seconds);
        ecfT.push_back(ecf.seconds);
        floorEcdT.push_back(f1.seconds);
        floorEcfT.push_back(f2.seconds);
        ecdRss = std::max(ecdRss, ecd.rssMb);
        ecfRss = std::max(ecfRss, ecf.rssMb);
        floorRss = std::max(floorRss, std::max(f1.rssMb, f2.rssMb));
    }
    // The book stored with the closing and exported again, as the closing screen does:
    // peak memory of each step, which must not grow with the book.
    const Measure store = runChild({apuracao, "ecd", "--db", target, "--closing", QString::number(closing.id), "--out",
                                    ecdFile, "--ordem", "1", "--store", "--no-check"}, "/dev/null");
    const QString exported = outDir + "/ECD_exportado.txt";
    const Measure exportRun = runChild({apuracao, "export", "--db", target, "--closing", QString::number(closing.id),
                                        "--ecd", "--out", exported}, "/dev/null");
    if (store.status != 0 || exportRun.status != 0) {
        std::fprintf(stderr, "store or export failed (store %d, export %d)\n", store.status, exportRun.status);
        return 1;
    }
    auto lines = [](const QString& file) {
        QFile f(file);
        qint64 n = 0;
        if (f.open(QIODevice::ReadOnly))
            while (!f.atEnd()) { f.readLine(); ++n; }
        return n;
    };
    const qint64 ecdLines = lines(ecdFile), ecfLines = lines(ecfFile);
    const double fe = median(floorEcdT), ff = median(floorEcfT), e = median(ecdT), g = median(ecfT);
    const QString engine = db::Connection::isPostgresTarget(target) ? "PostgreSQL" : "SQLite";
    std::printf("%-10s %-10s %9s %9s %9s %9s %9s %9s %9s %9s %11s %11s\n", "items", "engine", "floorECD", "ECD",
                "floorECF", "ECF", "ecd_ratio", "ecf_ratio", "ecd_MB", "ecf_MB", "ECD_lines/s", "ECF_lines/s");
    std::printf("%-10lld %-10s %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.1f %9.1f %11.0f %11.0f\n",
                static_cast<long long>(dbItems), qPrintable(engine), fe, e, ff, g, e / fe, g / ff, ecdRss, ecfRss,
                ecdLines / e, ecfLines / g);
    std::printf("(median of %d runs; floor peak memory %.1f MB; ECD %lld lines, ECF %lld lines)\n", runs, floorRss,
                static_cast<long long>(ecdLines), static_cast<long long>(ecfLines));
    std::printf("(stored book %.1f MB: generated and stored with the closing in %.2f s, peak %.1f MB; exported in "
                "%.2f s, peak %.1f MB)\n",
                QFileInfo(exported).size() / 1e6, store.seconds, store.rssMb, exportRun.seconds, exportRun.rssMb);
    const double ce = median(checkEcdT), cf = median(checkEcfT);
    std::printf("%-10s %9s %9s %9s %9s %9s %11s\n", "check", "ECD", "/ECD gen", "ECF", "/ECF gen", "peak_MB", "ECD_MB/s");
    std::printf("%-10s %9.2f %9.2f %9.2f %9.2f %9.1f %11.0f\n", "", ce, ce / e, cf, cf / g, checkRss,
                QFileInfo(ecdFile).size() / 1e6 / ce);
    std::printf("ecd_ratio=%.2f ecf_ratio=%.2f ecd_rss_mb=%.0f ecf_rss_mb=%.0f check_ratio=%.2f check_rss_mb=%.0f\n", e / fe,
                g / ff, ecdRss, ecfRss, ce / e, checkRss);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString cmd = args.isEmpty() ? QString() : args.takeFirst();
    try {
        if (cmd == "floor") return floorMain(args);
        if (cmd == "run") return runMain(args);
    } catch (const korvo::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    std::fprintf(stderr, "usage: korvo-bench run --db TARGET --items N [--runs R] | floor ...\n");
    return 2;
}
