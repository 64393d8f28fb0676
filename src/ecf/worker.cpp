#include "worker.h"

namespace ecf {

ExportacaoECF::ExportacaoECF(db::Connection& connection, ClosingScreen* screen, const LayoutVersion& layout)
    : m_engine(connection, layout), m_screen(screen)
{
}

void ExportacaoECF::GerarArquivoECF(const QString& Arquivo, qint64 CodigoEmpresa, qint64 IdApuracao)
{
    // A failed run throws before the screen hears of a file: the closing keeps the last
    // complete file it stored.
    m_summary = m_engine.GerarArquivoECF(Arquivo, CodigoEmpresa, IdApuracao);
    if (!m_screen) return;
    m_screen->mostraMensagem(false, QString());
    m_screen->informacao(QStringLiteral("Apuração Contábil"), QStringLiteral("O arquivo do SPED ECF foi gerado com sucesso!"));
    m_screen->GravaArquivoECF();
}

TF_ExportacaoECF_9::TF_ExportacaoECF_9(db::Connection& connection, ClosingScreen* screen)
    : ExportacaoECF(connection, screen, *layoutVersion(u"0009"))
{
}

std::unique_ptr<ExportacaoECF> workerFor(const QString& version, db::Connection& connection, ClosingScreen* screen)
{
    if (version == u"0009") return std::make_unique<TF_ExportacaoECF_9>(connection, screen);
    return nullptr;
}

} // namespace ecf
