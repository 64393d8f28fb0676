#pragma once
// The ECF worker the closing detail screen creates for a layout version: a thin shell
// over ecf::Engine that talks to the screen through ClosingScreen. Its name is the
// layout row's (TF_ExportacaoECF_9 for "0009").
//
//   auto worker = ecf::workerFor(QStringLiteral("0009"), connection, &screen);
//   worker->GerarArquivoECF(path, company, closingId);
//
// On success the worker hides the screen's notice, checks the file against its layout,
// asks the screen to store the file with the closing (a file with errors is kept and
// stored all the same, the accountant decides), and only then shows "O arquivo do SPED
// ECF foi gerado com sucesso!" and the outcome of the check ("Arquivo gerado: N erros,
// M avisos" with the problems). A run that fails stores nothing, so the file kept with
// the closing is always the last complete one; a failed run or store goes to the
// caller, and no success is shown.
#include "engine.h"

#include "sped/validate/report.h"

#include <QString>
#include <memory>

namespace ecf {

// What a worker asks of the closing detail screen (TF_ApuracaoContabilDetalhe), which
// implements it; the worker never touches a widget itself.
class ClosingScreen {
public:
    virtual ~ClosingScreen() = default;
    // Shows (ativa) or hides the notice that a file is being generated.
    virtual void mostraMensagem(bool ativa, const QString& tipoArquivo) = 0;
    // Stores the file at the screen's ECF path into the closing (ECF_ARQUIVO_GERADO).
    virtual void GravaArquivoECF() = 0;
    // An information message box with its title; returns when the user has closed it.
    virtual void informacao(const QString& titulo, const QString& texto) = 0;
    // The outcome of checking the generated file. A screen that lists the problems
    // overrides it; by default the summary and the first problems go to informacao.
    virtual void mostraValidacao(const sped::validate::Report& report);
};

// The worker of one layout.
class ExportacaoECF {
public:
    ExportacaoECF(db::Connection& connection, const LayoutVersion& layout, ClosingScreen* screen = nullptr);

    // The worker's name in the layout table ("TF_ExportacaoECF_9").
    QString name() const { return QString::fromLatin1(layout().worker); }

    void setProgress(sped::Progress* progress) { m_progress = progress; }
    const LayoutVersion& layout() const { return m_layout; }

    // Writes the file of the closing at Arquivo (see the class comment).
    void GerarArquivoECF(const QString& Arquivo, qint64 CodigoEmpresa, qint64 IdApuracao);
    // What the last successful run wrote.
    const Result& result() const { return m_result; }
    // The check of the last file written (empty when checking was turned off).
    const sped::validate::Report& validation() const { return m_validation; }
    // Checking the file after each run (on by default; the benchmark times it apart).
    void setCheck(bool on) { m_check = on; }

private:
    db::Connection& m_c;
    const LayoutVersion& m_layout;
    ClosingScreen* m_screen;
    sped::Progress* m_progress = nullptr;
    Result m_result;
    sped::validate::Report m_validation;
    bool m_check = true;
};

// The worker for a layout version text ("0009"), from the layout table, or nullptr when
// this system has none for it (a version it does not write yet, or no version at all).
std::unique_ptr<ExportacaoECF> workerFor(const QString& version, db::Connection& connection,
                                          ClosingScreen* screen = nullptr);

} // namespace ecf
