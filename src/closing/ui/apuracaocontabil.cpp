/*
 * Lists the accounting closings of one chosen company and runs the closing rules around the saving
 * and deleting of their rows. The base class builds widgets, statements and captions; the derived
 * class wires them, fills the company selector and binds the chosen company whenever MainTable
 * opens. New, change and delete go to one detail screen that shares MainTable, so the hooks here
 * also run for what is posted there and read that screen's controls while it is visible. A hook
 * stops a save or delete by throwing.
 */
#include "apuracaocontabil.h"

#include "apuracaocontabildetalhe.h"
#include "auditores.h"

#include "framework/prompter.h"
#include "framework/routines.h"
#include "framework/services.h"
#include "host/gridexport.h"
#include "host/utilities.h"
#include "hostdb/routines.h"

#include "db/query.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>
#include <algorithm>

namespace closing {

namespace {

const QString kId = QStringLiteral("ID_APURACAO_CONTABIL");

} // namespace

// Builds the widgets, the SQL and the captions. Apart from the grid's context menu, the reactions
// to the user are wired in the constructor of TF_ApuracaoContabil.
TCF_ApuracaoContabil::TCF_ApuracaoContabil(QWidget* parent) : TF_EntryGrid5(parent)
{
    setObjectName(QStringLiteral("F_ApuracaoContabil"));
    setWindowTitle(QStringLiteral("Apuração Contábil"));

    // The filter and the printed listing are not offered on this register.
    B_Filtro->hide();
    B_Print->hide();
    Filtro1->setVisible(false);
    Imprime1->setVisible(false);
    Localizar1 = framework::addMenuItem(this, PopupMenu1, QStringLiteral("Localizar1"), QStringLiteral("&Localizar"),
                                        QKeySequence(Qt::CTRL | Qt::Key_L));

    MainTable->setSql(sqlPrincipal());
    defineFields(*MainTable);
    UPD_MainTable->setInsertSql(sqlInsere());
    UPD_MainTable->setModifySql(sqlAltera());
    UPD_MainTable->setDeleteSql(sqlExclui());
    for (const char* d : {"DATA_INICIAL", "DATA_FINAL", "DATA_FECHAMENTO", "DATA_CRIACAO"})
        MainTable->defineField(QLatin1String(d)).setDisplayFormat(QStringLiteral("dd/mm/yyyy"));

    auto* topo = new QWidget(ClientArea);
    topo->setObjectName(QStringLiteral("Panel1"));
    auto* linha = new QHBoxLayout(topo);
    linha->setContentsMargins(8, 6, 8, 6);
    LabelEmpresa = new QLabel(QStringLiteral("Empresa"), topo);
    LabelEmpresa->setObjectName(QStringLiteral("LabelEmpresa"));
    DBLookupComboBox1 = new QComboBox(topo);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setMinimumWidth(420);
    linha->addWidget(LabelEmpresa);
    linha->addWidget(DBLookupComboBox1, 1);
    clientLayout()->addWidget(topo);

    DBGrid1 = new framework::TDBGrid(ClientArea);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setReadOnly(true);
    DBGrid1->addColumn(kId, QStringLiteral("Chave Apuração"), 100);
    DBGrid1->addColumn(QStringLiteral("DATA_INICIAL"), QStringLiteral("Data Inicial"), 90);
    DBGrid1->addColumn(QStringLiteral("DATA_FINAL"), QStringLiteral("Data Final"), 90);
    DBGrid1->addColumn(QStringLiteral("USUARIO_CRIACAO"), QStringLiteral("Usuário Apuração"), 130);
    DBGrid1->addColumn(QStringLiteral("DATA_FECHAMENTO"), QStringLiteral("Data Fechamento"), 100);
    DBGrid1->addColumn(QStringLiteral("USUARIO_FECHAMENTO"), QStringLiteral("Usuário Fechamento"), 130);
    for (int i = 0; i < DBGrid1->columnCount(); ++i) DBGrid1->column(i).titleAlignment = Qt::AlignCenter;
    // The alignments above are written straight into the column records, so the grid has to be
    // told afterwards that they changed.
    DBGrid1->columnsChanged();
    DBGrid1->setDataSource(DS_MainTable);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area Qt gives this point in viewport coordinates, so it is the viewport that
    // maps it to the screen.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(p)); });
    clientLayout()->addWidget(DBGrid1, 1);

    auto* rodape = new QWidget(ClientArea);
    rodape->setObjectName(QStringLiteral("Panel2"));
    auto* rl = new QHBoxLayout(rodape);
    rl->setContentsMargins(8, 2, 8, 4);
    B_Exportar = new QToolButton(rodape);
    B_Exportar->setObjectName(QStringLiteral("B_Exportar"));
    B_Exportar->setText(QStringLiteral("Exportar"));
    B_Exportar->setToolTip(QStringLiteral("Exportar"));
    rl->addStretch(1);
    rl->addWidget(B_Exportar);
    clientLayout()->addWidget(rodape);

    siLang_F_ApuracaoContabil = new framework::TsiLang(this, QStringLiteral("siLang_F_ApuracaoContabil"));
    framework::TsiLang* t = siLang_F_ApuracaoContabil;
    t->caption(this, QStringLiteral("Apuração Contábil"), QStringLiteral("Apuración Contable"),
               QStringLiteral("Accounting Closing"));
    t->caption(LabelEmpresa, QStringLiteral("Empresa"), QStringLiteral("Empresa"), QStringLiteral("Company"));
    t->caption(Localizar1, QStringLiteral("&Localizar"), QStringLiteral("&Localizar"), QStringLiteral("&Locate"));
    t->hint(B_Exportar, QStringLiteral("Exportar"), QStringLiteral("Exportar"), QStringLiteral("Export"));
    t->apply();
    resize(760, 460);
}

// The rules are built on MainTable's own connection, so what they write falls inside the
// transaction that saves or deletes the row.
TF_ApuracaoContabil::TF_ApuracaoContabil(QWidget* parent) : TCF_ApuracaoContabil(parent)
{
    m_routines = &framework::routines(MainTable->connection());
    m_rules = std::make_unique<ClosingRules>(MainTable->connection(), *m_routines);
    ligaCliqueTitulo(DBGrid1);
    DBGrid1->OnDblClick = [this] { framework::guarded([this] { DBGrid1DblClick(); }); };
    connect(Localizar1, &QAction::triggered, this, [this] { framework::clickButton(B_Localiza); });
    connect(B_Exportar, &QToolButton::clicked, this, [this] { framework::guarded([this] { B_ExportarClick(); }); });
    connect(DBLookupComboBox1, qOverload<int>(&QComboBox::activated), this,
            [this] { framework::guarded([this] { DBLookupComboBox1Change(); }); });
    // The company is bound at each opening, so changing it takes no more than closing and
    // reopening the table. Without a choice 0 is bound.
    MainTable->beforeOpen = [this](db::Dataset& ds) { ds.bind(QStringLiteral("EMPRESA"), empresaSelecionada()); };
}

TF_ApuracaoContabil::~TF_ApuracaoContabil()
{
    // The detail screen's FormShow puts a callback here that captures that screen, so it is
    // removed before the screen is deleted.
    if (MainTable) MainTable->onValidate = nullptr;
    delete F_ApuracaoContabilDetalhe;
    F_ApuracaoContabilDetalhe = nullptr;
}

// The key comes from the item data. Zero stands for no choice, which B_NovoClick and
// Ativa_Desativa_Botoes test for.
qint64 TF_ApuracaoContabil::empresaSelecionada() const
{
    const int i = DBLookupComboBox1->currentIndex();
    return i < 0 ? 0 : DBLookupComboBox1->itemData(i).toLongLong();
}

// Without a match the result is a default entry, with code 0 and empty texts, which the detail
// screen shows as an empty company name.
EmpresaLista TF_ApuracaoContabil::empresaAtual() const
{
    const qint64 c = empresaSelecionada();
    for (const EmpresaLista& e : m_empresas)
        if (e.codigo == c) return e;
    return {};
}

// Setting the index in code does not emit activated, so the reload is called by hand. A code that
// is not listed gives index -1 and reopens the table for company 0.
void TF_ApuracaoContabil::selecionaEmpresa(qint64 codigo)
{
    DBLookupComboBox1->setCurrentIndex(DBLookupComboBox1->findData(codigo));
    DBLookupComboBox1Change();
}

// Leaves out a company recorded in FILIAL, with COLIGADA = 0, as the branch of a different
// company. A FILIAL row that points a company at itself does not exclude it. The permission check
// then runs on what the query returned, after it is closed.
void TF_ApuracaoContabil::carregaEmpresas()
{
    // Head offices and affiliated branches; the host decides which the user may see.
    db::Query q(MainTable->connection(),
                QStringList{
                    "SELECT E.CODIGO_EMPRESA, E.RAZAO_SOCIAL, E.CGC, E.TIPO_PESSOA FROM KORVO_FIS.EMPRESA E",
                    " WHERE NOT EXISTS (SELECT 1 FROM KORVO_FIS.FILIAL F",
                    "                    WHERE F.CODIGO_EMPRESA_FILIAL = E.CODIGO_EMPRESA",
                    "                      AND F.CODIGO_EMPRESA <> F.CODIGO_EMPRESA_FILIAL AND F.COLIGADA = 0)",
                });
    q.open();
    m_empresas.clear();
    while (q.next()) {
        const qint64 codigo = q.integer(0);
        EmpresaLista e;
        e.codigo = codigo;
        // The code is padded to two digits so that codes below 100 keep their numeric order when
        // the list is sorted by this text: 7 becomes "(07) " and comes before "(10) ".
        e.texto = QStringLiteral("(%1) ").arg(codigo, 2, 10, QLatin1Char('0')) + q.text(1);
        e.cgc = q.text(3) == QLatin1String("J") ? m_routines->FORMATA_CNPJ(q.text(2)) : m_routines->FORMATA_CPF(q.text(2));
        m_empresas << e;
    }
    q.close();
    m_empresas.erase(std::remove_if(m_empresas.begin(), m_empresas.end(),
                                    [this](const EmpresaLista& e) { return m_routines->PERMISSAO_EMPRESA(e.codigo) != 1; }),
                     m_empresas.end());
    std::sort(m_empresas.begin(), m_empresas.end(),
              [](const EmpresaLista& a, const EmpresaLista& b) { return a.texto < b.texto; });
    DBLookupComboBox1->clear();
    for (const EmpresaLista& e : m_empresas) DBLookupComboBox1->addItem(e.texto, e.codigo);
    // Qt makes the first item added to an empty combo box the current one, so the choice is taken
    // back here; FormShow sets the real one.
    DBLookupComboBox1->setCurrentIndex(-1);
}

// Uses the same FILIAL condition by which carregaEmpresas leaves branches out, so that a session
// in such a branch still finds a listed company. If company 5 is recorded as a COLIGADA = 0 branch
// of company 2, the result is 2; without such a row it is 5.
qint64 TF_ApuracaoContabil::empresaPadrao()
{
    // The head office of the session's company when that is a plain branch, else the
    // company itself.
    const qint64 atual = m_routines->GET_EMPRESA();
    db::Query q(MainTable->connection(),
                QStringLiteral("SELECT CODIGO_EMPRESA FROM KORVO_FIS.FILIAL WHERE CODIGO_EMPRESA_FILIAL = :e "
                               "AND COLIGADA = 0 AND CODIGO_EMPRESA <> CODIGO_EMPRESA_FILIAL"));
    q.bind(QStringLiteral("e"), atual);
    const QVariant matriz = q.scalar();
    return matriz.isValid() && !matriz.isNull() ? matriz.toLongLong() : atual;
}

void TF_ApuracaoContabil::FormCreate()
{
    TCF_ApuracaoContabil::FormCreate();
    siLang_F_ApuracaoContabil->apply();
    // The masks have to be here before the detail screen's FormCreate copies them. If the table
    // has no row they stay as they are, and with an empty mask the document editors show bare
    // digits.
    db::Query m(MainTable->connection(), QStringLiteral("SELECT MASCARA_CPF, MASCARA_CNPJ FROM KORVO.CONFIG_KORVO"));
    m.open();
    if (m.next()) {
        MASK_CPF = m.text(0);
        MASK_CNPJ = m.text(1);
    }
    m.close();
    carregaEmpresas();
}

void TF_ApuracaoContabil::FormShow()
{
    v_ultima_apuracao = 0;
    if (!F_ApuracaoContabilDetalhe) F_ApuracaoContabilDetalhe = new TF_ApuracaoContabilDetalhe(this, DS_MainTable);
    // A company the selector does not list leaves it empty (and the list empty).
    DBLookupComboBox1->setCurrentIndex(DBLookupComboBox1->findData(empresaPadrao()));
    // The company is set before the base form runs, so that a table opened from there is already
    // bound to it.
    TCF_ApuracaoContabil::FormShow();
}

void TF_ApuracaoContabil::DBLookupComboBox1Change()
{
    MainTable->close();
    MainTable->open();
}

void TF_ApuracaoContabil::Ativa_Desativa_Botoes()
{
    // The base decides first; the test below can then only take the two actions for a new closing
    // away, not give them back.
    TCF_ApuracaoContabil::Ativa_Desativa_Botoes();
    // A closing belongs to a company: nothing to create before one is chosen.
    if (empresaSelecionada() == 0) {
        B_Novo->setEnabled(false);
        Novo1->setEnabled(false);
    }
}

// The button is disabled without a company, but the check is repeated for other callers of this
// method. The row's key and defaults are not set here: MainTableAfterInsert fills them when the
// insert starts.
void TF_ApuracaoContabil::B_NovoClick()
{
    ensureCreated();
    if (empresaSelecionada() == 0) {
        framework::Prompter::current().message(this, QStringLiteral("Selecione a empresa da apuração contábil."),
                                               framework::Icon::Warning, framework::Ok, kTitulo);
        DBLookupComboBox1->setFocus();
        return;
    }
    if (!F_ApuracaoContabilDetalhe) F_ApuracaoContabilDetalhe = new TF_ApuracaoContabilDetalhe(this, DS_MainTable);
    F_ApuracaoContabilDetalhe->NovoRegistro(*MainTable);
}

void TF_ApuracaoContabil::B_AlteraClick()
{
    TCF_ApuracaoContabil::B_AlteraClick();
    ensureCreated();
    if (!MainTable->isActive() || MainTable->isEmpty()) return;
    if (!F_ApuracaoContabilDetalhe) F_ApuracaoContabilDetalhe = new TF_ApuracaoContabilDetalhe(this, DS_MainTable);
    const db::Field& inicio = MainTable->fieldByName(QStringLiteral("DATA_INICIAL"));
    // The CSLL question must suit the year of this row before the screen opens; the last argument,
    // false, leaves the stored answer alone. A new row gets its question in the detail screen's
    // FormShow.
    if (!inicio.isNull()) F_ApuracaoContabilDetalhe->montaPerguntaCsll(inicio.asDate().year(), 2019, false);
    F_ApuracaoContabilDetalhe->AlteraRegistro(*MainTable);
}

void TF_ApuracaoContabil::B_ExcluiClick()
{
    TCF_ApuracaoContabil::B_ExcluiClick();
    ensureCreated();
    if (!MainTable->isActive() || MainTable->isEmpty()) return;
    if (!F_ApuracaoContabilDetalhe) F_ApuracaoContabilDetalhe = new TF_ApuracaoContabilDetalhe(this, DS_MainTable);
    // The key is read before the attempt, so that after a failure and a refresh the cursor can go
    // back to the same closing.
    const QVariant id = MainTable->fieldByName(kId).value();
    try {
        F_ApuracaoContabilDetalhe->ExcluiRegistro(*MainTable, true);
    } catch (...) {
        // A refused or failed delete shows the closings as they are stored now (a closing
        // closed by another user shows its stamps).
        try {
            // An error of the refresh itself is swallowed, because the user has to see why the
            // delete failed; that first exception is thrown again below.
            MainTable->refresh();
            MainTable->locate(kId, id);
        } catch (...) {
        }
        throw;
    }
}

void TF_ApuracaoContabil::B_LocalizaClick()
{
    TCF_ApuracaoContabil::B_LocalizaClick();
    MainTable->close();
    MainTable->open();
}

void TF_ApuracaoContabil::DBGrid1DblClick()
{
    if (!MainTable->isActive() || MainTable->isEmpty()) return;
    B_AlteraClick();
}

void TF_ApuracaoContabil::B_ExportarClick()
{
    if (!MainTable->isActive() || MainTable->isEmpty()) return;
    host::ExportaGridExcel(DBGrid1);
}

// Gives the new row its key, company, creation date and user through preencheNova, whose result is
// kept in v_ultima_apuracao. The value is reset first, so a failure leaves 0 there and not the
// result of an earlier insert.
void TF_ApuracaoContabil::MainTableAfterInsert()
{
    v_ultima_apuracao = 0;
    NovaApuracao nova;
    try {
        nova.id = host::ProximoValorSequencia(QStringLiteral("KORVO_FIS.SQ_APURACAO_CONTABIL"));
        nova.empresa = empresaSelecionada();
        nova.dataCriacao = host::DataServidor().date();
        nova.usuario = host::UsuarioAtual();
        v_ultima_apuracao = m_rules->preencheNova(*MainTable, nova);
    } catch (...) {
        MainTable->cancel();  // no row is started without its key and defaults
        throw;
    }
}

// The message belongs to the detail screen while that is visible, otherwise to the list. Without a
// visible detail screen, or with a refusal that names no column, there is no editor to look for
// and foco is null.
void TF_ApuracaoContabil::mostraRecusa(const Recusa& r)
{
    QWidget* pai = F_ApuracaoContabilDetalhe && F_ApuracaoContabilDetalhe->isVisible()
                       ? static_cast<QWidget*>(F_ApuracaoContabilDetalhe)
                       : this;
    framework::Prompter::current().message(pai, r.message(), framework::Icon::Error, framework::Ok, kTitulo);
    // The editor of the value to fix takes the focus, on whatever page it lies.
    QWidget* foco = F_ApuracaoContabilDetalhe && F_ApuracaoContabilDetalhe->isVisible() && !r.column().isEmpty()
                        ? F_ApuracaoContabilDetalhe->editorDe(r.column())
                        : nullptr;
    framework::revealAndFocus(foco);
}

// Goes from the user's rights to changes made by other users and then to the closing's own rules.
// The rules come last because they work on the row that is about to be written; an exception from
// any of the steps keeps it from being posted.
void TF_ApuracaoContabil::MainTableBeforePost()
{
    TCF_ApuracaoContabil::MainTableBeforePost();
    TF_ApuracaoContabilDetalhe* d = F_ApuracaoContabilDetalhe;
    // A user without the right saves nothing, whatever path asks: the insert right for a
    // new closing, the change right for a stored one.
    if (d && d->MainTable == MainTable) {
        const bool nova = MainTable->state() == db::Dataset::State::Insert;
        if (nova && d->NO_Insert)
            throw korvo::Error(QStringLiteral("Usuário sem permissão para incluir a apuração contábil."));
        if (!nova && d->NO_Update)
            throw korvo::Error(QStringLiteral("Usuário sem permissão para alterar a apuração contábil."));
    }
    Gravacao g;
    // The choices on the detail screen while it is open, else what the row holds.
    const bool naTela = d && d->isVisible();
    // The two radio buttons on the screen are not bound to fields, so while it is open their state
    // has to be read from the buttons themselves.
    g.contadorResponsavel = naTela ? d->rbContadorResp->isChecked()
                                   : MainTable->fieldByName(QStringLiteral("ECF_CONTADOR_RESP_LEGAL")).asString() == "S";
    g.procuradorResponsavel = naTela ? d->rbProcuradorResp->isChecked()
                                     : MainTable->fieldByName(QStringLiteral("ECF_PROCURADOR_RESP_LEGAL")).asString() == "S";
    // The callback returns normally, so showing a notice does not by itself stop the save, unlike
    // a Recusa.
    g.aviso = [this, d](const QString& texto) {
        framework::Prompter::current().message(d && d->isVisible() ? static_cast<QWidget*>(d) : this, texto,
                                               framework::Icon::Error, framework::Ok, kTitulo);
    };
    // A row changed by another user since it was read is not written over.
    m_rules->exigeNaoAlteradaPorOutro(*MainTable);
    try {
        m_rules->antesDeGravar(*MainTable, g);
        // Stands inside the try so that a Recusa from the auditors' grid gets the same message and
        // focus as one from the closing's rules.
        if (naTela) d->tsAuditores->verifica();
    } catch (const Recusa& r) {
        mostraRecusa(r);
        // The user has already seen the reason, so the post is stopped with the silent exception;
        // the attach and remove handlers of the detail screen pass it on without a second message.
        throw korvo::SilentAbort();
    }
}

void TF_ApuracaoContabil::MainTableBeforeDelete()
{
    TCF_ApuracaoContabil::MainTableBeforeDelete();
    // The stored closing decides: another user may have closed it since the list was read
    // (the delete statement refuses it too, should it be closed meanwhile).
    const qint64 id = MainTable->fieldByName(kId).asInteger();
    // This guard has to come before apagaDependentes, or the dependents of a closing that may not
    // be deleted would be removed first.
    if (m_rules->exclusaoRecusada(id)) {
        framework::Prompter::current().message(this, ClosingRules::mensagemExclusaoRecusada(),
                                               framework::Icon::Information, framework::Ok, kTitulo);
        throw korvo::SilentAbort();
    }
    // The delete runs in the detail screen's transaction: the dependents go with the
    // closing or not at all.
    m_rules->apagaDependentes(id);
}

} // namespace closing
