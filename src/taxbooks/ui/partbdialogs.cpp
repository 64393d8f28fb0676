/*
 * Builds and drives two kinds of modal dialog: one edits a part B account of a closing, the other
 * the amount an adjustment line puts in such an account. NovoRegistro or AlteraRegistro loads a
 * working copy, mostra fills the widgets from it and runs the dialog, and FormShow applies what
 * depends on the loaded data. Leaving a code field or picking from a search resolves the code to a
 * stored id in the working copy, while m_codigoVerificado remembers the last code handled so that
 * repeated focus changes do not check it again. The save buttons run any pending check first, read
 * the remaining fields and call the engine; m_gravou, set after the engine call returns, is the
 * result the caller gets.
 */
#include "partbdialogs.h"

#include "dialogkit.h"

#include "db/error.h"
#include "framework/formkit.h"
#include "framework/prompter.h"
#include "framework/services.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace taxbooks::ui {

namespace {

// Title of the message boxes that both dialogs raise.
const QString kTitulo = QStringLiteral("Apuração Contábil");

QLabel* rotuloNavy(QWidget* parent, const QString& nome)
{
    auto* l = new QLabel(parent);
    l->setObjectName(nome);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 128));
    l->setPalette(p);
    return l;
}

// A combo box filled this way starts on its first item, so a caller that needs "no choice" has to
// set the index itself. Both mostra methods do so through findText, which gives -1 for a text that
// is not in the list.
QComboBox* lista(QWidget* parent, const QString& nome, const QStringList& itens)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(nome);
    c->addItems(itens);
    c->setMaximumWidth(60);
    return c;
}

// The widgets already belong to the form's body; the layout has no parent until addRow takes it
// over. The closing stretch takes up the spare width, so the widgets stay together on the left.
QHBoxLayout* linha(std::initializer_list<QWidget*> ws)
{
    auto* h = new QHBoxLayout;
    for (QWidget* w : ws) h->addWidget(w);
    h->addStretch(1);
    return h;
}

} // namespace

// ---- TF_Lalur_IdentificacaoConta_Detalhes ------------------------------------------------

TF_Lalur_IdentificacaoConta_Detalhes::TF_Lalur_IdentificacaoConta_Detalhes(QWidget* parent, db::Connection& connection)
    : TF_Single_Form5(parent), m_c(connection)
{
    setObjectName(QStringLiteral("F_Lalur_IdentificacaoConta_Detalhes"));
    setWindowTitle(QStringLiteral("Detalhes Identificação da Conta na parte B do e-Lalur e do e-Lacs"));
    B_Grava = framework::addToolButton(toolBar(), QStringLiteral("B_Grava"), QStringLiteral("&Gravar"),
                                       QStringLiteral("Gravar"), 70, 26);
    auto* corpo = new QWidget(ClientArea);
    auto* f = new QFormLayout(corpo);
    edCodigoConta = campo(corpo, QStringLiteral("edCodigoConta"), 160);
    f->addRow(QStringLiteral("Código Conta no e-Lalur"), edCodigoConta);
    edDescricao = campo(corpo, QStringLiteral("edDescricao"));
    edDescricao->setMaxLength(200);
    edDescricao->setMinimumWidth(420);
    f->addRow(QStringLiteral("Descrição"), edDescricao);
    edDataCriacao = campo(corpo, QStringLiteral("edDataCriacao"), 100);
    edDataCriacao->setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
    f->addRow(QStringLiteral("Data Criação"), edDataCriacao);
    edCodigoRfb = campo(corpo, QStringLiteral("edCodigoRfb"), 120);
    B_PesquisaRfb = botaoPesquisa(corpo, QStringLiteral("B_PesquisaRfb"), QStringLiteral("Pesquisar código padrão"));
    lblDescricaoRfb = rotuloNavy(corpo, QStringLiteral("lblDescricaoRfb"));
    lblDescricaoRfb->setWordWrap(true);
    lblDescricaoRfb->setMinimumWidth(300);
    f->addRow(QStringLiteral("Código Padrão da parte B"), linha({edCodigoRfb, B_PesquisaRfb, lblDescricaoRfb}));
    edDataLimite = campo(corpo, QStringLiteral("edDataLimite"), 100);
    edDataLimite->setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
    f->addRow(QStringLiteral("Data Limite para uso do Saldo da Conta"), edDataLimite);
    cbTipoTributo = new QComboBox(corpo);
    cbTipoTributo->setObjectName(QStringLiteral("cbTipoTributo"));
    // The letter kept as item data is what the account stores in tipoTributo; mostra selects the
    // entry by that letter, not by the visible text.
    cbTipoTributo->addItem(QStringLiteral("Imposto de Renda Pessoa Jurídica"), QStringLiteral("I"));
    cbTipoTributo->addItem(QStringLiteral("Contribuição Social sobre o Lucro Líquido"), QStringLiteral("C"));
    cbTipoTributo->setEnabled(false);
    f->addRow(QStringLiteral("Tipo Tributo"), cbTipoTributo);
    edSaldoInicial = campo(corpo, QStringLiteral("edSaldoInicial"), 140);
    edSaldoInicial->setAlignment(Qt::AlignRight);
    f->addRow(QStringLiteral("Saldo Inicial"), edSaldoInicial);
    cbTipo = lista(corpo, QStringLiteral("cbTipo"), {QStringLiteral("C"), QStringLiteral("D")});
    lblTipo = new QLabel(corpo);
    lblTipo->setObjectName(QStringLiteral("lblTipo"));
    lblTipo->setWordWrap(true);
    lblTipo->setMinimumWidth(360);
    f->addRow(QStringLiteral("Tipo"), linha({cbTipo, lblTipo}));
    edCnpj = campo(corpo, QStringLiteral("edCnpj"), 160);
    // With this mask an untouched field does not read as empty: text() drops the blanks but keeps
    // the separators, giving "../-". That is why leCampos keeps the digits alone before it decides
    // whether a CNPJ was typed.
    edCnpj->setInputMask(QStringLiteral("99.999.999/9999-99;_"));
    f->addRow(QStringLiteral("CNPJ"), edCnpj);
    clientLayout()->addWidget(corpo);

    // Codes and descriptions are kept in upper case.
    for (QLineEdit* e : {edCodigoConta, edDescricao})
        connect(e, &QLineEdit::textEdited, this, [e](const QString& t) {
            if (t != t.toUpper()) {
                const int pos = e->cursorPosition();
                e->setText(t.toUpper());
                e->setCursorPosition(pos);
            }
        });
    // The lambdas call virtual handlers, so an override in a derived dialog is the one that runs.
    // editingFinished comes on Enter as well as on loss of focus, so the exit handlers must bear
    // being called repeatedly for the same text.
    connect(B_Grava, &QToolButton::clicked, this, [this] { framework::guarded([this] { B_GravaClick(); }); });
    connect(B_PesquisaRfb, &QToolButton::clicked, this, [this] { framework::guarded([this] { B_PesquisaRfbClick(); }); });
    connect(edCodigoRfb, &QLineEdit::editingFinished, this, [this] { framework::guarded([this] { CodigoRfbExit(); }); });
    connect(edDataCriacao, &QLineEdit::editingFinished, this, [this] { framework::guarded([this] { DataCriacaoExit(); }); });
    connect(cbTipo, &QComboBox::currentIndexChanged, this, [this] { ConfiguraLabelTipo(); });
    setFixedSizeOnShow(false);
}

// The closing has to be in m_closing before mostra runs: the opening balance rule needs its start
// and end, and the code check and search need its end.
bool TF_Lalur_IdentificacaoConta_Detalhes::NovoRegistro(const Closing& closing, const QString& tipoTributo)
{
    m_closing = closing;
    m_conta = newPartBAccount(m_c, closing.id, tipoTributo, QDate::currentDate());
    return mostra();
}

// Works on a copy of the account, so the caller's object stays as it was. The edited data is read
// through conta(), which is meaningful as a saved account only when this returns true, because a
// cancelled dialog may already have changed the copy.
bool TF_Lalur_IdentificacaoConta_Detalhes::AlteraRegistro(const Closing& closing, const PartBAccount& account)
{
    m_closing = closing;
    m_conta = account;
    return mostra();
}

// Loads every field from m_conta and blocks in exec until the dialog closes. m_gravou is reset
// first, so a dialog object used a second time does not report the earlier save.
bool TF_Lalur_IdentificacaoConta_Detalhes::mostra()
{
    m_gravou = false;
    edCodigoConta->setText(m_conta.codigoConta.toString().trimmed());
    edDescricao->setText(m_conta.descricao.toString());
    edDataCriacao->setText(dataTexto(m_conta.dataCriacao));
    edDataLimite->setText(dataTexto(m_conta.dataLimite));
    std::optional<RfbCode> codigo;
    // A stored code is looked up by its id, without the closing's end date that ValidaCodigoParteB
    // passes for a typed code.
    if (!m_conta.tabelaRfb.isNull()) codigo = rfbCode(m_c, m_conta.tabelaRfb.toLongLong());
    edCodigoRfb->setText(codigo ? codigo->codigo : QString());
    // Marks the loaded code as already handled, so passing through the field without changing it
    // triggers no lookup.
    m_codigoVerificado = edCodigoRfb->text();
    cbTipoTributo->setCurrentIndex(cbTipoTributo->findData(m_conta.tipoTributo.toString()));
    // A null balance is shown as an empty field and not as zero, which keeps "not informed" apart
    // from an amount of 0.
    edSaldoInicial->setText(m_conta.saldoInicial.isNull() ? QString()
                                                          : valorTexto(db::Decimal::fromVariant(m_conta.saldoInicial)));
    cbTipo->setCurrentIndex(cbTipo->findText(m_conta.tipo.toString().trimmed()));
    edCnpj->setText(m_conta.cnpj.toString());
    exec();
    return m_gravou;
}

void TF_Lalur_IdentificacaoConta_Detalhes::FormShow()
{
    TF_Single_Form5::FormShow();
    lblDescricaoRfb->clear();
    if (!m_conta.tabelaRfb.isNull())
        if (const auto codigo = rfbCode(m_c, m_conta.tabelaRfb.toLongLong())) lblDescricaoRfb->setText(codigo->descricao);
    regraSaldoInicial();
    // Called directly as well as by the signal, because selecting the index the combo box already
    // has emits no currentIndexChanged.
    ConfiguraLabelTipo();
    edCodigoConta->setFocus();
}

void TF_Lalur_IdentificacaoConta_Detalhes::ConfiguraLabelTipo()
{
    const QString texto = tipoExplanation(cbTipo->currentText());
    if (!texto.isEmpty()) lblTipo->setText(texto);
}

// Applied on opening, after the creation date is edited and again at the save. For a closing from
// 01/01 to 31/12, an account created on 15/03 gets a zero opening balance and a locked field.
// Changing the date to one in an earlier year unlocks the field, but the zero stays there: the
// amount it replaced is not restored.
void TF_Lalur_IdentificacaoConta_Detalhes::regraSaldoInicial()
{
    // An account created within the closing brings no balance from earlier periods.
    const bool zero = openingBalanceIsZero(m_closing.start, m_closing.end,
                                           dataDigitada(edDataCriacao->text(), QStringLiteral("Data Criação")));
    if (zero) edSaldoInicial->setText(valorTexto(db::Decimal()));
    edSaldoInicial->setEnabled(!zero);
}

void TF_Lalur_IdentificacaoConta_Detalhes::DataCriacaoExit() { regraSaldoInicial(); }

// Resolves the typed code to the id kept in m_conta.tabelaRfb, which is what the account stores.
// leCampos does not touch that id, so this method must have run for the current text before a
// save; otherwise the id of the previous code would go with the new text. Both an empty and an
// unknown code clear the id, but only the unknown one returns false.
bool TF_Lalur_IdentificacaoConta_Detalhes::ValidaCodigoParteB()
{
    const QString codigo = edCodigoRfb->text().trimmed();
    lblDescricaoRfb->clear();
    if (codigo.isEmpty()) {
        // An emptied code leaves the account without one: the save asks for it.
        m_conta.tabelaRfb = QVariant();
        return true;
    }
    // Validity is tested against the last day of the closing, not today, so an old closing accepts
    // the codes of its own period.
    const std::optional<RfbCode> r = rfbCodeInForce(m_c, codigo, m_closing.end);
    if (!r) {
        m_conta.tabelaRfb = QVariant();
        framework::Prompter::current().message(this, QStringLiteral("Código não encontrado, por favor, verifique!"),
                                               framework::Icon::Error, framework::Ok, kTitulo);
        if (edCodigoRfb->isEnabled()) edCodigoRfb->setFocus();
        return false;
    }
    m_conta.tabelaRfb = r->id;
    lblDescricaoRfb->setText(r->descricao);
    return true;
}

void TF_Lalur_IdentificacaoConta_Detalhes::CodigoRfbExit()
{
    // Checked once per typed code: the message box takes the focus, which would end the
    // editing again.
    const QString codigo = edCodigoRfb->text().trimmed();
    if (codigo == m_codigoVerificado) return;
    // Recorded before the check, so an editingFinished raised while the message is open finds an
    // equal text and returns. A refused code counts as handled too: saving with it unchanged does
    // not repeat the message, but goes on with a null tabelaRfb.
    m_codigoVerificado = codigo;
    ValidaCodigoParteB();
}

void TF_Lalur_IdentificacaoConta_Detalhes::B_PesquisaRfbClick()
{
    const QVariant escolhido = pesquisa(this, sqlPesquisaCodigosRfb(m_closing.end), 1, QStringLiteral("Código"));
    if (escolhido.isNull()) return;
    edCodigoRfb->setText(escolhido.toString().trimmed());
    // setText emits no editingFinished, so the check is called here directly. Recording the code
    // first keeps the later exit from the field from checking it a second time.
    m_codigoVerificado = edCodigoRfb->text();
    ValidaCodigoParteB();
}

// Copies the widgets into m_conta, turning blank fields into null values. Two values are left out
// on purpose: tabelaRfb, which ValidaCodigoParteB maintains, and tipoTributo, which stays as the
// account brought it. The upper-casing is repeated here because text loaded by mostra does not
// pass through the textEdited handler.
void TF_Lalur_IdentificacaoConta_Detalhes::leCampos()
{
    const auto texto = [](const QString& t) { return t.trimmed().isEmpty() ? QVariant() : QVariant(t.trimmed().toUpper()); };
    m_conta.codigoConta = texto(edCodigoConta->text());
    m_conta.descricao = texto(edDescricao->text());
    m_conta.dataCriacao = dataDigitada(edDataCriacao->text(), QStringLiteral("Data Criação"));
    m_conta.dataLimite = dataDigitada(edDataLimite->text(), QStringLiteral("Data Limite para uso do Saldo da Conta"));
    const std::optional<db::Decimal> saldo = valorDigitado(edSaldoInicial->text(), QStringLiteral("Saldo Inicial"));
    // The amount is handed over as the decimal's text, so it does not pass through a binary
    // floating-point number.
    m_conta.saldoInicial = saldo ? QVariant(saldo->toString()) : QVariant();
    m_conta.tipo = cbTipo->currentIndex() >= 0 ? QVariant(cbTipo->currentText()) : QVariant();
    const QString cnpj = QString(edCnpj->text()).remove(QRegularExpression(QStringLiteral("[^0-9]")));
    m_conta.cnpj = cnpj.isEmpty() ? QVariant() : QVariant(cnpj);
}

// Nothing is stored until the pending checks, the reading of the fields and checkPartBAccount have
// all passed. A refusal returns before the save, with the dialog still open on the typed data.
void TF_Lalur_IdentificacaoConta_Detalhes::B_GravaClick()
{
    // By default a tool button takes no focus when clicked, so the code field may still be in the
    // middle of an edit whose editingFinished has not come. Comparing with the last handled code
    // catches that case.
    if (edCodigoRfb->text().trimmed() != m_codigoVerificado) {
        m_codigoVerificado = edCodigoRfb->text().trimmed();
        if (!ValidaCodigoParteB()) return;
    }
    // Must come before leCampos: the creation date may have changed without its exit handler
    // running, and the rule may replace the balance text that leCampos is about to read.
    regraSaldoInicial();
    leCampos();
    if (const auto recusa = checkPartBAccount(m_c, m_conta)) {
        framework::Prompter::current().message(this, recusa->message, framework::Icon::Warning, framework::Ok, kTitulo);
        const QString& c = recusa->field;
        // A field name not listed here falls back to cbTipo. The cast beside edSaldoInicial is
        // needed because QLineEdit* and QComboBox* have no common type for the conditional
        // operator.
        QWidget* foco = c == QLatin1String("CODIGO_CONTA")                   ? static_cast<QWidget*>(edCodigoConta)
                        : c == QLatin1String("DESCRICAO")                    ? edDescricao
                        : c == QLatin1String("DATA_CRIACAO")                 ? edDataCriacao
                        : c == QLatin1String("ID_APURACAO_LALUR_TABELA_RFB") ? edCodigoRfb
                        : c == QLatin1String("SALDO_INICIAL")                ? static_cast<QWidget*>(edSaldoInicial)
                                                                             : cbTipo;
        // The balance field can be locked by regraSaldoInicial, and a disabled widget cannot take
        // the focus.
        if (foco->isEnabled()) foco->setFocus();
        return;
    }
    savePartBAccount(m_c, m_conta);
    // Set after the save has returned; if savePartBAccount throws, the flag stays false and accept
    // is not reached.
    m_gravou = true;
    accept();
}

// ---- TF_Detalhes_ParteB ---------------------------------------------------------------------

TF_Detalhes_ParteB::TF_Detalhes_ParteB(QWidget* parent, db::Connection& connection, Book book)
    : TF_Single_Form5(parent), m_c(connection), m_details(connection, book)
{
    const bool lalur = book == Book::Lalur;
    setObjectName(lalur ? QStringLiteral("F_Detalhes_ParteB") : QStringLiteral("F_Detalhes_ParteB_Lacs"));
    setWindowTitle(lalur ? QStringLiteral("Detalhes Parte B - LALUR") : QStringLiteral("Detalhes Parte B - LACS"));
    B_Grava = framework::addToolButton(toolBar(), QStringLiteral("B_Grava"), QStringLiteral("&Gravar"),
                                       QStringLiteral("Gravar"), 70, 26);
    auto* corpo = new QWidget(ClientArea);
    auto* f = new QFormLayout(corpo);
    edCodigoConta = campo(corpo, QStringLiteral("edCodigoConta"), 140);
    B_Pesquisa = botaoPesquisa(corpo, QStringLiteral("B_Pesquisa"), QStringLiteral("Pesquisar conta da parte B"));
    lblDescricao = rotuloNavy(corpo, QStringLiteral("lblDescricao"));
    lblDescricao->setMinimumWidth(260);
    // The field holds the code the closing gave its own part B account (page M010), not
    // the tax authority's standard code that account is tied to.
    m_rotuloConta = lalur ? QStringLiteral("Conta da Parte B (código no e-Lalur)")
                          : QStringLiteral("Conta da Parte B (código no e-Lacs)");
    edCodigoConta->setToolTip(QStringLiteral("O código de uma conta da parte B desta apuração (aba M010), "
                                             "não o código padrão da Receita Federal"));
    // The caption is kept in m_rotuloConta because the refusal message in CodigoContaExit quotes
    // it, so the text on the form and in the message stay the same.
    f->addRow(m_rotuloConta, linha({edCodigoConta, B_Pesquisa, lblDescricao}));
    // This field and the balance fields after it are filled by AtualizaSaldos for display; the
    // save does not read them back.
    edSaldoInicial = campo(corpo, QStringLiteral("edSaldoInicial"), 140, true);
    edTipoSaldoInicial = campo(corpo, QStringLiteral("edTipoSaldoInicial"), 30, true);
    f->addRow(QStringLiteral("Saldo Inicial"), linha({edSaldoInicial, edTipoSaldoInicial}));
    edLancamentos = campo(corpo, QStringLiteral("edLancamentos"), 140, true);
    edTipoLancamentos = campo(corpo, QStringLiteral("edTipoLancamentos"), 30, true);
    f->addRow(QStringLiteral("Lançamentos Já Realizados"), linha({edLancamentos, edTipoLancamentos}));
    edSaldoDisponivel = campo(corpo, QStringLiteral("edSaldoDisponivel"), 140, true);
    lblTipoDisponivel = rotuloNavy(corpo, QStringLiteral("lblTipoDisponivel"));
    f->addRow(QStringLiteral("Saldo Disponível"), linha({edSaldoDisponivel, lblTipoDisponivel}));
    edValor = campo(corpo, QStringLiteral("edValor"), 140);
    edValor->setAlignment(Qt::AlignRight);
    cbTipo = lista(corpo, QStringLiteral("cbTipo"), {QStringLiteral("C"), QStringLiteral("D")});
    f->addRow(QStringLiteral("Valor do Lançamento na Parte B"), linha({edValor, cbTipo}));
    for (QLineEdit* e : {edSaldoInicial, edLancamentos, edSaldoDisponivel}) e->setAlignment(Qt::AlignRight);
    clientLayout()->addWidget(corpo);

    connect(B_Grava, &QToolButton::clicked, this, [this] { framework::guarded([this] { B_GravaClick(); }); });
    connect(B_Pesquisa, &QToolButton::clicked, this, [this] { framework::guarded([this] { B_PesquisaClick(); }); });
    connect(edCodigoConta, &QLineEdit::editingFinished, this, [this] { framework::guarded([this] { CodigoContaExit(); }); });
    setFixedSizeOnShow(false);
}

// Starts from a fresh PartBLink, so an account or amount left from an earlier use of the dialog
// cannot end up in the new link. The line's id is set at once because the account lookup, the
// search and the balances all depend on it.
bool TF_Detalhes_ParteB::NovoRegistro(qint64 lineId)
{
    m_link = PartBLink{};
    m_link.lineId = lineId;
    m_novo = true;
    return mostra();
}

bool TF_Detalhes_ParteB::AlteraRegistro(const PartBLink& link)
{
    m_link = link;
    m_novo = false;
    return mostra();
}

// Unlike in the account dialog, the code and description come straight from m_link without a
// lookup. A type other than "C" or "D" leaves the combo box without a choice, which the save
// passes on as an empty text.
bool TF_Detalhes_ParteB::mostra()
{
    m_gravou = false;
    edCodigoConta->setText(m_link.codigoConta);
    m_codigoVerificado = m_link.codigoConta;
    lblDescricao->setText(m_link.descricao);
    edValor->setText(valorTexto(m_link.valor));
    cbTipo->setCurrentIndex(cbTipo->findText(m_link.tipo));
    exec();
    return m_gravou;
}

void TF_Detalhes_ParteB::FormShow()
{
    TF_Single_Form5::FormShow();
    // For a stored link this shows the balances as soon as the dialog opens; for a new one without
    // a code it returns at once.
    AtualizaSaldos();
    // The account of a stored link stays; another account is another link.
    edCodigoConta->setReadOnly(!m_novo);
    B_Pesquisa->setEnabled(m_novo);
    (m_novo ? edCodigoConta : edValor)->setFocus();
}

// Asks the engine for the balances of the account in the code field. The link's own id goes along
// because the amounts shown are the account's other ones. The amount being typed is not passed, so
// the available balance does not move while the user types.
void TF_Detalhes_ParteB::AtualizaSaldos()
{
    const QString codigo = edCodigoConta->text().trimmed();
    if (codigo.isEmpty()) return;
    const PartBBalances b = m_details.AtualizaSaldos(m_link.lineId, codigo, m_link.id);
    edSaldoInicial->setText(valorTexto(b.saldoInicial));
    edTipoSaldoInicial->setText(b.tipoSaldoInicial);
    edLancamentos->setText(valorTexto(b.lancamentos));
    edTipoLancamentos->setText(b.tipoLancamentos);
    edSaldoDisponivel->setText(valorTexto(b.disponivel));
    lblTipoDisponivel->setText(b.tipoDisponivel);
}

// Resolves the typed code to an account and puts its id, code and description in m_link. It acts
// on new links only, since a stored link keeps its account, and skips a code it has already
// handled.
void TF_Detalhes_ParteB::CodigoContaExit()
{
    if (!m_novo) return;
    const QString codigo = edCodigoConta->text().trimmed();
    if (codigo == m_codigoVerificado) return;
    // Recorded before the lookup, so the focus change caused by the message box does not start the
    // same check again.
    m_codigoVerificado = codigo;
    if (codigo.isEmpty()) return;
    const std::optional<PartBAccountRef> conta = m_details.partBAccount(m_link.lineId, codigo, m_link.id);
    if (!conta) {
        framework::Prompter::current().message(
            this,
            QStringLiteral("Código de Conta Inválido\n\"%1\" não é o código de uma conta da parte B desta apuração ainda "
                           "não ligada a este lançamento. Informe o código que a conta tem na aba M010 (\"%2\"), não "
                           "o código padrão da Receita Federal; o botão de pesquisa lista as contas válidas.")
                .arg(codigo, m_rotuloConta),
            framework::Icon::Warning, framework::Ok, kTitulo);
        edCodigoConta->clear();
        // Kept equal to the emptied field. If "X1" is refused, both become empty, so typing "X1"
        // again differs from the recorded value and is checked and refused anew instead of being
        // skipped.
        m_codigoVerificado.clear();
        edCodigoConta->setFocus();
        return;
    }
    // The code as the engine returns it replaces the typed text and is recorded as handled, so the
    // next exit from the field compares equal even if the two were written differently.
    edCodigoConta->setText(conta->codigo);
    m_codigoVerificado = conta->codigo;
    m_link.codigoConta = conta->codigo;
    m_link.descricao = conta->descricao;
    m_link.accountId = conta->id;
    lblDescricao->setText(conta->descricao);
    AtualizaSaldos();
}

void TF_Detalhes_ParteB::B_PesquisaClick()
{
    if (!m_novo) return;
    const QVariant escolhido = pesquisa(this, m_details.sqlPesquisaParteB(m_link.lineId, m_link.id), 1, QStringLiteral("Código"));
    if (escolhido.isNull()) return;
    edCodigoConta->setText(escolhido.toString().trimmed());
    // Called directly because setText emits no editingFinished. m_codigoVerificado is deliberately
    // not set beforehand, as CodigoContaExit would then return early and leave m_link without the
    // chosen account.
    CodigoContaExit();
}

void TF_Detalhes_ParteB::B_GravaClick()
{
    // Runs first because the click may come while the code is still being edited; without it
    // m_link could lack the id of the account just typed.
    CodigoContaExit();
    AtualizaSaldos();
    // Moves the focus before the steps that can fail, so after a refusal the user is back on the
    // amount.
    edValor->setFocus();
    // The typed values go into a copy, and m_link takes them over only after the save has
    // returned. A refused amount or link therefore leaves m_link without them, and the next
    // attempt reads the widgets again.
    PartBLink link = m_link;
    link.codigoConta = edCodigoConta->text().trimmed();
    link.valor = valorDigitado(edValor->text(), QStringLiteral("Valor do Lançamento na Parte B"));
    link.tipo = cbTipo->currentIndex() >= 0 ? cbTipo->currentText() : QString();
    m_details.savePartBLink(link);  // its refusals go to the error dialog; the dialog stays
    m_link = link;
    m_gravou = true;
    accept();
}

// Adds no behaviour of its own: it fixes the book to the LACS, and the base constructor derives
// the captions and the engine's scope from that.
TF_Detalhes_ParteB_Lacs::TF_Detalhes_ParteB_Lacs(QWidget* parent, db::Connection& connection)
    : TF_Detalhes_ParteB(parent, connection, Book::Lacs)
{
}

} // namespace taxbooks::ui
