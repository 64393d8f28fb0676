/*
 * Edits one line of the Lalur or Lacs book: its history, its value, and its links to Part B
 * accounts, ledger accounts and their entries. AlteraRegistro sets the line and runs the dialog;
 * FormShow then calls AtualizaTela, which refills the grids and the value. Link changes go through
 * m_details or a child dialog at once and are followed by another AtualizaTela, while history and
 * value wait for grava, reached from the save button or from the question on closing. The grids
 * depend on each other: the current row of GridContas decides which entries GridLancamentos lists.
 */
#include "linedialogs.h"

#include "dialogkit.h"
#include "partbdialogs.h"

#include "taxbooks/parta.h"

#include "framework/formkit.h"
#include "framework/prompter.h"
#include "framework/services.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace taxbooks::ui {

namespace {

const QString kTitulo = QStringLiteral("Apuração Contábil");
// Item data behind the grids: kId holds the id of the link a row shows, kConta the key of the
// account itself. Deleting needs the first, finding a newly added account the second.
constexpr int kId = Qt::UserRole;
constexpr int kConta = Qt::UserRole + 1;
// Form heights for the two tabs; the accounts tab needs the larger one because the entries box
// appears below it.
constexpr int kAlturaContas = 665;
constexpr int kAlturaParteB = 491;

QToolButton* botao(QWidget* parent, const QString& nome, const QString& texto)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(nome);
    b->setText(texto);
    b->setToolTip(texto);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// Writes one row, a text per column in the order of the grid's headings. The columns named in
// valores, counted from 0, are aligned right. The id goes on each cell, and the grid takes
// ownership of the items.
void preenche(QTableWidget* g, int linha, qint64 id, const QStringList& textos, std::initializer_list<int> valores)
{
    for (int c = 0; c < textos.size(); ++c) {
        auto* item = new QTableWidgetItem(textos[c]);
        item->setData(kId, id);
        if (std::find(valores.begin(), valores.end(), c) != valores.end())
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        g->setItem(linha, c, item);
    }
}

// Going through zero rows discards the old items and the current row, so callers read currentRow()
// first and give it to volta afterwards.
void recomeca(QTableWidget* g, int linhas)
{
    g->setRowCount(0);
    g->setRowCount(linhas);
}

// The current row stays where it was when it can.
void volta(QTableWidget* g, int atual)
{
    // With the last of three rows deleted, row 2 becomes row 1. A grid that had no current row
    // (-1) gets row 0. An empty grid is skipped, since the clamp would have an upper bound below
    // its lower one.
    if (g->rowCount() > 0) g->setCurrentCell(std::clamp(atual, 0, g->rowCount() - 1), 0);
}

} // namespace

// Builds the same layout for both books; the book changes just the form's name and the captions.
// The stored data is not read here, as the line is known only from AlteraRegistro.
TF_Lalur_DemonstracaoLucro_Detalhes::TF_Lalur_DemonstracaoLucro_Detalhes(QWidget* parent, db::Connection& connection,
                                                                         Book book)
    : TF_Single_Form5(parent), m_book(book), m_c(connection), m_details(connection, book)
{
    const bool lalur = book == Book::Lalur;
    setObjectName(lalur ? QStringLiteral("F_Lalur_DemonstracaoLucro_Detalhes")
                        : QStringLiteral("F_Lacs_DemonstracaoLucro_Detalhes"));
    setWindowTitle(lalur ? QStringLiteral("Detalhes Demonstração do Lucro Real")
                         : QStringLiteral("Detalhes Demonstração da Base de Cálculo da CSLL"));
    B_Grava = framework::addToolButton(toolBar(), QStringLiteral("B_Grava"), QStringLiteral("&Gravar"),
                                       QStringLiteral("Gravar"), 70, 26);
    // Registered under the key that FormClose asks for when there are unsaved changes.
    siLang_F_Single_Form5->string(QStringLiteral("IDS_1"), QStringLiteral("Dados alterados. Deseja gravar o registro?"),
                                  QStringLiteral("Desea gravar el registro?"), QStringLiteral("Do you save record?"));

    auto* cabecalho = new QWidget(ClientArea);
    auto* f = new QFormLayout(cabecalho);
    edCodigo = campo(cabecalho, QStringLiteral("edCodigo"), 120, true);
    f->addRow(QStringLiteral("Código"), edCodigo);
    edDescricao = campo(cabecalho, QStringLiteral("edDescricao"), 0, true);
    f->addRow(QStringLiteral("Descrição"), edDescricao);
    edHistorico = new QPlainTextEdit(cabecalho);
    edHistorico->setObjectName(QStringLiteral("edHistorico"));
    edHistorico->setMaximumHeight(60);
    f->addRow(QStringLiteral("Histórico"), edHistorico);
    edValor = campo(cabecalho, QStringLiteral("edValor"), 160);
    edValor->setAlignment(Qt::AlignRight);
    f->addRow(QStringLiteral("Valor"), edValor);
    clientLayout()->addWidget(cabecalho);
    // At most 200 characters of history, as the column holds.
    connect(edHistorico, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = edHistorico->toPlainText();
        // setPlainText emits textChanged again, but that second pass finds 200 characters and
        // stops. It also puts the cursor at the start, hence the move to the end, where typing can
        // go on.
        if (t.size() > 200) {
            edHistorico->setPlainText(t.left(200));
            QTextCursor c = edHistorico->textCursor();
            c.movePosition(QTextCursor::End);
            edHistorico->setTextCursor(c);
        }
    });

    PageControl1 = new QTabWidget(ClientArea);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    tsParteB = new QWidget;
    tsParteB->setObjectName(QStringLiteral("tsParteB"));
    auto* pb = new QHBoxLayout(tsParteB);
    // The headings must stay in the order in which abreParteB passes its texts to preenche; the
    // other two grids follow the same rule with their own loaders.
    GridParteB = framework::readOnlyGrid(tsParteB, QStringLiteral("GridParteB"),
                       {lalur ? QStringLiteral("Conta Parte B") : QStringLiteral("Código Parte B"), QStringLiteral("Descrição"),
                        QStringLiteral("Valor do Lançamento na Parte B"), QStringLiteral("D/C")});
    pb->addWidget(GridParteB, 1);
    auto* bpb = new QVBoxLayout;
    B_NovoParteB = botao(tsParteB, QStringLiteral("B_NovoParteB"), QStringLiteral("Incluir"));
    B_AlteraParteB = botao(tsParteB, QStringLiteral("B_AlteraParteB"), QStringLiteral("Alterar"));
    B_ExcluiParteB = botao(tsParteB, QStringLiteral("B_ExcluiParteB"), QStringLiteral("Excluir"));
    for (QToolButton* b : {B_NovoParteB, B_AlteraParteB, B_ExcluiParteB}) bpb->addWidget(b);
    bpb->addStretch(1);
    pb->addLayout(bpb);
    PageControl1->addTab(tsParteB, lalur ? QStringLiteral("M305 - Parte B") : QStringLiteral("M355 - Parte B"));

    tsContas = new QWidget;
    tsContas->setObjectName(QStringLiteral("tsContas"));
    auto* pc = new QHBoxLayout(tsContas);
    GridContas = framework::readOnlyGrid(tsContas, QStringLiteral("GridContas"),
                       {QStringLiteral("Conta"), QStringLiteral("Classificação"), QStringLiteral("Descrição"),
                        QStringLiteral("Saldo Final"), QStringLiteral("D/C")});
    pc->addWidget(GridContas, 1);
    auto* bpc = new QVBoxLayout;
    B_NovaConta = botao(tsContas, QStringLiteral("B_NovaConta"), QStringLiteral("Incluir"));
    B_ExcluiConta = botao(tsContas, QStringLiteral("B_ExcluiConta"), QStringLiteral("Excluir"));
    bpc->addWidget(B_NovaConta);
    bpc->addWidget(B_ExcluiConta);
    bpc->addStretch(1);
    pc->addLayout(bpc);
    PageControl1->addTab(tsContas, lalur ? QStringLiteral("M310 - Contas Contábeis") : QStringLiteral("M360 - Contas Contábeis"));
    clientLayout()->addWidget(PageControl1, 1);

    GBX_Lancamentos = new QGroupBox(lalur ? QStringLiteral("M312 - Número de Lançamentos")
                                          : QStringLiteral("M362 - Número de Lançamentos"),
                                    ClientArea);
    GBX_Lancamentos->setObjectName(QStringLiteral("GBX_Lancamentos"));
    auto* gl = new QVBoxLayout(GBX_Lancamentos);
    auto* gll = new QHBoxLayout;
    GridLancamentos = framework::readOnlyGrid(GBX_Lancamentos, QStringLiteral("GridLancamentos"),
                            {QStringLiteral("Número do Lançamento Contábil"), QStringLiteral(" Documento"),
                             QStringLiteral(" Complemento"), QStringLiteral(" Valor"), QStringLiteral("D/C")});
    gll->addWidget(GridLancamentos, 1);
    B_ExcluiLancamento = botao(GBX_Lancamentos, QStringLiteral("B_ExcluiLancamento"), QStringLiteral("Excluir"));
    auto* bl = new QVBoxLayout;
    bl->addWidget(B_ExcluiLancamento);
    bl->addStretch(1);
    gll->addLayout(bl);
    gl->addLayout(gll, 1);
    auto* totais = new QHBoxLayout;
    totais->addStretch(1);
    edTotalLancamentos = campo(GBX_Lancamentos, QStringLiteral("edTotalLancamentos"), 140, true);
    edTotalLancamentos->setAlignment(Qt::AlignRight);
    edTipoTotalLancamentos = campo(GBX_Lancamentos, QStringLiteral("edTipoTotalLancamentos"), 30, true);
    totais->addWidget(edTotalLancamentos);
    totais->addWidget(edTipoTotalLancamentos);
    gl->addLayout(totais);
    clientLayout()->addWidget(GBX_Lancamentos, 1);

    // Connects a button to a method inside framework::guarded, so an exception from a step, such
    // as an invalid amount, does not escape into Qt's event loop.
    const auto liga = [this](QToolButton* b, void (TF_Lalur_DemonstracaoLucro_Detalhes::*passo)()) {
        connect(b, &QToolButton::clicked, this, [this, passo] { framework::guarded([this, passo] { (this->*passo)(); }); });
    };
    liga(B_Grava, &TF_Lalur_DemonstracaoLucro_Detalhes::B_GravaClick);
    liga(B_NovoParteB, &TF_Lalur_DemonstracaoLucro_Detalhes::B_NovoParteBClick);
    liga(B_AlteraParteB, &TF_Lalur_DemonstracaoLucro_Detalhes::B_AlteraParteBClick);
    liga(B_ExcluiParteB, &TF_Lalur_DemonstracaoLucro_Detalhes::B_ExcluiParteBClick);
    liga(B_NovaConta, &TF_Lalur_DemonstracaoLucro_Detalhes::B_NovaContaClick);
    liga(B_ExcluiConta, &TF_Lalur_DemonstracaoLucro_Detalhes::B_ExcluiContaClick);
    liga(B_ExcluiLancamento, &TF_Lalur_DemonstracaoLucro_Detalhes::B_ExcluiLancamentoClick);
    connect(GridParteB, &QTableWidget::cellDoubleClicked, this,
            [this] { framework::guarded([this] { B_AlteraParteBClick(); }); });
    // Moving to another account reloads the entries. abreContas silences this signal while it
    // refills the grid.
    connect(GridContas, &QTableWidget::currentCellChanged, this, [this] { framework::guarded([this] { abreLancamentos(); }); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { ajustaAltura(); });
    setFixedSizeOnShow(false);
    resize(780, kAlturaParteB);
}

// The line has to be set before exec(), because FormShow loads the screen from m_linha. The result
// tells whether grava ran to its end; links added or removed do not count, even though they are
// already stored.
bool TF_Lalur_DemonstracaoLucro_Detalhes::AlteraRegistro(qint64 lineId, int trimestre)
{
    m_linha = lineId;
    M_Trimestre = trimestre;
    m_gravou = false;
    const BookLine l = m_details.line(lineId);
    edCodigo->setText(l.codigo);
    edDescricao->setText(l.descricao);
    // Shows a long description from its beginning.
    edDescricao->setCursorPosition(0);
    edHistorico->setPlainText(l.historico);
    exec();
    return m_gravou;
}

void TF_Lalur_DemonstracaoLucro_Detalhes::FormShow()
{
    TF_Single_Form5::FormShow();
    PageControl1->setCurrentIndex(0);
    AtualizaTela();
    // Called directly because selecting tab 0 emits no currentChanged when it is the current tab
    // already.
    ajustaAltura();
    edHistorico->setFocus();
}

void TF_Lalur_DemonstracaoLucro_Detalhes::ajustaAltura()
{
    // The entries of an account show only with the accounts.
    const bool contas = PageControl1->currentWidget() == tsContas;
    GBX_Lancamentos->setVisible(contas);
    resize(width(), contas ? kAlturaContas : kAlturaParteB);
}

// Run after each change of links. The links come first, then the value as stored, which replaces
// an amount typed but not yet saved; the history being typed is left alone.
void TF_Lalur_DemonstracaoLucro_Detalhes::AtualizaTela()
{
    abreParteB();
    abreContas();
    // The value follows the links while there are any.
    const bool editavel = m_details.valueEditable(m_linha);
    edValor->setText(valorTexto(m_details.line(m_linha).valor));
    edValor->setReadOnly(!editavel);
    // A value governed by links is skipped by the focus as well; it becomes reachable again once
    // the line's value may be edited.
    edValor->setFocusPolicy(editavel ? Qt::StrongFocus : Qt::NoFocus);
}

void TF_Lalur_DemonstracaoLucro_Detalhes::abreParteB()
{
    const int atual = GridParteB->currentRow();
    // Row r of the grid and element r of m_parteB describe the same link. B_AlteraParteBClick
    // relies on this, so the two must be refilled together.
    m_parteB = m_details.partBLinks(m_linha);
    recomeca(GridParteB, int(m_parteB.size()));
    for (int r = 0; r < int(m_parteB.size()); ++r) {
        const PartBLink& l = m_parteB[std::size_t(r)];
        // A link without an id is stored as 0, which atual() also returns for no row, so deleting
        // does nothing on it.
        preenche(GridParteB, r, l.id.value_or(0), {l.codigoConta, l.descricao, valorTexto(l.valor), l.tipo}, {2});
    }
    framework::fitColumns(GridParteB);
    volta(GridParteB, atual);
    B_AlteraParteB->setEnabled(!m_parteB.empty());
    B_ExcluiParteB->setEnabled(!m_parteB.empty());
}

void TF_Lalur_DemonstracaoLucro_Detalhes::abreContas()
{
    const int atual = GridContas->currentRow();
    const std::vector<AccountLink> contas = m_details.accountLinks(m_linha);
    // Without this, resetting the rows and restoring the current one would each set off
    // abreLancamentos on a half-filled grid. The links are read before the block, so a failed read
    // does not leave the grid silent.
    GridContas->blockSignals(true);
    recomeca(GridContas, int(contas.size()));
    for (int r = 0; r < int(contas.size()); ++r) {
        const AccountLink& c = contas[std::size_t(r)];
        preenche(GridContas, r, c.id, {c.codigo, c.classificacao, c.descricao, valorTexto(c.valor), c.tipo}, {3});
        // Kept on the first cell only, where B_NovaContaClick looks for it.
        GridContas->item(r, 0)->setData(kConta, c.conta);
    }
    framework::fitColumns(GridContas);
    volta(GridContas, atual);
    GridContas->blockSignals(false);
    B_ExcluiConta->setEnabled(!contas.empty());
    // Takes the place of the signals held back above: the entries are loaded once, for the row
    // finally selected.
    abreLancamentos();
}

void TF_Lalur_DemonstracaoLucro_Detalhes::abreLancamentos()
{
    const int atual = GridLancamentos->currentRow();
    // Despite its name this is the id of the account's link, taken from kId, and not the account's
    // key. It is 0 with no account selected, which gives an empty list and disables the delete
    // button. The this-> is needed because the local atual hides the method.
    const qint64 conta = this->atual(GridContas);
    const std::vector<EntryLink> lancamentos = conta ? m_details.entryLinks(conta) : std::vector<EntryLink>{};
    recomeca(GridLancamentos, int(lancamentos.size()));
    for (int r = 0; r < int(lancamentos.size()); ++r) {
        const EntryLink& e = lancamentos[std::size_t(r)];
        preenche(GridLancamentos, r, e.id, {QString::number(e.numero), e.documento, e.complemento, valorTexto(e.valor), e.tipo},
                 {0, 3});
    }
    framework::fitColumns(GridLancamentos);
    volta(GridLancamentos, atual);
    // Summed from the list just shown, so grid and total agree without a second query.
    const SignedTotal total = LineDetails::entryTotal(lancamentos);
    edTotalLancamentos->setText(valorTexto(total.valor));
    edTipoTotalLancamentos->setText(total.tipo);
    B_ExcluiLancamento->setEnabled(!lancamentos.empty());
}

// The link id of the current row, or 0 when there is none. Callers treat 0 as nothing selected.
qint64 TF_Lalur_DemonstracaoLucro_Detalhes::atual(QTableWidget* grid) const
{
    const int r = grid->currentRow();
    return r >= 0 && grid->item(r, 0) ? grid->item(r, 0)->data(kId).toLongLong() : 0;
}

// Only an explicit Yes deletes; the callers ask after making sure there is a selected id.
bool TF_Lalur_DemonstracaoLucro_Detalhes::confirmaExclusao()
{
    return framework::Prompter::current().message(this, QStringLiteral("Deseja Excluir o Registro?"),
                                                  framework::Icon::Confirmation, framework::Yes | framework::No, kTitulo)
           == framework::Yes;
}

void TF_Lalur_DemonstracaoLucro_Detalhes::B_NovoParteBClick()
{
    // The Lacs dialog is handled through a pointer to the Lalur one. The unique_ptr destroys it
    // when the method ends, rather than leaving it to its parent, this form, which would keep it
    // until closed.
    std::unique_ptr<TF_Detalhes_ParteB> d;
    if (m_book == Book::Lalur) d = std::make_unique<TF_Detalhes_ParteB>(this, m_c);
    else d = std::make_unique<TF_Detalhes_ParteB_Lacs>(this, m_c);
    d->NovoRegistro(m_linha);
    AtualizaTela();
}

void TF_Lalur_DemonstracaoLucro_Detalhes::B_AlteraParteBClick()
{
    const int r = GridParteB->currentRow();
    // Also reached by a double click on the grid, so the row is checked here and not left to the
    // button's enabled state.
    if (r < 0 || r >= int(m_parteB.size())) return;
    std::unique_ptr<TF_Detalhes_ParteB> d;
    if (m_book == Book::Lalur) d = std::make_unique<TF_Detalhes_ParteB>(this, m_c);
    else d = std::make_unique<TF_Detalhes_ParteB_Lacs>(this, m_c);
    d->AlteraRegistro(m_parteB[std::size_t(r)]);
    // Replaces m_parteB, so a reference to one of its elements must not be used past this call.
    AtualizaTela();
}

// The pattern shared by the three deletions: take the id, confirm, delete, refresh. On failure the
// screen is refreshed as well and the exception goes on to the guard.
void TF_Lalur_DemonstracaoLucro_Detalhes::B_ExcluiParteBClick()
{
    const qint64 id = atual(GridParteB);
    if (!id || !confirmaExclusao()) return;
    try {
        m_details.deletePartBLink(id);
    } catch (...) {
        AtualizaTela();  // the screen shows what is stored
        throw;
    }
    AtualizaTela();
}

void TF_Lalur_DemonstracaoLucro_Detalhes::B_NovaContaClick()
{
    const QVariant escolhido = pesquisa(this, m_details.sqlPesquisaContas(m_linha), 1, QStringLiteral("Classificação"));
    // An account with sub-accounts has no key to choose (LACS); nothing happens.
    if (escolhido.isNull() || escolhido.toString().trimmed().isEmpty()) return;
    bool ok = false;
    const qint64 conta = escolhido.toString().trimmed().toLongLong(&ok);
    // A key that is no whole number ends the action without a message.
    if (!ok) return;
    try {
        if (!m_details.addAccount(m_linha, conta)) return;  // already linked
    } catch (...) {
        AtualizaTela();
        throw;
    }
    AtualizaTela();
    // The refresh has kept the former row, so the new account is found by its key and made
    // current. Signals are active again by now, so the selection also brings up its entries.
    for (int r = 0; r < GridContas->rowCount(); ++r)
        if (GridContas->item(r, 0)->data(kConta).toLongLong() == conta) GridContas->setCurrentCell(r, 0);
}

void TF_Lalur_DemonstracaoLucro_Detalhes::B_ExcluiContaClick()
{
    const qint64 id = atual(GridContas);
    if (!id || !confirmaExclusao()) return;
    try {
        m_details.deleteAccountLink(id);
    } catch (...) {
        AtualizaTela();
        throw;
    }
    AtualizaTela();
}

// Refreshes the whole screen and not just the entries, as the account and line values are read
// again with them. The account row is kept, so its remaining entries stay in view.
void TF_Lalur_DemonstracaoLucro_Detalhes::B_ExcluiLancamentoClick()
{
    const qint64 id = atual(GridLancamentos);
    if (!id || !confirmaExclusao()) return;
    try {
        m_details.deleteEntryLink(id);
    } catch (...) {
        AtualizaTela();
        throw;
    }
    AtualizaTela();
}

// Stores value and history, called from the save button and from FormClose. An invalid amount
// throws before the update, so neither field is written.
void TF_Lalur_DemonstracaoLucro_Detalhes::grava()
{
    PartA partA(m_c);
    const bool editavel = m_details.valueEditable(m_linha);
    // With links the value is theirs, as stored; only a line without any takes the
    // typed one.
    const std::optional<db::Decimal> valor =
        editavel ? valorDigitado(edValor->text(), QStringLiteral("Valor")) : m_details.line(m_linha).valor;
    // Cut in the same way as in alterado, so both look at the same text.
    const QString historico = edHistorico->toPlainText().left(200);
    if (m_book == Book::Lalur) partA.AlteraLinhaM300(m_linha, valor, historico);
    else partA.AlteraLinhaM350(m_linha, valor, historico);
    // Set after the update has succeeded, so AlteraRegistro does not report a save that failed.
    m_gravou = true;
}

// Compares the screen with the line read anew, not with what was shown on opening. A value that
// follows links is left out, as the user cannot type it. Emptying a stored value counts as a
// change, since no value differs from an amount.
bool TF_Lalur_DemonstracaoLucro_Detalhes::alterado()
{
    const BookLine l = m_details.line(m_linha);
    if (edHistorico->toPlainText().left(200) != l.historico) return true;
    if (!m_details.valueEditable(m_linha)) return false;
    try {
        return valorDigitado(edValor->text()) != l.valor;
    } catch (const std::exception&) {
        return true;  // a text that is no number was typed: it is a change
    }
}

void TF_Lalur_DemonstracaoLucro_Detalhes::B_GravaClick()
{
    grava();
    // Not reached when grava throws: the form stays open with what was typed.
    accept();
}

// Decides whether the form may close; false keeps it open. After accept() the data is already
// saved and no question is asked. Otherwise changes lead to three ways out: Yes saves and closes,
// No closes without saving history and value, Cancel goes back to the form.
bool TF_Lalur_DemonstracaoLucro_Detalhes::FormClose()
{
    if (result() == QDialog::Accepted || !alterado()) return TF_Single_Form5::FormClose();
    const framework::Button resposta = framework::Prompter::current().message(
        this, siLang_F_Single_Form5->GetText(QStringLiteral("IDS_1")), framework::Icon::Confirmation,
        framework::Yes | framework::No | framework::Cancel);
    if (resposta == framework::Cancel) return false;
    if (resposta == framework::Yes) {
        try {
            grava();
        } catch (const std::exception& e) {
            // The error is shown here instead of being passed on, so that the method can answer
            // false and the user can correct the amount.
            framework::handleError(e);
            if (edValor->isEnabled() && !edValor->isReadOnly()) edValor->setFocus();
            return false;
        }
    }
    return TF_Single_Form5::FormClose();
}

// Fixes the book to Lacs; the base picks captions, Part B dialog and update method from it.
TF_Lacs_DemonstracaoLucro_Detalhes::TF_Lacs_DemonstracaoLucro_Detalhes(QWidget* parent, db::Connection& connection)
    : TF_Lalur_DemonstracaoLucro_Detalhes(parent, connection, Book::Lacs)
{
}

} // namespace taxbooks::ui
