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

ExportacaoECF::ExportacaoECF(db::Connection& connection, ClosingScreen* screen, const LayoutVersion& layout)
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
