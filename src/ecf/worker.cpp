#include "worker.h"

#include "sped/validate/validator.h"

namespace ecf {

void ClosingScreen::mostraValidacao(const sped::validate::Report& report)
{
    QStringList text{report.generatedSummary()};
    const auto& problems = report.problems();
    for (qsizetype i = 0; i < std::min<qsizetype>(problems.size(), 20); ++i) text << problems.at(i).toText();
    informacao(QStringLiteral("Apuração Contábil"), text.join(u'\n'));
}

ExportacaoECF::ExportacaoECF(db::Connection& connection, const LayoutVersion& layout, ClosingScreen* screen)
    : m_engine(connection, layout), m_screen(screen)
{
}

void ExportacaoECF::GerarArquivoECF(const QString& Arquivo, qint64 CodigoEmpresa, qint64 IdApuracao)
{
    // A failed run throws before the screen hears of a file: the closing keeps the last
    // complete file it stored.
    m_summary = m_engine.GerarArquivoECF(Arquivo, CodigoEmpresa, IdApuracao);
    m_validation = m_check ? sped::validate::checkFile(m_summary.path) : sped::validate::Report();
    if (!m_screen) return;
    m_screen->mostraMensagem(false, QString());
    m_screen->informacao(QStringLiteral("Apuração Contábil"), QStringLiteral("O arquivo do SPED ECF foi gerado com sucesso!"));
    if (m_check) m_screen->mostraValidacao(m_validation);
    m_screen->GravaArquivoECF();
}

std::unique_ptr<ExportacaoECF> workerFor(const QString& version, db::Connection& connection, ClosingScreen* screen)
{
    const LayoutVersion* layout = layoutVersion(version);
    if (!layout || !layout->built) return nullptr;
    return std::make_unique<ExportacaoECF>(connection, *layout, screen);
}

} // namespace ecf
