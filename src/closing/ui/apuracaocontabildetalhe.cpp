/*
 * Edits one accounting closing: builds its pages of data-bound editors in code, opens or locks
 * them by the state of the closing, and carries out the work that goes with its save. Editors are
 * recorded by column in m_editores, which the locking walks through. FormCreate loads the choices
 * and FormShow brings the screen to the current row. Work that must share the save's transaction
 * waits in m_livrosAApagar or m_naGravacao until executaNaGravacao runs it. m_mudandoPagina marks
 * page changes made by the code itself, so that PageControl2Changing ignores them.
 */
#include "apuracaocontabildetalhe.h"

#include "taxbooks/ui/paginairpjcsll.h"

#include "apuracaocontabil.h"
#include "auditores.h"
#include "consolidacao.h"
#include "extemporaneos.h"

#include "framework/prompter.h"
#include "framework/services.h"
#include "host/utilities.h"
#include "sped/validate/ui/validationpanel.h"

#include "db/query.h"

#include <QDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace closing {

namespace {

const QString kId = QStringLiteral("ID_APURACAO_CONTABIL");
const QString kDataInicial = QStringLiteral("DATA_INICIAL");
const QString kFormaApuracao = QStringLiteral("ECF_FORMA_APURACAO");

// A caption; beside an editor it is the editor's buddy, so that a refusal of a typed
// value names the field by it.
QLabel* rotulo(QWidget* parent, const QString& texto, const QString& nome = {}, QWidget* editor = nullptr)
{
    auto* l = new QLabel(texto, parent);
    if (!nome.isEmpty()) l->setObjectName(nome);
    if (editor) l->setBuddy(editor);
    return l;
}

QToolButton* botao(QWidget* parent, const QString& nome, const QString& texto, const QString& dica = {})
{
    auto* b = new QToolButton(parent);
    b->setObjectName(nome);
    b->setText(texto);
    b->setToolTip(dica.isEmpty() ? texto : dica);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// Questions of the page "Questionário", in the order shown.
struct Pergunta {
    const char* coluna;
    // UTF-8 text; null means that criaPaginaQuestionario takes the text from kPerguntaPjHab.
    const char* texto;
};
// Each entry becomes one label and one Sim/Não group, named lbl_ and rg_ plus the column, so a new
// question needs just a new entry here and its field in MainTable.
const Pergunta kPerguntas[] = {
    {"ECF_OPT_REFIS", "Optante pelo REFIS"},
    {"ECF_OPT_PAES", "Optante pelo PAES"},
    {"ECF_OPT_EXT_RTT", "Optante pela extinção do RTT"},
    {"ECF_IND_ALIQ_CSLL", "PJ Sujeita à Alíquota da CSLL de 15%"},
    {"ECF_IND_ADM_FUN_CLU", "Administradora Fundos e Clubes Investimento"},
    {"ECF_IND_PART_CONS", "Participações em Consórcios de Empresas"},
    {"ECF_IND_OP_EXT", "Operações com o Exterior"},
    {"ECF_IND_PART_EXT", "Participações no Exterior"},
    {"ECF_IND_ATIV_EXT", "Ativos no Exterior"},
    {"ECF_IND_ATIV_RURAL", "Atividade Rural"},
    {"ECF_IND_DOA_ELEIT", "Doações a Campanhas Eleitorais"},
    {"ECF_IND_COM_EXP", "PJ Comercial Exportadora"},
    {"ECF_IND_CAP_INF", "Capacitação de Informática e Inclusão Digital"},
    {"ECF_IND_POLO_AM", "Pólo Industrial de Manaus e Amazônia Ocidental"},
    {"ECF_IND_ZON_EXP", "Zonas de Processamento de Exportação"},
    {"ECF_IND_OP_VINC", "Operações com Pessoa Vinculada / Interposta Pessoa / País com Tributação"},
    {"ECF_IND_PJ_ENQUAD", "PJ Enquadrada nos artigos 48 ou 49 da IN RFB no 1312/2012"},
    {"ECF_IND_FIN", "Indicativo da Existência de FINOR/FINAM/FUNRES"},
    {"ECF_IND_RED_ISEN", "Isenção e Redução do Imposto para Lucro Presumido"},
    {"ECF_IND_PART_COLIG", "Participação Avaliada pelo Método de Equivalência Patrimonial"},
    {"ECF_IND_REC_EXT", "Recebimento do Exterior ou de Não Residentes"},
    {"ECF_IND_VEND_EXP", "PJ Efetuou Vendas a Empresa Comercial Exportadora com Fim Específico de Exportação"},
    {"ECF_IND_PGTO_EXT", "Pagamento ao Exterior ou a Não Residentes"},
    {"ECF_IND_ECOM_TI", "Comércio Eletrônico e Tecnologia da Informação"},
    {"ECF_IND_ROY_REC", "Royalties Recebidos do Brasil e do Exterior"},
    {"ECF_IND_ROY_PAG", "Royalties Pagos a Beneficiários do Brasil e do Exterior"},
    {"ECF_IND_REND_SERV", "Rendimentos Relativos a Serviços, Juros e Dividendos Recebidos do Brasil e do Exterior"},
    {"ECF_IND_AREA_COM", "Áreas de Livre Comércio"},
    {"ECF_IND_INOV_TEC", "Inovação Tecnológica e Desenvolvimento Tecnológico"},
    {"ECF_DIF_FCONT", "Existe diferenças entre a contabilidade societária e FCONT"},
    {"ECF_IND_LUC_EXP", "Existência de Lucro da Exploração"},
    {"ECF_IND_PJ_HAB", nullptr},  // kPerguntaPjHab
    {"IND_REPES", "Regime Especial de Tributação para a Plataforma de Exportação de Serviços de Tecnologia da "
                  "Informação (Repes)"},
    {"IND_RECAP", "Regime Especial de Aquisição de Bens de Capital para Empresas Exportadoras (Recap)"},
    {"IND_PADIS", "Programa de Apoio ao Desenvolvimento Tecnológico da Indústria de Semicondutores (Padis)"},
    {"IND_REIDI", "Regime Especial de Incentivos para o Desenvolvimento da Infraestrutura (Reidi)"},
    {"IND_RECINE", "Regime Especial de Tributação para Desenvolvimento da Atividade de Exibição Cinematográfica "
                   "(Recine)"},
    {"IND_RETID", "Regime Especial Tributário para a Indústria de Defesa (Retid)"},
    {"IND_OUTROS", "Habilita para outros tipos de benefícios fiscais"},
};

// Sim has to stay first: the handler of ECF_IND_PJ_HAB takes index 0 as yes.
const QList<QPair<QString, QString>> kSimNao{{QStringLiteral("Sim"), QStringLiteral("S")},
                                             {QStringLiteral("Não"), QStringLiteral("N")}};

} // namespace

// ---- TDBDocumentoEdit ----------------------------------------------------------------

// Room for a CNPJ with its mask; typing is limited to digits.
TDBDocumentoEdit::TDBDocumentoEdit(QWidget* parent) : framework::TDBEdit(parent) { setMaxLength(18); }

// Walks the part of the mask before the first semicolon, puts a digit at each 9 or 0 and copies
// other characters. With "999.999.999-99", 12345678901 becomes 123.456.789-01. When the digits run
// out early the text ends there, so 1234567890 gives 123.456.789-0. When digits are left over, the
// mask does not fit and they come back bare.
QString TDBDocumentoEdit::mascara(const QString& mask, const QString& digitos)
{
    const QString padrao = mask.section(u';', 0, 0);
    if (padrao.isEmpty()) return digitos;
    QString out;
    int i = 0;
    for (QChar c : padrao) {
        if (c == u'9' || c == u'0') {
            if (i >= digitos.size()) break;
            out += digitos[i++];
        } else {
            out += c;
        }
    }
    return i == digitos.size() ? out : digitos;
}

// The text is left alone while the editor has the focus or holds unsaved typing, since putting the
// mask in then would disturb what the user is entering.
void TDBDocumentoEdit::refresh()
{
    framework::TDBEdit::refresh();
    if (hasFocus() || textModified()) return;
    // The length picks the mask: a CPF has 11 digits and a CNPJ 14, so fewer than 12 means CPF.
    const QString t = text();
    if (t.isEmpty()) return;
    // Shown with the mask; the field keeps the digits.
    setText(mascara(t.size() < 12 ? MASK_CPF : MASK_CNPJ, t));
}

void TDBDocumentoEdit::focusInEvent(QFocusEvent* event)
{
    // Text already typed but not yet saved is kept. Otherwise the bare digits go in before the
    // base handler runs, which then works on them and not on the masked text.
    if (!textModified())
        if (db::Field* f = Field()) setText(f->asString());  // the mask comes off while typing
    framework::TDBEdit::focusInEvent(event);
}

void TDBDocumentoEdit::keyPressEvent(QKeyEvent* event)
{
    // Digits and Backspace only; keys without text (arrows, Tab) pass.
    const QString t = event->text();
    // Accepting the event without passing it on drops the key, and keeps it from reaching the
    // parent widget. Control characters, such as those of Enter or Ctrl+C, are not printable and
    // go on to the base class.
    if (!t.isEmpty() && event->key() != Qt::Key_Backspace && t.at(0).isPrint() && !t.at(0).isDigit()) {
        event->accept();
        return;
    }
    framework::TDBEdit::keyPressEvent(event);
}

// ---- the screen ------------------------------------------------------------------------

TF_ApuracaoContabilDetalhe::TF_ApuracaoContabilDetalhe(TF_ApuracaoContabil* lista, framework::TDataSource* ds)
    : TF_DetailGrid5(lista), m_lista(lista), m_ds(ds)
{
    setObjectName(QStringLiteral("F_ApuracaoContabilDetalhe"));
    setWindowTitle(QStringLiteral("Apuração Contábil Detalhe"));

    // The order of construction counts. The pages create the widgets that later lines use:
    // montaPerguntaCsll needs the label and group made by criaPaginaQuestionario, and the exit
    // handlers need the editors of the header and of the general page.
    clientLayout()->addWidget(criaCabecalho());
    PageControl1 = new QTabWidget(ClientArea);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    tsParametros = new QWidget;
    tsParametros->setObjectName(QStringLiteral("tsParametros"));
    auto* pl = new QVBoxLayout(tsParametros);
    pl->setContentsMargins(2, 2, 2, 2);
    PageControl2 = new QTabWidget(tsParametros);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    pl->addWidget(PageControl2);
    PageControl1->addTab(tsParametros, QStringLiteral("Parâmetros"));
    tsFechamento = criaPaginaFechamento();
    PageControl1->addTab(tsFechamento, QStringLiteral("Fechamento"));
    clientLayout()->addWidget(PageControl1, 1);

    tsGerais = criaPaginaGerais();
    adicionaPagina(PaginaParametros::Gerais, tsGerais, QStringLiteral("Gerais"));
    tsQuestionario = criaPaginaQuestionario();
    adicionaPagina(PaginaParametros::Questionario, tsQuestionario, QStringLiteral("Questionário"));
    tsConsolidacao = new ConsolidationPage(this);
    adicionaPagina(PaginaParametros::Consolidacao, tsConsolidacao, QStringLiteral("Consolidação"));
    tsLancamentosExtemporaneos = new ExtemporaneousPage(this);
    adicionaPagina(PaginaParametros::LancamentosExtemporaneos, tsLancamentosExtemporaneos,
                   QStringLiteral("Lançamentos Extemporâneos"));
    tsAuditores = new AuditorsPage(this);
    adicionaPagina(PaginaParametros::Auditores, tsAuditores, QStringLiteral("Auditores Independentes"));
    montaPerguntaCsll(2014, 2020, false);  // the question as it stands before any start date
    // The tax books' page gets callbacks and not the screen itself: the table, a save that goes on
    // with Altera, and the right to change. The table is asked for at each call, so the page sees
    // the one the screen holds at that moment.
    adicionaPagina(PaginaParametros::IrpjCsll,
                   new taxbooks::ui::PaginaIrpjCsll({[this] { return MainTable; },
                                                     [this] {
                                                         Grava();
                                                         Altera();
                                                     },
                                                     [this] { return podeAlterar(); }}),
                   QStringLiteral("IRPJ e CSLL"));
    criaMensagem();
    criaBotoesGeracao();

    // currentChanged comes after the page has changed, so PageControl2Changing refuses a page by
    // switching back. Errors are caught by guarded and do not escape into Qt's signal handling.
    connect(PageControl2, &QTabWidget::currentChanged, this,
            [this](int i) { framework::guarded([this, i] { PageControl2Changing(i); }); });
    connect(btnFechar, &QToolButton::clicked, this, [this] { framework::guarded([this] { btnFecharClick(); }); });
    connect(btnAnexarTermo, &QToolButton::clicked, this, [this] { framework::guarded([this] { btnAnexarTermoClick(); }); });
    connect(btnRemoverTermo, &QToolButton::clicked, this,
            [this] { framework::guarded([this] { btnRemoverTermoClick(); }); });
    // The start date and the special-situation date both decide DATA_FINAL, so leaving either
    // editor runs the same calculation.
    cxDBDateEdit1->OnExit = [this](QObject*) { DataInicialExit(); };
    static_cast<framework::TDBEdit*>(editorDe(QStringLiteral("ECD_DATA_SIT_ESP")))->OnExit = [this](QObject*) {
        DataInicialExit();
    };
    // executaNaGravacao hangs on the save's commit hook. The auditors live in their own grid, so
    // they are shown again after a save, and their pending edits are reported separately because
    // the closing's row does not reveal them.
    OnCommit = [this](bool excluiu) { executaNaGravacao(excluiu); };
    OnSaved = [this] { tsAuditores->FormShow(); };
    OutrasAlteracoes = [this] { return tsAuditores->alterado(); };

    resize(980, 700);
}

TF_ApuracaoContabilDetalhe::~TF_ApuracaoContabilDetalhe()
{
    // The callback set in FormShow captures this screen, so the table must not keep it once the
    // screen is gone.
    if (MainTable) MainTable->onValidate = nullptr;
}

ClosingRules& TF_ApuracaoContabilDetalhe::regras() const { return m_lista->regras(); }

bool TF_ApuracaoContabilDetalhe::podeAlterar() const
{
    // A new closing is written with the insert right, a stored one with the change right.
    if (MainTable && MainTable->state() == db::Dataset::State::Insert) return !NO_Insert;
    return !NO_Update;
}

// Creates an edit bound to the column and records it in m_editores, from which AtivaDesativaCampos
// locks and unlocks it. The map keeps one editor per column, so a second one for the same column
// would replace the first. A caller whose edit must stay read-only takes it out again. With
// largura 0 or less no maximum width is set.
framework::TDBEdit* TF_ApuracaoContabilDetalhe::edit(QWidget* parent, const QString& coluna, int largura)
{
    auto* e = new framework::TDBEdit(parent);
    e->setObjectName(QStringLiteral("ed_") + coluna);
    e->setDataSource(m_ds);
    e->setDataField(coluna);
    if (largura > 0) e->setMaximumWidth(largura);
    m_editores.insert(coluna, e);
    return e;
}

// The combo box starts without rows. FormCreate loads most of the lists, abreConsultas those that
// depend on the ECF version, and the substitution reason gets fixed rows where it is built.
framework::TDBLookupComboBox* TF_ApuracaoContabilDetalhe::lookup(QWidget* parent, const QString& coluna)
{
    auto* l = new framework::TDBLookupComboBox(parent);
    l->setObjectName(QStringLiteral("lcb_") + coluna);
    l->setDataSource(m_ds);
    l->setDataField(coluna);
    l->setMinimumWidth(220);
    m_editores.insert(coluna, l);
    return l;
}

framework::TDBRadioGroup* TF_ApuracaoContabilDetalhe::simNao(QWidget* parent, const QString& coluna, const QString& titulo)
{
    auto* g = new framework::TDBRadioGroup(titulo, parent);
    g->setObjectName(QStringLiteral("rg_") + coluna);
    g->setDataSource(m_ds);
    g->setDataField(coluna);
    g->setItems(kSimNao, 2);
    m_editores.insert(coluna, g);
    return g;
}

// Records the page under its kind and places it among those already there. The index is the number
// of earlier kinds present in the tab widget, so the pages stand in the order of the enum whatever
// the order of the calls: with kinds 0, 1 and 5 present, kind 3 goes to index 2.
void TF_ApuracaoContabilDetalhe::adicionaPagina(PaginaParametros p, QWidget* widget, const QString& titulo)
{
    widget->setParent(nullptr);
    m_paginas.insert(int(p), widget);
    m_titulos.insert(int(p), titulo);
    // Its place: after every page of an earlier kind already present.
    int indice = 0;
    for (auto it = m_paginas.cbegin(); it != m_paginas.cend(); ++it)
        if (it.key() < int(p) && PageControl2->indexOf(it.value()) >= 0) ++indice;
    // Inserting the first page makes it current and emits currentChanged; the flag keeps that from
    // being taken as the user's choice.
    m_mudandoPagina = true;
    PageControl2->insertTab(indice, widget, titulo);
    m_mudandoPagina = false;
}

// The four read-only edits made here stay in m_editores, so AtivaDesativaCampos skips them by
// pointer; otherwise it would make them writable on an open closing. A further read-only edit in
// this header needs to be added to that test.
QWidget* TF_ApuracaoContabilDetalhe::criaCabecalho()
{
    auto* w = new QWidget(ClientArea);
    w->setObjectName(QStringLiteral("Panel1"));
    auto* g = new QGridLayout(w);
    g->setContentsMargins(6, 4, 6, 4);
    DBEditApuracao = edit(w, kId, 90);
    DBEditApuracao->setObjectName(QStringLiteral("DBEditApuracao"));
    DBEditApuracao->setReadOnly(true);
    LabelEmpresaNome = rotulo(w, QString(), QStringLiteral("LabelEmpresaNome"));
    QFont negrito = LabelEmpresaNome->font();
    negrito.setBold(true);
    LabelEmpresaNome->setFont(negrito);
    cxDBDateEdit1 = edit(w, kDataInicial, 100);
    cxDBDateEdit1->setObjectName(QStringLiteral("cxDBDateEdit1"));
    cxDBDateEdit1->setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
    cxDBDateEdit2 = edit(w, QStringLiteral("DATA_FINAL"), 100);
    cxDBDateEdit2->setObjectName(QStringLiteral("cxDBDateEdit2"));
    cxDBDateEdit2->setReadOnly(true);
    cxDBDateEdit2->setFocusPolicy(Qt::NoFocus);
    DBEditDataCriacao = edit(w, QStringLiteral("DATA_CRIACAO"), 100);
    DBEditDataCriacao->setObjectName(QStringLiteral("DBEditDataCriacao"));
    DBEditDataCriacao->setReadOnly(true);
    DBEditDataCriacao->setFocusPolicy(Qt::NoFocus);
    DBEditUsuario = edit(w, QStringLiteral("USUARIO_CRIACAO"), 140);
    DBEditUsuario->setObjectName(QStringLiteral("DBEditUsuario"));
    DBEditUsuario->setReadOnly(true);
    DBEditUsuario->setFocusPolicy(Qt::NoFocus);
    g->addWidget(rotulo(w, QStringLiteral("Apuração")), 0, 0);
    g->addWidget(DBEditApuracao, 1, 0);
    g->addWidget(rotulo(w, QStringLiteral("Empresa")), 0, 1);
    g->addWidget(LabelEmpresaNome, 1, 1);
    g->addWidget(rotulo(w, QStringLiteral("Data Inicial"), {}, cxDBDateEdit1), 0, 2);
    g->addWidget(cxDBDateEdit1, 1, 2);
    g->addWidget(rotulo(w, QStringLiteral("Data Final")), 0, 3);
    g->addWidget(cxDBDateEdit2, 1, 3);
    g->addWidget(rotulo(w, QStringLiteral("Data Criação")), 0, 4);
    g->addWidget(DBEditDataCriacao, 1, 4);
    g->addWidget(rotulo(w, QStringLiteral("Usuário")), 0, 5);
    g->addWidget(DBEditUsuario, 1, 5);
    g->setColumnStretch(1, 1);
    return w;
}

// Builds the block of one signer from a column prefix: ECF_CONTADOR_ leads to ECF_CONTADOR_NOME,
// ECF_CONTADOR_CRC and so on. The qualification's column is passed separately because it does not
// follow the prefix. A null responsavel leaves out the button for the legal responsible one, and
// termo set to true leaves out the rule that ties the CRC editors to the qualification.
QWidget* TF_ApuracaoContabilDetalhe::criaBlocoAssinante(const QString& prefixo, const QString& colunaQualif,
                                                        const QString& titulo, QRadioButton** responsavel, bool termo)
{
    auto* grupo = new QGroupBox(titulo);
    grupo->setObjectName(QStringLiteral("gb_") + prefixo);
    auto* g = new QGridLayout(grupo);
    framework::TDBLookupComboBox* qualif = lookup(grupo, colunaQualif);
    g->addWidget(rotulo(grupo, QStringLiteral("Qualificação")), 0, 0);
    g->addWidget(qualif, 0, 1, 1, 3);
    // The document needs the masking editor and not the plain one that edit() creates, so its
    // source, its field and its entry in m_editores are set here.
    auto* doc = new TDBDocumentoEdit(grupo);
    doc->setObjectName(QStringLiteral("ed_") + prefixo + QStringLiteral("CNPJ_CPF"));
    doc->setDataSource(m_ds);
    doc->setDataField(prefixo + QStringLiteral("CNPJ_CPF"));
    doc->OnExit = [this, doc](QObject*) { DocumentoExit(doc); };
    m_editores.insert(prefixo + QStringLiteral("CNPJ_CPF"), doc);
    g->addWidget(rotulo(grupo, QStringLiteral("CNPJ/CPF"), {}, doc), 1, 0);
    g->addWidget(doc, 1, 1);
    auto* nome = edit(grupo, prefixo + QStringLiteral("NOME"));
    g->addWidget(rotulo(grupo, QStringLiteral("Nome"), {}, nome), 1, 2);
    g->addWidget(nome, 1, 3);
    auto* crc = edit(grupo, prefixo + QStringLiteral("CRC"));
    g->addWidget(rotulo(grupo, QStringLiteral("CRC"), {}, crc), 2, 0);
    g->addWidget(crc, 2, 1);
    auto* uf = lookup(grupo, prefixo + QStringLiteral("CRC_UF"));
    uf->setMinimumWidth(60);
    uf->setToolTip(QStringLiteral("UF que expediu o CRC"));
    g->addWidget(rotulo(grupo, QStringLiteral("UF"), {}, uf), 2, 2);
    g->addWidget(uf, 2, 3);
    auto* validade = edit(grupo, prefixo + QStringLiteral("CRC_DATA"), 100);
    validade->setToolTip(QStringLiteral("Data de validade do CRC"));
    g->addWidget(rotulo(grupo, QStringLiteral("Validade CRC"), {}, validade), 3, 0);
    g->addWidget(validade, 3, 1);
    auto* fone = edit(grupo, prefixo + QStringLiteral("FONE"));
    g->addWidget(rotulo(grupo, QStringLiteral("Fone"), {}, fone), 3, 2);
    g->addWidget(fone, 3, 3);
    auto* email = edit(grupo, prefixo + QStringLiteral("EMAIL"));
    g->addWidget(rotulo(grupo, QStringLiteral("e-mail"), {}, email), 4, 0);
    g->addWidget(email, 4, 1, 1, 3);
    // Qt does not let the checked button of an auto-exclusive set be unchecked. Turning that off
    // lets FormShow and the other signer's button clear this one, and lets the user have no legal
    // responsible signer at all.
    if (responsavel) {
        *responsavel = new QRadioButton(QStringLiteral("Responsável Legal"), grupo);
        (*responsavel)->setObjectName(QStringLiteral("rb_") + prefixo + QStringLiteral("RESP_LEGAL"));
        (*responsavel)->setAutoExclusive(false);
        g->addWidget(*responsavel, 5, 0, 1, 2);
    }
    if (!termo) qualif->OnChange = [this, prefixo](QObject*) { regraCrc(prefixo); };
    return grupo;
}

// Lays out the signers and the general data inside a scroll area, and ties the option rules to
// their lookups at the end, when the editors they look up exist.
QWidget* TF_ApuracaoContabilDetalhe::criaPaginaGerais()
{
    auto* pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("tsGerais"));
    auto* area = new QScrollArea(pagina);
    area->setWidgetResizable(true);
    auto* corpo = new QWidget;
    auto* v = new QVBoxLayout(corpo);
    auto* assinantes = new QGroupBox(QStringLiteral("Identificação dos Assinantes da Escrituração"), corpo);
    assinantes->setObjectName(QStringLiteral("gbAssinantes"));
    auto* al = new QHBoxLayout(assinantes);
    al->addWidget(criaBlocoAssinante(QStringLiteral("ECF_CONTADOR_"), QStringLiteral("ID_ECF_COD_QUALIFICACAO"),
                                     QStringLiteral("Contador"), &rbContadorResp, false));
    al->addWidget(criaBlocoAssinante(QStringLiteral("ECF_PROCURADOR_"), QStringLiteral("ID_ECF_PROC_COD_QUALIFICACAO"),
                                     QStringLiteral("Procurador / Diretor"), &rbProcuradorResp, false));
    v->addWidget(assinantes);
    // At most one signer is the legal responsible one.
    connect(rbContadorResp, &QRadioButton::toggled, this, [this](bool on) { if (on) rbProcuradorResp->setChecked(false); });
    connect(rbProcuradorResp, &QRadioButton::toggled, this, [this](bool on) { if (on) rbContadorResp->setChecked(false); });

    auto* geral = new QGroupBox(corpo);
    geral->setObjectName(QStringLiteral("gbGeral"));
    auto* g = new QGridLayout(geral);
    rgFormaApuracao = new framework::TDBRadioGroup(QStringLiteral("Forma Apuração Exercício"), geral);
    rgFormaApuracao->setObjectName(QStringLiteral("rg_ECF_FORMA_APURACAO"));
    rgFormaApuracao->setDataSource(m_ds);
    rgFormaApuracao->setDataField(kFormaApuracao);
    rgFormaApuracao->setItems({{QStringLiteral("Anual"), QStringLiteral("A")}, {QStringLiteral("Trimestral"), QStringLiteral("T")}});
    m_editores.insert(kFormaApuracao, rgFormaApuracao);
    int r = 0;
    g->addWidget(rgFormaApuracao, r++, 0, 1, 4);
    // Places a caption and its editor in columns col and col + 1. Just the call with column 2
    // moves on to the next row, so the calls come in pairs, 0 and then 2; two calls with column 0
    // in a row would land on the same cells.
    const auto linha = [&](const QString& texto, QWidget* editor, int col = 0) {
        g->addWidget(rotulo(geral, texto, {}, editor), r, col);
        g->addWidget(editor, r, col + 1);
        if (col == 2) ++r;
    };
    linha(QStringLiteral("Indicador de Situação Especial"), lookup(geral, QStringLiteral("ECF_SIT_ESPECIAL")));
    linha(QStringLiteral("Data Sit. Especial"), edit(geral, QStringLiteral("ECD_DATA_SIT_ESP"), 100), 2);
    linha(QStringLiteral("Indicador do Início do Período"), lookup(geral, QStringLiteral("ECF_IND_SIT_INI_PER")));
    linha(QStringLiteral("Indicador do Tipo da ECD/ECF"), lookup(geral, QStringLiteral("ECF_ECD_TIPO")), 2);
    linha(QStringLiteral("Código SCP"), edit(geral, QStringLiteral("ECF_ECD_COD_SCP"), 160));
    linha(QStringLiteral("Qtd de SCP"), edit(geral, QStringLiteral("ECF_IND_QTE_SCP"), 80), 2);
    linha(QStringLiteral("Forma Tributação"), lookup(geral, QStringLiteral("ECF_FORMA_TRIBUTACAO")));
    linha(QStringLiteral("Forma Tributação no Período (Detalhe)"), lookup(geral, QStringLiteral("ECF_FORMA_TRIB_PER")), 2);
    linha(QStringLiteral("Qualificação da Pessoa Jurídica"), lookup(geral, QStringLiteral("ECF_COD_QUALIF_PJ")));
    linha(QStringLiteral("Forma de Apuração da Estimativa Mensal"), lookup(geral, QStringLiteral("ECF_MES_BAL_RED")), 2);
    linha(QStringLiteral("Escrituração"), lookup(geral, QStringLiteral("ECF_TIP_ESC_PRE")));
    linha(QStringLiteral("Cód. Qualificação do Assinante"), lookup(geral, QStringLiteral("ECF_ASSINANTE_COD_QUALIF")), 2);
    linha(QStringLiteral("Método de Avaliação do Estoque Final"), lookup(geral, QStringLiteral("ECF_IND_AVAL_ESTOQ")));
    linha(QStringLiteral("Critério Reconhecimento das Receitas (Lucro Presumido)"),
          lookup(geral, QStringLiteral("ECF_IND_REC_RECEITA")), 2);
    linha(QStringLiteral("Patrimônio Remanescente em Caso de Cisão (%)"), edit(geral, QStringLiteral("ECF_PAT_REMAN_CIS"), 100));
    linha(QStringLiteral("Código Rastreamento Plano Contas Referencial "), lookup(geral, QStringLiteral("CODIGO_PLANO_REFERENCIAL")), 2);
    ckMudancaPlano = new framework::TDBCheckBox(QStringLiteral("Houve Mudança Plano de Contas"), geral);
    ckMudancaPlano->setObjectName(QStringLiteral("ck_INDICADOR_MUDANCA_PLANO_CONTAS"));
    ckMudancaPlano->setDataSource(m_ds);
    ckMudancaPlano->setDataField(QStringLiteral("INDICADOR_MUDANCA_PLANO_CONTAS"));
    // The check box is shown for information. It is not entered in m_editores, so
    // AtivaDesativaCampos does not enable it on an open closing.
    ckMudancaPlano->setEnabled(false);
    g->addWidget(ckMudancaPlano, r++, 0, 1, 2);
    v->addWidget(geral);
    v->addStretch(1);
    area->setWidget(corpo);
    auto* pl = new QVBoxLayout(pagina);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(area);

    // Option rules bound to their editors.
    const auto aoMudar = [this](const char* coluna, std::function<void()> regra) {
        // A column whose editor is missing or is not a lookup is passed over without an error, so
        // a misspelt name would leave its rule unbound.
        if (auto* l = qobject_cast<framework::TDBLookupComboBox*>(editorDe(QLatin1String(coluna))))
            l->OnChange = [regra](QObject*) { regra(); };
    };
    aoMudar("ECF_ECD_TIPO", [this] { AtivaCamposSCP(); });
    aoMudar("ECF_SIT_ESPECIAL", [this] {
        // This comes first because it clears the special-situation date when there is no special
        // situation; DataInicialExit then works out DATA_FINAL without the old date.
        AtivaDataSituacaoEspecial();
        DataInicialExit();
    });
    aoMudar("ECF_FORMA_TRIBUTACAO", [this] {
        AtivaTipoEscrituracao();
        gerenciaCriterioReceita();
    });
    aoMudar("ECF_IND_REC_RECEITA", [this] { AtivaTipoEscrituracao(); });
    aoMudar("ECF_FORMA_TRIB_PER", [this] { AtivaAbaIrpjCsll(); });
    return pagina;
}

// Turns kPerguntas into the rows of a grid and hooks the few questions that affect others: the
// CSLL group is kept for montaPerguntaCsll, the benefit rows are collected to be shown and hidden
// together, and two answers about the RTT are kept consistent.
QWidget* TF_ApuracaoContabilDetalhe::criaPaginaQuestionario()
{
    auto* pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("tsQuestionario"));
    auto* area = new QScrollArea(pagina);
    area->setWidgetResizable(true);
    auto* corpo = new QWidget;
    auto* g = new QGridLayout(corpo);
    g->setVerticalSpacing(1);
    int r = 0;
    for (const Pergunta& p : kPerguntas) {
        const QString coluna = QLatin1String(p.coluna);
        auto* l = rotulo(corpo, p.texto ? QString::fromUtf8(p.texto) : kPerguntaPjHab, QStringLiteral("lbl_") + coluna);
        l->setWordWrap(true);
        framework::TDBRadioGroup* rg = simNao(corpo, coluna);
        rg->setFixedWidth(200);
        g->addWidget(l, r, 0);
        g->addWidget(rg, r, 1);
        ++r;
        if (coluna == QLatin1String("ECF_IND_ALIQ_CSLL")) {
            m_rgCsll = rg;
            m_lblCsll = l;
        }
        // Label and group go in together, so that MostraBeneficiosPJHab hides the whole row and
        // not just the answer.
        if (benefitColumns().contains(coluna)) m_beneficios << l << rg;
        if (coluna == QLatin1String("ECF_IND_PJ_HAB"))
            rg->OnChange = [this, rg](QObject*) { MostraBeneficiosPJHab(rg->itemIndex() == 0); };
        // Both groups get the same handler, so the FCONT answer is removed whether it was given
        // before or after the RTT was marked as extinct. The null test ends the chain: clearing
        // the field may fire the handler again, which then finds nothing to clear.
        if (coluna == QLatin1String("ECF_OPT_EXT_RTT") || coluna == QLatin1String("ECF_DIF_FCONT"))
            rg->OnChange = [this](QObject*) {
                // With the RTT extinct there is no FCONT to compare.
                if (MainTable && MainTable->isEditing()
                    && MainTable->fieldByName(QStringLiteral("ECF_OPT_EXT_RTT")).asString() == QLatin1String("S")
                    && !MainTable->fieldByName(QStringLiteral("ECF_DIF_FCONT")).isNull())
                    MainTable->fieldByName(QStringLiteral("ECF_DIF_FCONT")).clear();
            };
    }
    g->setColumnStretch(0, 1);
    area->setWidget(corpo);
    auto* pl = new QVBoxLayout(pagina);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(area);
    return pagina;
}

// Builds the closing's stamps and the ECD and ECF groups. Fields that the program writes, such as
// stamps, last generation and the term's file name, are made read-only and taken out of
// m_editores, so that unlocking an open closing does not make them writable.
QWidget* TF_ApuracaoContabilDetalhe::criaPaginaFechamento()
{
    auto* pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("tsFechamento"));
    auto* area = new QScrollArea(pagina);
    area->setWidgetResizable(true);
    auto* corpo = new QWidget;
    auto* v = new QVBoxLayout(corpo);

    auto* topo = new QWidget(corpo);
    auto* tl = new QHBoxLayout(topo);
    DBEditDataFechamento = edit(topo, QStringLiteral("DATA_FECHAMENTO"), 100);
    DBEditDataFechamento->setObjectName(QStringLiteral("DBEditDataFechamento"));
    DBEditUsuarioFechamento = edit(topo, QStringLiteral("USUARIO_FECHAMENTO"), 140);
    DBEditUsuarioFechamento->setObjectName(QStringLiteral("DBEditUsuarioFechamento"));
    for (auto* e : {DBEditDataFechamento, DBEditUsuarioFechamento}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        m_editores.remove(e->DataField());  // stamps: never typed
    }
    btnFechar = botao(topo, QStringLiteral("btnFechar"), QStringLiteral("Fechar"));
    tl->addWidget(rotulo(topo, QStringLiteral("Data Fechamento")));
    tl->addWidget(DBEditDataFechamento);
    tl->addWidget(rotulo(topo, QStringLiteral("Usuário")));
    tl->addWidget(DBEditUsuarioFechamento);
    tl->addWidget(btnFechar);
    tl->addStretch(1);
    v->addWidget(topo);

    // ECD.
    auto* ecd = new QGroupBox(QStringLiteral("ECD"), corpo);
    ecd->setObjectName(QStringLiteral("gbECD"));
    auto* eg = new QGridLayout(ecd);
    lblVersaoEcd = rotulo(ecd, QString(), QStringLiteral("lblVersaoEcd"));
    rgFinalidadeEcd = new framework::TDBRadioGroup(QStringLiteral("Finalidade Escrituração"), ecd);
    rgFinalidadeEcd->setObjectName(QStringLiteral("rg_ECD_FINALIDADE_ESCRITURACAO"));
    rgFinalidadeEcd->setDataSource(m_ds);
    rgFinalidadeEcd->setDataField(QStringLiteral("ECD_FINALIDADE_ESCRITURACAO"));
    // Substituta has to stay at index 1: that index decides, here and in FormShow, whether the
    // substitution panel is visible.
    rgFinalidadeEcd->setItems({{QStringLiteral("Original"), QStringLiteral("0")}, {QStringLiteral("Substituta"), QStringLiteral("1")}});
    m_editores.insert(QStringLiteral("ECD_FINALIDADE_ESCRITURACAO"), rgFinalidadeEcd);
    auto* usuEcd = edit(ecd, QStringLiteral("USUARIO_ECD"), 140);
    auto* dataEcd = edit(ecd, QStringLiteral("ULTIMA_DATA_GERACAO_ECD"), 100);
    for (auto* e : {usuEcd, dataEcd}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        m_editores.remove(e->DataField());
    }
    // A plain edit with no field behind it: the path is not kept in the closing's row, and
    // FormShow empties it.
    edCaminhoEcd = new QLineEdit(ecd);
    edCaminhoEcd->setObjectName(QStringLiteral("edCaminhoEcd"));
    btnCaminhoEcd = botao(ecd, QStringLiteral("btnCaminhoEcd"), QStringLiteral("..."), QStringLiteral("Escolher o arquivo"));
    eg->addWidget(rotulo(ecd, QStringLiteral("Versão")), 0, 0);
    eg->addWidget(lblVersaoEcd, 0, 1);
    eg->addWidget(rgFinalidadeEcd, 0, 2, 1, 2);
    eg->addWidget(rotulo(ecd, QStringLiteral("Usuário")), 1, 0);
    eg->addWidget(usuEcd, 1, 1);
    eg->addWidget(rotulo(ecd, QStringLiteral("Última Data Geração")), 1, 2);
    eg->addWidget(dataEcd, 1, 3);
    eg->addWidget(rotulo(ecd, QStringLiteral("Caminho")), 2, 0);
    auto* ce = new QHBoxLayout;
    ce->addWidget(edCaminhoEcd, 1);
    ce->addWidget(btnCaminhoEcd);
    eg->addLayout(ce, 2, 1, 1, 3);
    botoesEcd = new QHBoxLayout;
    botoesEcd->setObjectName(QStringLiteral("botoesEcd"));
    botoesEcd->addStretch(1);
    eg->addLayout(botoesEcd, 3, 0, 1, 4);

    pnlSubstituicao = new QWidget(ecd);
    pnlSubstituicao->setObjectName(QStringLiteral("pnlSubstituicao"));
    auto* sg = new QGridLayout(pnlSubstituicao);
    sg->setContentsMargins(0, 0, 0, 0);
    auto* hash = edit(pnlSubstituicao, QStringLiteral("ECD_HASH_ESCRITU_SUBSTITUIDA"));
    sg->addWidget(rotulo(pnlSubstituicao, QStringLiteral("Hash da Escrituração Substituída"), {}, hash), 0, 0);
    sg->addWidget(hash, 0, 1, 1, 3);
    edNomeArquivoRtf = edit(pnlSubstituicao, QStringLiteral("ECD_NOME_ARQUIVO_RTF"));
    edNomeArquivoRtf->setReadOnly(true);
    edNomeArquivoRtf->setProperty("tag", 1);
    // The name follows the attached file: it is set by btnAnexarTermoClick and cleared by
    // btnRemoverTermoClick, so the general unlocking must not open it for typing.
    m_editores.remove(QStringLiteral("ECD_NOME_ARQUIVO_RTF"));
    btnAnexarTermo = botao(pnlSubstituicao, QStringLiteral("btnAnexarTermo"), QStringLiteral("Anexar"),
                           QStringLiteral("Anexar o termo de verificação (RTF)"));
    btnRemoverTermo = botao(pnlSubstituicao, QStringLiteral("btnRemoverTermo"), QStringLiteral("Remover"),
                            QStringLiteral("Remover o termo de verificação anexado"));
    // AtivaDesativaCampos looks for this property and enables the buttons that carry it when the
    // closing is open and the user may change it. A new button that writes to the closing gets the
    // same treatment by carrying it.
    btnAnexarTermo->setProperty(kAcaoGrava, true);
    btnRemoverTermo->setProperty(kAcaoGrava, true);
    sg->addWidget(rotulo(pnlSubstituicao, QStringLiteral("Termo de Verificação para Fins de Substituição")), 1, 0);
    auto* tl2 = new QHBoxLayout;
    tl2->addWidget(edNomeArquivoRtf, 1);
    tl2->addWidget(btnAnexarTermo);
    tl2->addWidget(btnRemoverTermo);
    sg->addLayout(tl2, 1, 1, 1, 3);
    sg->addWidget(rotulo(pnlSubstituicao, QStringLiteral("Motivo da Substituição")), 2, 0);
    auto* motivo = lookup(pnlSubstituicao, QStringLiteral("CODIGO_MOTIVO_SUBSTITUICAO"));
    motivo->setRows({{QStringLiteral("001"), QStringLiteral("001 Mudanças de saldos das contas")},
                     {QStringLiteral("002"), QStringLiteral("002 Alteração de assinatura")},
                     {QStringLiteral("003"), QStringLiteral("003 Alteração de demonstrações contábeis")},
                     {QStringLiteral("004"), QStringLiteral("004 Alteração da forma de escrituração contábil")},
                     {QStringLiteral("005"), QStringLiteral("005 Alteração do número do livro")},
                     {QStringLiteral("099"), QStringLiteral("099 Outros")}});
    sg->addWidget(motivo, 2, 1, 1, 3);
    sg->addWidget(criaBlocoAssinante(QStringLiteral("ECD_RESP_TERMO_"), QStringLiteral("ID_ECD_RESP_TERMO_COD_QUALIF"),
                                     QStringLiteral("Responsável pelo Termo"), nullptr, true),
                  3, 0, 1, 4);
    eg->addWidget(pnlSubstituicao, 4, 0, 1, 4);
    rgFinalidadeEcd->OnChange = [this](QObject*) { pnlSubstituicao->setVisible(rgFinalidadeEcd->itemIndex() == 1); };
    v->addWidget(ecd);

    // ECF.
    auto* ecf = new QGroupBox(QStringLiteral("ECF"), corpo);
    ecf->setObjectName(QStringLiteral("gbECF"));
    auto* fg = new QGridLayout(ecf);
    lblVersaoEcf = rotulo(ecf, QString(), QStringLiteral("lblVersaoEcf"));
    // The ECF's purpose is kept in ECF_RETIFICADORA ("N" original, "S" rectifying, "F"
    // original after a change of the taxation form), which the ECF generators write.
    rgFinalidadeEcf = new framework::TDBRadioGroup(QStringLiteral("Finalidade Escrituração"), ecf);
    rgFinalidadeEcf->setObjectName(QStringLiteral("rg_ECF_RETIFICADORA"));
    rgFinalidadeEcf->setDataSource(m_ds);
    rgFinalidadeEcf->setDataField(QStringLiteral("ECF_RETIFICADORA"));
    // The rectifying choice has to stay second, since AtivaDesativaCampos enables the receipt
    // number by index 1 and not by the value "S".
    rgFinalidadeEcf->setItems({{QStringLiteral("ECF Original"), QStringLiteral("N")},
                               {QStringLiteral("ECF Retificadora"), QStringLiteral("S")},
                               {QStringLiteral("ECF original com mudança de forma de tributação"), QStringLiteral("F")}},
                              1);
    m_editores.insert(QStringLiteral("ECF_RETIFICADORA"), rgFinalidadeEcf);
    edNumReciboEcf = edit(ecf, QStringLiteral("ECF_NUM_REC"));
    // Running the whole state routine again is what opens or locks the receipt number as the
    // purpose changes.
    rgFinalidadeEcf->OnChange = [this](QObject*) { AtivaDesativaCampos(); };
    edCaminhoEcf = new QLineEdit(ecf);
    edCaminhoEcf->setObjectName(QStringLiteral("edCaminhoEcf"));
    btnCaminhoEcf = botao(ecf, QStringLiteral("btnCaminhoEcf"), QStringLiteral("..."), QStringLiteral("Escolher o arquivo"));
    auto* usuEcf = edit(ecf, QStringLiteral("USUARIO_ECF"), 140);
    auto* dataEcf = edit(ecf, QStringLiteral("ULTIMA_DATA_GERACAO_ECF"), 100);
    for (auto* e : {usuEcf, dataEcf}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        m_editores.remove(e->DataField());
    }
    // Kept out of m_editores on purpose of the locking: unlike the other editors it stays usable
    // on a closed closing, and AtivaDesativaCampos treats it separately.
    mmJustificativa = new framework::TDBMemo(ecf);
    mmJustificativa->setObjectName(QStringLiteral("mm_ECF_JUSTITICATIVA_DIFERENCA"));
    mmJustificativa->setDataSource(m_ds);
    mmJustificativa->setDataField(QStringLiteral("ECF_JUSTITICATIVA_DIFERENCA"));
    mmJustificativa->setMaximumHeight(60);
    fg->addWidget(rotulo(ecf, QStringLiteral("Versão")), 0, 0);
    fg->addWidget(lblVersaoEcf, 0, 1);
    fg->addWidget(rgFinalidadeEcf, 0, 2, 2, 2);
    fg->addWidget(rotulo(ecf, QStringLiteral("Recibo da ECF retificada"), {}, edNumReciboEcf), 1, 0);
    fg->addWidget(edNumReciboEcf, 1, 1);
    fg->addWidget(rotulo(ecf, QStringLiteral("Caminho")), 2, 0);
    auto* cf = new QHBoxLayout;
    cf->addWidget(edCaminhoEcf, 1);
    cf->addWidget(btnCaminhoEcf);
    fg->addLayout(cf, 2, 1, 1, 3);
    fg->addWidget(rotulo(ecf, QStringLiteral("Última Data Geração")), 3, 0);
    fg->addWidget(dataEcf, 3, 1);
    fg->addWidget(rotulo(ecf, QStringLiteral("Usuário")), 3, 2);
    fg->addWidget(usuEcf, 3, 3);
    fg->addWidget(rotulo(ecf, QStringLiteral("Justificativa Diferênça ECF x ECD")), 4, 0);
    fg->addWidget(mmJustificativa, 4, 1, 1, 3);
    botoesEcf = new QHBoxLayout;
    botoesEcf->setObjectName(QStringLiteral("botoesEcf"));
    botoesEcf->addStretch(1);
    fg->addLayout(botoesEcf, 5, 0, 1, 4);
    v->addWidget(ecf);
    v->addStretch(1);

    // The file choosers of the path edits; F3 in an edit acts as its button.
    connect(btnCaminhoEcd, &QToolButton::clicked, this, [this] { escolheCaminho(edCaminhoEcd, QStringLiteral("ECD.txt")); });
    connect(btnCaminhoEcf, &QToolButton::clicked, this, [this] { escolheCaminho(edCaminhoEcf, QStringLiteral("ECF.txt")); });
    for (auto [e, b] : {std::pair{edCaminhoEcd, btnCaminhoEcd}, std::pair{edCaminhoEcf, btnCaminhoEcf}}) {
        auto* f3 = new QAction(e);
        f3->setShortcut(QKeySequence(Qt::Key_F3));
        // Both edits use F3, so the shortcut is limited to the edit that has the focus; with a
        // window-wide context the two would be ambiguous and Qt would trigger neither.
        f3->setShortcutContext(Qt::WidgetShortcut);
        e->addAction(f3);
        // Going through the button's click means that F3 does nothing while the button is
        // disabled.
        connect(f3, &QAction::triggered, b, &QToolButton::click);
    }

    area->setWidget(corpo);
    auto* pl = new QVBoxLayout(pagina);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(area);
    return pagina;
}

// The waiting window is built once and stays hidden. mostraMensagem shows and hides it around the
// generation of a file, and FormClose hides it when the screen closes.
void TF_ApuracaoContabilDetalhe::criaMensagem()
{
    F_Mensagem = new QWidget(this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint
                                       | Qt::WindowTitleHint);
    F_Mensagem->setObjectName(QStringLiteral("F_Mensagem"));
    F_Mensagem->setWindowTitle(kTitulo);
    auto* v = new QVBoxLayout(F_Mensagem);
    v->addWidget(rotulo(F_Mensagem, QStringLiteral("Aguarde..."), QStringLiteral("lblAguarde")));
    lblMensagem = rotulo(F_Mensagem, QString(), QStringLiteral("lblMensagem"));
    v->addWidget(lblMensagem);
    F_Mensagem->setFixedSize(280, 90);
    F_Mensagem->hide();
}

void TF_ApuracaoContabilDetalhe::FormCreate()
{
    TF_DetailGrid5::FormCreate();
    db::Connection& c = m_lista->MainTable->connection();
    const auto codigos = [&](const char* view) {
        return QStringLiteral("SELECT CODIGO, CODIGO, DESCRICAO FROM KORVO_FIS.%1 ORDER BY CODIGO").arg(QLatin1String(view));
    };
    // The cast is not checked, so the column named here must have been created by lookup() before
    // this runs.
    const auto carrega = [&](const char* coluna, const QString& sql) {
        static_cast<framework::TDBLookupComboBox*>(editorDe(QLatin1String(coluna)))->loadRows(c, sql);
    };
    // ECF_SIT_ESPECIAL and ECF_IND_SIT_INI_PER are not loaded here, because the names of their
    // rows depend on the ECF version; abreConsultas fills them.
    carrega("ECF_ECD_TIPO", codigos("V_ECF_IND_TIPO_ECF"));
    carrega("ECF_FORMA_TRIBUTACAO", codigos("V_ECF_FORMA_TRIBUTACAO"));
    carrega("ECF_FORMA_TRIB_PER", codigos("V_ECF_FORMA_TRIBUTACAO_PERIODO"));
    carrega("ECF_COD_QUALIF_PJ", codigos("V_ECF_QUALIFICACAO_PJ"));
    carrega("ECF_MES_BAL_RED", codigos("V_ECF_FORMA_APUR_ESTIMA_MENSAL"));
    carrega("ECF_TIP_ESC_PRE", codigos("V_ECF_ESCRITURACAO"));
    carrega("ECF_ASSINANTE_COD_QUALIF", codigos("V_ECF_COD_QUALIFICACAO"));
    carrega("ECF_IND_AVAL_ESTOQ", codigos("V_ECF_AVALIACAO_ESTOQUE"));
    carrega("ECF_IND_REC_RECEITA", codigos("V_ECF_IND_REC_RECEITA"));
    // The placeholder takes IN or NOT IN, which splits one list in two: codes 910 and 920 are
    // offered for the term's responsible person, and the remaining codes for the two signers of
    // the bookkeeping.
    const QString qualif = QStringLiteral("SELECT ID_ECF_COD_QUALIFICACAO, DESCRICAO FROM KORVO_FIS.V_ECF_COD_QUALIFICACAO "
                                          "WHERE CODIGO %1 (910, 920) ORDER BY CODIGO");
    carrega("ID_ECF_COD_QUALIFICACAO", qualif.arg(QStringLiteral("NOT IN")));
    carrega("ID_ECF_PROC_COD_QUALIFICACAO", qualif.arg(QStringLiteral("NOT IN")));
    carrega("ID_ECD_RESP_TERMO_COD_QUALIF", qualif.arg(QStringLiteral("IN")));
    const QString ufs = QStringLiteral("SELECT UF, UF FROM KORVO_MAT.ESTADO WHERE UF <> 'EX' ORDER BY UF");
    for (const char* p : {"ECF_CONTADOR_CRC_UF", "ECF_PROCURADOR_CRC_UF", "ECD_RESP_TERMO_CRC_UF"}) carrega(p, ufs);
    static_cast<framework::TDBLookupComboBox*>(editorDe(QStringLiteral("CODIGO_PLANO_REFERENCIAL")))
        ->setRows({{1, QStringLiteral("PJ em Geral - Lucro Real")},
                   {2, QStringLiteral("PJ em Geral - Lucro Presumido")},
                   {3, QStringLiteral("Financeiras - Lucro Real")},
                   {4, QStringLiteral("Seguradoras - Lucro Real")},
                   {5, QStringLiteral("Imunes e Isentas em Geral")},
                   {6, QStringLiteral("Imunes e Isentas - Financeiras")},
                   {7, QStringLiteral("Imunes e Isentas - Seguradoras")},
                   {8, QStringLiteral("Entidades Fechadas de Previdência Complementar")},
                   {9, QStringLiteral("Partidos Políticos")},
                   {10, QStringLiteral("Financeiras - Lucro Presumido")}});
    // The masks are copied once, so the list's FormCreate must have read them by now. The cast
    // passes over a column whose editor is not a document editor.
    for (const char* p : {"ECF_CONTADOR_CNPJ_CPF", "ECF_PROCURADOR_CNPJ_CPF", "ECD_RESP_TERMO_CNPJ_CPF"})
        if (auto* d = qobject_cast<TDBDocumentoEdit*>(editorDe(QLatin1String(p)))) {
            d->MASK_CPF = m_lista->MASK_CPF;
            d->MASK_CNPJ = m_lista->MASK_CNPJ;
        }
    PageControl1->setCurrentWidget(tsParametros);
    PageControl2->setCurrentWidget(tsGerais);
}

void TF_ApuracaoContabilDetalhe::abreConsultas()
{
    // The two indicator lists name some rows differently from ECF layout 0007 on.
    db::Connection& c = m_lista->MainTable->connection();
    // The version is taken from the label, so mostraVersoes has to run first, as it does in
    // FormShow and DataInicialExit.
    const QString versao = lblVersaoEcf->text();
    // The comparison is by text and relies on versions padded like the literal: "0006" falls below
    // it and "0010" above. An empty label, as when there is no start date, keeps the older names.
    const bool v7 = !versao.isEmpty() && versao >= QLatin1String("0007");
    const auto carrega = [&](const char* coluna, const char* view, qint64 codigoNovo) {
        db::Query q(c, QStringLiteral("SELECT CODIGO, DESCRICAO, DESCRICAO_VERSAO_0007 FROM KORVO_FIS.%1 ORDER BY CODIGO")
                           .arg(QLatin1String(view)));
        q.open();
        QList<QPair<QVariant, QString>> rows;
        while (q.next()) {
            // At most one code in each list changes its name: 7 among the special situations and 3
            // among the starts of the period. The others show DESCRICAO in both cases.
            const bool troca = v7 && q.integer(0) == codigoNovo;
            rows.append({q.value(0), q.text(0) + QStringLiteral(" - ") + (troca ? q.text(2) : q.text(1))});
        }
        static_cast<framework::TDBLookupComboBox*>(editorDe(QLatin1String(coluna)))->setRows(rows);
    };
    carrega("ECF_SIT_ESPECIAL", "V_ECF_IND_SITUACAO_ESPECIAL", 7);
    carrega("ECF_IND_SIT_INI_PER", "V_ECF_IND_INICIO_PERIODO", 3);
}

// Without a valid start date both labels are emptied. The ECF version also depends on the special
// situation, so this has to run again when either value changes.
void TF_ApuracaoContabilDetalhe::mostraVersoes()
{
    if (!MainTable) return;
    const QDate inicio = MainTable->fieldByName(kDataInicial).asDate();
    const int situacao = int(MainTable->fieldByName(QStringLiteral("ECF_SIT_ESPECIAL")).asInteger());
    lblVersaoEcd->setText(inicio.isValid() ? regras().versaoEcd(inicio) : QString());
    lblVersaoEcf->setText(inicio.isValid() ? regras().versaoEcf(inicio, situacao) : QString());
}

// Brings the screen to the row that MainTable stands on. The order counts: the versions come
// before the lists that read them, and the general unlocking before the rules that narrow it. The
// pages with their own data are loaded last.
void TF_ApuracaoContabilDetalhe::FormShow()
{
    FirstTabField = cxDBDateEdit1;
    TF_DetailGrid5::FormShow();
    if (!MainTable) return;
    // The check hangs on the table and not on the radio group, so it sees a new periodicity
    // wherever the value comes from. An exception thrown in ValidaOuApagaApuracao refuses the
    // value.
    MainTable->onValidate = [this](db::Field& f) {
        if (f.name().compare(kFormaApuracao, Qt::CaseInsensitive) == 0) ValidaOuApagaApuracao(f);
    };
    // Work left over from a closing edited earlier must not go along with the save of this one.
    m_livrosAApagar.clear();
    m_naGravacao = nullptr;
    edCaminhoEcd->clear();
    edCaminhoEcf->clear();
    lblVersaoEcd->clear();
    lblVersaoEcf->clear();
    // Both start equal, so leaving the date without changing it does not reset the answer to the
    // CSLL question.
    NewDataInicial = OldDataInicial = cxDBDateEdit1->text();
    const EmpresaLista empresa = m_lista->empresaAtual();
    LabelEmpresaNome->setText(empresa.texto);
    // For a stored closing the list's B_AlteraClick has already built the question for the year of
    // the row.
    if (MainTable->state() == db::Dataset::State::Insert) montaPerguntaCsll(2014, 2020, false);
    PageControl1->setCurrentWidget(tsParametros);
    m_mudandoPagina = true;
    PageControl2->setCurrentWidget(tsGerais);
    m_mudandoPagina = false;
    mostraVersoes();
    abreConsultas();
    AtivaDesativaCampos();
    // These two buttons are not bound to fields: they are filled from the row here, and the list's
    // MainTableBeforePost reads them back when the closing is saved.
    rbContadorResp->setChecked(MainTable->fieldByName(QStringLiteral("ECF_CONTADOR_RESP_LEGAL")).asString() == "S");
    rbProcuradorResp->setChecked(MainTable->fieldByName(QStringLiteral("ECF_PROCURADOR_RESP_LEGAL")).asString() == "S");
    // Has to come after AtivaDesativaCampos, which enables the CRC editors together with the
    // others on an open closing; this disables them again for a signer whose qualification does
    // not ask for a CRC.
    regraCrc(QStringLiteral("ECF_CONTADOR_"));
    regraCrc(QStringLiteral("ECF_PROCURADOR_"));
    pnlSubstituicao->setVisible(rgFinalidadeEcd->itemIndex() == 1);
    AtivaAbaIrpjCsll();
    MostraBeneficiosPJHab(MainTable->fieldByName(QStringLiteral("ECF_IND_PJ_HAB")).asString() == QLatin1String("S"));
    tsConsolidacao->FormShow();
    tsLancamentosExtemporaneos->FormShow();
    tsAuditores->FormShow();
}

bool TF_ApuracaoContabilDetalhe::FormClose()
{
    // When the base refuses to close, the screen stays in use, so its pending work and its check
    // on the table are kept.
    if (!TF_DetailGrid5::FormClose()) return false;
    // What was not saved is not carried out.
    m_livrosAApagar.clear();
    m_naGravacao = nullptr;
    if (MainTable) MainTable->onValidate = nullptr;
    if (F_Mensagem) F_Mensagem->hide();
    return true;
}

bool TF_ApuracaoContabilDetalhe::ApuracaoFechada(qint64 id) const { return regras().ApuracaoFechada(id); }

void TF_ApuracaoContabilDetalhe::AtivaAbaIrpjCsll()
{
    QWidget* p = pagina(PaginaParametros::IrpjCsll);
    if (!p || !MainTable || !MainTable->isActive()) return;
    const QString forma = MainTable->fieldByName(QStringLiteral("ECF_FORMA_TRIB_PER")).asString();
    // The page is hidden and not removed, so it keeps its index and indexOf goes on finding it
    // when the form changes to R or E again.
    PageControl2->setTabVisible(PageControl2->indexOf(p), forma == QLatin1String("R") || forma == QLatin1String("E"));
}

// Sets the whole screen from three things: whether the closing is closed, whether the user may
// change it, and the year of its start date. A loop first opens or locks the recorded editors
// alike; the rules for single fields come after it, because they narrow what the loop has opened
// and would otherwise be overwritten.
void TF_ApuracaoContabilDetalhe::AtivaDesativaCampos()
{
    if (!MainTable || !MainTable->isActive()) return;
    // The result is kept in apFechada, which AtivaCamposSCP, AtivaDataSituacaoEspecial,
    // AtivaTipoEscrituracao and the buttons of the term rely on. It therefore has to be renewed
    // after closing or reopening, which is why btnFecharClick ends here.
    apFechada = ApuracaoFechada(MainTable->fieldByName(kId).asInteger());
    btnFechar->setText(apFechada ? QStringLiteral("Reabrir") : QStringLiteral("Fechar"));
    btnFechar->setEnabled(podeAlterar());
    const bool aberta = !apFechada && podeAlterar();
    for (auto it = m_editores.cbegin(); it != m_editores.cend(); ++it) {
        QWidget* w = it.value();
        if (auto* l = qobject_cast<framework::TDBLookupComboBox*>(w)) {
            l->setEnabled(aberta);
            l->setReadOnly(!aberta);
        } else if (auto* e = qobject_cast<framework::TDBEdit*>(w)) {
            if (e == cxDBDateEdit2 || e == DBEditApuracao || e == DBEditDataCriacao || e == DBEditUsuario) continue;
            e->setEnabled(aberta);
            e->setReadOnly(!aberta);
        } else if (auto* g = qobject_cast<framework::TDBRadioGroup*>(w)) {
            g->setEnabled(aberta);
            g->setReadOnly(!aberta);
        }
    }
    // The ECF justification may still be written on a closed closing, by a user who may
    // change it.
    mmJustificativa->setEnabled(true);
    mmJustificativa->setReadOnly(!podeAlterar());
    rbContadorResp->setEnabled(aberta);
    rbProcuradorResp->setEnabled(aberta);
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        if (b->property(kAcaoGrava).toBool()) b->setEnabled(aberta);
    // Generating stores a file and stamps the closing: a closed closing's action, refused
    // with its own message on an open one, and out of reach without the change right.
    btnGerarEcd->setEnabled(podeAlterar());
    btnGerarEcf->setEnabled(podeAlterar());
    // The receipt of the rectified ECF matters only for a rectifying ECF.
    edNumReciboEcf->setEnabled(aberta && rgFinalidadeEcf->itemIndex() == 1);
    // On a closed closing the loop's locking stands. The three rules also test apFechada
    // themselves, because the lookups call them directly when a choice changes.
    if (aberta) {
        AtivaCamposSCP();
        AtivaDataSituacaoEspecial();
        AtivaTipoEscrituracao();
    }
    auto* receita = editorDe(QStringLiteral("ECF_IND_REC_RECEITA"));
    auto* rtt = editorDe(QStringLiteral("ECF_OPT_EXT_RTT"));
    auto* fcont = editorDe(QStringLiteral("ECF_DIF_FCONT"));
    const QDate inicio = MainTable->fieldByName(kDataInicial).asDate();
    if (inicio.isValid()) {
        // The year decides which questions apply. A closing that starts in 2016 has the RTT and
        // FCONT answers locked and the revenue criterion ruled by the form of taxation; one that
        // starts in 2015 has the criterion locked and the other two open. Without a valid start
        // date the state left by the loop stays.
        if (inicio.year() >= 2016) {
            if (aberta) gerenciaCriterioReceita();
            else receita->setEnabled(false);
            rtt->setEnabled(false);
            fcont->setEnabled(false);
        } else {
            receita->setEnabled(false);
            rtt->setEnabled(aberta);
            fcont->setEnabled(aberta);
        }
    }
    tsConsolidacao->AtivaDesativaCampos(aberta);
    tsLancamentosExtemporaneos->AtivaDesativaCampos(aberta);
    tsAuditores->AtivaDesativaCampos(aberta);
    if (auto* livros = qobject_cast<taxbooks::ui::PaginaIrpjCsll*>(m_paginas.value(int(PaginaParametros::IrpjCsll))))
        livros->AtivaDesativaCampos();
}

// For type 0 there is no SCP: its code and quantity become read-only, leave the tab order and,
// while the row is being edited, lose their values, so that an earlier choice leaves nothing
// behind. The null test keeps the method from touching a field that is already empty.
void TF_ApuracaoContabilDetalhe::AtivaCamposSCP()
{
    if (!MainTable || apFechada || !podeAlterar()) return;
    const bool scp = MainTable->fieldByName(QStringLiteral("ECF_ECD_TIPO")).asInteger() != 0;
    for (const char* c : {"ECF_ECD_COD_SCP", "ECF_IND_QTE_SCP"}) {
        auto* e = static_cast<framework::TDBEdit*>(editorDe(QLatin1String(c)));
        e->setReadOnly(!scp);
        e->setFocusPolicy(scp ? Qt::StrongFocus : Qt::NoFocus);
        db::Field& f = MainTable->fieldByName(QLatin1String(c));
        if (!scp && MainTable->isEditing() && !f.isNull()) f.clear();
    }
}

// Without a special situation the date is locked and cleared, so that no date from a choice taken
// back remains to shorten the period in DataInicialExit. Outside editing just the editor changes
// and the stored value stays.
void TF_ApuracaoContabilDetalhe::AtivaDataSituacaoEspecial()
{
    if (!MainTable || apFechada || !podeAlterar()) return;
    const bool especial = MainTable->fieldByName(QStringLiteral("ECF_SIT_ESPECIAL")).asInteger() != 0;
    auto* e = static_cast<framework::TDBEdit*>(editorDe(QStringLiteral("ECD_DATA_SIT_ESP")));
    e->setReadOnly(!especial);
    db::Field& f = MainTable->fieldByName(QStringLiteral("ECD_DATA_SIT_ESP"));
    if (!especial && MainTable->isEditing() && !f.isNull()) f.clear();
}

// The bookkeeping type can be chosen for the forms of taxation 3, 4, 5 and 7. Any other value, an
// empty one included, disables the editor and clears the field while the row is being edited.
void TF_ApuracaoContabilDetalhe::AtivaTipoEscrituracao()
{
    if (!MainTable || apFechada || !podeAlterar()) return;
    const QString forma = MainTable->fieldByName(QStringLiteral("ECF_FORMA_TRIBUTACAO")).asString();
    const bool presumido = forma == QLatin1String("3") || forma == QLatin1String("4") || forma == QLatin1String("5")
                           || forma == QLatin1String("7");
    editorDe(QStringLiteral("ECF_TIP_ESC_PRE"))->setEnabled(presumido);
    db::Field& f = MainTable->fieldByName(QStringLiteral("ECF_TIP_ESC_PRE"));
    if (!presumido && MainTable->isEditing() && !f.isNull()) f.clear();
}

// Decides whether the revenue criterion can be chosen. It judges the closed state by the stamp in
// the row and not by apFechada. Without a form of taxation the editor is disabled and the value
// kept; for forms 1, 2, 6, 8 and 9 the value is cleared as well; for other forms it is enabled.
void TF_ApuracaoContabilDetalhe::gerenciaCriterioReceita()
{
    auto* receita = static_cast<framework::TDBLookupComboBox*>(editorDe(QStringLiteral("ECF_IND_REC_RECEITA")));
    if (!MainTable || !MainTable->isEditing() || !MainTable->fieldByName(QStringLiteral("DATA_FECHAMENTO")).isNull()
        || !podeAlterar()) {
        receita->setEnabled(false);
        return;
    }
    const db::Field& forma = MainTable->fieldByName(QStringLiteral("ECF_FORMA_TRIBUTACAO"));
    db::Field& criterio = MainTable->fieldByName(QStringLiteral("ECF_IND_REC_RECEITA"));
    if (forma.isNull()) {
        receita->setEnabled(false);
        return;
    }
    const qint64 f = forma.asInteger();
    if (f == 1 || f == 2 || f == 6 || f == 8 || f == 9) {
        if (!criterio.isNull()) criterio.clear();
        receita->setEnabled(false);
        return;
    }
    const bool estavaDesativado = !receita->isEnabled();
    receita->setEnabled(true);
    receita->setReadOnly(false);
    // The default goes in only when the editor passes from disabled to enabled. Changing the form
    // from 1 to 5 sets the criterion to 1, while going from 5 to 3 keeps the user's choice. On an
    // open closing AtivaDesativaCampos has already enabled the editor before calling, so a stored
    // criterion survives.
    if (estavaDesativado) criterio.setValue(1);
}

void TF_ApuracaoContabilDetalhe::MostraBeneficiosPJHab(bool mostra)
{
    for (QWidget* w : m_beneficios) w->setVisible(mostra);
}

// Takes caption, choices and starting answer from ClosingRules::perguntaCsll. With reinicia the
// answer in the row is replaced too, as needed when the start date has changed and the old answer
// may not be among the new choices; on opening the screen it is false and the stored answer stays.
void TF_ApuracaoContabilDetalhe::montaPerguntaCsll(int ano, int limite, bool reinicia)
{
    const PerguntaCsll p = ClosingRules::perguntaCsll(ano, limite);
    m_lblCsll->setText(p.caption);
    m_rgCsll->setItems(p.choices, int(p.choices.size()));
    if (reinicia && MainTable && MainTable->isEditing())
        MainTable->fieldByName(QStringLiteral("ECF_IND_ALIQ_CSLL")).setValue(p.reset);
}

// Enables number, state and validity of the CRC when the signer's qualification code contains 900.
// Outside editing, on a closed closing or without the right to change, it returns at once and
// leaves the state set by AtivaDesativaCampos.
void TF_ApuracaoContabilDetalhe::regraCrc(const QString& prefixo)
{
    if (!MainTable || !MainTable->isEditing() || !MainTable->fieldByName(QStringLiteral("DATA_FECHAMENTO")).isNull()
        || !podeAlterar())
        return;
    // The code stored in the row counts (the lookup's choice reaches it on save).
    const bool contador = MainTable->fieldByName(prefixo + QStringLiteral("COD_QUALIF")).asString().contains(QLatin1String("900"));
    for (const char* c : {"CRC", "CRC_UF", "CRC_DATA"})
        if (QWidget* w = editorDe(prefixo + QLatin1String(c))) w->setEnabled(contador);
}

// Recalculates what depends on the period: the final date, the layout versions, the state of the
// editors, the lists and the CSLL question. It also runs when the special situation or its date
// changes, and does nothing while the start date is empty or not valid.
void TF_ApuracaoContabilDetalhe::DataInicialExit()
{
    if (!MainTable || !MainTable->isEditing()) return;
    const QDate inicio = MainTable->fieldByName(kDataInicial).asDate();
    if (!inicio.isValid()) return;
    // What the period will be on save (the special-situation date counts only after the
    // start day).
    MainTable->fieldByName(QStringLiteral("DATA_FINAL"))
        .setValue(ClosingRules::dataFinal(inicio, int(MainTable->fieldByName(QStringLiteral("ECF_SIT_ESPECIAL")).asInteger()),
                                          MainTable->fieldByName(QStringLiteral("ECD_DATA_SIT_ESP")).asDate()));
    mostraVersoes();
    NewDataInicial = cxDBDateEdit1->text();
    AtivaDesativaCampos();
    abreConsultas();
    // The texts differ only if the start date itself was changed. Going from 01/01/2019 to
    // 01/01/2020 rebuilds the question for 2020 and resets its answer; passing through the editor,
    // or changing the special situation, leaves the answer alone.
    if (NewDataInicial != OldDataInicial) montaPerguntaCsll(inicio.year(), 2020, true);
    OldDataInicial = NewDataInicial;
}

// Checks the digits held by the field and not the text on the screen, which may carry the mask. An
// empty document is accepted here. A valid one is shown with its mask again, chosen by length as
// in TDBDocumentoEdit::refresh.
void TF_ApuracaoContabilDetalhe::DocumentoExit(TDBDocumentoEdit* editor)
{
    if (!MainTable || !MainTable->isEditing()) return;
    const QString digitos = MainTable->fieldByName(editor->DataField()).asString();
    if (digitos.isEmpty()) return;
    const QString recusa = ClosingRules::validaCpfCnpj(digitos);
    if (!recusa.isEmpty()) {
        framework::Prompter::current().message(this, recusa, framework::Icon::Warning, framework::Ok, kTitulo);
        throw korvo::SilentAbort();  // the focus goes back to the editor
    }
    editor->setText(TDBDocumentoEdit::mascara(digitos.size() < 12 ? m_lista->MASK_CPF : m_lista->MASK_CNPJ, digitos));
}

// Runs when the new page is already showing. The general page can be entered at any time, because
// the start date is typed from there on; the other pages need that date, and without it the user
// is told so and taken back.
void TF_ApuracaoContabilDetalhe::PageControl2Changing(int index)
{
    if (m_mudandoPagina || !MainTable || !MainTable->isActive()) return;
    if (PageControl2->widget(index) == tsGerais) return;
    if (!MainTable->fieldByName(kDataInicial).isNull()) {
        // Entering the tax books saves the closing and prepares them; other pages write nothing.
        if (auto* livros = qobject_cast<taxbooks::ui::PaginaIrpjCsll*>(PageControl2->widget(index))) livros->entra();
        return;
    }
    framework::Prompter::current().message(this, QStringLiteral("ATENÇÃO! Informe a data inicial."),
                                           framework::Icon::Warning, framework::Ok, kTitulo);
    // Switching back emits currentChanged again; the flag keeps that from running this method a
    // second time.
    m_mudandoPagina = true;
    PageControl2->setCurrentWidget(tsGerais);
    m_mudandoPagina = false;
    cxDBDateEdit1->setFocus();
}

// Checks a new periodicity against the books that already have rows. The user is asked about each
// of them, and a single refusal drops the whole list, goes back to the radio group and throws, so
// that the change is not taken. When all are accepted the books wait in m_livrosAApagar; without
// books nothing is asked.
void TF_ApuracaoContabilDetalhe::ValidaOuApagaApuracao(db::Field& field)
{
    if (!isVisible() || MainTable->state() != db::Dataset::State::Edit) return;  // a new closing has no books
    const QString novo = field.asString();
    // Back to the stored periodicity: the stored books fit it again.
    if (novo == field.oldValue().toString()) {
        m_livrosAApagar.clear();
        return;
    }
    const qint64 id = MainTable->fieldByName(kId).asInteger();
    const QList<Livro> livros = regras().livrosComLinhas(id);
    // Anything other than "A" counts as quarterly, which decides the wording of the question.
    const bool paraTrimestral = novo != QLatin1String("A");
    // Every book is asked first; the rows go only with the closing's next save.
    for (Livro livro : livros) {
        if (framework::Prompter::current().message(this, ClosingRules::perguntaPeriodicidade(livro, paraTrimestral),
                                                   framework::Icon::Warning, framework::Yes | framework::No, kTitulo)
            != framework::Yes) {
            m_livrosAApagar.clear();
            PageControl1->setCurrentWidget(tsParametros);
            PageControl2->setCurrentWidget(tsGerais);
            rgFormaApuracao->setFocus();
            throw korvo::SilentAbort();
        }
    }
    m_livrosAApagar = livros;
}

// Carries out what goes along with the save of the closing. After a delete there is nothing to do,
// since the list's MainTableBeforeDelete has already removed the dependents. The accepted books
// are deleted first, so that the two steps on the books after it meet just those that remain. An
// exception from any step makes the save fail.
void TF_ApuracaoContabilDetalhe::executaNaGravacao(bool excluiu)
{
    if (excluiu) return;
    const qint64 id = MainTable->fieldByName(kId).asInteger();
    const QDate inicio = MainTable->fieldByName(kDataInicial).asDate();
    for (Livro livro : m_livrosAApagar) regras().apagaLivro(livro, id, inicio);
    m_livrosAApagar.clear();
    regras().livrosSeguemPeriodo(*MainTable);
    regras().livrosAoFechar(*MainTable);
    // A new closing takes the consolidation it inherited with its first save.
    if (MainTable->rowStatus(MainTable->currentRow()) == db::Dataset::RowStatus::Inserted)
        tsConsolidacao->herdaNaGravacao();
    // The auditors edited in the grid go with the closing's save.
    if (isVisible() && tsAuditores->alterado()) tsAuditores->grava(id);
    // The extra step runs last, when the closing's row and the work above are already written; a
    // term attached to a new closing therefore finds its row.
    if (m_naGravacao) m_naGravacao();
}

// Saves the closing together with a further step that must succeed or fail with it. The step is
// removed on both ways out, or the next ordinary save would run it again.
void TF_ApuracaoContabilDetalhe::gravaCom(std::function<void()> junto)
{
    m_naGravacao = std::move(junto);
    try {
        Grava();
    } catch (...) {
        m_naGravacao = nullptr;
        throw;
    }
    m_naGravacao = nullptr;
}

// Closes an open closing or reopens a closed one. Closing is refused by an earlier closing still
// open, and reopening by a later one already closed, so closings are closed in date order and
// reopened in the reverse order: with January and February closed, February has to be reopened
// before January.
void TF_ApuracaoContabilDetalhe::btnFecharClick()
{
    if (!MainTable || !podeAlterar()) return;
    // Comes before any value is read, because an exit handler such as DataInicialExit writes to
    // the row, including the dates used below.
    ExecutaOnExit();
    const qint64 id = MainTable->fieldByName(kId).asInteger();
    db::Field& data = MainTable->fieldByName(QStringLiteral("DATA_FECHAMENTO"));
    db::Field& usuario = MainTable->fieldByName(QStringLiteral("USUARIO_FECHAMENTO"));
    const QVariant dataAntes = data.value();
    const QVariant usuarioAntes = usuario.value();
    const auto grava = [&] {
        try {
            Grava();
        } catch (...) {
            // The stamps go back to what they were; a row changed elsewhere is shown as
            // it is stored now.
            if (MainTable->isEditing()) {
                data.setValue(dataAntes);
                usuario.setValue(usuarioAntes);
            }
            if (regras().alteradaPorOutro(*MainTable)) {
                // The pending edit is dropped before the refresh. The closing is then found again
                // by its key, as the cursor may stand on another row, and put back into editing so
                // that the screen stays usable.
                MainTable->cancel();
                MainTable->refresh();
                MainTable->locate(kId, id);
                MainTable->edit();
            }
            // The exception leaves the handler before its last line, so the button and the editors
            // are brought up to date here.
            AtivaDesativaCampos();
            throw;
        }
        Altera();
    };
    // The other closings are judged against the period on the screen, stored or not yet.
    const qint64 empresa = MainTable->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger();
    if (ApuracaoFechada(id)) {
        const QDate fim = MainTable->fieldByName(QStringLiteral("DATA_FINAL")).asDate();
        if (regras().ExisteApuracaoPosterior(empresa, id, fim))
            throw korvo::Error(regras().recusaPosteriorFechada(empresa, id, fim));
        if (MainTable->isEditing()) {
            data.clear();
            usuario.clear();
            grava();
        }
    } else if (MainTable->isEditing()) {
        const QDate inicio = MainTable->fieldByName(kDataInicial).asDate();
        if (regras().ExisteApuracaoAnterior(empresa, id, inicio))
            throw korvo::Error(regras().recusaAnteriorAberta(empresa, id, inicio));
        // A closing counts as closed through these two stamps; they take effect with the save that
        // follows, and grava puts the old values back if that fails.
        data.setValue(host::DataServidor().date());
        usuario.setValue(host::UsuarioAtual());
        grava();
    }
    AtivaDesativaCampos();
}

// Stores a chosen RTF file and its name with the save of the closing. The file is not read here:
// the callback is set first, and Grava reaches it through executaNaGravacao. The buttons are
// disabled on a closed closing, but the state is tested again for other callers.
void TF_ApuracaoContabilDetalhe::btnAnexarTermoClick()
{
    if (!MainTable || !MainTable->isEditing() || apFechada || !podeAlterar()) return;
    framework::FileRequest req;
    req.title = QStringLiteral("Termo de Verificação");
    req.filters = {QStringLiteral("RTF Files (*.rtf)")};
    const framework::FileAnswer a = framework::Prompter::current().openFile(this, req);
    if (a.fileName.isEmpty()) return;
    ExecutaOnExit();
    db::Field& nome = MainTable->fieldByName(QStringLiteral("ECD_NOME_ARQUIVO_RTF"));
    const QVariant antes = nome.value();
    // The row keeps the file's name without its folder; the full path is used just to read the
    // content.
    nome.setValue(QFileInfo(a.fileName).fileName());
    const QString path = a.fileName;
    db::Connection& c = MainTable->connection();
    // The closing (saved first when it is new), the term and its name: one transaction.
    m_naGravacao = [this, &c, path] {
        // gravaArquivo joins the transaction of the save, so a file that cannot be read undoes the
        // closing's save as well. The key is read when the callback runs; a new row has had it
        // since the insert.
        closing::gravaArquivo(c, MainTable->fieldByName(kId).asInteger(), ArquivoGuardado::TermoRTF, path);
    };
    try {
        Grava();
    } catch (const korvo::SilentAbort&) {
        // A silent abort means that the user already knows the reason, so it is passed on without
        // a message. The callback is emptied before that, so that a later save does not store the
        // file.
        m_naGravacao = nullptr;
        if (MainTable->isEditing()) nome.setValue(antes);
        throw;
    } catch (const std::exception& e) {
        m_naGravacao = nullptr;
        // The name goes back to what it was, so that the screen does not show a term that was not
        // stored. The test is needed because the failure may have left the row outside editing.
        if (MainTable->isEditing()) nome.setValue(antes);
        framework::Prompter::current().message(
            this, QStringLiteral("Ocorreu um erro ao anexar o arquivo. Por favor verifique.\n") + framework::errorText(e),
            framework::Icon::Error, framework::Ok, kTitulo);
        return;
    }
    m_naGravacao = nullptr;
    Altera();
}

// The counterpart of btnAnexarTermoClick: the name is cleared in the row and the content is
// emptied by the callback during the same save. A failure puts the name back and leaves the stored
// term as it was.
void TF_ApuracaoContabilDetalhe::btnRemoverTermoClick()
{
    if (!MainTable || !MainTable->isEditing() || apFechada || !podeAlterar()) return;
    ExecutaOnExit();
    db::Field& nome = MainTable->fieldByName(QStringLiteral("ECD_NOME_ARQUIVO_RTF"));
    const QVariant antes = nome.value();
    nome.clear();
    db::Connection& c = MainTable->connection();
    m_naGravacao = [this, &c] {
        // apagaArquivo opens no transaction itself; running it here puts it in the one of the
        // save, so that name and content disappear together or not at all.
        closing::apagaArquivo(c, MainTable->fieldByName(kId).asInteger(), ArquivoGuardado::TermoRTF);
    };
    try {
        Grava();
    } catch (const korvo::SilentAbort&) {
        m_naGravacao = nullptr;
        if (MainTable->isEditing()) nome.setValue(antes);
        throw;
    } catch (const std::exception& e) {
        m_naGravacao = nullptr;
        if (MainTable->isEditing()) nome.setValue(antes);
        framework::Prompter::current().message(
            this, QStringLiteral("Ocorreu um erro ao excluir o arquivo anexado. Por favor verifique.\n") + framework::errorText(e),
            framework::Icon::Error, framework::Ok, kTitulo);
        return;
    }
    m_naGravacao = nullptr;
    Altera();
}

// Showing the window does not block, so the caller goes on with its work and has to call again
// with ativa false. A second call to hide it has no effect.
void TF_ApuracaoContabilDetalhe::mostraMensagem(bool ativa, const QString& tipoArquivo)
{
    F_Mensagem->setWindowTitle(kTitulo);
    if (ativa) {
        lblMensagem->setText(QStringLiteral("Gerando arquivo ") + tipoArquivo + QStringLiteral("..."));
        F_Mensagem->show();
        F_Mensagem->raise();
    } else if (F_Mensagem->isVisible()) {
        F_Mensagem->hide();
    }
}

void TF_ApuracaoContabilDetalhe::informacao(const QString& titulo, const QString& texto)
{
    framework::Prompter::current().message(this, texto, framework::Icon::Information, framework::Ok, titulo);
}

// Shows the validation report in a dialog that lives on the stack. The panel, the button and the
// layout are its children and are destroyed with it, and exec blocks until it is closed, so the
// report has to last just as long as this call. Without problems to list the window is made lower.
void TF_ApuracaoContabilDetalhe::mostraValidacao(const sped::validate::Report& report)
{
    QDialog janela(this);
    janela.setObjectName(QStringLiteral("F_ValidacaoEcf"));
    janela.setWindowTitle(QStringLiteral("Validação do arquivo ECF"));
    auto* painel = new sped::validate::ValidationPanel(&janela);
    painel->showReport(report);
    auto* fechar = new QPushButton(QStringLiteral("Fechar"), &janela);
    fechar->setObjectName(QStringLiteral("btnFecharValidacao"));
    connect(fechar, &QPushButton::clicked, &janela, &QDialog::accept);
    auto* layout = new QVBoxLayout(&janela);
    layout->addWidget(painel);
    layout->addWidget(fechar, 0, Qt::AlignRight);
    janela.resize(900, report.problems().isEmpty() ? 160 : 480);
    janela.exec();
}

} // namespace closing
