/*
 * Shows the tax books of one accounting closing in three tabs, LALUR, LACS and L210, and lets the
 * user edit, copy and recalculate them. The closing comes from the host through the callbacks in
 * m_link, and its stored state is read afresh from the database for nearly every action, so the
 * page keeps no copy of it. The host calls entra() for each closing; that leads to prepara(),
 * which saves pending changes, has the missing periods of the open book created and then fills the
 * grids. Two flags, m_entrando and m_preenchendo, keep signals raised by the page's own changes
 * from being taken for user actions. After an edit the affected grid is loaded again, also when
 * the edit failed.
 */
#include "paginairpjcsll.h"

#include "dialogkit.h"
#include "copydialogs.h"
#include "linedialogs.h"
#include "partbdialogs.h"

#include "taxbooks/parta.h"
#include "taxbooks/partb.h"
#include "taxbooks/totals.h"

#include "db/dataset.h"
#include "db/error.h"
#include "db/query.h"
#include "framework/prompter.h"
#include "framework/routines.h"
#include "framework/services.h"
#include "hostdb/routines.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace taxbooks::ui {

namespace {

const QString kTitulo = QStringLiteral("Apuração Contábil");
const QString kL210 = QStringLiteral("L210 - Informativo da Composição de Custos");
// Item data roles of the grids: kId holds the database id of the row, kKind the kind of the line.
// Handlers read the row's identity from these and not from the visible text.
constexpr int kId = Qt::UserRole;
constexpr int kKind = Qt::UserRole + 1;

// The grid starts without rows and refuses typing. preenche() later turns the edit triggers on for
// the L210 grid alone, and only while the closing can be changed.
QTableWidget* grade(const QString& nome, const QStringList& colunas)
{
    auto* g = new QTableWidget(0, int(colunas.size()));
    g->setObjectName(nome);
    g->setHorizontalHeaderLabels(colunas);
    g->verticalHeader()->hide();
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->horizontalHeader()->setStretchLastSection(false);
    return g;
}

QToolButton* botao(const QString& nome, const QString& texto, const QString& dica)
{
    auto* b = new QToolButton;
    b->setObjectName(nome);
    b->setText(texto);
    b->setToolTip(dica);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

} // namespace

// Builds the widgets and connections but reads no closing; the grids stay empty until entra()
// runs. The tab order set here matters: tipoTributo(), prepara(), recalcula() and mostraSituacao()
// rely on index 0 being LALUR, 1 LACS and 2 L210.
PaginaIrpjCsll::PaginaIrpjCsll(ClosingLink link, QWidget* parent) : QWidget(parent), m_link(std::move(link))
{
    setObjectName(QStringLiteral("tsIrpjCsll"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(2, 2, 2, 2);
    auto* topo = new QHBoxLayout;
    B_Recalcular = botao(QStringLiteral("B_Recalcular"), QStringLiteral("Recalcular"),
                         QStringLiteral("Recalcular os totais do LALUR, do LACS e do L210 de todos os períodos da apuração"));
    lblSituacao = new QLabel(this);
    lblSituacao->setObjectName(QStringLiteral("lblSituacao"));
    lblSituacao->setWordWrap(true);
    lblSituacao->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblSituacao->setMinimumHeight(lblSituacao->fontMetrics().lineSpacing() * 3 + 4);  // the result and the notice, wrapped
    topo->addWidget(B_Recalcular, 0, Qt::AlignTop);
    topo->addWidget(lblSituacao, 1);
    l->addLayout(topo);
    connect(B_Recalcular, &QToolButton::clicked, this, [this] { framework::guarded([this] { recalcula(); }); });
    PageControlLivros = new QTabWidget(this);
    PageControlLivros->setObjectName(QStringLiteral("PageControlLivros"));
    l->addWidget(PageControlLivros);
    // criaLivro() stores the widgets it creates in the members whose addresses are passed here, so
    // both books share one layout and one set of handlers, told apart by the Book argument.
    PageControlLivros->addTab(criaLivro(Book::Lalur, &PageControlLalur, &TrimestresM300, GridM300, &GridM010Lalur,
                                        &B_AlteraM300, &B_CopiarM300, &B_NovoM010Lalur, &B_AlteraM010Lalur, &B_ExcluiM010Lalur),
                              QStringLiteral("LALUR"));
    PageControlLivros->addTab(criaLivro(Book::Lacs, &PageControlLacs, &TrimestresM350, GridM350, &GridM010Lacs,
                                        &B_AlteraM350, &B_CopiarM350, &B_NovoM010Lacs, &B_AlteraM010Lacs, &B_ExcluiM010Lacs),
                              QStringLiteral("LACS"));

    auto* l210 = new QWidget;
    l210->setObjectName(QStringLiteral("tsL210"));
    auto* ll = new QVBoxLayout(l210);
    // Unlike the other two books, L210 has a single grid below the tab bar. Its quarter tabs hold
    // empty pages, and choosing one loads that quarter into the same grid.
    TrimestresL210 = new QTabWidget;
    TrimestresL210->setObjectName(QStringLiteral("TrimestresL210"));
    TrimestresL210->setDocumentMode(true);
    auto* barraL210 = new QHBoxLayout;
    B_CopiarL210 = botao(QStringLiteral("B_CopiarL210"), QStringLiteral("Copiar"),
                         QStringLiteral("Copiar parametrização do L210 e Registros Filhos"));
    barraL210->addWidget(B_CopiarL210);
    barraL210->addStretch();
    ll->addLayout(barraL210);
    GridL210 = grade(QStringLiteral("GridL210"), {QStringLiteral("Código"), QStringLiteral("Descrição"), QStringLiteral("Valor")});
    ll->addWidget(TrimestresL210);
    ll->addWidget(GridL210, 1);
    PageControlLivros->addTab(l210, kL210);

    // Connected after the tabs were added, so building the page does not trigger it. While entra()
    // moves the tabs back to the first one the handler does nothing, because entra() calls
    // prepara() itself, once, at the end.
    connect(PageControlLivros, &QTabWidget::currentChanged, this, [this] {
        if (!m_entrando) framework::guarded([this] {
            prepara();
            mostraSituacao();
        });
    });
    connect(B_CopiarL210, &QToolButton::clicked, this, [this] { framework::guarded([this] { copia(Book::L210); }); });
    // Rebuilding the tabs in MontaAbasL210() changes the current index several times; without the
    // flag each step would load the grid.
    connect(TrimestresL210, &QTabWidget::currentChanged, this, [this](int i) {
        if (!m_preenchendo) framework::guarded([this, i] { AbreMovimentosL210(i); });
    });
    // itemChanged is raised for cells filled by code as well as for cells typed by the user.
    // m_preenchendo tells them apart; without it, filling the grid would write every loaded value
    // back to the database.
    connect(GridL210, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!m_preenchendo) framework::guarded([this, item] { alteraL210(item); });
    });
}

// Builds the page of LALUR or LACS: a tab with the part B accounts and a tab with the part A
// lines. The pointer parameters are outputs, and each must be assigned before the connections
// below use it. The returned widget has no parent yet; addTab() in the constructor takes it over.
QWidget* PaginaIrpjCsll::criaLivro(Book book, QTabWidget** interno, QTabWidget** trimestres,
                                   std::array<QTableWidget*, 4>& grids, QTableWidget** m010, QToolButton** altera,
                                   QToolButton** copiar, QToolButton** novoM010, QToolButton** alteraM010,
                                   QToolButton** exclui)
{
    const bool lalur = book == Book::Lalur;
    const QString sufixo = lalur ? QStringLiteral("Lalur") : QStringLiteral("Lacs");
    const QString registro = lalur ? QStringLiteral("M300") : QStringLiteral("M350");
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("ts") + sufixo);
    auto* l = new QVBoxLayout(w);
    *interno = new QTabWidget;
    (*interno)->setObjectName(QStringLiteral("PageControl") + sufixo);
    l->addWidget(*interno);

    // Part B accounts.
    auto* contas = new QWidget;
    auto* cl = new QVBoxLayout(contas);
    auto* barra = new QHBoxLayout;
    *novoM010 = botao(QStringLiteral("B_NovoM010") + sufixo, QStringLiteral("Novo"), QStringLiteral("Nova conta da parte B"));
    *alteraM010 = botao(QStringLiteral("B_AlteraM010") + sufixo, QStringLiteral("Alterar"), QStringLiteral("Alterar a conta da parte B"));
    *exclui = botao(QStringLiteral("B_ExcluiM010") + sufixo, QStringLiteral("Excluir"), QStringLiteral("Excluir a conta da parte B"));
    barra->addWidget(*novoM010);
    barra->addWidget(*alteraM010);
    barra->addWidget(*exclui);
    barra->addStretch();
    cl->addLayout(barra);
    *m010 = grade(QStringLiteral("GridM010") + sufixo,
                  {lalur ? QStringLiteral("Código Conta no e-Lalur") : QStringLiteral("Código Conta no e-Lacs"),
                   QStringLiteral("Descrição"), QStringLiteral("Data Criação"), QStringLiteral("Código Parte B"),
                   QStringLiteral("Descrição"), QStringLiteral("Saldo Inicial"), QStringLiteral("D/C")});
    cl->addWidget(*m010, 1);
    (*interno)->addTab(contas, lalur ? QStringLiteral("M010 - Identificação da Conta na parte B do e-Lalur")
                                     : QStringLiteral("M010 - Identificação da Conta na Parte B do e-Lacs"));
    QTableWidget* gridM010 = *m010;
    connect(*exclui, &QToolButton::clicked, this, [this, gridM010] { framework::guarded([this, gridM010] { excluiM010(gridM010); }); });
    // The parameters novoM010 and alteraM010 hide the methods of the same names, so the lambdas
    // must call these through this->.
    connect(*novoM010, &QToolButton::clicked, this, [this, book] { framework::guarded([this, book] { this->novoM010(book); }); });
    connect(*alteraM010, &QToolButton::clicked, this, [this, book] { framework::guarded([this, book] { this->alteraM010(book); }); });
    // A double click follows the state of the button, so it cannot open the dialog when
    // ativaBotoes() has disabled the change.
    connect(gridM010, &QTableWidget::cellDoubleClicked, this, [this, book, botaoAltera = *alteraM010] {
        if (botaoAltera->isEnabled()) framework::guarded([this, book] { this->alteraM010(book); });
    });

    // Part A lines, one grid per period.
    auto* linhas = new QWidget;
    auto* ll = new QVBoxLayout(linhas);
    auto* barraLinhas = new QHBoxLayout;
    *altera = botao(QStringLiteral("B_Altera") + registro, QStringLiteral("Alterar Linha"), QStringLiteral("Alterar a linha"));
    barraLinhas->addWidget(*altera);
    *copiar = botao(QStringLiteral("B_Copiar") + registro, QStringLiteral("Copiar"),
                    QStringLiteral("Copiar parametrização do %1 e Registros Filhos").arg(registro));
    barraLinhas->addWidget(*copiar);
    barraLinhas->addStretch();
    ll->addLayout(barraLinhas);
    *trimestres = new QTabWidget;
    (*trimestres)->setObjectName(QStringLiteral("Trimestres") + registro);
    // Four grids exist whatever the closing is. For an annual closing abreTrimestres() uses the
    // first and hides the tabs of the other three.
    for (int i = 0; i < 4; ++i) {
        grids[std::size_t(i)] = grade(QStringLiteral("Grid%1_%2").arg(registro).arg(i + 1),
                                      {QStringLiteral("Código"), QStringLiteral("Descrição"), QStringLiteral("Valor")});
        (*trimestres)->addTab(grids[std::size_t(i)], QStringLiteral("%1º Trimestre").arg(i + 1));
        QTableWidget* g = grids[std::size_t(i)];
        // Whether the line can be changed depends on the selected row, so the buttons are worked
        // out again on each selection. This handler also runs while preenche() fills the grid,
        // since m_preenchendo does not hold it back.
        connect(g, &QTableWidget::itemSelectionChanged, this, [this] { ativaBotoes(); });
        connect(g, &QTableWidget::cellDoubleClicked, this, [this, book, altera = *altera] {
            if (altera->isEnabled()) framework::guarded([this, book] { alteraLinha(book); });
        });
    }
    ll->addWidget(*trimestres, 1);
    (*interno)->addTab(linhas, lalur ? QStringLiteral("M300 - Demonstração do Lucro Real")
                                     : QStringLiteral("M350 - Demonstração da Base de Cálculo da CSLL"));
    connect(*trimestres, &QTabWidget::currentChanged, this, [this] {
        ativaBotoes();
        if (!m_entrando) framework::guarded([this] { mostraSituacao(); });
    });
    connect(*altera, &QToolButton::clicked, this, [this, book] { framework::guarded([this, book] { alteraLinha(book); }); });
    connect(*copiar, &QToolButton::clicked, this, [this, book] { framework::guarded([this, book] { copia(book); }); });
    return w;
}

// Reads the closing as it is stored, not as the host's row shows it. The result is empty when
// there is no callback, no active row, no id, or an id that the table does not have yet. A caller
// that gets a value may therefore use m_link.apuracao() without checking it again.
std::optional<Closing> PaginaIrpjCsll::apuracao() const
{
    db::Dataset* row = m_link.apuracao ? m_link.apuracao() : nullptr;
    if (!row || !row->isActive()) return std::nullopt;
    const QVariant id = row->fieldByName(QStringLiteral("ID_APURACAO_CONTABIL")).value();
    if (id.isNull()) return std::nullopt;
    db::Query q(row->connection(),
                QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = :id"));
    q.bind("id", id);
    if (q.scalar().toLongLong() == 0) return std::nullopt;  // not saved yet
    return readClosing(row->connection(), id.toLongLong());
}

// The condition for writing to the books: the closing is stored, it is not closed, and the host
// grants the right to change. A host that sets no podeAlterar callback counts as granting it.
bool PaginaIrpjCsll::aberta() const
{
    const std::optional<Closing> a = apuracao();
    return a && !a->closed && (!m_link.podeAlterar || m_link.podeAlterar());
}

bool PaginaIrpjCsll::podeCopiar() const
{
    // A copy writes only into its destination, which must be open (the dialog checks it):
    // last year's closed books are carried forward without reopening them.
    return apuracao().has_value() && (!m_link.podeAlterar || m_link.podeAlterar());
}

// The position in the result matches the tab index: an annual closing gives one period at position
// 0, a quarterly one gives four at 0 to 3. Without a stored closing the result is empty, and
// callers must check the size before indexing.
std::vector<Period> PaginaIrpjCsll::periodos() const
{
    const std::optional<Closing> a = apuracao();
    if (!a) return {};
    if (!a->quarterly) return {a->whole()};
    std::vector<Period> out;
    for (int i = 0; i < 4; ++i) out.push_back(calendarQuarter(a->start, i));
    return out;
}

// The tax code that selects part B accounts in abreM010(): "I" for LALUR and "C" for LACS. L210
// has no such accounts and gets an empty string.
QString PaginaIrpjCsll::tipoTributo() const
{
    switch (PageControlLivros->currentIndex()) {
    case 0: return QStringLiteral("I");
    case 1: return QStringLiteral("C");
    default: return {};
    }
}

void PaginaIrpjCsll::entra()
{
    m_ultimoRecalculo.clear();  // the page serves one closing after another
    // With the flag set, moving the tabs loads nothing, so the closing is prepared once by the
    // call at the end and not once for each tab that moves.
    m_entrando = true;
    PageControlLivros->setCurrentIndex(0);
    PageControlLalur->setCurrentIndex(0);
    PageControlLacs->setCurrentIndex(0);
    TrimestresM300->setCurrentIndex(0);
    TrimestresM350->setCurrentIndex(0);
    m_entrando = false;
    prepara();
}

// Brings the open book up to date and shows it. The order counts: save first, then read the stored
// closing, then let prepareBook() add periods, and only then fill the grids, which would otherwise
// miss the new rows.
void PaginaIrpjCsll::prepara()
{
    db::Dataset* row = m_link.apuracao ? m_link.apuracao() : nullptr;
    if (!row || !row->isActive()) return;
    // The host's procedures find only a stored closing: a new closing and pending changes
    // are saved first; a closing shown as it is stored is only read.
    const bool pendente = row->state() == db::Dataset::State::Insert || (row->isEditing() && row->isModified());
    if (pendente && m_link.grava && (!m_link.podeAlterar || m_link.podeAlterar())) m_link.grava();
    // Read after the save, so that a new closing is found here. If it is still not stored, for
    // instance because the user may not change it, nothing is shown or prepared.
    const std::optional<Closing> a = apuracao();
    if (!a) return;
    db::Connection& c = row->connection();
    const int livro = PageControlLivros->currentIndex();
    const Book book = livro == 0 ? Book::Lalur : livro == 1 ? Book::Lacs : Book::L210;
    // Every time a book is opened: the procedures add the periods it lacks (a book a copy
    // started with one quarter, a period that changed) and leave the stored rows alone.
    if (!a->closed && (!m_link.podeAlterar || m_link.podeAlterar())) {
        hostdb::Routines& routines = framework::routines(c);
        prepareBook(c, routines, *a, book);
    }
    if (book == Book::L210) {
        MontaAbasL210();
    } else {
        abreM010(book == Book::Lalur ? GridM010Lalur : GridM010Lacs, tipoTributo());
        abreTrimestres(book);
    }
}

void PaginaIrpjCsll::AbreTrimestresLalur() { abreTrimestres(Book::Lalur); }
void PaginaIrpjCsll::AbreTrimestresLacs() { abreTrimestres(Book::Lacs); }

void PaginaIrpjCsll::abreTrimestres(Book book)
{
    QTabWidget* abas = book == Book::Lalur ? TrimestresM300 : TrimestresM350;
    std::array<QTableWidget*, 4>& grids = book == Book::Lalur ? GridM300 : GridM350;
    const std::optional<Closing> a = apuracao();
    const bool trimestral = a && a->quarterly;
    // An annual closing reuses the first tab under another title, so index 0 stays the right
    // position in periodos() for both kinds of closing.
    abas->setTabText(0, trimestral ? QStringLiteral("1º Trimestre") : QStringLiteral("Anual"));
    for (int i = 1; i < 4; ++i) abas->setTabVisible(i, trimestral);
    const std::vector<Period> ps = periodos();
    // Grids beyond the periods are emptied, so no lines of the closing shown before remain. With
    // an annual closing these are positions 1 to 3; without a stored closing, all four.
    for (std::size_t i = 0; i < 4; ++i) {
        if (i < ps.size()) preenche(grids[i], book, ps[i]);
        else grids[i]->setRowCount(0);
    }
    ativaBotoes();
    mostraSituacao();
}

void PaginaIrpjCsll::recalcula()
{
    db::Dataset* row = m_link.apuracao ? m_link.apuracao() : nullptr;
    // aberta() is also false for a closing not stored yet, so a new one must be saved, as
    // prepara() does, before it can be recalculated.
    if (!row || !row->isActive() || !aberta()) return;
    // The books are read from the stored closing: pending changes are saved first.
    if (row->isEditing() && m_link.grava) m_link.grava();
    const std::optional<Closing> a = apuracao();
    if (!a) return;
    db::Connection& c = row->connection();
    RecalculationReport r;
    // A failure drops the message of the previous run, which would no longer describe the books,
    // loads the grids again and passes the exception on to the caller.
    try {
        r = prepareAndRecalculate(c, framework::routines(c), a->id);
    } catch (...) {
        m_ultimoRecalculo.clear();
        prepara();  // the grids show what is stored
        throw;
    }
    // The count picks the wording: 1 gives the singular text, while 0 or 12 give "0 linhas
    // alteradas" or "12 linhas alteradas".
    m_ultimoRecalculo = r.linesWritten == 1
                            ? QStringLiteral("LALUR, LACS e L210 recalculados: 1 linha alterada.")
                            : QStringLiteral("LALUR, LACS e L210 recalculados: %1 linhas alteradas.").arg(r.linesWritten);
    abreTrimestres(Book::Lalur);
    abreTrimestres(Book::Lacs);
    // L210 is rebuilt here only while its tab is shown; otherwise choosing that tab later runs
    // prepara(), which builds it then.
    if (PageControlLivros->currentIndex() == 2) MontaAbasL210();
    abreM010(GridM010Lalur, QStringLiteral("I"));
    abreM010(GridM010Lacs, QStringLiteral("C"));
    mostraSituacao();
}

// Joins up to two messages: the result of the last recalculation and the notice for the period on
// screen. The notice belongs to the LALUR and LACS tabs, so on L210 only the first can appear.
// With neither, the label is cleared.
void PaginaIrpjCsll::mostraSituacao()
{
    QStringList linhas;
    if (!m_ultimoRecalculo.isEmpty()) linhas << m_ultimoRecalculo;
    const std::optional<Closing> a = apuracao();
    const int livro = PageControlLivros->currentIndex();
    if (a && livro <= 1) {
        const std::vector<Period> ps = periodos();
        const int i = (livro == 0 ? TrimestresM300 : TrimestresM350)->currentIndex();
        // The tab widget has four tabs even when three are hidden, so the index is checked against
        // the periods that exist: one for an annual closing, none without a stored closing.
        if (i >= 0 && i < int(ps.size())) {
            const QString aviso = balanceLinesNotice(m_link.apuracao()->connection(), a->id, ps[std::size_t(i)]);
            if (!aviso.isEmpty()) linhas << aviso;
        }
    }
    lblSituacao->setText(linhas.join(u'\n'));
}

void PaginaIrpjCsll::MontaAbasL210()
{
    const std::optional<Closing> a = apuracao();
    // Removing and adding tabs raises currentChanged; the flag holds back the loading until the
    // tab set is complete.
    m_preenchendo = true;
    while (TrimestresL210->count() > 0) TrimestresL210->removeTab(0);
    if (a && a->quarterly) {
        const std::vector<Period> ps = storedPeriods(m_link.apuracao()->connection(), Book::L210, a->id);
        for (std::size_t i = 0; i < ps.size(); ++i)
            TrimestresL210->addTab(new QWidget, QStringLiteral("%1º Trimestre").arg(i + 1));
    }
    TrimestresL210->setVisible(a && a->quarterly);
    m_preenchendo = false;
    if (TrimestresL210->count() > 0) TrimestresL210->setCurrentIndex(0);
    // The signals were held back, so the grid is loaded explicitly: the first quarter for a
    // quarterly closing, or -1, meaning the whole period, for an annual one.
    AbreMovimentosL210(a && a->quarterly ? 0 : -1);
    ativaBotoes();
}

// An index from 0 to 3 chooses a calendar quarter, so 2 loads the third; any other value, such as
// -1 when there are no tabs, chooses the whole period of the closing.
void PaginaIrpjCsll::AbreMovimentosL210(int indice)
{
    const std::optional<Closing> a = apuracao();
    if (!a) {
        GridL210->setRowCount(0);
        return;
    }
    const Period p = indice >= 0 && indice <= 3 ? calendarQuarter(a->start, indice) : a->whole();
    preenche(GridL210, Book::L210, p);
}

// Replaces the rows of a grid with the stored lines of one period. All three books use it; only
// L210 can get cells to type in, since LALUR and LACS lines are changed through their dialogs.
void PaginaIrpjCsll::preenche(QTableWidget* grid, Book book, const Period& p)
{
    const std::optional<Closing> a = apuracao();
    m_preenchendo = true;
    // Remembered before the rows are removed, because emptying the grid loses the current row.
    const int atual = grid->currentRow();
    grid->setRowCount(0);
    if (a) {
        const std::vector<GridLine> linhas = periodLines(m_link.apuracao()->connection(), book, a->id, p);
        const bool editavel = book == Book::L210 && aberta();
        grid->setRowCount(int(linhas.size()));
        for (int r = 0; r < int(linhas.size()); ++r) {
            const GridLine& l = linhas[std::size_t(r)];
            // What makes a line bold differs by book: L210 looks at the kind, LALUR and LACS at
            // the role.
            const bool negrito = book == Book::L210 ? l.kind == QLatin1String("R")
                                                     : l.role == QLatin1String("R") || l.role == QLatin1String("L");
            const QStringList textos{l.codigo, l.descricao, valorTexto(l.valor)};
            for (int col = 0; col < 3; ++col) {
                auto* item = new QTableWidgetItem(textos[col]);
                // Id and kind go on all three columns because handlers read different ones:
                // alteraL210() takes the id from the value cell, alteraLinha() and ativaBotoes()
                // read column 0.
                item->setData(kId, l.id);
                item->setData(kKind, l.kind);
                Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
                if (col == 2) {
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                    // Typing needs both this flag on the cell and the edit triggers set on the
                    // grid below. Lines of a kind other than "E" keep the cell read-only even in
                    // an open closing.
                    if (editavel && l.kind == QLatin1String("E")) {
                        flags |= Qt::ItemIsEditable;
                        item->setBackground(palette().toolTipBase());
                    }
                }
                item->setFlags(flags);
                if (negrito) {
                    QFont f = item->font();
                    f.setBold(true);
                    item->setFont(f);
                }
                grid->setItem(r, col, item);
            }
        }
        grid->setEditTriggers(editavel ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                           | QAbstractItemView::AnyKeyPressed
                                       : QAbstractItemView::NoEditTriggers);
    }
    grid->resizeColumnToContents(0);
    grid->setColumnWidth(1, 520);
    grid->setColumnWidth(2, 140);
    // Returns to the former row as far as it still exists: row 9 in a grid that now has 4 rows
    // becomes 3, and -1 from an empty grid becomes 0. This must follow the filling, because the
    // selection handler reads the item in column 0 of the current row.
    if (grid->rowCount() > 0) grid->setCurrentCell(std::clamp(atual, 0, grid->rowCount() - 1), 0);
    m_preenchendo = false;
}

void PaginaIrpjCsll::abreM010(QTableWidget* grid, const QString& tributo)
{
    const std::optional<Closing> a = apuracao();
    grid->setRowCount(0);
    if (a) {
        // The LEFT JOIN keeps accounts without an entry in the RFB table; they appear with those
        // two columns blank. The first column of the query is not shown but stored as the id of
        // the row.
        db::Query q(m_link.apuracao()->connection(),
                    QStringList{
                        "SELECT P.ID_LALUR_CONTAS_PARTEB, P.CODIGO_CONTA, P.DESCRICAO, P.DATA_CRIACAO, R.CODIGO_TABELA_RFB,",
                        "       R.DESCRICAO, P.SALDO_INICIAL, P.TIPO",
                        "  FROM KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB P",
                        "  LEFT JOIN KORVO_FIS.APURACAO_LALUR_TABELA_RFB R",
                        "    ON R.ID_APURACAO_LALUR_TABELA_RFB = P.ID_APURACAO_LALUR_TABELA_RFB",
                        " WHERE P.ID_APURACAO_CONTABIL = :id AND P.TIPO_TRIBUTO = :tributo",
                        " ORDER BY P.DESCRICAO, P.ID_LALUR_CONTAS_PARTEB",
                    });
        q.bind("id", a->id).bind("tributo", tributo).open();
        while (q.next()) {
            const int r = grid->rowCount();
            grid->insertRow(r);
            const QStringList textos{q.text(1), q.text(2), q.date(3).toString(QStringLiteral("dd/MM/yyyy")), q.text(4),
                                     q.text(5), valorTexto(q.decimal(6)), q.text(7)};
            for (int col = 0; col < textos.size(); ++col) {
                auto* item = new QTableWidgetItem(textos[col]);
                item->setData(kId, q.integer(0));
                grid->setItem(r, col, item);
            }
        }
    }
    grid->resizeColumnsToContents();
    if (grid->rowCount() > 0) grid->setCurrentCell(0, 0);
    // The change and delete buttons depend on whether the grid has rows, so they are set again
    // after every load.
    ativaBotoes();
}

void PaginaIrpjCsll::ativaBotoes()
{
    const bool podeEscrever = aberta();
    // The line button needs the right to write, a current row and kind "E". Without a grid or a
    // current row r is -1, and the check stops before an item is read.
    const auto linhaEditavel = [&](QTabWidget* abas) {
        auto* g = qobject_cast<QTableWidget*>(abas->currentWidget());
        const int r = g ? g->currentRow() : -1;
        return podeEscrever && r >= 0 && g->item(r, 0)->data(kKind).toString() == QLatin1String("E");
    };
    B_AlteraM300->setEnabled(linhaEditavel(TrimestresM300));
    B_AlteraM350->setEnabled(linhaEditavel(TrimestresM350));
    B_Recalcular->setEnabled(podeEscrever);
    // Copying follows podeCopiar() and not aberta(), so these buttons stay enabled on a closed
    // closing.
    for (QToolButton* b : {B_CopiarM300, B_CopiarM350, B_CopiarL210}) b->setEnabled(podeCopiar());
    B_NovoM010Lalur->setEnabled(podeEscrever);
    B_NovoM010Lacs->setEnabled(podeEscrever);
    B_AlteraM010Lalur->setEnabled(podeEscrever && GridM010Lalur->rowCount() > 0);
    B_AlteraM010Lacs->setEnabled(podeEscrever && GridM010Lacs->rowCount() > 0);
    B_ExcluiM010Lalur->setEnabled(podeEscrever && GridM010Lalur->rowCount() > 0);
    B_ExcluiM010Lacs->setEnabled(podeEscrever && GridM010Lacs->rowCount() > 0);
}

void PaginaIrpjCsll::AlteraLinhaM300() { alteraLinha(Book::Lalur); }
void PaginaIrpjCsll::AlteraLinhaM350() { alteraLinha(Book::Lacs); }

void PaginaIrpjCsll::alteraLinha(Book book)
{
    QTabWidget* abas = book == Book::Lalur ? TrimestresM300 : TrimestresM350;
    auto* g = qobject_cast<QTableWidget*>(abas->currentWidget());
    if (!g || g->currentRow() < 0 || !aberta()) return;
    const qint64 linha = g->item(g->currentRow(), 0)->data(kId).toLongLong();
    db::Connection& c = m_link.apuracao()->connection();
    PartA partA(c);
    // The value before the dialog is kept to be compared with what is stored afterwards. The kind
    // is also taken from the database here, so a grid that is out of date cannot open a line of
    // another kind.
    const BookLine antes = partA.line(book, linha);
    if (antes.kind != QLatin1String("E")) return;
    // The dialog writes the line itself; whatever it left stored decides the
    // recalculation, also when it failed.
    try {
        // When the editaLinha callback is set it takes the place of the dialog; the recalculation
        // and the reload after it stay the same.
        if (editaLinha) {
            editaLinha(book, linha);
        } else {
            std::unique_ptr<TF_Lalur_DemonstracaoLucro_Detalhes> d;
            if (book == Book::Lalur) d = std::make_unique<TF_Lalur_DemonstracaoLucro_Detalhes>(this, c);
            else d = std::make_unique<TF_Lacs_DemonstracaoLucro_Detalhes>(this, c);
            d->AlteraRegistro(linha, abas->currentIndex());
        }
    } catch (...) {
        partA.recalculateIfChanged(book, linha, antes.valor);
        abreTrimestres(book);
        throw;
    }
    partA.recalculateIfChanged(book, linha, antes.valor);
    abreTrimestres(book);
}

void PaginaIrpjCsll::alteraL210(QTableWidgetItem* item)
{
    if (!item || item->column() != 2) return;
    // The id and the tab index are taken before anything is reloaded: AbreMovimentosL210() empties
    // the grid and deletes this item, so it must not be used after that call.
    const qint64 linha = item->data(kId).toLongLong();
    // An annual closing hides the quarter tabs, which gives -1 and so reloads the whole period.
    const int indice = TrimestresL210->isVisible() ? TrimestresL210->currentIndex() : -1;
    try {
        const QTableWidgetItem* titulo = item->tableWidget()->horizontalHeaderItem(item->column());
        Totals(m_link.apuracao()->connection())
            .alteraValorL210(linha, valorDigitado(item->text(), titulo ? titulo->text() : QString()));
    } catch (...) {
        AbreMovimentosL210(indice);  // the grid shows what is stored
        throw;
    }
    // After a successful write the grid is loaded again too, so the cell shows the stored value in
    // the format of valorTexto() and not the text as typed.
    AbreMovimentosL210(indice);
}

void PaginaIrpjCsll::excluiM010(QTableWidget* grid)
{
    if (grid->currentRow() < 0 || !aberta()) return;
    const qint64 id = grid->item(grid->currentRow(), 0)->data(kId).toLongLong();
    db::Connection& c = m_link.apuracao()->connection();
    // The check comes before the question, so the user is not asked to confirm a deletion that
    // would be refused. A refusal shows its own message and leaves the account as it is.
    if (const auto recusa = checkPartBDelete(c, id)) {
        framework::Prompter::current().message(this, recusa->message, framework::Icon::Warning, framework::Ok, kTitulo);
        return;
    }
    if (framework::Prompter::current().message(this, QStringLiteral("Confirma a exclusão do registro?"),
                                               framework::Icon::Confirmation, framework::Yes | framework::No, kTitulo)
        != framework::Yes)
        return;
    deletePartBAccount(c, id);
    // The grid tells which book it belongs to, and so which tax code to load again.
    abreM010(grid, grid == GridM010Lalur ? QStringLiteral("I") : QStringLiteral("C"));
}

void PaginaIrpjCsll::novoM010(Book book)
{
    const std::optional<Closing> a = apuracao();
    if (!a || !aberta()) return;
    TF_Lalur_IdentificacaoConta_Detalhes d(this, m_link.apuracao()->connection());
    const QString tributo = book == Book::Lalur ? QStringLiteral("I") : QStringLiteral("C");
    d.NovoRegistro(*a, tributo);
    // Loaded again whatever the dialog did, so a cancelled entry costs just one more query.
    abreM010(book == Book::Lalur ? GridM010Lalur : GridM010Lacs, tributo);
}

void PaginaIrpjCsll::copia(Book book)
{
    const std::optional<Closing> a = apuracao();
    if (!a || !podeCopiar()) return;
    db::Connection& c = m_link.apuracao()->connection();
    hostdb::Routines& routines = framework::routines(c);
    // The quarter on screen is handed to the dialog. For an annual closing the L210 tabs are empty
    // and their index is -1, which std::max turns into 0.
    const int trimestre = book == Book::Lalur  ? TrimestresM300->currentIndex()
                          : book == Book::Lacs ? TrimestresM350->currentIndex()
                                               : std::max(0, TrimestresL210->currentIndex());
    std::unique_ptr<TF_Copiar_Parametrizacao_M300> d;
    switch (book) {
    case Book::Lalur: d = std::make_unique<TF_Copiar_Parametrizacao_M300>(this, c, routines, *a, trimestre); break;
    case Book::Lacs: d = std::make_unique<TF_Copiar_Parametrizacao_M350>(this, c, routines, *a, trimestre); break;
    case Book::L210: d = std::make_unique<TF_Copiar_Parametrizacao_L210>(this, c, routines, *a, trimestre); break;
    }
    d->exec();
    // The books shown are read again, whatever the copies did.
    if (book == Book::L210) AbreMovimentosL210(TrimestresL210->isVisible() ? TrimestresL210->currentIndex() : -1);
    else abreTrimestres(book);
}

void PaginaIrpjCsll::alteraM010(Book book)
{
    QTableWidget* grid = book == Book::Lalur ? GridM010Lalur : GridM010Lacs;
    const std::optional<Closing> a = apuracao();
    if (!a || grid->currentRow() < 0 || !aberta()) return;
    db::Connection& c = m_link.apuracao()->connection();
    // The account is read from the database and not from the grid's text. If it no longer exists,
    // no dialog opens.
    const std::optional<PartBAccount> conta = readPartBAccount(c, grid->item(grid->currentRow(), 0)->data(kId).toLongLong());
    if (!conta) return;
    TF_Lalur_IdentificacaoConta_Detalhes d(this, c);
    d.AlteraRegistro(*a, *conta);
    abreM010(grid, book == Book::Lalur ? QStringLiteral("I") : QStringLiteral("C"));
}

} // namespace taxbooks::ui
