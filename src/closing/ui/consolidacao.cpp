#include "consolidacao.h"

#include "apuracaocontabil.h"
#include "apuracaocontabildetalhe.h"

#include "framework/dbcontrols.h"
#include "framework/formkit.h"
#include "framework/pesquisaglobal5.h"
#include "framework/prompter.h"
#include "framework/services.h"

#include "db/dataset.h"
#include "hostdb/routines.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QKeySequence>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace closing {

namespace {

const QString kId = QStringLiteral("ID_APURACAO_CONTABIL");
const QString kConsolidada = QStringLiteral("ESCRITURACAO_CONSOLIDADA");
const QString kFormatoPercentual = QStringLiteral(",0.00");

QToolButton* botao(QWidget* parent, const QString& nome, const QString& texto)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(nome);
    b->setText(texto);
    b->setToolTip(texto.isEmpty() ? nome : QString(texto).remove(u'&'));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

QLineEdit* campo(QWidget* parent, const QString& nome, int largura = 0)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(nome);
    if (largura > 0) e->setMaximumWidth(largura);
    framework::followReadOnlyLook(e);
    return e;
}

void celula(QTableWidget* g, int linha, int coluna, const QString& texto, Qt::Alignment alinhamento = Qt::AlignLeft)
{
    auto* item = new QTableWidgetItem(texto);
    item->setTextAlignment(alinhamento | Qt::AlignVCenter);
    g->setItem(linha, coluna, item);
}

QString formata(const std::optional<db::Decimal>& valor, const QString& formato)
{
    return valor ? db::formatNumber(*valor, formato) : QString();
}

// Numbers typed as the user reads them ("1.234,56") or plainly ("1234.56").
std::optional<db::Decimal> leNumero(const QString& texto)
{
    QString t = texto.trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (t.contains(u',')) t = t.remove(u'.').replace(u',', u'.');
    try {
        return db::Decimal::fromString(t);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QDate leData(const QString& texto) { return QDate::fromString(texto.trimmed(), QStringLiteral("dd/MM/yyyy")); }
QString mostraData(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

void recusa(QWidget* tela, const Recusa& r, QWidget* foco)
{
    framework::Prompter::current().message(tela, r.message(), framework::Icon::Error, framework::Ok);
    if (foco && foco->isEnabled()) foco->setFocus();
}

framework::TF_PesquisaGlobal5* pesquisaGlobal(QWidget* parent, std::unique_ptr<framework::TF_PesquisaGlobal5>& proprio)
{
    // The shared search dialog exists once the library is loaded; a screen used on its
    // own makes one for the search.
    if (framework::F_PesquisaGlobal5) return framework::F_PesquisaGlobal5;
    proprio.reset(new framework::TF_PesquisaGlobal5(parent));
    return proprio.get();
}

// Keeps an action enabled exactly while its button is.
class SegueBotao : public QObject {
public:
    SegueBotao(QAbstractButton* botao, QAction* acao) : QObject(acao), m_botao(botao), m_acao(acao)
    {
        botao->installEventFilter(this);
        acao->setEnabled(botao->isEnabled());
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == m_botao && e->type() == QEvent::EnabledChange) m_acao->setEnabled(m_botao->isEnabled());
        return false;
    }

private:
    QAbstractButton* m_botao;
    QAction* m_acao;
};

struct ItemMenu {
    const char* nome;  // objectName of the action
    QString texto;
    QKeySequence atalho;
    QAbstractButton* botao;
};

// The grid's pop-up menu: each entry presses its button (so it does nothing while the
// button is disabled), its shortcut works while the focus is in the grid.
void menuDaGrade(QTableWidget* g, std::initializer_list<ItemMenu> itens)
{
    g->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (const ItemMenu& i : itens) {
        auto* a = new QAction(i.texto, g);
        a->setObjectName(QLatin1String(i.nome));
        a->setShortcut(i.atalho);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        new SegueBotao(i.botao, a);
        QAbstractButton* b = i.botao;
        QObject::connect(a, &QAction::triggered, b, [b] {
            if (b->isEnabled()) b->click();
        });
        g->addAction(a);
    }
}

} // namespace

// ---- TF_ApuracaoContabilEmpresaConsolidada ---------------------------------------------------

TF_ApuracaoContabilEmpresaConsolidada::TF_ApuracaoContabilEmpresaConsolidada(QWidget* parent, ConsolidationRules& rules)
    : TF_Single_Form5(parent), m_rules(rules)
{
    setObjectName(QStringLiteral("F_ApuracaoContabilEmpresaConsolidada"));
    setWindowTitle(QStringLiteral("Detalhes da Empresa Consolidada"));
    B_Grava = framework::addToolButton(toolBar(), QStringLiteral("B_Grava"), QStringLiteral("&Gravar"),
                                       QStringLiteral("Gravar a empresa"), 70, 26);
    auto* corpo = new QWidget(ClientArea);
    auto* f = new QFormLayout(corpo);
    auto* codigo = new QHBoxLayout;
    edCodigo = campo(corpo, QStringLiteral("edCodigo"), 90);
    btnPesquisaEmpresa = botao(corpo, QStringLiteral("btnPesquisaEmpresa"), QStringLiteral("..."));
    btnPesquisaEmpresa->setToolTip(QStringLiteral("Pesquisar Cliente"));
    codigo->addWidget(edCodigo);
    codigo->addWidget(btnPesquisaEmpresa);
    codigo->addStretch(1);
    f->addRow(QStringLiteral("Código"), codigo);
    edRazaoSocial = campo(corpo, QStringLiteral("edRazaoSocial"));
    edRazaoSocial->setReadOnly(true);
    edRazaoSocial->setMinimumWidth(320);
    f->addRow(QStringLiteral("Razão Social"), edRazaoSocial);
    edCnpj = campo(corpo, QStringLiteral("edCnpj"), 180);
    edCnpj->setReadOnly(true);
    f->addRow(QStringLiteral("CNPJ"), edCnpj);
    edDataInicial = campo(corpo, QStringLiteral("edDataInicial"), 100);
    edDataInicial->setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
    f->addRow(QStringLiteral("Data Inicial"), edDataInicial);
    edDataFinal = campo(corpo, QStringLiteral("edDataFinal"), 100);
    edDataFinal->setPlaceholderText(QStringLiteral("dd/mm/aaaa"));
    f->addRow(QStringLiteral("Data Final"), edDataFinal);
    edParticipacao = campo(corpo, QStringLiteral("edParticipacao"), 100);
    f->addRow(QStringLiteral("Participação"), edParticipacao);
    edConsolidacao = campo(corpo, QStringLiteral("edConsolidacao"), 100);
    f->addRow(QStringLiteral("Consolidação"), edConsolidacao);
    clientLayout()->addWidget(corpo);
    connect(B_Grava, &QToolButton::clicked, this, [this] { framework::guarded([this] { B_GravaClick(); }); });
    connect(btnPesquisaEmpresa, &QToolButton::clicked, this,
            [this] { framework::guarded([this] { btnPesquisaEmpresaClick(); }); });
    connect(edCodigo, &QLineEdit::editingFinished, this, [this] { framework::guarded([this] { edCodigoExit(); }); });
    setFixedSizeOnShow(false);
}

bool TF_ApuracaoContabilEmpresaConsolidada::NovoRegistro(const ApuracaoConsolidada& apuracao)
{
    m_apuracao = apuracao;
    m_empresa = EmpresaConsolidada{};
    m_empresa.inicio = apuracao.inicio;
    m_empresa.fim = apuracao.fim;
    m_empresa.participacao = db::Decimal(0);
    m_empresa.percentual = db::Decimal(0);
    m_inserindo = true;
    m_somenteLeitura = false;
    return mostra();
}

bool TF_ApuracaoContabilEmpresaConsolidada::AlteraRegistro(const ApuracaoConsolidada& apuracao,
                                                           const EmpresaConsolidada& empresa, bool somenteLeitura)
{
    m_apuracao = apuracao;
    m_empresa = empresa;
    m_inserindo = false;
    m_somenteLeitura = somenteLeitura;
    return mostra();
}

bool TF_ApuracaoContabilEmpresaConsolidada::mostra()
{
    m_gravou = false;
    carrega();
    exec();
    return m_gravou;
}

void TF_ApuracaoContabilEmpresaConsolidada::carrega()
{
    edCodigo->setText(m_empresa.codigoEmpresa > 0 ? QString::number(m_empresa.codigoEmpresa) : QString());
    m_codigoVerificado = edCodigo->text();
    edRazaoSocial->setText(m_empresa.razaoSocial);
    edCnpj->setText(m_empresa.cgc);
    edDataInicial->setText(mostraData(m_empresa.inicio));
    edDataFinal->setText(mostraData(m_empresa.fim));
    edParticipacao->setText(formata(m_empresa.participacao, kFormatoPercentual));
    edConsolidacao->setText(formata(m_empresa.percentual, kFormatoPercentual));
}

void TF_ApuracaoContabilEmpresaConsolidada::FormShow()
{
    TF_Single_Form5::FormShow();
    // The company is chosen once: a stored row keeps it (its mappings belong to it).
    edCodigo->setEnabled(m_inserindo);
    btnPesquisaEmpresa->setEnabled(m_inserindo);
    for (QLineEdit* e : {edDataInicial, edDataFinal, edParticipacao, edConsolidacao}) e->setReadOnly(m_somenteLeitura);
    B_Grava->setEnabled(!m_somenteLeitura);
    (m_inserindo ? edCodigo : edDataInicial)->setFocus();
}

bool TF_ApuracaoContabilEmpresaConsolidada::FormKeyPress(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F3 && edCodigo->hasFocus()) {
        framework::guarded([this] { btnPesquisaEmpresaClick(); });
        return true;
    }
    return TF_Single_Form5::FormKeyPress(event);
}

bool TF_ApuracaoContabilEmpresaConsolidada::FormClose() { return true; }

void TF_ApuracaoContabilEmpresaConsolidada::btnPesquisaEmpresaClick()
{
    if (!m_inserindo || !btnPesquisaEmpresa->isEnabled()) return;
    edCodigo->setFocus();
    std::unique_ptr<framework::TF_PesquisaGlobal5> proprio;
    const QVariant escolhido =
        pesquisaGlobal(this, proprio)->Open(ConsolidationRules::sqlPesquisaEmpresas(0), 1, 2, 3, framework::pgWordSearch);
    if (escolhido.isNull()) return;
    edCodigo->setText(escolhido.toString());
    edCodigoExit();
}

void TF_ApuracaoContabilEmpresaConsolidada::edCodigoExit()
{
    if (!m_inserindo) return;
    // Checked once per typed code: the message box takes the focus, which would end
    // the editing again.
    const QString texto = edCodigo->text().trimmed();
    if (texto == m_codigoVerificado) return;
    m_codigoVerificado = texto;
    const qint64 codigo = texto.toLongLong();
    if (codigo <= 0) return;
    const auto e = m_rules.empresaMatriz(codigo);
    if (!e) {
        framework::Prompter::current().message(this, QStringLiteral("Empresa não encontrada ou não é uma Empresa Matiz!"),
                                               framework::Icon::Error, framework::Ok);
        edCodigo->setFocus();
        return;
    }
    edRazaoSocial->setText(e->razaoSocial);
    edCnpj->setText(e->cgc);
}

bool TF_ApuracaoContabilEmpresaConsolidada::leCampos()
{
    m_empresa.codigoEmpresa = edCodigo->text().trimmed().toLongLong();
    m_empresa.inicio = leData(edDataInicial->text());
    m_empresa.fim = leData(edDataFinal->text());
    m_empresa.participacao = leNumero(edParticipacao->text());
    m_empresa.percentual = leNumero(edConsolidacao->text());
    return true;
}

void TF_ApuracaoContabilEmpresaConsolidada::B_GravaClick()
{
    if (m_somenteLeitura) return;
    m_codigoVerificado = edCodigo->text().trimmed();  // the save checks it
    leCampos();
    EmpresaConsolidada linha = m_empresa;
    try {
        m_rules.gravaEmpresa(m_apuracao, linha);
    } catch (const Recusa& r) {
        // The dialog stays on the row, the focus on the field to correct.
        QWidget* foco = r.column() == QLatin1String("CODIGO_EMPRESA") ? edCodigo
                        : r.column() == QLatin1String("PARTICIPACAO") ? edParticipacao
                        : r.column() == QLatin1String("PERCENTUAL_CONSOLIDACAO") ? edConsolidacao
                                                                             : edDataInicial;
        recusa(this, r, foco);
        return;
    }
    m_empresa = linha;
    m_gravou = true;
    accept();
}

// ---- TF_ApuracaoContabilPlanoContasConsolidado ---------------------------------------------------

TF_ApuracaoContabilPlanoContasConsolidado::TF_ApuracaoContabilPlanoContasConsolidado(QWidget* parent,
                                                                                     ConsolidationRules& rules)
    : TF_Single_Form5(parent), m_rules(rules)
{
    setObjectName(QStringLiteral("F_ApuracaoContabilPlanoContasConsolidado"));
    setWindowTitle(QStringLiteral("Detalhes - Plano de Contas Consolidado"));
    auto* cabecalho = new QWidget(ClientArea);
    auto* h = new QHBoxLayout(cabecalho);
    lblCodigo = new QLabel(cabecalho);
    lblCodigo->setObjectName(QStringLiteral("lblCodigo"));
    lblClassificacao = new QLabel(cabecalho);
    lblClassificacao->setObjectName(QStringLiteral("lblClassificacao"));
    lblDescricao = new QLabel(cabecalho);
    lblDescricao->setObjectName(QStringLiteral("lblDescricao"));
    for (auto [titulo, rotulo] : {std::pair{QStringLiteral("Código"), lblCodigo},
                                  std::pair{QStringLiteral("Classificação"), lblClassificacao},
                                  std::pair{QStringLiteral("Descrição"), lblDescricao}}) {
        h->addWidget(new QLabel(titulo + u':', cabecalho));
        QFont negrito = rotulo->font();
        negrito.setBold(true);
        rotulo->setFont(negrito);
        h->addWidget(rotulo);
        h->addSpacing(12);
    }
    h->addStretch(1);
    clientLayout()->addWidget(cabecalho);

    const auto grupo = [this](const QString& titulo, const QString& nome, QTableWidget* g, QToolButton** ins,
                              QToolButton** alt, QToolButton** exc, const QString& prefixo, QWidget* painel) {
        auto* gb = new QGroupBox(titulo, ClientArea);
        gb->setObjectName(nome);
        auto* v = new QVBoxLayout(gb);
        auto* linha = new QHBoxLayout;
        g->setParent(gb);
        linha->addWidget(g, 1);
        auto* botoes = new QVBoxLayout;
        *ins = botao(gb, QStringLiteral("btnInsere") + prefixo, QStringLiteral("Inserir item"));
        *alt = botao(gb, QStringLiteral("btnAltera") + prefixo, QStringLiteral("Alterar item"));
        *exc = botao(gb, QStringLiteral("btnExclui") + prefixo, QStringLiteral("Excluir item"));
        for (QToolButton* b : {*ins, *alt, *exc}) botoes->addWidget(b);
        botoes->addStretch(1);
        linha->addLayout(botoes);
        v->addLayout(linha);
        painel->setParent(gb);
        v->addWidget(painel);
        clientLayout()->addWidget(gb, 1);
    };

    grdMapeamento = framework::readOnlyGrid(ClientArea, QStringLiteral("grdMapeamento"),
                          {QStringLiteral("Código"), QStringLiteral("Razão Social"), QStringLiteral("Conta"),
                           QStringLiteral("Origem")});
    pnlMapeamento = new QWidget;
    pnlMapeamento->setObjectName(QStringLiteral("pnlMapeamento"));
    {
        auto* h2 = new QHBoxLayout(pnlMapeamento);
        h2->setContentsMargins(0, 0, 0, 0);
        edMapEmpresa = campo(pnlMapeamento, QStringLiteral("edMapEmpresa"), 80);
        btnPesqMapEmpresa = botao(pnlMapeamento, QStringLiteral("btnPesqMapEmpresa"), QStringLiteral("..."));
        edMapConta = campo(pnlMapeamento, QStringLiteral("edMapConta"), 100);
        btnPesqMapConta = botao(pnlMapeamento, QStringLiteral("btnPesqMapConta"), QStringLiteral("..."));
        btnGravaMapeamento = botao(pnlMapeamento, QStringLiteral("btnGravaMapeamento"), QStringLiteral("Gravar item"));
        h2->addWidget(new QLabel(QStringLiteral("Código"), pnlMapeamento));
        h2->addWidget(edMapEmpresa);
        h2->addWidget(btnPesqMapEmpresa);
        h2->addWidget(new QLabel(QStringLiteral("Conta"), pnlMapeamento));
        h2->addWidget(edMapConta);
        h2->addWidget(btnPesqMapConta);
        h2->addWidget(btnGravaMapeamento);
        h2->addStretch(1);
    }
    grupo(QStringLiteral("Mapeamento de Contas"), QStringLiteral("gbMapeamento"), grdMapeamento, &btnInsereMapeamento,
          &btnAlteraMapeamento, &btnExcluiMapeamento, QStringLiteral("Mapeamento"), pnlMapeamento);

    grdValores = framework::readOnlyGrid(ClientArea, QStringLiteral("grdValores"),
                       {QStringLiteral("Empresa Participante"), QStringLiteral("Razão Social"),
                        QStringLiteral("Contra Partida"), QStringLiteral("Descrição"), QStringLiteral("Valor"),
                        QStringLiteral("D/C")});
    pnlValor = new QWidget;
    pnlValor->setObjectName(QStringLiteral("pnlValor"));
    {
        auto* h2 = new QHBoxLayout(pnlValor);
        h2->setContentsMargins(0, 0, 0, 0);
        edElimEmpresa = campo(pnlValor, QStringLiteral("edElimEmpresa"), 80);
        btnPesqElimEmpresa = botao(pnlValor, QStringLiteral("btnPesqElimEmpresa"), QStringLiteral("..."));
        edElimContra = campo(pnlValor, QStringLiteral("edElimContra"), 100);
        btnPesqElimContra = botao(pnlValor, QStringLiteral("btnPesqElimContra"), QStringLiteral("..."));
        edElimValor = campo(pnlValor, QStringLiteral("edElimValor"), 120);
        cbElimTipo = new QComboBox(pnlValor);
        cbElimTipo->setObjectName(QStringLiteral("cbElimTipo"));
        cbElimTipo->addItems({QString(), QStringLiteral("D"), QStringLiteral("C")});
        btnGravaValor = botao(pnlValor, QStringLiteral("btnGravaValor"), QStringLiteral("Gravar item"));
        h2->addWidget(new QLabel(QStringLiteral("Empresa"), pnlValor));
        h2->addWidget(edElimEmpresa);
        h2->addWidget(btnPesqElimEmpresa);
        h2->addWidget(new QLabel(QStringLiteral("Contra Partida"), pnlValor));
        h2->addWidget(edElimContra);
        h2->addWidget(btnPesqElimContra);
        h2->addWidget(new QLabel(QStringLiteral("Valor"), pnlValor));
        h2->addWidget(edElimValor);
        h2->addWidget(new QLabel(QStringLiteral("D/C"), pnlValor));
        h2->addWidget(cbElimTipo);
        h2->addWidget(btnGravaValor);
        h2->addStretch(1);
    }
    grupo(QStringLiteral("Valores Eliminados"), QStringLiteral("gbValores"), grdValores, &btnInsereValor, &btnAlteraValor,
          &btnExcluiValor, QStringLiteral("Valor"), pnlValor);

    const auto liga = [this](QToolButton* b, void (TF_ApuracaoContabilPlanoContasConsolidado::*f)()) {
        connect(b, &QToolButton::clicked, this, [this, f] { framework::guarded([this, f] { (this->*f)(); }); });
    };
    liga(btnInsereMapeamento, &TF_ApuracaoContabilPlanoContasConsolidado::btnInsereMapeamentoClick);
    liga(btnAlteraMapeamento, &TF_ApuracaoContabilPlanoContasConsolidado::btnAlteraMapeamentoClick);
    liga(btnExcluiMapeamento, &TF_ApuracaoContabilPlanoContasConsolidado::btnExcluiMapeamentoClick);
    liga(btnInsereValor, &TF_ApuracaoContabilPlanoContasConsolidado::btnInsereValorClick);
    liga(btnAlteraValor, &TF_ApuracaoContabilPlanoContasConsolidado::btnAlteraValorClick);
    liga(btnExcluiValor, &TF_ApuracaoContabilPlanoContasConsolidado::btnExcluiValorClick);
    connect(btnGravaMapeamento, &QToolButton::clicked, this, [this] { framework::guarded([this] { gravaMapeamento(); }); });
    connect(btnGravaValor, &QToolButton::clicked, this, [this] { framework::guarded([this] { gravaValor(); }); });
    connect(btnPesqMapEmpresa, &QToolButton::clicked, this, [this] {
        framework::guarded([this] {
            if (!m_mapEditando) return;
            const QVariant v = pesquisa(ConsolidationRules::sqlPesquisaEmpresas(m_apuracao.empresa));
            if (!v.isNull()) edMapEmpresa->setText(v.toString());
        });
    });
    connect(btnPesqMapConta, &QToolButton::clicked, this, [this] {
        framework::guarded([this] {
            if (!m_mapEditando) return;
            const QVariant v = pesquisa(ConsolidationRules::sqlPesquisaContas(edMapEmpresa->text().toLongLong()));
            if (!v.isNull()) edMapConta->setText(v.toString());
        });
    });
    connect(btnPesqElimEmpresa, &QToolButton::clicked, this, [this] {
        framework::guarded([this] {
            if (!m_valorEditando) return;
            const QVariant v = pesquisa(ConsolidationRules::sqlPesquisaEmpresas(0));
            if (!v.isNull()) edElimEmpresa->setText(v.toString());
        });
    });
    connect(btnPesqElimContra, &QToolButton::clicked, this, [this] {
        framework::guarded([this] {
            if (!m_valorEditando) return;
            const QVariant v = pesquisa(ConsolidationRules::sqlPesquisaContas(m_apuracao.empresa));
            if (!v.isNull()) edElimContra->setText(v.toString());
        });
    });
    connect(grdMapeamento, &QTableWidget::currentCellChanged, this, [this] { ativaBotoes(); });
    connect(grdMapeamento, &QTableWidget::cellDoubleClicked, this,
            [this] { framework::guarded([this] { btnAlteraMapeamentoClick(); }); });
    connect(grdValores, &QTableWidget::cellDoubleClicked, this,
            [this] { framework::guarded([this] { btnAlteraValorClick(); }); });
    menuDaGrade(grdMapeamento, {{"Adiciona1", QStringLiteral("&Adiciona"), QKeySequence(Qt::Key_Insert), btnInsereMapeamento},
                                {"Modifica1", QStringLiteral("&Modifica"), QKeySequence(), btnAlteraMapeamento},
                                {"Exclui1", QStringLiteral("&Exclui"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
                                 btnExcluiMapeamento}});
    menuDaGrade(grdValores, {{"Adiciona1", QStringLiteral("&Adiciona"), QKeySequence(Qt::Key_Insert), btnInsereValor},
                             {"Modifica1", QStringLiteral("&Modifica"), QKeySequence(), btnAlteraValor},
                             {"Exclui1", QStringLiteral("&Exclui"), QKeySequence(Qt::CTRL | Qt::Key_Delete), btnExcluiValor}});
    setFixedSizeOnShow(false);
    resize(820, 560);
}

QVariant TF_ApuracaoContabilPlanoContasConsolidado::pesquisa(const QString& sql)
{
    std::unique_ptr<framework::TF_PesquisaGlobal5> proprio;
    return pesquisaGlobal(this, proprio)->Open(sql, 1, 2, 3, framework::pgWordSearch);
}

void TF_ApuracaoContabilPlanoContasConsolidado::mostra(const ApuracaoConsolidada& apuracao,
                                                       const LinhaPlanoConsolidado& conta, bool somenteLeitura)
{
    m_apuracao = apuracao;
    m_conta = conta;
    m_somenteLeitura = somenteLeitura;
    m_mapEditando = m_valorEditando = false;
    lblCodigo->setText(QString::number(conta.conta));
    lblClassificacao->setText(conta.classificacao);
    lblDescricao->setText(conta.descricao);
    abreMapeamento();
    abreValores();
    exec();
}

void TF_ApuracaoContabilPlanoContasConsolidado::abreMapeamento()
{
    m_mapeamentos = m_rules.mapeamentos(m_apuracao, m_conta.chave);
    grdMapeamento->setRowCount(int(m_mapeamentos.size()));
    for (int i = 0; i < int(m_mapeamentos.size()); ++i) {
        const Mapeamento& m = m_mapeamentos[size_t(i)];
        celula(grdMapeamento, i, 0, QString::number(m.codigoEmpresa), Qt::AlignRight);
        celula(grdMapeamento, i, 1, m.razaoSocial);
        celula(grdMapeamento, i, 2, QString::number(m.numeroConta), Qt::AlignRight);
        celula(grdMapeamento, i, 3, m.origem());
    }
    framework::fitColumns(grdMapeamento);
    if (!m_mapeamentos.empty()) grdMapeamento->setCurrentCell(0, 0);
    m_mapEditando = false;
    ativaBotoes();
}

void TF_ApuracaoContabilPlanoContasConsolidado::abreValores()
{
    m_valores = m_rules.valoresEliminados(m_apuracao.id, m_conta.chave);
    grdValores->setRowCount(int(m_valores.size()));
    for (int i = 0; i < int(m_valores.size()); ++i) {
        const ValorEliminado& v = m_valores[size_t(i)];
        celula(grdValores, i, 0, QString::number(v.empresaParticipante), Qt::AlignRight);
        celula(grdValores, i, 1, v.razaoSocial);
        celula(grdValores, i, 2, QString::number(v.numeroContraPartida), Qt::AlignRight);
        celula(grdValores, i, 3, v.descricaoContraPartida);
        celula(grdValores, i, 4, formata(v.valor, QStringLiteral("#,0.00")), Qt::AlignRight);
        celula(grdValores, i, 5, v.tipo);
    }
    framework::fitColumns(grdValores);
    if (!m_valores.empty()) grdValores->setCurrentCell(0, 0);
    m_valorEditando = false;
    ativaBotoes();
}

void TF_ApuracaoContabilPlanoContasConsolidado::ativaBotoes()
{
    const int r = grdMapeamento->currentRow();
    // Only the manual rows can be changed or removed: the automatic one is the account
    // itself.
    const bool manual = r >= 0 && r < int(m_mapeamentos.size()) && !m_mapeamentos[size_t(r)].automatico;
    btnInsereMapeamento->setEnabled(!m_somenteLeitura);
    btnAlteraMapeamento->setEnabled(!m_somenteLeitura && manual);
    btnExcluiMapeamento->setEnabled(!m_somenteLeitura && manual);
    pnlMapeamento->setEnabled(m_mapEditando);
    const bool temValor = grdValores->currentRow() >= 0 && grdValores->currentRow() < int(m_valores.size());
    btnInsereValor->setEnabled(!m_somenteLeitura);
    btnAlteraValor->setEnabled(!m_somenteLeitura && temValor);
    btnExcluiValor->setEnabled(!m_somenteLeitura && temValor);
    pnlValor->setEnabled(m_valorEditando);
}

void TF_ApuracaoContabilPlanoContasConsolidado::btnInsereMapeamentoClick()
{
    if (m_somenteLeitura || m_mapEditando) return;
    m_mapAtual = Mapeamento{};
    edMapEmpresa->clear();
    edMapConta->clear();
    m_mapEditando = true;
    ativaBotoes();
    edMapEmpresa->setFocus();
}

void TF_ApuracaoContabilPlanoContasConsolidado::btnAlteraMapeamentoClick()
{
    if (!btnAlteraMapeamento->isEnabled() || m_mapEditando) return;
    m_mapAtual = m_mapeamentos[size_t(grdMapeamento->currentRow())];
    edMapEmpresa->setText(QString::number(m_mapAtual.codigoEmpresa));
    edMapConta->setText(QString::number(m_mapAtual.numeroConta));
    m_mapEditando = true;
    ativaBotoes();
    edMapEmpresa->setFocus();
}

void TF_ApuracaoContabilPlanoContasConsolidado::btnExcluiMapeamentoClick()
{
    if (!btnExcluiMapeamento->isEnabled()) return;
    if (!framework::Prompter::current().confirm(this, QStringLiteral("Deseja excluir registro?"))) return;
    m_rules.excluiMapeamento(m_mapeamentos[size_t(grdMapeamento->currentRow())]);
    abreMapeamento();
}

bool TF_ApuracaoContabilPlanoContasConsolidado::gravaMapeamento()
{
    if (!m_mapEditando) return true;
    Mapeamento m = m_mapAtual;
    m.codigoEmpresa = edMapEmpresa->text().trimmed().toLongLong();
    m.numeroConta = edMapConta->text().trimmed().toLongLong();
    try {
        m_rules.gravaMapeamento(m_apuracao, m_conta.chave, m);
    } catch (const Recusa& r) {
        recusa(this, r, r.column() == QLatin1String("CONTA") ? edMapConta : edMapEmpresa);
        return false;
    }
    abreMapeamento();
    return true;
}

void TF_ApuracaoContabilPlanoContasConsolidado::btnInsereValorClick()
{
    if (m_somenteLeitura || m_valorEditando) return;
    m_valorAtual = ValorEliminado{};
    edElimEmpresa->clear();
    edElimContra->clear();
    edElimValor->clear();
    cbElimTipo->setCurrentIndex(0);
    m_valorEditando = true;
    ativaBotoes();
    edElimEmpresa->setFocus();
}

void TF_ApuracaoContabilPlanoContasConsolidado::btnAlteraValorClick()
{
    if (!btnAlteraValor->isEnabled() || m_valorEditando) return;
    m_valorAtual = m_valores[size_t(grdValores->currentRow())];
    edElimEmpresa->setText(QString::number(m_valorAtual.empresaParticipante));
    edElimContra->setText(QString::number(m_valorAtual.numeroContraPartida));
    edElimValor->setText(formata(m_valorAtual.valor, QStringLiteral("0.00")));
    cbElimTipo->setCurrentText(m_valorAtual.tipo);
    m_valorEditando = true;
    ativaBotoes();
    edElimEmpresa->setFocus();
}

void TF_ApuracaoContabilPlanoContasConsolidado::btnExcluiValorClick()
{
    if (!btnExcluiValor->isEnabled()) return;
    if (!framework::Prompter::current().confirm(this, QStringLiteral("Deseja excluir registro?"))) return;
    m_rules.excluiValorEliminado(m_valores[size_t(grdValores->currentRow())]);
    abreValores();
}

bool TF_ApuracaoContabilPlanoContasConsolidado::gravaValor()
{
    if (!m_valorEditando) return true;
    ValorEliminado v = m_valorAtual;
    v.empresaParticipante = edElimEmpresa->text().trimmed().toLongLong();
    v.numeroContraPartida = edElimContra->text().trimmed().toLongLong();
    v.valor = leNumero(edElimValor->text());
    v.tipo = cbElimTipo->currentText();
    try {
        m_rules.gravaValorEliminado(m_apuracao, m_conta.chave, v);
    } catch (const Recusa& r) {
        QWidget* foco = r.column() == QLatin1String("CONTRA_PARTIDA") ? edElimContra
                        : r.column() == QLatin1String("VALOR")        ? static_cast<QWidget*>(edElimValor)
                        : r.column() == QLatin1String("TIPO")         ? static_cast<QWidget*>(cbElimTipo)
                                                                      : edElimEmpresa;
        recusa(this, r, foco);
        return false;
    }
    abreValores();
    return true;
}

bool TF_ApuracaoContabilPlanoContasConsolidado::FormKeyPress(QKeyEvent* event)
{
    // F3 searches for the cell being typed, as its button does.
    if (event->key() == Qt::Key_F3) {
        const std::pair<QLineEdit*, QToolButton*> celulas[] = {{edMapEmpresa, btnPesqMapEmpresa},
                                                               {edMapConta, btnPesqMapConta},
                                                               {edElimEmpresa, btnPesqElimEmpresa},
                                                               {edElimContra, btnPesqElimContra}};
        for (const auto& [editor, botao] : celulas)
            if (editor->hasFocus()) {
                if (botao->isEnabled()) botao->click();
                return true;
            }
    }
    return TF_Single_Form5::FormKeyPress(event);
}

bool TF_ApuracaoContabilPlanoContasConsolidado::FormClose()
{
    // A row still being edited is saved first; a refused one keeps the dialog open on it.
    bool ok = true;
    framework::guarded([&] { ok = gravaMapeamento() && gravaValor(); });
    return ok && !m_mapEditando && !m_valorEditando;
}

// ---- ConsolidationPage ------------------------------------------------------------------------------

ConsolidationPage::ConsolidationPage(TF_ApuracaoContabilDetalhe* tela) : m_tela(tela)
{
    setObjectName(QStringLiteral("tsConsolidacao"));
    m_rules = std::make_unique<ConsolidationRules>(tela->regras().connection(), tela->lista()->rotinas());
    auto* v = new QVBoxLayout(this);
    ckEscrituracaoConsolidada = new framework::TDBCheckBox(QStringLiteral("Possui Escrituração Consolidada"), this);
    ckEscrituracaoConsolidada->setObjectName(QStringLiteral("ckEscrituracaoConsolidada"));
    ckEscrituracaoConsolidada->setDataSource(tela->dataSourcePrincipal());
    ckEscrituracaoConsolidada->setDataField(kConsolidada);
    v->addWidget(ckEscrituracaoConsolidada);

    auto* gbEmpresas = new QGroupBox(QStringLiteral("Empresas Consolidadas"), this);
    gbEmpresas->setObjectName(QStringLiteral("gbEmpresas"));
    auto* he = new QHBoxLayout(gbEmpresas);
    grdEmpresas = framework::readOnlyGrid(gbEmpresas, QStringLiteral("grdEmpresas"),
                        {QStringLiteral("Código"), QStringLiteral("Razão Social"), QStringLiteral("CNPJ"),
                         QStringLiteral("Data Inicial"), QStringLiteral("Data Final"), QStringLiteral("Participação"),
                         QStringLiteral("Consolidação")});
    he->addWidget(grdEmpresas, 1);
    auto* be = new QVBoxLayout;
    btnAdicionaEmpresa = botao(gbEmpresas, QStringLiteral("btnAdicionaEmpresa"), QStringLiteral("&Adiciona"));
    btnModificaEmpresa = botao(gbEmpresas, QStringLiteral("btnModificaEmpresa"), QStringLiteral("&Modifica"));
    btnExcluiEmpresa = botao(gbEmpresas, QStringLiteral("btnExcluiEmpresa"), QStringLiteral("&Exclui"));
    for (QToolButton* b : {btnAdicionaEmpresa, btnModificaEmpresa, btnExcluiEmpresa}) be->addWidget(b);
    be->addStretch(1);
    he->addLayout(be);
    v->addWidget(gbEmpresas, 1);

    auto* gbPlano = new QGroupBox(QStringLiteral("Plano de Contas Consolidado"), this);
    gbPlano->setObjectName(QStringLiteral("gbPlano"));
    auto* hp = new QHBoxLayout(gbPlano);
    grdPlanoContas = framework::readOnlyGrid(gbPlano, QStringLiteral("grdPlanoContas"),
                           {QStringLiteral("Código Reduzido"), QStringLiteral("Classificação"),
                            QStringLiteral("Descrição Conta"), QStringLiteral("Mapeamento"),
                            QStringLiteral("Eliminado\nDébito"), QStringLiteral("Eliminado\nCrédito")});
    hp->addWidget(grdPlanoContas, 1);
    auto* bp = new QVBoxLayout;
    btnPlanoContas = botao(gbPlano, QStringLiteral("btnPlanoContas"), QStringLiteral("&Modifica"));
    bp->addWidget(btnPlanoContas);
    bp->addStretch(1);
    hp->addLayout(bp);
    v->addWidget(gbPlano, 2);

    // The branch-CNPJ group belongs to the screen's header.
    gbCnpjConsolidados = new QGroupBox(QStringLiteral("  Apuração Consolidada por CNPJ"));
    gbCnpjConsolidados->setObjectName(QStringLiteral("gbCnpjConsolidados"));
    auto* hc = new QHBoxLayout(gbCnpjConsolidados);
    hc->addWidget(new QLabel(QStringLiteral("CNPJ Matiz:"), gbCnpjConsolidados));
    lblCnpjMatriz = new QLabel(gbCnpjConsolidados);
    lblCnpjMatriz->setObjectName(QStringLiteral("lblCnpjMatriz"));
    hc->addWidget(lblCnpjMatriz);
    hc->addWidget(new QLabel(QStringLiteral("Filiais:"), gbCnpjConsolidados));
    mmFiliais = new QPlainTextEdit(gbCnpjConsolidados);
    mmFiliais->setObjectName(QStringLiteral("mmFiliais"));
    mmFiliais->setReadOnly(true);
    mmFiliais->setMaximumHeight(48);
    hc->addWidget(mmFiliais, 1);
    gbCnpjConsolidados->hide();
    tela->clientLayout()->insertWidget(1, gbCnpjConsolidados);

    F_EmpresaConsolidada = new TF_ApuracaoContabilEmpresaConsolidada(tela, *m_rules);
    F_PlanoContasConsolidado = new TF_ApuracaoContabilPlanoContasConsolidado(tela, *m_rules);

    const auto liga = [this](QToolButton* b, void (ConsolidationPage::*f)()) {
        connect(b, &QToolButton::clicked, this, [this, f] { framework::guarded([this, f] { (this->*f)(); }); });
    };
    liga(btnAdicionaEmpresa, &ConsolidationPage::btnAdicionaEmpresaClick);
    liga(btnModificaEmpresa, &ConsolidationPage::btnModificaEmpresaClick);
    liga(btnExcluiEmpresa, &ConsolidationPage::btnExcluiEmpresaClick);
    liga(btnPlanoContas, &ConsolidationPage::btnPlanoContasClick);
    connect(ckEscrituracaoConsolidada, &QCheckBox::clicked, this,
            [this] { framework::guarded([this] { ckEscrituracaoConsolidadaClick(); }); });
    connect(grdEmpresas, &QTableWidget::cellDoubleClicked, this,
            [this] { framework::guarded([this] { btnModificaEmpresaClick(); }); });
    connect(grdPlanoContas, &QTableWidget::cellDoubleClicked, this,
            [this] { framework::guarded([this] { btnPlanoContasClick(); }); });
    connect(grdPlanoContas, &QTableWidget::currentCellChanged, this, [this] { regraPlano(); });
    menuDaGrade(grdEmpresas, {{"Adiciona1", QStringLiteral("&Adiciona"), QKeySequence(Qt::Key_Insert), btnAdicionaEmpresa},
                              {"Modifica1", QStringLiteral("&Modifica"), QKeySequence(Qt::Key_Return), btnModificaEmpresa},
                              {"Exclui1", QStringLiteral("&Exclui"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
                               btnExcluiEmpresa}});
    // The chart's only entry starts the chart action, as its button and a double click do.
    menuDaGrade(grdPlanoContas, {{"Modifica1", QStringLiteral("&Modifica"), QKeySequence(Qt::Key_Return), btnPlanoContas}});
    connect(tela->PageControl2, &QTabWidget::currentChanged, this, [this](int i) {
        if (m_tela->PageControl2->widget(i) == this) framework::guarded([this] { PaginaEntrou(); });
    });
}

ConsolidationPage::~ConsolidationPage() = default;

ApuracaoConsolidada ConsolidationPage::apuracao() const
{
    db::Dataset* t = m_tela->MainTable;
    return {t->fieldByName(kId).asInteger(), t->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger(),
            t->fieldByName(QStringLiteral("DATA_INICIAL")).asDate(), t->fieldByName(QStringLiteral("DATA_FINAL")).asDate()};
}

bool ConsolidationPage::consolidada() const
{
    return m_tela->MainTable && m_tela->MainTable->isActive()
           && m_tela->MainTable->fieldByName(kConsolidada).asInteger() == 1;
}

void ConsolidationPage::abre()
{
    const ApuracaoConsolidada a = apuracao();
    m_empresas = m_rules->empresasConsolidadas(a.id);
    grdEmpresas->setRowCount(int(m_empresas.size()));
    for (int i = 0; i < int(m_empresas.size()); ++i) {
        const EmpresaConsolidada& e = m_empresas[size_t(i)];
        celula(grdEmpresas, i, 0, QString::number(e.codigoEmpresa), Qt::AlignRight);
        celula(grdEmpresas, i, 1, e.razaoSocial);
        celula(grdEmpresas, i, 2, e.cgc);
        celula(grdEmpresas, i, 3, mostraData(e.inicio));
        celula(grdEmpresas, i, 4, mostraData(e.fim));
        celula(grdEmpresas, i, 5, formata(e.participacao, kFormatoPercentual), Qt::AlignRight);
        celula(grdEmpresas, i, 6, formata(e.percentual, kFormatoPercentual), Qt::AlignRight);
    }
    framework::fitColumns(grdEmpresas);
    if (!m_empresas.empty()) grdEmpresas->setCurrentCell(0, 0);

    const int antes = grdPlanoContas->currentRow();
    m_plano = m_rules->planoConsolidado(a);
    grdPlanoContas->setRowCount(int(m_plano.size()));
    for (int i = 0; i < int(m_plano.size()); ++i) {
        const LinhaPlanoConsolidado& l = m_plano[size_t(i)];
        celula(grdPlanoContas, i, 0, QString::number(l.conta), Qt::AlignRight);
        celula(grdPlanoContas, i, 1, l.classificacao);
        celula(grdPlanoContas, i, 2, l.descricaoConta);
        celula(grdPlanoContas, i, 3, l.mapeamento ? QString::number(*l.mapeamento) : QString(), Qt::AlignRight);
        // The mapping is drawn black when complete, bold red when a company is missing.
        QTableWidgetItem* m = grdPlanoContas->item(i, 3);
        if (l.situacao != QLatin1String("C")) {
            QFont negrito = m->font();
            negrito.setBold(true);
            m->setFont(negrito);
            m->setForeground(Qt::red);
        } else {
            m->setForeground(Qt::black);
        }
        celula(grdPlanoContas, i, 4, db::formatNumber(l.eliminadoD, kFormatoPercentual), Qt::AlignRight);
        celula(grdPlanoContas, i, 5, db::formatNumber(l.eliminadoC, kFormatoPercentual), Qt::AlignRight);
    }
    framework::fitColumns(grdPlanoContas);
    if (!m_plano.empty()) grdPlanoContas->setCurrentCell(qBound(0, antes, int(m_plano.size()) - 1), 0);
    m_aberta = true;
}

void ConsolidationPage::fecha()
{
    grdEmpresas->setRowCount(0);
    grdPlanoContas->setRowCount(0);
    m_empresas.clear();
    m_plano.clear();
    m_aberta = false;
}

void ConsolidationPage::ativaBotoes(bool ligados)
{
    for (QToolButton* b : {btnAdicionaEmpresa, btnModificaEmpresa, btnExcluiEmpresa}) b->setEnabled(ligados);
    // Modifica also shows a closed closing's company, read-only.
    btnModificaEmpresa->setEnabled(m_aberta && !m_empresas.empty());
    regraPlano();
}

void ConsolidationPage::regraPlano()
{
    const int r = grdPlanoContas->currentRow();
    const bool folha = r >= 0 && r < int(m_plano.size()) && m_plano[size_t(r)].possuiFilhos == 0;
    btnPlanoContas->setEnabled(consolidada() && m_aberta && m_editavel && folha);
}

void ConsolidationPage::FormShow()
{
    MontaCnpjConsolidados();
    if (!consolidada()) {
        fecha();
        ativaBotoes(false);
        return;
    }
    abre();
    AtivaDesativaCampos(!m_tela->apFechada && m_tela->podeAlterar());
}

void ConsolidationPage::AtivaDesativaCampos(bool aberta)
{
    m_editavel = aberta;
    ckEscrituracaoConsolidada->setEnabled(aberta);
    if (!consolidada()) {
        ativaBotoes(false);
        return;
    }
    btnAdicionaEmpresa->setEnabled(aberta);
    btnExcluiEmpresa->setEnabled(aberta && !m_empresas.empty());
    btnModificaEmpresa->setEnabled(m_aberta && !m_empresas.empty());
    regraPlano();
}

void ConsolidationPage::MontaCnpjConsolidados()
{
    const qint64 empresa = m_tela->MainTable ? m_tela->MainTable->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asInteger() : 0;
    const QStringList filiais = m_rules->cnpjsFiliais(empresa);
    gbCnpjConsolidados->setVisible(filiais.size() > 1);
    lblCnpjMatriz->setText(m_tela->lista()->empresaAtual().cgc);
    mmFiliais->setPlainText(filiais.size() > 1 ? filiais.join(QStringLiteral(", ")) : QString());
}

void ConsolidationPage::ckEscrituracaoConsolidadaClick()
{
    db::Dataset* t = m_tela->MainTable;
    if (!t || !m_tela->isVisible()) return;
    // The closing is saved with the switch, and its rows are prepared in the same
    // transaction (they belong to a stored closing): a consolidated closing always has
    // them.
    if (t->isEditing()) {
        db::Field& chave = t->fieldByName(kConsolidada);
        const int clicado = chave.asInteger();
        // The value before the click: the stored one (a new closing has none stored yet).
        const QVariant antes = t->state() == db::Dataset::State::Insert ? QVariant(clicado == 1 ? 0 : 1) : chave.oldValue();
        try {
            m_tela->gravaCom([this] {
                if (consolidada()) m_rules->preparaConsolidacao(apuracao());
            });
        } catch (...) {
            // A refused save leaves the switch as it was: ticked, it would show a
            // consolidation whose rows were never prepared. The other typed values stay
            // for the user to correct.
            if (t->isEditing() && chave.asInteger() == clicado) chave.setValue(antes);
            throw;
        }
        m_tela->Altera();
    }
    if (!consolidada()) {
        fecha();
        ativaBotoes(false);
        return;
    }
    abre();
    AtivaDesativaCampos(!m_tela->apFechada && m_tela->podeAlterar());
}

void ConsolidationPage::PaginaEntrou()
{
    db::Dataset* t = m_tela->MainTable;
    if (!t || !t->isActive() || t->state() != db::Dataset::State::Insert || !consolidada()) return;
    // A new closing that inherited the switch: stored, with the previous closing's
    // companies and mapping in the same transaction (herdaNaGravacao).
    m_tela->Grava();
    m_tela->Altera();
    abre();
    AtivaDesativaCampos(!m_tela->apFechada && m_tela->podeAlterar());
}

void ConsolidationPage::herdaNaGravacao()
{
    const qint64 anterior = m_tela->lista()->v_ultima_apuracao;
    if (!consolidada() || anterior == 0 || !m_rules->consolidada(anterior)) return;
    m_rules->carregaDaAnterior(anterior, apuracao());
}

void ConsolidationPage::btnAdicionaEmpresaClick()
{
    if (!btnAdicionaEmpresa->isEnabled()) return;
    if (F_EmpresaConsolidada->NovoRegistro(apuracao())) abre();
    AtivaDesativaCampos(!m_tela->apFechada && m_tela->podeAlterar());
}

void ConsolidationPage::btnModificaEmpresaClick()
{
    const int r = grdEmpresas->currentRow();
    if (!btnModificaEmpresa->isEnabled() || r < 0 || r >= int(m_empresas.size())) return;
    const bool leitura = !btnAdicionaEmpresa->isEnabled();
    if (F_EmpresaConsolidada->AlteraRegistro(apuracao(), m_empresas[size_t(r)], leitura)) abre();
}

void ConsolidationPage::btnExcluiEmpresaClick()
{
    const int r = grdEmpresas->currentRow();
    if (!btnExcluiEmpresa->isEnabled() || r < 0 || r >= int(m_empresas.size())) return;
    const EmpresaConsolidada e = m_empresas[size_t(r)];
    // The mappings and eliminated values go with the company, after the user saw them named.
    QString pergunta = m_rules->perguntaExclusaoEmpresa(apuracao().id, e);
    if (pergunta.isEmpty()) pergunta = QStringLiteral("Deseja excluir registro?");
    if (!framework::Prompter::current().confirm(this, pergunta)) return;
    m_rules->excluiEmpresa(apuracao().id, e);
    abre();
    AtivaDesativaCampos(!m_tela->apFechada && m_tela->podeAlterar());
}

void ConsolidationPage::btnPlanoContasClick()
{
    const int r = grdPlanoContas->currentRow();
    if (!btnPlanoContas->isEnabled() || r < 0 || r >= int(m_plano.size())) return;
    F_PlanoContasConsolidado->mostra(apuracao(), m_plano[size_t(r)], !m_editavel);
    abre();
    grdPlanoContas->setCurrentCell(r, 0);
    regraPlano();
}

} // namespace closing
