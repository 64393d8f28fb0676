#include "entrygrid5.h"

#include "filtroglobal2.h"
#include "listagem5.h"
#include "routines.h"
#include "services.h"
#include "sqltext.h"

#include "hostdb/routines.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>
#include <memory>

namespace framework {

Permissoes lePermissoes(db::Connection& connection)
{
    hostdb::Routines& host = routines(connection);
    Permissoes p;
    p.NO_Insert = host.get_NO_INSERT() == 1;
    p.NO_Update = host.get_NO_UPDATE() == 1;
    p.NO_Delete = host.get_NO_DELETE() == 1;
    return p;
}

TF_EntryGrid5::TF_EntryGrid5(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("F_EntryGrid5"));
    db::Connection& c = dataBase();

    MainTable = new TQuery(c, this, QStringLiteral("MainTable"));
    DS_MainTable = new TDataSource(this, QStringLiteral("DS_MainTable"), MainTable);
    UPD_MainTable = new TUpdateSQL(this, QStringLiteral("UPD_MainTable"));
    MainTable->setUpdateSql(UPD_MainTable);
    MainTable->afterOpen = [this](db::Dataset&) { MainTableAfterOpen(); };
    MainTable->afterPost = [this](db::Dataset&) { MainTableAfterPost(); };
    MainTable->afterDelete = [this](db::Dataset&) { MainTableAfterDelete(); };
    MainTable->afterInsert = [this](db::Dataset&) { MainTableAfterInsert(); };
    MainTable->beforePost = [this](db::Dataset&) { MainTableBeforePost(); };
    MainTable->beforeDelete = [this](db::Dataset&) { MainTableBeforeDelete(); };
    MainTable->afterScroll = [this](db::Dataset&) { MainTableAfterScroll(); };

    // The saved filter criteria: an empty list of the filter's layout, kept in memory.
    Q_Criterio_Filtro2 = new TQuery(c, this, QStringLiteral("Q_Criterio_Filtro2"));
    Q_Criterio_Filtro2->setSql(QStringList{
        QStringLiteral("SELECT CAST(' ' AS VARCHAR(2)) CONECTOR, CAST(' ' AS VARCHAR(30)) CAMPO,"),
        QStringLiteral("       CAST(' ' AS VARCHAR(15)) OPERADOR, CAST(' ' AS VARCHAR(40)) VALOR1,"),
        QStringLiteral("       CAST(' ' AS VARCHAR(40)) VALOR2"),
        QStringLiteral(" WHERE 1 = 0"),
    });
    for (const char* f : {"CONECTOR", "CAMPO", "OPERADOR", "VALOR1", "VALOR2"})
        Q_Criterio_Filtro2->defineField(QLatin1String(f)).setType(db::Field::Type::Text);
    Upd_Criterio = new TUpdateSQL(this, QStringLiteral("Upd_Criterio"));
    Upd_Criterio->setInsertSql({QStringLiteral("/* inserido para permitir inserir */")});
    Upd_Criterio->setModifySql({QStringLiteral("/* inserido para permitir alterar */")});
    Upd_Criterio->setDeleteSql({QStringLiteral("/* inserido para permitir excluir */")});
    Q_Criterio_Filtro2->setUpdateSql(Upd_Criterio);

    // Tool bar.
    Template_Panel1 = new QFrame(this);
    Template_Panel1->setObjectName(QStringLiteral("Template_Panel1"));
    const ToolBarPanels bar = makeToolBar(Template_Panel1);
    Panel_ToolBar = bar.Panel_ToolBar;
    ToolBar1 = bar.ToolBar1;
    auto* tl = new QVBoxLayout(Template_Panel1);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(Panel_ToolBar);
    B_Novo = addToolButton(bar, QStringLiteral("B_Novo"), QStringLiteral("&Novo"), QStringLiteral("Cria um novo registro"), 65, 26);
    B_Altera = addToolButton(bar, QStringLiteral("B_Altera"), QStringLiteral("&Altera"),
                             QStringLiteral("Altera o registro corrente"), 65, 26);
    B_Exclui = addToolButton(bar, QStringLiteral("B_Exclui"), QStringLiteral("&Exclui"),
                             QStringLiteral("Exclui o registro corrente"), 65, 26);
    addToolSeparator(bar);
    B_Localiza = addToolButton(bar, QStringLiteral("B_Localiza"), QStringLiteral("&Localiza"),
                               QStringLiteral("Localiza um registro"), 65, 26);
    B_Pesquisa_Principal = addToolButton(bar, QStringLiteral("B_Pesquisa_Principal"), QStringLiteral("&Pesquisa"),
                                         QStringLiteral("Localiza um registro"), 65, 26);
    B_Pesquisa_Principal->hide();
    B_Filtro = addToolButton(bar, QStringLiteral("B_Filtro"), QStringLiteral("&Filtro"), QStringLiteral("Filtra os dados"), 65, 26);
    B_Print = addToolButton(bar, QStringLiteral("B_Print"), QStringLiteral("&Imprime"),
                            QStringLiteral("Imprime relatório de conferência"), 65, 26);
    addToolSeparator(bar);
    B_Sair = addToolButton(bar, QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"), 65, 26);

    const auto bind = [this](QToolButton* b, void (TF_EntryGrid5::*step)()) {
        connect(b, &QToolButton::clicked, this, [this, step] { guarded([&] { (this->*step)(); }); });
    };
    bind(B_Novo, &TF_EntryGrid5::B_NovoClick);
    bind(B_Altera, &TF_EntryGrid5::B_AlteraClick);
    bind(B_Exclui, &TF_EntryGrid5::B_ExcluiClick);
    bind(B_Localiza, &TF_EntryGrid5::B_LocalizaClick);
    bind(B_Filtro, &TF_EntryGrid5::B_FiltroClick);
    bind(B_Print, &TF_EntryGrid5::B_PrintClick);
    bind(B_Sair, &TF_EntryGrid5::B_SairClick);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Novo1 = addMenuItem(this, PopupMenu1, QStringLiteral("Novo1"), QStringLiteral("&Novo"), QKeySequence(Qt::Key_Insert));
    Altera1 = addMenuItem(this, PopupMenu1, QStringLiteral("Altera1"), QStringLiteral("&Altera"),
                          QKeySequence(Qt::ALT | Qt::Key_Return));
    Exclui1 = addMenuItem(this, PopupMenu1, QStringLiteral("Exclui1"), QStringLiteral("&Exclui"),
                          QKeySequence(Qt::CTRL | Qt::Key_Delete));
    PopupMenu1->addSeparator();
    Filtro1 = addMenuItem(this, PopupMenu1, QStringLiteral("Filtro1"), QStringLiteral("&Filtro"), QKeySequence(Qt::CTRL | Qt::Key_F));
    Imprime1 = addMenuItem(this, PopupMenu1, QStringLiteral("Imprime1"), QStringLiteral("&Imprime"),
                           QKeySequence(Qt::CTRL | Qt::Key_P));
    PopupMenu1->addSeparator();
    Sair1 = addMenuItem(this, PopupMenu1, QStringLiteral("Sair1"), QStringLiteral("&Sair"), QKeySequence(Qt::ALT | Qt::Key_F4));
    const auto bindItem = [this](QAction* a, void (TF_EntryGrid5::*step)()) {
        connect(a, &QAction::triggered, this, [this, step] { guarded([&] { (this->*step)(); }); });
    };
    bindItem(Novo1, &TF_EntryGrid5::Novo1Click);
    bindItem(Altera1, &TF_EntryGrid5::Altera1Click);
    bindItem(Exclui1, &TF_EntryGrid5::Exclui1Click);
    bindItem(Filtro1, &TF_EntryGrid5::Filtro1Click);
    bindItem(Imprime1, &TF_EntryGrid5::Imprime1Click);
    bindItem(Sair1, &TF_EntryGrid5::Sair1Click);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(mapToGlobal(p)); });

    ClientArea = makeClientArea(this, Template_Panel1, 0);

    siLang_F_EntryGrid5 = new TsiLang(this, QStringLiteral("siLang_F_EntryGrid5"));
    TsiLang* t = siLang_F_EntryGrid5;
    t->string(QStringLiteral("IDS_0"), QStringLiteral("Listagem "), QStringLiteral("Listado"), QStringLiteral("Report"));
    t->caption(B_Novo, QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New"));
    t->caption(B_Altera, QStringLiteral("&Altera"), QStringLiteral("&Cambia"), QStringLiteral("&Change"));
    t->caption(B_Exclui, QStringLiteral("&Exclui"), QStringLiteral("&Borra"), QStringLiteral("&Delete"));
    t->caption(B_Localiza, QStringLiteral("&Localiza"), QStringLiteral("&Localiza"), QStringLiteral("&Locate"));
    t->caption(B_Pesquisa_Principal, QStringLiteral("&Pesquisa"), QStringLiteral("&Busca"), QStringLiteral("&Search"));
    t->caption(B_Filtro, QStringLiteral("&Filtro"), QStringLiteral("&Filtro"), QStringLiteral("&Filter"));
    t->caption(B_Print, QStringLiteral("&Imprime"), QStringLiteral("&Imprime"), QStringLiteral("&Print"));
    t->caption(B_Sair, QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit"));
    t->hint(B_Novo, QStringLiteral("Cria um novo registro"), QStringLiteral("Crea un nuevo registro"),
            QStringLiteral("Create a new record"));
    t->hint(B_Altera, QStringLiteral("Altera o registro corrente"), QStringLiteral("Cambia el registro actual"),
            QStringLiteral("Change the current record"));
    t->hint(B_Exclui, QStringLiteral("Exclui o registro corrente"), QStringLiteral("Borra el registro actual"),
            QStringLiteral("Delete the current record"));
    t->hint(B_Localiza, QStringLiteral("Localiza um registro"), QStringLiteral("Localiza un registro"),
            QStringLiteral("Locate a record"));
    t->hint(B_Pesquisa_Principal, QStringLiteral("Localiza um registro"), QStringLiteral("Localiza un registro"),
            QStringLiteral("Locate a record"));
    t->hint(B_Filtro, QStringLiteral("Filtra os dados"), QStringLiteral("Filtra los datos"), QStringLiteral("Filter the data"));
    t->hint(B_Print, QStringLiteral("Imprime relatório de conferência"), QStringLiteral("Imprime informe de conferencia"),
            QStringLiteral("Print the checking report"));
    t->hint(B_Sair, QStringLiteral("Fechar a janela"), QStringLiteral("Cierre la ventana"), QStringLiteral("Close the window"));
    t->caption(Novo1, QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New"));
    t->caption(Altera1, QStringLiteral("&Altera"), QStringLiteral("&Cambia"), QStringLiteral("&Change"));
    t->caption(Exclui1, QStringLiteral("&Exclui"), QStringLiteral("&Borra"), QStringLiteral("&Delete"));
    t->caption(Filtro1, QStringLiteral("&Filtro"), QStringLiteral("&Filtro"), QStringLiteral("&Filter"));
    t->caption(Imprime1, QStringLiteral("&Imprime"), QStringLiteral("&Imprime"), QStringLiteral("&Print"));
    t->caption(Sair1, QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit"));
    t->apply();
}

TF_EntryGrid5::~TF_EntryGrid5()
{
    // FormDestroy: close the main query.
    try {
        MainTable->close();
    } catch (...) {
    }
}

QVBoxLayout* TF_EntryGrid5::clientLayout() const { return static_cast<QVBoxLayout*>(ClientArea->layout()); }

void TF_EntryGrid5::ensureCreated()
{
    if (m_created) return;
    m_created = true;
    FormCreate();
}

void TF_EntryGrid5::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    guarded([this] { ensureCreated(); });
    guarded([this] { FormShow(); });
}

void TF_EntryGrid5::closeEvent(QCloseEvent* event)
{
    bool mayClose = false;  // a failing step keeps the screen open
    guarded([&] { mayClose = FormClose(); });
    if (mayClose) event->accept();
    else event->ignore();
}

void TF_EntryGrid5::keyPressEvent(QKeyEvent* event)
{
    bool used = false;
    guarded([&] { used = FormKeyPress(event); });
    if (used) event->accept();
    else QWidget::keyPressEvent(event);
}

void TF_EntryGrid5::FormShow()
{
    siLang_F_EntryGrid5->apply();
    Q_Criterio_Filtro2->open();
    QCoreApplication::processEvents();  // the window paints before the queries run
    m_permissoes = lePermissoes(MainTable->connection());
    MainTable->open();
    Ativa_Desativa_Botoes();
}

bool TF_EntryGrid5::FormClose()
{
    Q_Criterio_Filtro2->close();
    return true;
}

bool TF_EntryGrid5::FormKeyPress(QKeyEvent* event)
{
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) || event->modifiers() != Qt::NoModifier)
        return false;
    return enterNavigation(this, false);
}

void TF_EntryGrid5::B_LocalizaClick() { removeFocus(this); }

void TF_EntryGrid5::B_SairClick() { close(); }

void TF_EntryGrid5::Novo1Click() { clickButton(B_Novo); }
void TF_EntryGrid5::Altera1Click() { clickButton(B_Altera); }
void TF_EntryGrid5::Exclui1Click() { clickButton(B_Exclui); }
void TF_EntryGrid5::Filtro1Click() { clickButton(B_Filtro); }
void TF_EntryGrid5::Imprime1Click() { clickButton(B_Print); }
void TF_EntryGrid5::Sair1Click() { clickButton(B_Sair); }

void TF_EntryGrid5::MainTableAfterOpen() { Ativa_Desativa_Botoes(); }
void TF_EntryGrid5::MainTableAfterPost() { Ativa_Desativa_Botoes(); }
void TF_EntryGrid5::MainTableAfterDelete() { Ativa_Desativa_Botoes(); }

void TF_EntryGrid5::Ativa_Desativa_Botoes()
{
    B_Novo->setEnabled(!m_permissoes.NO_Insert);
    const bool temRegistro = MainTable->isActive() && MainTable->recordCount() > 0;
    if (temRegistro) {
        if (!B_Altera->isHidden()) B_Altera->setEnabled(true);
        if (!B_Print->isHidden()) B_Print->setEnabled(true);
        if (!B_Exclui->isHidden()) B_Exclui->setEnabled(!m_permissoes.NO_Delete);
    } else {
        if (!B_Altera->isHidden()) B_Altera->setEnabled(false);
        if (!B_Exclui->isHidden()) B_Exclui->setEnabled(false);
        if (!B_Print->isHidden()) B_Print->setEnabled(false);
    }
    Novo1->setEnabled(B_Novo->isEnabled());
    Altera1->setEnabled(B_Altera->isEnabled());
    Exclui1->setEnabled(B_Exclui->isEnabled());
    Imprime1->setEnabled(B_Print->isEnabled());
}

void TF_EntryGrid5::copiaCriterios(db::Dataset& de, db::Dataset& para)
{
    para.close();
    para.open();
    if (!de.isActive()) return;
    for (int r = 0; r < de.recordCount(); ++r) {
        para.append();
        for (int i = 0; i < de.fieldCount() && i < para.fieldCount(); ++i)
            para.field(i).setValue(de.value(r, i));
        para.post();
    }
}

void TF_EntryGrid5::B_FiltroClick()
{
    std::unique_ptr<TF_FiltroGlobal2> dialog(new TF_FiltroGlobal2(this));
    F_FiltroGlobal2 = dialog.get();
    struct Limpa {
        TF_FiltroGlobal2*& ref;
        ~Limpa() { ref = nullptr; }
    } limpa{F_FiltroGlobal2};
    if (!Q_Criterio_Filtro2->isActive()) Q_Criterio_Filtro2->open();
    copiaCriterios(*Q_Criterio_Filtro2, *dialog->Q_Criterio);
    dialog->Filtro(*MainTable);
    if (dialog->OK) copiaCriterios(*dialog->Q_Criterio, *Q_Criterio_Filtro2);
}

QString TF_EntryGrid5::tituloListagem() const
{
    QString prefixo = siLang_F_EntryGrid5->GetText(QStringLiteral("IDS_0"));
    // The Spanish and English texts have no trailing blank of their own.
    if (!prefixo.isEmpty() && !prefixo.endsWith(u' ')) prefixo += u' ';
    return prefixo + windowTitle();
}

void TF_EntryGrid5::B_PrintClick()
{
    if (!Grid && !cxGridTV && !cxGridBandTV) return;
    std::unique_ptr<TF_Listagem5> listagem(new TF_Listagem5(this));
    if (Grid) listagem->CriaRelatorio(Grid);
    else if (cxGridTV) listagem->CriaRelatorio(cxGridTV);
    else listagem->CriaRelatorio(cxGridBandTV);
    listagem->QRLabel1->text = tituloListagem();
    listagem->Preview(this);
}

void TF_EntryGrid5::CliqueTitulo(TDBGridBase* grid, int column)
{
    db::Dataset* ds = grid ? grid->DataSet() : nullptr;
    if (!ds || column < 0 || column >= grid->columnCount()) return;
    Ampulheta ampulheta;
    const QString campo = sql::identificador(ds->connection().engine(), grid->column(column).fieldName);
    ds->setSql(sql::ordenaPor(ds->sql(), campo, sql::RegraWhere::SeAusenteNoTexto));
    ds->open();
}

void TF_EntryGrid5::CliqueTituloCxGrid(TcxGridDBTableView* view, int column)
{
    db::Dataset* ds = view ? view->DataSet() : nullptr;
    if (!ds) return;
    if (column < 0) column = view->focusedColumn();
    if (column < 0 || column >= view->columnCount()) return;
    Ampulheta ampulheta;
    TDBGridBase::Column& c = view->column(column);
    const bool ascendente = c.sortOrder == TDBGridBase::SortOrder::Ascending;
    for (int i = 0; i < view->columnCount(); ++i) view->column(i).sortOrder = TDBGridBase::SortOrder::None;
    c.sortOrder = ascendente ? TDBGridBase::SortOrder::Descending : TDBGridBase::SortOrder::Ascending;
    const QString campo = sql::identificador(ds->connection().engine(), c.fieldName);
    ds->setSql(sql::ordenaPor(ds->sql(), campo, sql::RegraWhere::SeAusenteNoTexto,
                              ascendente ? QStringLiteral("DESC") : QStringLiteral("ASC")));
    ds->open();
}

void TF_EntryGrid5::ligaCliqueTitulo(TDBGridBase* grid)
{
    if (auto* view = qobject_cast<TcxGridDBTableView*>(grid))
        grid->OnTitleClick = [this, view](int column) { CliqueTituloCxGrid(view, column); };
    else
        grid->OnTitleClick = [this, grid](int column) { CliqueTitulo(grid, column); };
}

} // namespace framework
