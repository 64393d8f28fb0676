#include "pesquisaglobal5.h"

#include "services.h"
#include "sqltext.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace framework {

TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal5"));
    setWindowTitle(QStringLiteral("Pesquisa "));
    resize(540, 438);

    DS_Query = new TDataSource(this, QStringLiteral("DS_Query"));

    const ToolBarPanels bar = makeToolBar(this);
    B_OK = addToolButton(bar, QStringLiteral("B_OK"), QStringLiteral("&OK"), QString(), 65, 26);
    B_Cancela = addToolButton(bar, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"), QString(), 65, 26);
    B_Localiza = addToolButton(bar, QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"),
                               QStringLiteral("Localiza um registro"), 65, 26);
    B_Tabela = addToolButton(bar, QStringLiteral("B_Tabela"), QStringLiteral("&Tabela"), QString(), 65, 26);
    B_Tabela->hide();
    connect(B_OK, &QToolButton::clicked, this, [this] { guarded([this] { B_OKClick(); }); });
    connect(B_Cancela, &QToolButton::clicked, this, [this] { guarded([this] { B_CancelaClick(); }); });
    connect(B_Localiza, &QToolButton::clicked, this, [this] { guarded([this] { B_LocalizaClick(); }); });

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(54);
    Word_Search = new QLineEdit(Panel1);
    Word_Search->setObjectName(QStringLiteral("Word_Search"));
    Word_Search->setFixedWidth(196);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems(sql::comparacoesPesquisa());
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel1);
    RadioMaiuscula->setObjectName(QStringLiteral("RadioMaiuscula"));
    RadioMaiuscula->setChecked(true);
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel1);
    RadioMinuscula->setObjectName(QStringLiteral("RadioMinuscula"));
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel1);
    RadioIdentico->setObjectName(QStringLiteral("RadioIdentico"));
    auto* linha1 = new QHBoxLayout;
    linha1->addWidget(Word_Search);
    linha1->addWidget(ComboBox1, 1);
    linha1->addWidget(ComboBox2);
    auto* linha2 = new QHBoxLayout;
    linha2->addWidget(RadioMaiuscula);
    linha2->addWidget(RadioMinuscula);
    linha2->addWidget(RadioIdentico);
    linha2->addStretch();
    auto* painel = new QVBoxLayout(Panel1);
    painel->setContentsMargins(6, 2, 6, 2);
    painel->setSpacing(2);
    painel->addLayout(linha1);
    painel->addLayout(linha2);
    connect(Word_Search, &QLineEdit::textChanged, this,
            [this](const QString& t) { B_Localiza->setEnabled(!t.isEmpty()); });

    // Localizar1 ("Localizar", Enter) is the search text's own menu: Enter there searches.
    auto* menuBusca = new QMenu(Word_Search);
    menuBusca->setObjectName(QStringLiteral("PopupMenuBusca"));
    Localizar1 = new QAction(QStringLiteral("Localizar"), this);
    Localizar1->setObjectName(QStringLiteral("Localizar1"));
    Localizar1->setShortcut(QKeySequence(Qt::Key_Return));
    Localizar1->setShortcutContext(Qt::WidgetShortcut);
    menuBusca->addAction(Localizar1);
    Word_Search->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Word_Search, &QWidget::customContextMenuRequested, this,
            [this, menuBusca](const QPoint& p) { menuBusca->popup(Word_Search->mapToGlobal(p)); });
    connect(Localizar1, &QAction::triggered, this, [this] { guarded([this] { B_LocalizaClick(); }); });

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setReadOnly(true);
    DBGrid1->setDataSource(DS_Query);
    DBGrid1->OnTitleClick = [this](int column) { DBGrid1TitleClick(column); };
    DBGrid1->OnDblClick = [this] { B_OKClick(); };

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Pesquisar1 = addMenuItem(this, PopupMenu1, QStringLiteral("Pesquisar1"), QStringLiteral("&Localizar"), QKeySequence(Qt::Key_F3));
    PopupMenu1->addSeparator();
    OK1 = new QAction(QStringLiteral("OK"), this);  // Enter: handled by the key preview (grid)
    OK1->setObjectName(QStringLiteral("OK1"));
    PopupMenu1->addAction(OK1);
    Cancela1 = addMenuItem(this, PopupMenu1, QStringLiteral("Cancela1"), QStringLiteral("Cancela"), QKeySequence(Qt::Key_Escape));
    connect(Pesquisar1, &QAction::triggered, this, [this] { guarded([this] { B_LocalizaClick(); }); });
    connect(OK1, &QAction::triggered, this, [this] { guarded([this] { B_OKClick(); }); });
    connect(Cancela1, &QAction::triggered, this, [this] { guarded([this] { B_CancelaClick(); }); });
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(p)); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar.Panel_ToolBar);
    layout->addWidget(Panel1);
    layout->addWidget(DBGrid1, 1);

    siLang_F_PesquisaGlobal5 = new TsiLang(this, QStringLiteral("siLang_F_PesquisaGlobal5"));
    TsiLang* t = siLang_F_PesquisaGlobal5;
    t->caption(this, QStringLiteral("Pesquisa "), QStringLiteral("Búsqueda "), QStringLiteral("Search "));
    t->caption(B_OK, QStringLiteral("&OK"), QStringLiteral("&OK"), QStringLiteral("&OK"));
    t->caption(B_Cancela, QStringLiteral("&Cancela"), QStringLiteral("&Cancela"), QStringLiteral("&Cancel"));
    t->caption(B_Localiza, QStringLiteral("&Localizar"), QStringLiteral("&Localizar"), QStringLiteral("&Locate"));
    t->hint(B_Localiza, QStringLiteral("Localiza um registro"), QStringLiteral("Localiza un registro"),
            QStringLiteral("Locate a record"));
    t->caption(RadioMaiuscula, QStringLiteral("&Maiúsculas"), QStringLiteral("&Mayúsculas"), QStringLiteral("&Upper case"));
    t->caption(RadioMinuscula, QStringLiteral("Mi&núsculas"), QStringLiteral("Mi&núsculas"), QStringLiteral("&Lower case"));
    t->caption(RadioIdentico, QStringLiteral("&Idêntico"), QStringLiteral("&Idéntico"), QStringLiteral("&Identical"));
    t->caption(Pesquisar1, QStringLiteral("&Localizar"), QStringLiteral("&Localizar"), QStringLiteral("&Locate"));
    t->caption(Cancela1, QStringLiteral("Cancela"), QStringLiteral("Cancela"), QStringLiteral("Cancel"));
    t->caption(Localizar1, QStringLiteral("Localizar"), QStringLiteral("Localizar"), QStringLiteral("Locate"));

    m_keyPreview = new KeyPreview(this, [this](QKeyEvent* e) {
        bool used = false;
        guarded([&] { used = FormKeyPress(e); });
        return used;
    });
}

TF_PesquisaGlobal5::~TF_PesquisaGlobal5()
{
    DS_Query->setDataSet(nullptr);
}

bool TF_PesquisaGlobal5::FormKeyPress(QKeyEvent* event)
{
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier;
    if (!enter) return false;
    QWidget* f = focusWidget();
    if (f == Word_Search) {
        // Search, then on to the grid; several rows matched: the focus stays here.
        bool varios = false;
        try {
            B_LocalizaClick();
        } catch (const korvo::SilentAbort&) {
            varios = true;
        }
        if (!varios && isVisible() && Query) DBGrid1->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (f == DBGrid1 || (f && DBGrid1->isAncestorOf(f))) {
        B_OKClick();
        return true;
    }
    return false;
}

void TF_PesquisaGlobal5::escondeRowid()
{
    if (!DBGrid1->hasColumnList()) {
        // Columns follow the result; ROWID is hidden by turning its field invisible.
        if (Query)
            for (int i = 0; i < Query->fieldCount(); ++i)
                if (Query->field(i).name().compare(QLatin1String("ROWID"), Qt::CaseInsensitive) == 0)
                    Query->field(i).setVisible(false);
    }
}

QVariant TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style, const QString& OrderField)
{
    db::Connection& c = dataBase();
    m_query = std::make_unique<TQuery>(c, this, QStringLiteral("Query"));
    Query = m_query.get();
    struct Fecha {
        TF_PesquisaGlobal5* d;
        ~Fecha()
        {
            d->DS_Query->setDataSet(nullptr);
            d->Query = nullptr;
            d->m_query.reset();
        }
    } fecha{this};
    siLang_F_PesquisaGlobal5->apply();

    // 1. The statement between the markers.
    Query->setSql(sql::montaPesquisa(c.engine(), SQL, OrderField));
    Query->open();
    escondeRowid();
    DS_Query->setDataSet(Query);
    // As wide as its columns need (they fit what they show), within the screen.
    int largura = 2 * DBGrid1->frameWidth() + DBGrid1->verticalScrollBar()->sizeHint().width() + 24;
    for (int i = 0; i < DBGrid1->columnCount(); ++i)
        if (!DBGrid1->isColumnHidden(i)) largura += DBGrid1->columnWidth(i);
    if (const QScreen* tela = screen()) largura = std::min(largura, tela->availableSize().width() * 9 / 10);
    if (largura > width()) resize(largura, height());

    if (Style == pgWordSearch) {
        // 2. With the search bar.
        B_Localiza->show();
        Panel1->show();
        Pesquisar1->setEnabled(true);
        ComboBox1->clear();
        ComboBox1->addItems(Query->fieldNames());
        ComboBox1->setCurrentIndex(DefaultField - 1);
        for (int i = ComboBox1->count() - 1; i >= 0; --i)
            if (ComboBox1->itemText(i).compare(QLatin1String("ROWID"), Qt::CaseInsensitive) == 0) ComboBox1->removeItem(i);
        ComboBox2->setCurrentIndex(DefaultOperator - 1);
        B_Localiza->setEnabled(!Word_Search->text().isEmpty());
        Word_Search->setFocus(Qt::OtherFocusReason);
        Word_Search->selectAll();
    } else {
        // 3. Without it.
        B_Localiza->hide();
        Panel1->hide();
        Pesquisar1->setEnabled(false);
        DBGrid1->setFocus(Qt::OtherFocusReason);
    }

    // 4. The chosen row's column, or null.
    QVariant resultado;
    if (exec() == QDialog::Accepted && Query->isActive() && Query->currentRow() >= 0 && ResultField >= 1
        && ResultField <= Query->fieldCount())
        resultado = Query->value(Query->currentRow(), ResultField - 1);
    // 5. The query goes with the Open.
    return resultado;
}

void TF_PesquisaGlobal5::B_LocalizaClick()
{
    if (!Query) return;
    int linhas = 0;
    {
        Ampulheta ampulheta;
        const sql::Caixa caixa = RadioMinuscula->isChecked() ? sql::Caixa::Minusculas
                               : RadioIdentico->isChecked()  ? sql::Caixa::Identico
                                                             : sql::Caixa::Maiusculas;
        const auto [condicao, parametros] = sql::condicaoPesquisa(Query->connection().engine(), ComboBox1->currentText(),
                                                                  caixa, ComboBox2->currentText(), Word_Search->text());
        Query->setSql(sql::aplicaCondicao(Query->sql(), condicao));
        for (const sql::Parametro& p : parametros) Query->bind(p.nome, p.valor);
        Query->open();
        escondeRowid();
        linhas = std::min(Query->recordCount(), 2);
    }
    if (linhas == 1) {
        B_OKClick();
    } else if (linhas >= 2) {
        Query->first();
        throw korvo::SilentAbort();
    }
}

void TF_PesquisaGlobal5::B_OKClick() { accept(); }

void TF_PesquisaGlobal5::B_CancelaClick() { reject(); }

void TF_PesquisaGlobal5::DBGrid1TitleClick(int column)
{
    if (!Query || column < 0 || column >= DBGrid1->columnCount()) return;
    Ampulheta ampulheta;
    const QString campo = sql::identificador(Query->connection().engine(), DBGrid1->column(column).fieldName);
    Query->setSql(sql::ordenaPor(Query->sql(), campo, sql::RegraWhere::Nunca));
    Query->open();
    escondeRowid();
}

} // namespace framework
