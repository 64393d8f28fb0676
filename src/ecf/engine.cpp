#include "engine.h"

#include "closing.h"
#include "run_p.h"

#include "sped/outputfile.h"
#include "sped/writer.h"

namespace ecf {

Engine::Engine(db::Connection& connection, const LayoutVersion& layout, sped::Progress* progress)
    : m_c(connection), m_layout(layout), m_progress(progress)
{
}

Result Engine::run(const Request& request)
{
    if (!m_layout.built)
        throw korvo::Error(QStringLiteral("O leiaute %1 do SPED ECF ainda não é gerado por este sistema.")
                               .arg(QLatin1StringView(m_layout.code)));

    // The final name is checked and locked before any work; everything that can stop
    // the run for lack of data is checked before a file exists.
    sped::OutputFile out(request.path);
    const Closing closing = readClosing(m_c, request.company, request.closingId);
    Run run(m_c, m_layout, m_progress, closing);
    run.prepare();

    const sped::Layout fields = fieldLayout(m_layout);
    sped::Writer::Options options;
    options.trimText = true;
    options.progress = m_progress;
    QIODevice& device = out.open();
    options.fileName = out.names().backup;
    sped::Writer writer(device, &fields, options);
    try {
        run.writeAll(writer);
        writer.flush();
        out.commit(run.edits());
    } catch (...) {
        out.abandon();
        throw;
    }

    Result r;
    r.path = out.names().final;
    r.layout = QString::fromLatin1(m_layout.code);
    for (const char block : {'0', 'J', 'K', 'L', 'M', 'V', 'W', 'Y', '9'})
        if (writer.blockLines(block) > 0) r.blockLines.emplace_back(block, writer.blockLines(block));
    QList<QByteArray> order = registerOrder(m_layout);
    order << "9900" << "9990" << "9999";
    for (const QByteArray& reg : order)
        if (const int n = writer.registerCount(reg.constData())) r.registers.emplace_back(reg, n);
    r.lines = writer.totalLines();
    r.bytes = writer.bytesWritten();
    return r;
}

} // namespace ecf
