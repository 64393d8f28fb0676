/*
 * Lists the postings declared extemporaneous for the closing on screen, shows the items of the
 * selected one beneath, and lets the user declare another or remove one. FormShow and each
 * successful insert or delete go through abre, which reloads the list, selects the first row and
 * refills the items. An insert runs from two typed dates through a global search and a reason
 * dialog to ConsolidationRules, which does the reading and writing. The row vector and the upper
 * grid share their indexes, so a grid row is looked up directly in the vector. The screen's
 * MainTable must stand on the closing before the page loads.
 */
#include "extemporaneos.h"

#include "apuracaocontabil.h"
#include "apuracaocontabildetalhe.h"

#include "framework/formkit.h"
#include "framework/pesquisaglobal5.h"
#include "framework/prompter.h"
#include "framework/services.h"

#include "db/dataset.h"
#include "hostdb/routines.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

namespace closing {

namespace {

// The grid takes ownership of the item and deletes the one it replaces, so refilling a grid leaks
// nothing. The row must already exist, which is why the callers set the row count first.
void celula(QTableWidget* g, int linha, int coluna, const QString& texto, bool direita = false)
{
    auto* item = new QTableWidgetItem(texto);
    item->setTextAlignment((direita ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    g->setItem(linha, coluna, item);
}

// The null test matters for typed nulls: a null integer variant would convert to "0", while the
// cell should stay empty.
QString texto(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }
// Gives an invalid QDate for empty or unreadable text and for impossible days. " 05/03/2024 " is
// trimmed and read as 5 March 2024, while "31/02/2024" comes back invalid, so callers test
// isValid() or leave the decision to the rules.
QDate leData(const QString& t) { return QDate::fromString(t.trimmed(), QStringLiteral("dd/MM/yyyy")); }
const QString kFormatoValor = QStringLiteral("###,###,##0.00");

} // namespace

// ---- TF_MotivoLancamentoExtemporaneo ------------------------------------------------------------

TF_MotivoLancamentoExtemporaneo::TF_MotivoLancamentoExtemporaneo(QWidget* parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_MotivoLancamentoExtemporaneo"));
    setWindowTitle(QStringLiteral("Motivo Lançamento Extemporaneo"));
    B_Sair->hide();
    B_Confirmar = framework::addToolButton(toolBar(), QStringLiteral("B_Confirmar"), QStringLiteral("&Confirmar"),
                                           QStringLiteral("Confirmar o motivo"), 80, 26);
    B_Cancelar = framework::addToolButton(toolBar(), QStringLiteral("B_Cancelar"), QStringLiteral("&Cancelar"),
                                          QStringLiteral("Cancelar"), 80, 26);
    Memo1 = new QPlainTextEdit(ClientArea);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    clientLayout()->addWidget(Memo1, 1);
    // Confirming closes the dialog even with an empty memo. The reason is judged afterwards, when
    // btnInsereClick passes it to the rules and reopens this dialog if it was blank.
    connect(B_Confirmar, &QToolButton::clicked, this, &QDialog::accept);
    connect(B_Cancelar, &QToolButton::clicked, this, &QDialog::reject);
    setFixedSizeOnShow(false);
    resize(520, 260);
}

// ---- ExtemporaneousPage ----------------------------------------------------------------------------

ExtemporaneousPage::ExtemporaneousPage(TF_ApuracaoContabilDetalhe* tela) : m_tela(tela)
{
    setObjectName(QStringLiteral("tsLancamentosExtemporaneos"));
    // The page has its own rules object, but on the same connection as the screen's rules.
    m_rules = std::make_unique<ConsolidationRules>(tela->regras().connection(), tela->lista()->rotinas());
    auto* v = new QVBoxLayout(this);
    auto* pesquisa = new QHBoxLayout;
    edDataInicial = new QLineEdit(this);
    edDataInicial->setObjectName(QStringLiteral("edDataInicial"));
    edDataInicial->setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
    edDataInicial->setMaximumWidth(100);
    edDataFinal = new QLineEdit(this);
    edDataFinal->setObjectName(QStringLiteral("edDataFinal"));
    edDataFinal->setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
    edDataFinal->setMaximumWidth(100);
    btnInsere = new QToolButton(this);
    btnInsere->setObjectName(QStringLiteral("btnInsere"));
    btnInsere->setText(QStringLiteral("Inserir"));
    btnExclui = new QToolButton(this);
    btnExclui->setObjectName(QStringLiteral("btnExclui"));
    btnExclui->setText(QStringLiteral("Excluir"));
    pesquisa->addWidget(new QLabel(QStringLiteral("Data Inicial"), this));
    pesquisa->addWidget(edDataInicial);
    pesquisa->addWidget(new QLabel(QStringLiteral("Data Final"), this));
    pesquisa->addWidget(edDataFinal);
    pesquisa->addSpacing(12);
    pesquisa->addWidget(btnInsere);
    pesquisa->addWidget(btnExclui);
    pesquisa->addStretch(1);
    v->addLayout(pesquisa);
    auto* divisor = new QSplitter(Qt::Vertical, this);
    // The order of the titles is a contract with abre, which fills these columns by index 0 to 8.
    grdLancamentos = framework::readOnlyGrid(divisor, QStringLiteral("grdLancamentos"),
                           {QStringLiteral("Data"), QStringLiteral("O"), QStringLiteral("Sequencia"),
                            QStringLiteral("Histórico"), QStringLiteral("Descrição"), QStringLiteral("Documento"),
                            QStringLiteral("Complemento"), QStringLiteral("Valor"), QStringLiteral("Motivo")});
    // Filled by index 0 to 7 in abreItens, so a column moved here must be moved there too.
    grdItens = framework::readOnlyGrid(divisor, QStringLiteral("grdItens"),
                     {QStringLiteral("Tipo"), QStringLiteral("Filial"), QStringLiteral("Objeto de Custo"),
                      QStringLiteral("Conta"), QStringLiteral("Descrição"), QStringLiteral("O. Analítica"),
                      QStringLiteral("Código Analítico"), QStringLiteral("Valor")});
    divisor->addWidget(grdLancamentos);
    divisor->addWidget(grdItens);
    v->addWidget(divisor, 1);

    // editingFinished comes on Enter as well as on loss of focus, so one typed date can reach the
    // handler twice; the handler compares it with the last text checked.
    connect(edDataInicial, &QLineEdit::editingFinished, this, [this] { framework::guarded([this] { edDataInicialExit(); }); });
    connect(edDataFinal, &QLineEdit::editingFinished, this, [this] { framework::guarded([this] { edDataFinalExit(); }); });
    connect(btnInsere, &QToolButton::clicked, this, [this] { framework::guarded([this] { btnInsereClick(); }); });
    connect(btnExclui, &QToolButton::clicked, this, [this] { framework::guarded([this] { btnExcluiClick(); }); });
    // Also fires when just the column changes and while abre is rebuilding the grid, so abreItens
    // has to cope with any current row.
    connect(grdLancamentos, &QTableWidget::currentCellChanged, this, [this] { framework::guarded([this] { abreItens(); }); });
}

ExtemporaneousPage::~ExtemporaneousPage() = default;

// Read afresh from the screen's current record at each call, so nothing here goes stale when the
// screen moves to another closing. The values are positional: id, company, first day, last day.
ApuracaoConsolidada ExtemporaneousPage::apuracao() const
{
    db::Dataset* t = m_tela->MainTable;
    return {t->fieldByName(QStringLiteral("ID_APURACAO_CONTABIL")).asInteger(),
            t->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger(),
            t->fieldByName(QStringLiteral("DATA_INICIAL")).asDate(), t->fieldByName(QStringLiteral("DATA_FINAL")).asDate()};
}

void ExtemporaneousPage::FormShow()
{
    edDataInicial->clear();
    edDataFinal->clear();
    // Cleared together with the editors, so that leaving a date still empty after opening counts
    // as already checked and brings no message.
    m_inicioVerificado.clear();
    m_fimVerificado.clear();
    abre();
}

void ExtemporaneousPage::abre()
{
    // The vector is replaced before the grid is resized, because resizing can move the current
    // cell and run abreItens, which indexes the vector.
    m_lancamentos = m_rules->lancamentosExtemporaneos(apuracao().id);
    grdLancamentos->setRowCount(int(m_lancamentos.size()));
    for (int i = 0; i < int(m_lancamentos.size()); ++i) {
        const LancamentoExtemporaneo& l = m_lancamentos[size_t(i)];
        celula(grdLancamentos, i, 0, l.data.toString(QStringLiteral("dd/MM/yyyy")));
        celula(grdLancamentos, i, 1, QString::number(l.origem), true);
        celula(grdLancamentos, i, 2, texto(l.sequencial), true);
        celula(grdLancamentos, i, 3, texto(l.codigoHistorico), true);
        celula(grdLancamentos, i, 4, l.descricaoHistorico);
        celula(grdLancamentos, i, 5, l.documento);
        celula(grdLancamentos, i, 6, l.complemento);
        celula(grdLancamentos, i, 7, db::formatNumber(l.valor, kFormatoValor), true);
        celula(grdLancamentos, i, 8, l.motivo);
        grdLancamentos->item(i, 8)->setToolTip(l.motivo);  // the whole reason, read-only
    }
    framework::fitColumns(grdLancamentos);
    if (!m_lancamentos.empty()) grdLancamentos->setCurrentCell(0, 0);
    // Called explicitly because the signal is not enough: after deleting the first of three rows
    // the current cell stays at 0,0, no change is signalled, and the old posting's items would
    // remain. With an empty list this call clears the items.
    abreItens();
    // The row count may have changed, and the delete button depends on it; the open state is the
    // one last given by the screen.
    AtivaDesativaCampos(m_aberta);
}

void ExtemporaneousPage::abreItens()
{
    const int r = grdLancamentos->currentRow();
    // The current row is -1 when nothing is selected, and may lie past the end of the vector
    // during a reload.
    if (r < 0 || r >= int(m_lancamentos.size())) {
        grdItens->setRowCount(0);
        return;
    }
    const auto itens = m_rules->itensLancamento(m_lancamentos[size_t(r)].idLancamento);
    grdItens->setRowCount(int(itens.size()));
    for (int i = 0; i < int(itens.size()); ++i) {
        const ItemLancamento& it = itens[size_t(i)];
        celula(grdItens, i, 0, it.tipo);
        celula(grdItens, i, 1, texto(it.filial), true);
        celula(grdItens, i, 2, texto(it.objetoCusto), true);
        celula(grdItens, i, 3, QString::number(it.conta), true);
        celula(grdItens, i, 4, it.descricao);
        celula(grdItens, i, 5, it.origemAnalitica);
        celula(grdItens, i, 6, texto(it.codigoAnalitico), true);
        celula(grdItens, i, 7, db::formatNumber(it.valor, kFormatoValor), true);
    }
    framework::fitColumns(grdItens);
}

void ExtemporaneousPage::AtivaDesativaCampos(bool aberta)
{
    m_aberta = aberta;
    btnInsere->setEnabled(aberta);
    // Deleting also needs a row: on an open closing with an empty list, insert is enabled and
    // delete is not.
    btnExclui->setEnabled(aberta && !m_lancamentos.empty());
}

void ExtemporaneousPage::edDataInicialExit()
{
    // Checked once per typed date: the message box takes the focus, which would end the
    // editing again.
    if (edDataInicial->text() == m_inicioVerificado) return;
    // Stored before the check, since the message box below makes the editor lose focus and calls
    // this method again; the repeated call then returns at the comparison above.
    m_inicioVerificado = edDataInicial->text();
    const QString erro =
        ConsolidationRules::validaDataInicialPesquisa(leData(edDataInicial->text()), apuracao().inicio);
    if (erro.isEmpty()) return;
    framework::Prompter::current().message(this, erro, framework::Icon::Error, framework::Ok);
    edDataInicial->setFocus();
}

void ExtemporaneousPage::edDataFinalExit()
{
    if (edDataFinal->text() == m_fimVerificado) return;
    m_fimVerificado = edDataFinal->text();
    // The final date is judged together with the initial one as it is typed now, and with the
    // closing's first day. An empty result means accepted.
    const QString erro = ConsolidationRules::validaDataFinalPesquisa(leData(edDataInicial->text()),
                                                                     leData(edDataFinal->text()), apuracao().inicio);
    if (erro.isEmpty()) return;
    framework::Prompter::current().message(this, erro, framework::Icon::Error, framework::Ok);
    edDataFinal->setFocus();
}

void ExtemporaneousPage::btnInsereClick()
{
    if (!btnInsere->isEnabled()) return;
    // Marks both texts as checked, so that a message box opened from here does not set off the
    // exit handlers and show a second message for the same date.
    m_inicioVerificado = edDataInicial->text();
    m_fimVerificado = edDataFinal->text();
    const QDate de = leData(edDataInicial->text());
    const QDate ate = leData(edDataFinal->text());
    // A missing or unreadable date stops here with a warning, before the rules compare anything.
    if (!de.isValid() || !ate.isValid()) {
        framework::Prompter::current().message(this, consolidacao::kPesquisaSemDatas, framework::Icon::Warning,
                                               framework::Ok);
        return;
    }
    // The dates are checked again here: typed without leaving the editor, they were not.
    const ApuracaoConsolidada a = apuracao();
    QString erro = ConsolidationRules::validaDataInicialPesquisa(de, a.inicio);
    // Runs only if the initial date passed, so the user sees one message at a time.
    if (erro.isEmpty()) erro = ConsolidationRules::validaDataFinalPesquisa(de, ate, a.inicio);
    if (!erro.isEmpty()) {
        framework::Prompter::current().message(this, erro, framework::Icon::Error, framework::Ok);
        return;
    }
    // Owns a search form created just for this call when there is no shared one, and keeps it
    // alive until the method ends. The shared form is used through the plain pointer and is not
    // deleted here.
    std::unique_ptr<framework::TF_PesquisaGlobal5> proprio;
    framework::TF_PesquisaGlobal5* pesquisa = framework::F_PesquisaGlobal5;
    if (!pesquisa) {
        proprio.reset(new framework::TF_PesquisaGlobal5(this));
        pesquisa = proprio.get();
    }
    const QVariant escolhido =
        pesquisa->Open(ConsolidationRules::sqlPesquisaLancamentos(a.empresa, de, ate), 1, 2, 3, framework::pgWordSearch);
    // Nothing was chosen in the search, so the insert ends without asking for a reason.
    if (escolhido.isNull()) return;
    auto motivo = std::make_unique<TF_MotivoLancamentoExtemporaneo>(this);
    // The same dialog is reopened on each turn. Cancelling ends the loop with nothing written, and
    // a successful declaration reloads the list and leaves.
    while (motivo->exec() == QDialog::Accepted) {
        try {
            m_rules->declaraExtemporaneo(a, escolhido.toLongLong(), motivo->Memo1->toPlainText());
        } catch (const Recusa& r) {
            // An empty reason: asked again; any other refusal ends the insert.
            framework::Prompter::current().message(this, r.message(), framework::Icon::Error, framework::Ok);
            if (!motivo->Memo1->toPlainText().trimmed().isEmpty()) break;
            continue;
        }
        abre();
        break;
    }
}

void ExtemporaneousPage::btnExcluiClick()
{
    const int r = grdLancamentos->currentRow();
    // The button state is tested as well because a direct call does not pass through the disabled
    // button.
    if (!btnExclui->isEnabled() || r < 0 || r >= int(m_lancamentos.size())) return;
    if (framework::Prompter::current().message(this, consolidacao::kConfirmaExclusaoLancamento,
                                               framework::Icon::Confirmation, framework::Yes | framework::No)
        != framework::Yes)
        return;
    // Takes the id of the declaration listed here, not idLancamento, which identifies the posting
    // and is used to fetch its items.
    m_rules->excluiExtemporaneo(m_lancamentos[size_t(r)].id);
    abre();
}

} // namespace closing
