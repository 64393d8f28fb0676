// The ECD and ECF groups of the page "Fechamento": generating the closing's SPED files
// with the generator of the period's layout, storing them with the stamps of the
// generation, and exporting the stored files again.
#include "apuracaocontabildetalhe.h"

#include "apuracaocontabil.h"

#include "ecd/layouts.h"
#include "ecd/ui/generatorscreen.h"
#include "ecf/worker.h"
#include "framework/prompter.h"
#include "framework/services.h"
#include "hostdb/routines.h"
#include "sped/progress.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <memory>

namespace closing {

namespace {

const QString kId = QStringLiteral("ID_APURACAO_CONTABIL");

// The generator screen of an ECD layout is the one screen class with the layout's row
// (ecd::layoutFor; a version without a row, 2.00, has no generator). What the closing
// presets and locks on it follows the row's inputs: the closing, company, dates and
// path on every one; the purpose on 3.00 and 4.00; from 5.00 on purpose, type, SCP code
// and hash shown locked.
void preparaGeradorEcd(ecd::GeneratorScreen& tela, const db::Dataset& apuracao, const QString& caminho)
{
    tela.ensureCreated();
    const qint64 empresa = apuracao.fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger();
    tela.setCompany(empresa);
    tela.empresaSelecionada = empresa;
    tela.setDate(tela.cxDateEdit1, apuracao.fieldByName(QStringLiteral("DATA_INICIAL")).asDate());
    tela.setDate(tela.cxDateEdit2, apuracao.fieldByName(QStringLiteral("DATA_FINAL")).asDate());
    tela.cxDateEdit1->setEnabled(false);
    tela.cxDateEdit2->setEnabled(false);
    tela.EditCaminho->setText(caminho);
    tela.EditCaminho->setEnabled(false);
    tela.b_caminho->setEnabled(false);
    // Every layout's book is the closing's: the engine finds company, period, chart and
    // branches through it. The older layouts take the header from their own inputs.
    tela.vIdApuracaoContabil = double(apuracao.fieldByName(kId).asInteger());
    const ecd::ScreenInputs entradas = tela.layout().inputs;
    if (entradas == ecd::ScreenInputs::Institution) return;
    const bool substituta = apuracao.fieldByName(QStringLiteral("ECD_FINALIDADE_ESCRITURACAO")).asInteger() == 1;
    (substituta ? tela.rdgFinalidade1 : tela.rdgFinalidade0)->setChecked(true);
    if (entradas == ecd::ScreenInputs::Screen) {
        // The screen's own purpose stays editable there, and a substitute book asks for
        // the hash of the book it replaces.
        tela.rdgFinalidadeClick();
        return;
    }
    tela.rdgFinalidade->setEnabled(false);
    const db::Field& tipo = apuracao.fieldByName(QStringLiteral("ECF_ECD_TIPO"));
    tela.CB_IndicadorTipoECD->setCurrentIndex(tipo.isNull() ? -1 : int(tipo.asInteger()));
    tela.CB_IndicadorTipoECD->setEnabled(false);
    tela.CB_IndicadorTipoECD->setBackgroundRole(QPalette::Button);
    for (auto [edit, coluna] : {std::pair{tela.EdCodigoSCP, "ECF_ECD_COD_SCP"}, std::pair{tela.edtHash, "ECD_HASH_ESCRITU_SUBSTITUIDA"}}) {
        edit->setText(apuracao.fieldByName(QLatin1String(coluna)).asString());
        framework::followReadOnlyLook(edit);
        edit->setReadOnly(true);
    }
}

// Keeps the notice responsive while the ECF is written.
class ProgressoTela final : public sped::Progress {
public:
    void stage(const QString&) override { QCoreApplication::processEvents(); }
    void lines(qint64) override { QCoreApplication::processEvents(); }
    void notice(const QString&) override { QCoreApplication::processEvents(); }
};

} // namespace

void TF_ApuracaoContabilDetalhe::criaBotoesGeracao()
{
    const auto cria = [this](QHBoxLayout* linha, const QString& nome, const QString& texto, const QString& dica,
                             void (TF_ApuracaoContabilDetalhe::*acao)()) {
        auto* b = new QToolButton(tsFechamento);
        b->setObjectName(nome);
        b->setText(texto);
        b->setToolTip(dica);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumWidth(90);
        linha->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, acao] { framework::guarded([this, acao] { (this->*acao)(); }); });
        return b;
    };
    btnGerarEcd = cria(botoesEcd, QStringLiteral("btnGerarEcd"), QStringLiteral("Gerar"),
                       QStringLiteral("Gerar o arquivo da ECD"), &TF_ApuracaoContabilDetalhe::btnGerarEcdClick);
    btnExportarEcd = cria(botoesEcd, QStringLiteral("btnExportarEcd"), QStringLiteral("Exportar"),
                          QStringLiteral("Exportar o último arquivo da ECD gerado"),
                          &TF_ApuracaoContabilDetalhe::btnExportarEcdClick);
    btnGerarEcf = cria(botoesEcf, QStringLiteral("btnGerarEcf"), QStringLiteral("Gerar"),
                       QStringLiteral("Gerar o arquivo da ECF"), &TF_ApuracaoContabilDetalhe::btnGerarEcfClick);
    btnExportarEcf = cria(botoesEcf, QStringLiteral("btnExportarEcf"), QStringLiteral("Exportar"),
                          QStringLiteral("Exportar o último arquivo da ECF gerado"),
                          &TF_ApuracaoContabilDetalhe::btnExportarEcfClick);
    // Exporting writes the stored file again and nothing to the database: it stays
    // available to a user who may not change the closing, as the path choosers do.
    for (QToolButton* b : {btnExportarEcd, btnExportarEcf, btnCaminhoEcd, btnCaminhoEcf})
        b->setProperty(kReadingAction, true);
}

void TF_ApuracaoContabilDetalhe::escolheCaminho(QLineEdit* caminho, const QString& nomeProposto)
{
    framework::FileRequest req;
    req.title = QStringLiteral("Salvar como");
    req.filters = {QStringLiteral("Arquivo Texto (*.txt *.TXT)"), QStringLiteral("Todos (*)")};
    req.directory = QDir::homePath();
    req.defaultSuffix = QStringLiteral("txt");
    req.fileName = caminho->text().trimmed().isEmpty() ? QDir::home().filePath(nomeProposto) : caminho->text();
    const framework::FileAnswer a = framework::Prompter::current().saveFile(this, req);
    if (!a.fileName.isEmpty()) caminho->setText(a.fileName);
}

void TF_ApuracaoContabilDetalhe::gravaAntesDeGerar()
{
    // The generators read the closing from the database: what the screen shows is saved
    // first.
    if (MainTable->isEditing() && MainTable->isModified()) {
        Grava();
        Altera();
    }
}

void TF_ApuracaoContabilDetalhe::btnGerarEcdClick()
{
    if (!MainTable || m_gerando || !podeAlterar()) return;
    ExecutaOnExit();
    framework::Prompter& p = framework::Prompter::current();
    const qint64 id = MainTable->fieldByName(kId).asInteger();
    db::Connection& c = m_lista->MainTable->connection();
    if (!ApuracaoFechada(id)) {
        p.message(this, mensagemGeracaoAberta(Sped::ECD), framework::Icon::Information, framework::Ok, kTitulo);
        return;
    }
    const QString caminho = edCaminhoEcd->text().trimmed();
    if (caminho.isEmpty()) {
        p.message(this, mensagemSemCaminhoEcd(), framework::Icon::Information, framework::Ok, kTitulo);
        if (edCaminhoEcd->isEnabled()) edCaminhoEcd->setFocus();
        throw korvo::SilentAbort();
    }
    // A substitute book needs its verification term stored with the closing, not only
    // a file name.
    if (MainTable->fieldByName(QStringLiteral("ECD_FINALIDADE_ESCRITURACAO")).asInteger() == 1
        && tamanhoArquivo(c, id, ArquivoGuardado::TermoRTF).value_or(0) == 0) {
        p.message(this, mensagemSemTermo(), framework::Icon::Information, framework::Ok, kTitulo);
        return;
    }
    const QString versao = regras().versaoEcd(MainTable->fieldByName(QStringLiteral("DATA_INICIAL")).asDate());
    const ecd::LayoutTraits* gerador = ecd::layoutFor(versao);
    if (!gerador) {
        p.message(this, mensagemSemGerador(Sped::ECD, versao), framework::Icon::Information, framework::Ok, kTitulo);
        return;
    }
    gravaAntesDeGerar();
    auto tela = std::make_unique<ecd::GeneratorScreen>(*gerador, c, m_lista->rotinas(), this, this);
    preparaGeradorEcd(*tela, *MainTable, caminho);
    m_gerando = true;
    try {
        tela->exec();
    } catch (...) {
        m_gerando = false;
        mostraMensagem(false, QString());
        throw;
    }
    m_gerando = false;
    mostraMensagem(false, QString());
}

void TF_ApuracaoContabilDetalhe::btnGerarEcfClick()
{
    if (!MainTable || m_gerando || !podeAlterar()) return;
    ExecutaOnExit();
    framework::Prompter& p = framework::Prompter::current();
    const qint64 id = MainTable->fieldByName(kId).asInteger();
    if (!ApuracaoFechada(id)) {
        p.message(this, mensagemGeracaoAberta(Sped::ECF), framework::Icon::Error, framework::Ok, kTitulo);
        return;
    }
    const QString caminho = edCaminhoEcf->text().trimmed();
    if (caminho.isEmpty()) {
        p.message(this, mensagemSemCaminho(), framework::Icon::Error, framework::Ok, kTitulo);
        if (edCaminhoEcf->isEnabled()) edCaminhoEcf->setFocus();
        return;
    }
    if (rgFinalidadeEcf->itemIndex() < 0) {
        p.message(this, mensagemSemFinalidadeEcf(), framework::Icon::Error, framework::Ok, kTitulo);
        return;
    }
    const LeiauteEcf leiaute = regras().leiauteEcf(MainTable->fieldByName(QStringLiteral("DATA_INICIAL")).asDate(),
                                                   int(MainTable->fieldByName(QStringLiteral("ECF_SIT_ESPECIAL")).asInteger()));
    if (!leiaute.recusa.isEmpty()) {
        p.message(this, leiaute.recusa, framework::Icon::Error, framework::Ok, kTitulo);
        return;
    }
    const QString& versao = leiaute.versao;
    gravaAntesDeGerar();
    std::unique_ptr<ecf::ExportacaoECF> worker = ecf::workerFor(versao, m_lista->MainTable->connection(), this);
    if (!worker) {
        p.message(this, mensagemSemGerador(Sped::ECF, versao), framework::Icon::Information, framework::Ok, kTitulo);
        return;
    }
    ProgressoTela progresso;
    worker->setProgress(&progresso);
    // The notice goes away after every run, failed or not; meanwhile the buttons that
    // start a run ignore clicks.
    m_gerando = true;
    mostraMensagem(true, QStringLiteral("ECF"));
    QCoreApplication::processEvents();
    try {
        worker->GerarArquivoECF(caminho, MainTable->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger(), id);
    } catch (...) {
        m_gerando = false;
        mostraMensagem(false, QString());
        throw;
    }
    m_gerando = false;
    mostraMensagem(false, QString());
}

void TF_ApuracaoContabilDetalhe::btnExportarEcdClick() { exporta(Sped::ECD, edCaminhoEcd, btnExportarEcd); }

void TF_ApuracaoContabilDetalhe::btnExportarEcfClick() { exporta(Sped::ECF, edCaminhoEcf, btnExportarEcf); }

void TF_ApuracaoContabilDetalhe::exporta(Sped sped, QLineEdit* caminhoEdit, QToolButton* botao)
{
    if (!MainTable || m_gerando) return;
    framework::Prompter& p = framework::Prompter::current();
    const QString caminho = caminhoEdit->text().trimmed();
    if (caminho.isEmpty()) {
        p.message(this, mensagemSemCaminho(), framework::Icon::Error, framework::Ok, kTitulo);
        if (caminhoEdit->isEnabled()) caminhoEdit->setFocus();
        return;
    }
    const qint64 id = MainTable->fieldByName(kId).asInteger();
    if (!ApuracaoFechada(id)) {
        p.message(this, mensagemExportacaoAberta(sped), framework::Icon::Warning, framework::Ok, kTitulo);
        return;
    }
    // A file already at the path is replaced only when the user says so (when there is
    // a stored file to put in its place).
    db::Connection& c = m_lista->MainTable->connection();
    if (QFileInfo::exists(caminho) && tamanhoArquivo(c, id, arquivoDe(sped))
        && p.message(this, QStringLiteral("O arquivo %1 já existe. Deseja substituí-lo pelo arquivo do SPED %2 guardado "
                                          "com a apuração?").arg(QDir::toNativeSeparators(caminho), nomeSped(sped)),
                     framework::Icon::Confirmation, framework::Yes | framework::No, kTitulo)
               != framework::Yes) {
        caminhoEdit->setFocus();
        return;
    }
    bool exportou = false;
    {
        // The button ignores clicks and the wait cursor shows while the file is written.
        botao->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restaura {
            QToolButton* b;
            ~Restaura()
            {
                QApplication::restoreOverrideCursor();
                b->setEnabled(true);
            }
        } restaura{botao};
        exportou = exportaArquivo(c, id, sped, caminho);
    }
    if (!exportou) {
        p.message(this, mensagemSemArquivo(sped), framework::Icon::Warning, framework::Ok, kTitulo);
        return;
    }
    p.message(this, mensagemExportado(), framework::Icon::Information, framework::Ok, kTitulo);
}

void TF_ApuracaoContabilDetalhe::GravaArquivoECD() { guardaGeracaoNaTela(Sped::ECD, edCaminhoEcd->text().trimmed()); }

void TF_ApuracaoContabilDetalhe::GravaArquivoECD(const QString& file) { guardaGeracaoNaTela(Sped::ECD, file); }

void TF_ApuracaoContabilDetalhe::GravaArquivoECF() { guardaGeracaoNaTela(Sped::ECF, edCaminhoEcf->text().trimmed()); }

void TF_ApuracaoContabilDetalhe::guardaGeracaoNaTela(Sped sped, const QString& path)
{
    // The file and the stamps of its generation go in one save of the closing: both or
    // neither. A failed save leaves the buffer's stamps as they were.
    if (!MainTable->isEditing()) MainTable->edit();
    db::Connection& c = m_lista->MainTable->connection();
    const CarimboGeracao carimbo = CarimboGeracao::agora(c);
    db::Field& data = MainTable->fieldByName(colunaDataGeracao(sped));
    db::Field& usuario = MainTable->fieldByName(colunaUsuarioGeracao(sped));
    const QVariant dataAntes = data.value();
    const QVariant usuarioAntes = usuario.value();
    data.setValue(carimbo.data);
    usuario.setValue(carimbo.usuario);
    const qint64 id = MainTable->fieldByName(kId).asInteger();
    m_naGravacao = [&c, id, sped, path] { gravaArquivo(c, id, arquivoDe(sped), path); };
    try {
        Grava();
    } catch (...) {
        m_naGravacao = nullptr;
        if (MainTable->isEditing()) {
            data.setValue(dataAntes);
            usuario.setValue(usuarioAntes);
        }
        throw;
    }
    m_naGravacao = nullptr;
    Altera();
}

} // namespace closing
