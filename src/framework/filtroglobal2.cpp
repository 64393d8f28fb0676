#include "filtroglobal2.h"

#include "prompter.h"
#include "services.h"
#include "sqltext.h"

#include "db/query.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace framework {

namespace {

const QString kErroCriterio = QStringLiteral("Erro no Critério de Seleção!");

} // namespace

TF_FiltroGlobal2::TF_FiltroGlobal2(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_FiltroGlobal2"));
    setWindowTitle(QStringLiteral("Filtro"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(602, 309);

    db::Connection& c = dataBase();
    Q_Criterio = new TQuery(c, this, QStringLiteral("Q_Criterio"));
    Q_Criterio->setSql(QStringList{
        QStringLiteral("SELECT CAST(' ' AS VARCHAR(2)) CONECTOR, CAST(' ' AS VARCHAR(30)) CAMPO,"),
        QStringLiteral("       CAST(' ' AS VARCHAR(15)) OPERADOR, CAST(' ' AS VARCHAR(40)) VALOR1,"),
        QStringLiteral("       CAST(' ' AS VARCHAR(40)) VALOR2"),
        QStringLiteral(" WHERE 1 = 0"),
    });
    for (const char* f : {"CONECTOR", "CAMPO", "OPERADOR", "VALOR1", "VALOR2"})
        Q_Criterio->defineField(QLatin1String(f)).setType(db::Field::Type::Text);
    Upd_Criterio = new TUpdateSQL(this, QStringLiteral("Upd_Criterio"));
    Upd_Criterio->setInsertSql({QStringLiteral("/* inserido para permitir inserir */")});
    Upd_Criterio->setModifySql({QStringLiteral("/* inserido para permitir alterar */")});
    Upd_Criterio->setDeleteSql({QStringLiteral("/* inserido para permitir excluir */")});
    Q_Criterio->setUpdateSql(Upd_Criterio);
    Q_Criterio->afterInsert = [this](db::Dataset&) { Q_CriterioNewRecord(); };
    DS_Criterio = new TDataSource(this, QStringLiteral("DS_Criterio"), Q_Criterio);

    const ToolBarPanels bar = makeToolBar(this);
    B_OK = addToolButton(bar, QStringLiteral("B_OK"), QStringLiteral("&OK"), QString(), 65, 26);
    B_Cancela = addToolButton(bar, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"), QString(), 65, 26);
    connect(B_OK, &QToolButton::clicked, this, [this] { guarded([this] { B_OKClick(); }); });
    connect(B_Cancela, &QToolButton::clicked, this, [this] { guarded([this] { B_CancelaClick(); }); });

    Label1 = new QLabel(QStringLiteral("Critério de Seleção"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label2 = new QLabel(QStringLiteral("Campo"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(QStringLiteral("Operador"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label4 = new QLabel(QStringLiteral("Valor"), this);
    Label4->setObjectName(QStringLiteral("Label4"));

    DBCtrlGrid1 = new QFrame(this);
    DBCtrlGrid1->setObjectName(QStringLiteral("DBCtrlGrid1"));
    DBCtrlGrid1->setFrameShape(QFrame::StyledPanel);
    const auto combo = [this](const QString& name, const QString& field, const QStringList& items) {
        auto* b = new TDBComboBox(DBCtrlGrid1);
        b->setObjectName(name);
        b->addItems(items);
        b->setDataSource(DS_Criterio);
        b->setDataField(field);
        return b;
    };
    DBComboBox3 = combo(QStringLiteral("DBComboBox3"), QStringLiteral("CONECTOR"), {QStringLiteral("E"), QStringLiteral("OU")});
    DBComboBox1 = combo(QStringLiteral("DBComboBox1"), QStringLiteral("CAMPO"), {});
    DBComboBox2 = combo(QStringLiteral("DBComboBox2"), QStringLiteral("OPERADOR"), sql::operadoresFiltro());
    DBComboBox2->OnChange = [this](QObject*) { DBComboBox2Change(); };
    const auto edit = [this](const QString& name, const QString& field) {
        auto* e = new TDBEdit(DBCtrlGrid1);
        e->setObjectName(name);
        e->setDataSource(DS_Criterio);
        e->setDataField(field);
        e->installEventFilter(this);
        return e;
    };
    DBEdit1 = edit(QStringLiteral("DBEdit1"), QStringLiteral("VALOR1"));
    DBEdit2 = edit(QStringLiteral("DBEdit2"), QStringLiteral("VALOR2"));
    DBCtrlGrid1Linhas = new TDBGrid(DBCtrlGrid1);
    DBCtrlGrid1Linhas->setObjectName(QStringLiteral("DBCtrlGrid1Linhas"));
    DBCtrlGrid1Linhas->setReadOnly(true);
    DBCtrlGrid1Linhas->addColumn(QStringLiteral("CONECTOR"), QStringLiteral(" "), 30);
    DBCtrlGrid1Linhas->addColumn(QStringLiteral("CAMPO"), QStringLiteral("Campo"), 170);
    DBCtrlGrid1Linhas->addColumn(QStringLiteral("OPERADOR"), QStringLiteral("Operador"), 100);
    DBCtrlGrid1Linhas->addColumn(QStringLiteral("VALOR1"), QStringLiteral("Valor"), 120);
    DBCtrlGrid1Linhas->addColumn(QStringLiteral("VALOR2"), QStringLiteral(" "), 120);
    DBCtrlGrid1Linhas->setDataSource(DS_Criterio);
    DBCtrlGrid1Linhas->setFixedHeight(8 * 18 + 24);
    auto* linha = new QHBoxLayout;
    linha->addWidget(DBComboBox3);
    linha->addWidget(DBComboBox1, 3);
    linha->addWidget(DBComboBox2, 2);
    linha->addWidget(DBEdit1, 2);
    linha->addWidget(DBEdit2, 2);
    auto* grade = new QVBoxLayout(DBCtrlGrid1);
    grade->setContentsMargins(4, 4, 4, 4);
    grade->addLayout(linha);
    grade->addWidget(DBCtrlGrid1Linhas);

    DBNavigator1 = new QFrame(this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    nbInsert = new QToolButton(DBNavigator1);
    nbInsert->setObjectName(QStringLiteral("nbInsert"));
    nbInsert->setText(QStringLiteral("+"));
    nbInsert->setToolTip(QStringLiteral("Inserir critério"));
    nbDelete = new QToolButton(DBNavigator1);
    nbDelete->setObjectName(QStringLiteral("nbDelete"));
    nbDelete->setText(QStringLiteral("-"));
    nbDelete->setToolTip(QStringLiteral("Excluir critério"));
    auto* nav = new QVBoxLayout(DBNavigator1);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->addWidget(nbInsert);
    nav->addWidget(nbDelete);
    nav->addStretch();
    connect(nbInsert, &QToolButton::clicked, this, [this] {
        guarded([this] {
            removeFocus(this);  // the value being typed goes to its criterion first
            if (!Q_Criterio->isActive()) Q_Criterio->open();
            Q_Criterio->append();
            DBComboBox3->setFocus();
        });
    });
    connect(nbDelete, &QToolButton::clicked, this, [this] {
        guarded([this] {
            removeFocus(this);
            if (Q_Criterio->isActive() && (Q_Criterio->isEditing() || !Q_Criterio->isEmpty())) Q_Criterio->remove();
        });
    });
    connect(DS_Criterio, &TDataSource::recordChanged, this, [this] { ajustaValores(); });

    auto* cabecalho = new QHBoxLayout;
    cabecalho->addSpacing(48);
    cabecalho->addWidget(Label2, 3);
    cabecalho->addWidget(Label3, 2);
    cabecalho->addWidget(Label4, 4);
    auto* corpo = new QGridLayout;
    corpo->addWidget(Label1, 0, 0, 1, 2);
    corpo->addLayout(cabecalho, 1, 0);
    corpo->addWidget(DBCtrlGrid1, 2, 0);
    corpo->addWidget(DBNavigator1, 2, 1);
    corpo->setContentsMargins(6, 6, 6, 6);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar.Panel_ToolBar);
    layout->addLayout(corpo, 1);

    siLang_F_FiltroGlobal2 = new TsiLang(this, QStringLiteral("siLang_F_FiltroGlobal2"));
    TsiLang* t = siLang_F_FiltroGlobal2;
    t->caption(this, QStringLiteral("Filtro"), QStringLiteral("Filtro"), QStringLiteral("Filter"));
    t->caption(Label1, QStringLiteral("Critério de Seleção"), QStringLiteral("Criterio de Selección"),
               QStringLiteral("Selection Criteria"));
    t->caption(Label2, QStringLiteral("Campo"), QStringLiteral("Campo"), QStringLiteral("Field"));
    t->caption(Label3, QStringLiteral("Operador"), QStringLiteral("Operador"), QStringLiteral("Operator"));
    t->caption(Label4, QStringLiteral("Valor"), QStringLiteral("Valor"), QStringLiteral("Value"));
    t->caption(B_OK, QStringLiteral("&OK"), QStringLiteral("&OK"), QStringLiteral("&OK"));
    t->caption(B_Cancela, QStringLiteral("&Cancela"), QStringLiteral("&Cancela"), QStringLiteral("&Cancel"));
    t->apply();
}

void TF_FiltroGlobal2::Q_CriterioNewRecord()
{
    Q_Criterio->fieldByName(QStringLiteral("CONECTOR")).setValue(QStringLiteral("E"));
    Q_Criterio->fieldByName(QStringLiteral("OPERADOR")).setValue(QStringLiteral("IGUAL"));
    db::Field& campo = Q_Criterio->fieldByName(QStringLiteral("CAMPO"));
    if (campo.isNull() && !CampoDefault.isEmpty()) campo.setValue(CampoDefault);
}

void TF_FiltroGlobal2::DBComboBox2Change()
{
    const QString op = Q_Criterio->fieldByName(QStringLiteral("OPERADOR")).asString();
    if (op == QLatin1String("NULO")) {
        Q_Criterio->fieldByName(QStringLiteral("VALOR1")).clear();
        Q_Criterio->fieldByName(QStringLiteral("VALOR2")).clear();
    } else if (op != QLatin1String("ENTRE")) {
        Q_Criterio->fieldByName(QStringLiteral("VALOR2")).clear();
    }
    ajustaValores();
}

void TF_FiltroGlobal2::ajustaValores()
{
    db::Field* op = Q_Criterio->isActive() ? Q_Criterio->findField(QStringLiteral("OPERADOR")) : nullptr;
    const QString operador = op ? op->asString() : QString();
    const bool nulo = operador == QLatin1String("NULO");
    DBEdit1->setReadOnly(nulo);
    DBEdit1->setCursor(nulo ? Qt::ForbiddenCursor : Qt::IBeamCursor);
    DBEdit2->setReadOnly(operador != QLatin1String("ENTRE"));
}

bool TF_FiltroGlobal2::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == DBEdit1 || watched == DBEdit2)
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonDblClick))
        ajustaValores();
    return QDialog::eventFilter(watched, event);
}

void TF_FiltroGlobal2::B_OKClick()
{
    removeFocus(this);
    if (Q_Criterio->isActive()) Q_Criterio->checkBrowseMode();
    accept();
}

void TF_FiltroGlobal2::B_CancelaClick() { reject(); }

void TF_FiltroGlobal2::Filtro(db::Dataset& query)
{
    OK = false;
    if (!query.isActive()) query.open();
    // 1. The columns, and the default one.
    const QStringList campos = query.fieldNames();
    DBComboBox1->clear();
    DBComboBox1->addItems(campos);
    CampoDefault = campos.value(0);
    // 2. The query's own parameters keep their values while its statement changes.
    m_nomesParametros = query.query().paramNames();
    ParametersValues.clear();
    for (const QString& n : m_nomesParametros) ParametersValues << query.param(n);
    struct Esquece {
        TF_FiltroGlobal2* d;
        ~Esquece()
        {
            d->ParametersValues.clear();
            d->m_nomesParametros.clear();
        }
    } esquece{this};
    // 3. The working copy; the first criterion.
    const QStringList trabalho = query.sql();
    if (!Q_Criterio->isActive()) Q_Criterio->open();
    if (!Q_Criterio->isEmpty()) Q_Criterio->first();
    emit DS_Criterio->recordChanged();
    // 4. The user edits the criteria.
    if (exec() != QDialog::Accepted) return;
    Q_Criterio->checkBrowseMode();

    std::vector<sql::Criterio> criterios;
    const auto col = [this](const char* name) { return Q_Criterio->fieldByName(QLatin1String(name)).index(); };
    for (int r = 0; r < Q_Criterio->recordCount(); ++r) {
        sql::Criterio c;
        c.conector = Q_Criterio->value(r, col("CONECTOR")).toString();
        c.campo = Q_Criterio->value(r, col("CAMPO")).toString();
        c.operador = Q_Criterio->value(r, col("OPERADOR")).toString();
        c.valor1 = Q_Criterio->value(r, col("VALOR1")).toString();
        c.valor2 = Q_Criterio->value(r, col("VALOR2")).toString();
        criterios.push_back(c);
    }
    std::vector<std::pair<QString, db::Field::Type>> tipos;
    for (int i = 0; i < query.fieldCount(); ++i) tipos.emplace_back(query.field(i).name(), query.field(i).type());

    // 5 to 8. The statement with the criteria.
    sql::Filtro filtro;
    Prompter& prompter = Prompter::current();
    try {
        filtro = sql::montaFiltro(trabalho, criterios, query.connection().engine(), tipos, m_nomesParametros);
    } catch (const sql::DataInvalida& e) {
        prompter.message(this, e.message(), Icon::Error, Ok);
        throw korvo::SilentAbort();
    } catch (const sql::CriterioInvalido&) {
        prompter.message(this, kErroCriterio, Icon::Error, Ok);
        return;
    }

    // 9. The trial, which reads no row.
    const auto bindAll = [&](auto& target) {
        for (int i = 0; i < m_nomesParametros.size(); ++i) target.bind(m_nomesParametros[i], ParametersValues.value(i));
        for (const sql::Parametro& p : filtro.parametros) target.bind(p.nome, p.valor);
    };
    try {
        db::Query QryTeste(query.connection(),
                           filtro.linhas + QStringList{filtro.temCriterio ? QStringLiteral("AND 1 = 0")
                                                                          : QStringLiteral("WHERE 1 = 0")});
        bindAll(QryTeste);
        QryTeste.open();
        QryTeste.close();
    } catch (const std::exception&) {
        prompter.message(this, kErroCriterio, Icon::Error, Ok);
        return;
    }

    // 10. The main query with the criteria.
    const QStringList anterior = query.sql();
    query.setSql(filtro.linhas + filtro.ordenacao);
    bindAll(query);
    try {
        query.open();
    } catch (...) {
        query.setSql(anterior);
        try {
            query.open();
        } catch (...) {
        }
        throw;
    }
    OK = true;
}

} // namespace framework
