#include "engine.h"

#include "closing.h"
#include "run_p.h"

#include "db/query.h"
#include "hostdb/routines.h"
#include "sped/outputfile.h"
#include "sped/writer.h"

namespace ecf {

Engine::Engine(db::Connection& connection, const LayoutVersion& layout) : m_c(connection), m_layout(layout) {}

Summary Engine::GerarArquivoECF(const QString& arquivo, qint64 codigoEmpresa, qint64 idApuracao)
{
    if (!m_layout.built)
        throw korvo::Error(QStringLiteral("O leiaute %1 do SPED ECF ainda não é gerado por este sistema.")
                               .arg(QLatin1StringView(m_layout.code)));

    // The final name is checked and locked before any work; everything that can stop
    // the run for lack of data is checked before a file exists.
    sped::OutputFile out(arquivo);
    const Closing closing = Closing::read(m_c, codigoEmpresa, idApuracao);
    Run run(m_c, m_layout, m_progress, closing);
    run.prepare();

    const sped::Layout fields = fieldLayout(m_layout);
    sped::Writer::Options options;
    options.trimText = true;
    options.progress = m_progress;
    sped::Writer writer(out.open(), &fields, options);
    try {
        run.writeAll(writer);
        writer.flush();
        out.commit(run.edits());
    } catch (...) {
        out.abandon();
        throw;
    }

    Summary s;
    s.path = out.names().final;
    for (const char block : {'0', 'J', 'K', 'L', 'M', 'V', 'W', 'Y', '9'})
        if (writer.blockLines(block) > 0) s.blocks << qMakePair(QByteArray(1, block), writer.blockLines(block));
    QList<QByteArray> order = registerOrder(m_layout);
    order << "9900" << "9990" << "9999";
    for (const QByteArray& reg : order)
        if (const int n = writer.registerCount(reg.constData())) s.registers << qMakePair(reg, n);
    s.lines = writer.totalLines();
    s.bytes = writer.bytesWritten();
    return s;
}

QString layoutForClosing(db::Connection& connection, hostdb::Routines& routines, qint64 idApuracao)
{
    db::Query q(connection, QStringList{
        "SELECT A.DATA_INICIAL, A.ECF_SIT_ESPECIAL",
        "  FROM KORVO_FIS.APURACAO_CONTABIL A",
        " WHERE A.ID_APURACAO_CONTABIL = :id"});
    q.bind("id", idApuracao);
    q.open();
    if (!q.next()) throw korvo::Error(QStringLiteral("A apuração contábil %1 não foi encontrada.").arg(idApuracao));
    return routines.BuscaVersaoECF(q.date(0), int(q.integer(1)));
}

} // namespace ecf
