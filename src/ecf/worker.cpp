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
    : m_c(connection), m_layout(layout), m_screen(screen)
{
}

void ExportacaoECF::GerarArquivoECF(const QString& Arquivo, qint64 CodigoEmpresa, qint64 IdApuracao)
{
    // A failed run throws before the screen hears of a file: the closing keeps the last
    // complete file it stored.
    m_result = Engine(m_c, m_layout, m_progress).run({IdApuracao, CodigoEmpresa, Arquivo});
    m_validation = m_check ? sped::validate::checkFile(m_result.path) : sped::validate::Report();
    if (!m_screen) return;
    m_screen->mostraMensagem(false, QString());
    // Success is told once the file is stored with the closing: a store that fails goes
    // to the caller instead.
    m_screen->GravaArquivoECF();
    m_screen->informacao(QStringLiteral("Apuração Contábil"), QStringLiteral("O arquivo do SPED ECF foi gerado com sucesso!"));
    if (m_check) m_screen->mostraValidacao(m_validation);
}

std::unique_ptr<ExportacaoECF> workerFor(const QString& version, db::Connection& connection, ClosingScreen* screen)
{
    const LayoutVersion* layout = layoutVersion(version);
    if (!layout || !layout->built) return nullptr;
    return std::make_unique<ExportacaoECF>(connection, *layout, screen);
}

} // namespace ecf
