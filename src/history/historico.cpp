#include "historico.h"

#include "framework/pesquisaglobal5.h"
#include "framework/prompter.h"
#include "framework/services.h"
#include "host/utilities.h"

#include "db/error.h"

#include <QGridLayout>
#include <QStyle>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>
#include <memory>

namespace history {

namespace {

const QString kCodigo = QStringLiteral("Código");
const QString kDescricao = QStringLiteral("Descrição");
const QString kTipo = QStringLiteral("Tipo");
const QString kDescricaoTipo = QStringLiteral("Descrição Tipo");
const QString kDescricaoPartida = QStringLiteral("Descrição Partida");
const QString kPermite = QStringLiteral("Permite Partida Simples");
const QString kId = QStringLiteral("ID_HISTORICO");
const QString kIdEstorno = QStringLiteral("ID_HISTORICO_ESTORNO");
const QString kEnvia = QStringLiteral("ENVIA_NUM_LANC_ECD");
const QString kCodigoEstorno = QStringLiteral("CODIGO_HISTORICO_ESTORNO");
const QString kDescricaoEstorno = QStringLiteral("DESCRICAO_ESTORNO");

} // namespace

QStringList sqlPrincipal()
{
    QStringList linhas{
        QStringLiteral("SELECT * FROM ("),
        QStringLiteral(" SELECT"),
        QStringLiteral("    T.ID_HISTORICO ,"),
        QStringLiteral("    T.CODIGO_HISTORICO \"Código\","),
        QStringLiteral("    T.DESCRICAO \"Descrição\","),
        QStringLiteral("    T.TIPO \"Tipo\","),
        QStringLiteral("    CASE T.TIPO WHEN 'D' THEN 'Débito' WHEN 'C' THEN 'Crédito' WHEN 'A' THEN 'Ambos' END \"Descrição Tipo\","),
        QStringLiteral("    CASE WHEN T.PERMITE_PARTIDA_SIMPLES = 0 THEN 'Não' ELSE 'Sim' END \"Descrição Partida\","),
        QStringLiteral("    T.PERMITE_PARTIDA_SIMPLES \"Permite Partida Simples\","),
        QStringLiteral("    T.ID_HISTORICO_ESTORNO,"),
        QStringLiteral("    COALESCE(T.ENVIA_NUM_LANC_ECD,0) ENVIA_NUM_LANC_ECD,"),
        QStringLiteral("    H.CODIGO_HISTORICO CODIGO_HISTORICO_ESTORNO,"),
        QStringLiteral("    H.DESCRICAO DESCRICAO_ESTORNO"),
        QStringLiteral(" FROM KORVO_FIS.HISTORICO T"),
        QStringLiteral("      LEFT JOIN KORVO_FIS.HISTORICO H"),
        QStringLiteral("        ON T.ID_HISTORICO_ESTORNO = H.ID_HISTORICO"),
        QStringLiteral(") X"),
    };
    // Room the filter and the ordering write into.
    for (int i = 0; i < 11; ++i) linhas << QString();
    return linhas;
}

QStringList sqlInsere()
{
    return {
        QStringLiteral("insert into KORVO_FIS.HISTORICO"),
        QStringLiteral("  (ID_HISTORICO, CODIGO_HISTORICO, DESCRICAO, TIPO, PERMITE_PARTIDA_SIMPLES, ID_HISTORICO_ESTORNO,"),
        QStringLiteral("   ENVIA_NUM_LANC_ECD)"),
        QStringLiteral("values"),
        QStringLiteral("  (:ID_HISTORICO, :\"Código\", :\"Descrição\", :\"Tipo\", :\"Permite Partida Simples\", :ID_HISTORICO_ESTORNO,"),
        QStringLiteral("   COALESCE(CAST(:ENVIA_NUM_LANC_ECD AS INTEGER),0))"),
    };
}

QStringList sqlAltera()
{
    return {
        QStringLiteral("update KORVO_FIS.HISTORICO"),
        QStringLiteral("set"),
        QStringLiteral("  CODIGO_HISTORICO = :\"Código\","),
        QStringLiteral("  DESCRICAO = :\"Descrição\","),
        QStringLiteral("  TIPO = :\"Tipo\","),
        QStringLiteral("  PERMITE_PARTIDA_SIMPLES = :\"Permite Partida Simples\","),
        QStringLiteral("  ID_HISTORICO_ESTORNO = :ID_HISTORICO_ESTORNO,"),
        QStringLiteral("  ENVIA_NUM_LANC_ECD = COALESCE(CAST(:ENVIA_NUM_LANC_ECD AS INTEGER),0)"),
        QStringLiteral("where"),
        QStringLiteral("  ID_HISTORICO = :OLD_ID_HISTORICO"),
    };
}

QStringList sqlExclui()
{
    return {
        QStringLiteral("delete from KORVO_FIS.HISTORICO"),
        QStringLiteral("where"),
        QStringLiteral("  ID_HISTORICO = :OLD_ID_HISTORICO"),
    };
}

QString sqlPesquisaEstorno(qint64 codigo)
{
    // The code is a number read from the row, never text the user typed.
    return QStringLiteral("SELECT codigo_historico \"Código\",descricao \"Descrição\", tipo \"Tipo\" FROM "
                          "KORVO_FIS.HISTORICO WHERE CODIGO_HISTORICO <> ")
           + QString::number(codigo);
}

QString descricaoTipo(const QString& tipo)
{
    if (tipo == QLatin1String("D")) return QStringLiteral("Débito");
    if (tipo == QLatin1String("C")) return QStringLiteral("Crédito");
    if (tipo == QLatin1String("A")) return QStringLiteral("Ambos");
    return {};
}

QString descricaoPartida(const QVariant& permite)
{
    return (!permite.isNull() && permite.toLongLong() == 0) ? QStringLiteral("Não") : QStringLiteral("Sim");
}

// ---- detail screen ----------------------------------------------------------------

TCF_HistoricoDetalhe::TCF_HistoricoDetalhe(QWidget* parent, framework::TDataSource* ds) : TF_DetailGrid5(parent)
{
    setObjectName(QStringLiteral("F_HistoricoDetalhe"));
    setWindowTitle(QStringLiteral("Histórico Detalhe"));

    auto* corpo = new QWidget(ClientArea);
    corpo->setObjectName(QStringLiteral("Panel1"));
    auto* grade = new QGridLayout(corpo);
    grade->setContentsMargins(10, 8, 10, 8);
    grade->setHorizontalSpacing(8);

    const auto bound = [&](const char* name, const QString& field) {
        auto* e = new framework::TDBEdit(corpo);
        e->setObjectName(QLatin1String(name));
        e->setDataSource(ds);
        e->setDataField(field);
        return e;
    };
    const auto label = [&](const char* name, const QString& text) {
        auto* l = new QLabel(text, corpo);
        l->setObjectName(QLatin1String(name));
        return l;
    };

    LabelCodigo = label("LabelCodigo", QStringLiteral("Código"));
    DBEdit20 = bound("DBEdit20", kCodigo);
    DBEdit20->setMaximumWidth(90);
    LabelDescricao = label("LabelDescricao", QStringLiteral("Descrição"));
    DBEdit1 = bound("DBEdit1", kDescricao);
    DBEdit1->setCharCase(framework::TDBEdit::CharCase::Upper);
    DBEdit1->setMaxLength(200);
    LabelEstorno = label("LabelEstorno", QStringLiteral("Histórico Estorno"));
    DBEdit2 = bound("DBEdit2", kCodigoEstorno);
    DBEdit2->setMaximumWidth(90);
    SpeedButton8 = new QToolButton(corpo);
    SpeedButton8->setObjectName(QStringLiteral("SpeedButton8"));
    SpeedButton8->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    SpeedButton8->setToolTip(QStringLiteral("Pesquisar históricos"));
    SpeedButton8->setFocusPolicy(Qt::NoFocus);
    DBText7 = new framework::TDBText(corpo);
    DBText7->setObjectName(QStringLiteral("DBText7"));
    DBText7->setDataSource(ds);
    DBText7->setDataField(kDescricaoEstorno);
    QFont negrito = DBText7->font();
    negrito.setBold(true);
    DBText7->setFont(negrito);
    DBText7->setStyleSheet(QStringLiteral("color: navy;"));
    ckbEnviaNumeroLancECD = new framework::TDBCheckBox(
        QStringLiteral("Envia Número do Documento no Campo Histórico da Partida do Registro I250 do ECD"), corpo);
    ckbEnviaNumeroLancECD->setObjectName(QStringLiteral("ckbEnviaNumeroLancECD"));
    ckbEnviaNumeroLancECD->setDataSource(ds);
    ckbEnviaNumeroLancECD->setDataField(kEnvia);
    ckbEnviaNumeroLancECD->ValueChecked = QStringLiteral("1");
    ckbEnviaNumeroLancECD->ValueUnchecked = QStringLiteral("0");

    grade->addWidget(LabelCodigo, 0, 0);
    grade->addWidget(DBEdit20, 0, 1);
    grade->addWidget(LabelDescricao, 1, 0);
    grade->addWidget(DBEdit1, 1, 1, 1, 3);
    grade->addWidget(LabelEstorno, 2, 0);
    auto* estorno = new QHBoxLayout;
    estorno->addWidget(DBEdit2);
    estorno->addWidget(SpeedButton8);
    estorno->addWidget(DBText7, 1);
    grade->addLayout(estorno, 2, 1, 1, 3);
    grade->addWidget(ckbEnviaNumeroLancECD, 3, 0, 1, 4);
    grade->setColumnStretch(3, 1);
    grade->setRowStretch(4, 1);
    clientLayout()->addWidget(corpo, 1);

    siLang_F_HistoricoDetalhe = new framework::TsiLang(this, QStringLiteral("siLang_F_HistoricoDetalhe"));
    framework::TsiLang* t = siLang_F_HistoricoDetalhe;
    t->caption(this, QStringLiteral("Histórico Detalhe"), QStringLiteral("Histórico Detalle"),
               QStringLiteral("History Text Detail"));
    t->caption(LabelCodigo, QStringLiteral("Código"), QStringLiteral("Código"), QStringLiteral("Code"));
    t->caption(LabelDescricao, QStringLiteral("Descrição"), QStringLiteral("Descripción"), QStringLiteral("Description"));
    t->caption(LabelEstorno, QStringLiteral("Histórico Estorno"), QStringLiteral("Histórico Reversión"),
               QStringLiteral("Reversal Text"));
    t->hint(SpeedButton8, QStringLiteral("Pesquisar históricos"), QStringLiteral("Buscar históricos"),
            QStringLiteral("Search history texts"));
    t->caption(ckbEnviaNumeroLancECD,
               QStringLiteral("Envia Número do Documento no Campo Histórico da Partida do Registro I250 do ECD"),
               QStringLiteral("Envía el Número del Documento en el Campo Histórico de la Partida del Registro I250 del ECD"),
               QStringLiteral("Send the Document Number in the History Field of the Entry Items of ECD Register I250"));
    t->apply();

    resize(619, 222);
    setFixedSize(619, 222);
}

TF_HistoricoDetalhe::TF_HistoricoDetalhe(QWidget* parent, framework::TDataSource* ds) : TCF_HistoricoDetalhe(parent, ds)
{
    connect(SpeedButton8, &QToolButton::clicked, this, [this] { framework::guarded([this] { SpeedButton8Click(); }); });
    DBEdit2->OnExit = [this](QObject* sender) { DBEdit2Exit(sender); };
}

void TF_HistoricoDetalhe::FormShow()
{
    FirstTabField = DBEdit20;
    TF_DetailGrid5::FormShow();
}

void TF_HistoricoDetalhe::SpeedButton8Click()
{
    if (!MainTable || !MainTable->isEditing()) return;
    DBEdit2->setFocus();
    const db::Field& codigo = MainTable->fieldByName(kCodigo);
    const QString sql = sqlPesquisaEstorno(codigo.isNull() ? 0 : codigo.asInteger());

    // The shared search dialog exists once the library is loaded; a screen used on its
    // own makes one for this search.
    std::unique_ptr<framework::TF_PesquisaGlobal5> proprio;
    framework::TF_PesquisaGlobal5* pesquisa = framework::F_PesquisaGlobal5;
    if (!pesquisa) {
        proprio.reset(new framework::TF_PesquisaGlobal5(this));
        pesquisa = proprio.get();
    }
    const QVariant escolhido = pesquisa->Open(sql, 1, 2, 3, framework::pgWordSearch);
    if (escolhido.isNull()) return;
    MainTable->fieldByName(kCodigoEstorno).setValue(escolhido);
    DBEdit2Exit(SpeedButton8);
}

void TF_HistoricoDetalhe::DBEdit2Exit(QObject*)
{
    if (!MainTable || !MainTable->isEditing()) return;
    const db::Field& codigo = MainTable->fieldByName(kCodigoEstorno);
    QVariant descricao, id;
    if (!codigo.isNull()) {
        const QVariant chave = codigo.asInteger();
        const auto tabela = QStringLiteral("KORVO_FIS.HISTORICO");
        const auto campoChave = QStringLiteral("codigo_historico");
        descricao = host::BuscaCampo(tabela, QStringLiteral("descricao"), campoChave, chave);
        id = host::BuscaCampo(tabela, QStringLiteral("id_historico"), campoChave, chave);
    }
    MainTable->fieldByName(kDescricaoEstorno).setValue(descricao);
    MainTable->fieldByName(kIdEstorno).setValue(id);
}

// ---- list screen --------------------------------------------------------------------

TCF_Historico::TCF_Historico(QWidget* parent) : TF_EntryGrid5(parent)
{
    setObjectName(QStringLiteral("F_Historico"));
    setWindowTitle(QStringLiteral("Histórico"));
    B_Localiza->hide();

    MainTable->setSql(sqlPrincipal());
    // Types the rows cannot tell when the table is empty.
    using T = db::Field::Type;
    for (const QString& f : {kId, kCodigo, kPermite, kIdEstorno, kEnvia, kCodigoEstorno})
        MainTable->defineField(f).setType(T::Integer);
    for (const QString& f : {kDescricao, kTipo, kDescricaoTipo, kDescricaoPartida, kDescricaoEstorno})
        MainTable->defineField(f).setType(T::Text);
    MainTable->setKeyFields({kId});
    UPD_MainTable->setInsertSql(sqlInsere());
    UPD_MainTable->setModifySql(sqlAltera());
    UPD_MainTable->setDeleteSql(sqlExclui());

    DBGrid1 = new framework::TDBGrid(ClientArea);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setReadOnly(true);
    DBGrid1->addColumn(kCodigo, QStringLiteral("Código"), 93);
    DBGrid1->addColumn(kDescricao, QStringLiteral("Descrição"), 477);
    for (int i = 0; i < DBGrid1->columnCount(); ++i) DBGrid1->column(i).titleAlignment = Qt::AlignCenter;
    DBGrid1->columnsChanged();
    DBGrid1->setDataSource(DS_MainTable);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(p)); });
    clientLayout()->addWidget(DBGrid1);

    siLang_F_Historico = new framework::TsiLang(this, QStringLiteral("siLang_F_Historico"));
    siLang_F_Historico->caption(this, QStringLiteral("Histórico"), QStringLiteral("Histórico"),
                                QStringLiteral("Standard History Texts"));
    siLang_F_Historico->string(QStringLiteral("IDS_16"),
                               QStringLiteral("Favor informe histórico de estorno diferente do código de histórico "),
                               QStringLiteral("Favor informe histórico de estorno diferente do código de histórico "),
                               QStringLiteral("Favor informe histórico de estorno diferente do código de histórico "));
    siLang_F_Historico->apply();
    resize(600, 420);
}

TF_Historico::TF_Historico(QWidget* parent) : TCF_Historico(parent)
{
    ligaCliqueTitulo(DBGrid1);
    DBGrid1->OnDblClick = [this] { framework::guarded([this] { DBGrid1DblClick(); }); };
}

TF_Historico::~TF_Historico()
{
    delete F_HistoricoDetalhe;
    F_HistoricoDetalhe = nullptr;
}

void TF_Historico::FormCreate()
{
    TCF_Historico::FormCreate();
    siLang_F_Historico->apply();
    F_HistoricoDetalhe = new TF_HistoricoDetalhe(this, DS_MainTable);
    // MainTable is opened by the inherited FormShow, after the rights are read.
}

void TF_Historico::B_NovoClick()
{
    ensureCreated();
    F_HistoricoDetalhe->NovoRegistro(*MainTable);
}

void TF_Historico::B_AlteraClick()
{
    TCF_Historico::B_AlteraClick();
    ensureCreated();
    F_HistoricoDetalhe->AlteraRegistro(*MainTable);
}

void TF_Historico::B_ExcluiClick()
{
    TCF_Historico::B_ExcluiClick();
    ensureCreated();
    F_HistoricoDetalhe->ExcluiRegistro(*MainTable, true);
}

void TF_Historico::B_PrintClick()
{
    Grid = DBGrid1;
    TCF_Historico::B_PrintClick();
}

void TF_Historico::DBGrid1DblClick()
{
    // On an empty list there is nothing to change (editing would start a blank row).
    if (!MainTable->isActive() || MainTable->isEmpty()) return;
    B_AlteraClick();
}

void TF_Historico::MainTableAfterInsert()
{
    try {
        MainTable->fieldByName(kId).setValue(host::ProximoValorSequencia(QStringLiteral("KORVO_FIS.SQ_HISTORICO")));
    } catch (...) {
        MainTable->cancel();  // no row is started without its key
        throw;
    }
    const double codigo = host::ProximoCodigo(QStringLiteral("CODIGO_HISTORICO"), QStringLiteral("KORVO_FIS.HISTORICO"));
    // The routine answers 0 when it could not read the table (it never throws): a row
    // with code 0 would be saved as if the code had been chosen, so none is started.
    if (codigo < 1)
        throw korvo::Error(QStringLiteral("Não foi possível obter o próximo código de histórico."));
    MainTable->fieldByName(kCodigo).setValue(qint64(codigo));
    MainTable->fieldByName(kPermite).setValue(0);
    MainTable->fieldByName(kTipo).setValue(QStringLiteral("A"));
    MainTable->fieldByName(kEnvia).setValue(0);
}

void TF_Historico::MainTableBeforePost()
{
    TCF_Historico::MainTableBeforePost();
    // What a reload would show: the display texts follow the row's own values.
    MainTable->fieldByName(kDescricaoTipo).setValue(descricaoTipo(MainTable->fieldByName(kTipo).asString()));
    MainTable->fieldByName(kDescricaoPartida).setValue(descricaoPartida(MainTable->fieldByName(kPermite).value()));
}

void TF_Historico::MainTableAfterPost()
{
    TCF_Historico::MainTableAfterPost();
    const db::Field& estorno = MainTable->fieldByName(kCodigoEstorno);
    const db::Field& codigo = MainTable->fieldByName(kCodigo);
    // A text cannot be its own reversal. An empty reversal code is no reversal at all,
    // whatever the text's code.
    if (estorno.isNull() || codigo.isNull() || estorno.asInteger() != codigo.asInteger()) return;
    framework::Prompter::current().message(
        F_HistoricoDetalhe && F_HistoricoDetalhe->isVisible() ? static_cast<QWidget*>(F_HistoricoDetalhe) : this,
        siLang_F_Historico->GetText(QStringLiteral("IDS_16")) + QString::number(codigo.asInteger()),
        framework::Icon::Error, framework::Ok);
    throw korvo::SilentAbort();
}

} // namespace history
