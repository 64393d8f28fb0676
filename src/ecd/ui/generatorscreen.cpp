#include "ecd/ui/generatorscreen.h"

#include "ecd/generator.h"
#include "framework/pesquisaglobal5.h"
#include "framework/prompter.h"
#include "framework/services.h"
#include "sped/progress.h"
#include "sped/validate/validator.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/query.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace ecd {

namespace {

const QString kDateMask = QStringLiteral("99/99/9999;_");
const QString kDateFormat = QStringLiteral("dd/MM/yyyy");

// "( 01) NAME": the code as two digits after the blank the number format leaves for the
// sign, as the host's lists show companies and branches.
QString shownText(qint64 code, const QString& name)
{
    return QStringLiteral("( %1) %2").arg(code, 2, 10, QChar(u'0')).arg(name.trimmed());
}

// The engine's progress on the screen: the current stage and line count in the
// progress label, and the window kept responsive.
class ScreenProgress final : public sped::Progress {
public:
    explicit ScreenProgress(QLabel* label) : m_label(label) {}
    void stage(const QString& text) override
    {
        m_stage = text;
        m_label->setText(text);
        QCoreApplication::processEvents();
    }
    void lines(qint64 written) override
    {
        m_label->setText(QStringLiteral("%1 - %2 linhas").arg(m_stage).arg(written));
        QCoreApplication::processEvents();
    }
    void notice(const QString& text) override
    {
        m_label->setText(text);
        QCoreApplication::processEvents();
    }

private:
    QLabel* m_label;
    QString m_stage;
};

// Disables the inputs of an area for its lifetime and gives each its former state back.
class InputsLocked {
public:
    InputsLocked(QWidget* area, QWidget* keep)
    {
        for (QWidget* w : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w != keep && !qobject_cast<QLabel*>(w) && w->isEnabled()) {
                m_disabled << w;
                w->setEnabled(false);
            }
    }
    ~InputsLocked()
    {
        for (const QPointer<QWidget>& w : m_disabled)
            if (w) w->setEnabled(true);
    }
    InputsLocked(const InputsLocked&) = delete;
    InputsLocked& operator=(const InputsLocked&) = delete;

private:
    QList<QPointer<QWidget>> m_disabled;
};

enum class Language { Spanish, English };

// The layout's caption ("Escrituração Contábil Digital Versão 8.0") in the other
// languages of the screens.
QString captionIn(QString caption, Language language)
{
    const bool es = language == Language::Spanish;
    caption.replace(QStringLiteral("Escrituração Contábil Digital"),
                    es ? QStringLiteral("Escrituración Contable Digital") : QStringLiteral("Digital Accounting Bookkeeping"));
    caption.replace(QStringLiteral("Nova Versão"), es ? QStringLiteral("Nueva Versión") : QStringLiteral("New Version"));
    caption.replace(QStringLiteral("Versão"), es ? QStringLiteral("Versión") : QStringLiteral("Version"));
    return caption;
}

QLineEdit* dateEditor(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setInputMask(QStringLiteral("99/99/9999"));
    e->setMaximumWidth(100);
    return e;
}

} // namespace

GeneratorScreen::GeneratorScreen(const LayoutTraits& layout, db::Connection& connection, hostdb::Routines& routines,
                                 ClosingScreenLink* link, QWidget* parent)
    : TF_Print_Form5(parent), m_layout(layout), m_c(connection), m_routines(routines), m_link(link)
{
    // The instance of the screen class TF_X is F_X.
    setObjectName(layout.screen.mid(1));
    B_Imprime->hide();

    QWidget* area = ClientArea;
    auto* form = new QFormLayout;
    clientLayout()->addLayout(form);

    DBLookupComboBox1 = new QComboBox(area);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setMinimumWidth(360);
    auto* lbEmpresa = new QLabel(QStringLiteral("Empresa"), area);
    lbEmpresa->setObjectName(QStringLiteral("Label1"));
    form->addRow(lbEmpresa, DBLookupComboBox1);

    MemoFilial = new QPlainTextEdit(area);
    MemoFilial->setObjectName(QStringLiteral("MemoFilial"));
    MemoFilial->setMaximumHeight(70);
    b_filial = new QToolButton(area);
    b_filial->setObjectName(QStringLiteral("b_filial"));
    b_filial->setText(QStringLiteral("..."));
    auto* filialRow = new QHBoxLayout;
    filialRow->addWidget(MemoFilial);
    filialRow->addWidget(b_filial, 0, Qt::AlignTop);
    auto* lbFilial = new QLabel(QStringLiteral("Filial"), area);
    lbFilial->setObjectName(QStringLiteral("Label2"));
    form->addRow(lbFilial, filialRow);

    cxDateEdit1 = dateEditor(area, QStringLiteral("cxDateEdit1"));
    cxDateEdit2 = dateEditor(area, QStringLiteral("cxDateEdit2"));
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(cxDateEdit1);
    auto* lbA = new QLabel(QStringLiteral("a"), area);
    lbA->setObjectName(QStringLiteral("Label4"));
    periodRow->addWidget(lbA);
    periodRow->addWidget(cxDateEdit2);
    periodRow->addStretch();
    auto* lbPeriodo = new QLabel(QStringLiteral("Período"), area);
    lbPeriodo->setObjectName(QStringLiteral("Label3"));
    form->addRow(lbPeriodo, periodRow);

    Edit2 = new QLineEdit(area);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setMaximumWidth(100);
    auto* lbOrdem = new QLabel(QStringLiteral("Ordem"), area);
    lbOrdem->setObjectName(QStringLiteral("Label5"));
    form->addRow(lbOrdem, Edit2);

    if (layout.inputs != ScreenInputs::Institution) buildPurposeInputs(form);
    if (layout.inputs != ScreenInputs::Closing) buildRegistryInputs(form);

    auto* books = new QGroupBox(QStringLiteral("Natureza do Livro"), area);
    books->setObjectName(QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(books);
    for (int n = 1; n <= 12; ++n) {
        auto* box = new QCheckBox(natureCaption(n), books);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(n));
        CheckBox[n - 1] = box;
        grid->addWidget(box, (n - 1) % 6, (n - 1) / 6);
    }
    lblNatureza = new QLabel(books);
    lblNatureza->setObjectName(QStringLiteral("lblNatureza"));
    lblNatureza->setWordWrap(true);
    grid->addWidget(lblNatureza, 6, 0, 1, 2);
    form->addRow(books);

    EditCaminho = new QLineEdit(area);
    EditCaminho->setObjectName(QStringLiteral("EditCaminho"));
    b_caminho = new QToolButton(area);
    b_caminho->setObjectName(QStringLiteral("b_caminho"));
    b_caminho->setText(QStringLiteral("..."));
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(EditCaminho);
    pathRow->addWidget(b_caminho);
    auto* lbCaminho = new QLabel(QStringLiteral("Salvar em"), area);
    lbCaminho->setObjectName(QStringLiteral("Label8"));
    form->addRow(lbCaminho, pathRow);

    m_progressLabel = new QLabel(area);
    m_progressLabel->setObjectName(QStringLiteral("lbProgresso"));
    form->addRow(m_progressLabel);

    PanelValidacao = new sped::validate::ValidationPanel(area);
    form->addRow(PanelValidacao);

    siLang = new framework::TsiLang(this, QStringLiteral("siLang_") + objectName());
    framework::TsiLang* t = siLang;
    t->caption(this, layout.caption, captionIn(layout.caption, Language::Spanish),
               captionIn(layout.caption, Language::English));
    t->caption(B_Visualiza, QStringLiteral("&Gerar Arquivo"), QStringLiteral("&Generar Archivo"),
               QStringLiteral("&Generate File"));
    t->hint(B_Visualiza, QStringLiteral("Gerar o arquivo ECD"), QStringLiteral("Generar el archivo ECD"),
            QStringLiteral("Generate the ECD file"));
    t->apply();

    // The company lookup: chosen from the list (close-up) or left (exit).
    connect(DBLookupComboBox1, qOverload<int>(&QComboBox::activated), this,
            [this] { framework::guarded([this] { DBLookupComboBox1CloseUp(); }); });
    connect(b_filial, &QToolButton::clicked, this, [this] { framework::guarded([this] { b_filialClick(); }); });
    connect(b_caminho, &QToolButton::clicked, this, [this] { framework::guarded([this] { b_caminhoClick(); }); });
    if (rdgFinalidade) {
        for (QRadioButton* b : rdgFinalidade->findChildren<QRadioButton*>())
            connect(b, &QRadioButton::clicked, this, [this] { rdgFinalidadeClick(); });
        connect(CB_IndicadorTipoECD, qOverload<int>(&QComboBox::activated), this, [this] { CB_IndicadorTipoECDCloseUp(); });
    }
    // Boxes 11 and 12 exclude each other.
    connect(CheckBox[10], &QCheckBox::toggled, this, [this](bool on) { if (on) CheckBox[11]->setChecked(false); });
    connect(CheckBox[11], &QCheckBox::toggled, this, [this](bool on) { if (on) CheckBox[10]->setChecked(false); });
    DBLookupComboBox1->installEventFilter(this);
}

GeneratorScreen::~GeneratorScreen() = default;

void GeneratorScreen::buildPurposeInputs(QFormLayout* form)
{
    QWidget* area = ClientArea;
    CB_IndicadorTipoECD = new QComboBox(area);
    CB_IndicadorTipoECD->setObjectName(QStringLiteral("CB_IndicadorTipoECD"));
    CB_IndicadorTipoECD->addItems({QStringLiteral("0 - ECD de empresa não participante de SCP como sócio ostensivo."),
                                   QStringLiteral("1 - ECD de empresa participante de SCP como sócio ostensivo."),
                                   QStringLiteral("2 - ECD da SCP")});
    auto* lbTipo = new QLabel(QStringLiteral("Indicador Tipo ECD"), area);
    lbTipo->setObjectName(QStringLiteral("Label6"));
    form->addRow(lbTipo, CB_IndicadorTipoECD);

    EdCodigoSCP = new QLineEdit(area);
    EdCodigoSCP->setObjectName(QStringLiteral("EdCodigoSCP"));
    EdCodigoSCP->setMaximumWidth(160);
    auto* lbScp = new QLabel(QStringLiteral("Código SCP"), area);
    lbScp->setObjectName(QStringLiteral("Label7"));
    form->addRow(lbScp, EdCodigoSCP);

    // Up to 4.00 the book says how it replaces the earlier one (with, without or with
    // another registration number); from 5.00 on only whether it does.
    const bool fourPurposes = m_layout.inputs == ScreenInputs::Screen;
    rdgFinalidade = new QGroupBox(QStringLiteral("Finalidade da Escrituração"), area);
    rdgFinalidade->setObjectName(QStringLiteral("rdgFinalidade"));
    const QStringList captions = fourPurposes ? QStringList{QStringLiteral("0 - Original"), QStringLiteral("1 - Substituta com NIRE"),
                                                            QStringLiteral("2 - Substituta sem NIRE"),
                                                            QStringLiteral("3 - Substituta com troca de NIRE")}
                                              : QStringList{QStringLiteral("0 - Original"), QStringLiteral("1 - Substituta")};
    QRadioButton** buttons[] = {&rdgFinalidade0, &rdgFinalidade1, &rdgFinalidade2, &rdgFinalidade3};
    auto* purposeRow = new QHBoxLayout(rdgFinalidade);
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = new QRadioButton(captions[i], rdgFinalidade);
        b->setObjectName(QStringLiteral("rdgFinalidade%1").arg(i));
        purposeRow->addWidget(b);
        *buttons[i] = b;
    }
    rdgFinalidade0->setChecked(true);
    form->addRow(rdgFinalidade);

    edtHash = new QLineEdit(area);
    edtHash->setObjectName(QStringLiteral("edtHash"));
    edtHash->setEnabled(false);
    if (fourPurposes) {
        auto* lbHash = new QLabel(QStringLiteral("Hash da Escrituração Substituída"), area);
        lbHash->setObjectName(QStringLiteral("Label9"));
        form->addRow(lbHash, edtHash);
    } else {
        edtHash->hide();
    }
}

void GeneratorScreen::buildRegistryInputs(QFormLayout* form)
{
    QWidget* area = ClientArea;
    registryInstitution = new QComboBox(area);
    registryInstitution->setObjectName(QStringLiteral("registryInstitution"));
    registryInstitution->setMinimumWidth(360);
    registryInstitution->addItems({QStringLiteral("01 - Banco Central "),
                                   QStringLiteral("02 - Superintendência de Seguros Privados - Susep"),
                                   QStringLiteral("03 - Comissão de Valores Mobiliários - CVM"),
                                   QStringLiteral("04 -Agência Nacional de Transportes Terrestres - ANTT")});
    registryInstitution->setCurrentIndex(-1);  // none chosen until the user chooses
    auto* lbInstituicao = new QLabel(QStringLiteral("Instituição Responsável Cadastro"), area);
    lbInstituicao->setObjectName(QStringLiteral("Label10"));
    form->addRow(lbInstituicao, registryInstitution);

    decentralisation = new QGroupBox(QStringLiteral("Indicador Descentralização"), area);
    decentralisation->setObjectName(QStringLiteral("decentralisation"));
    decentralisationHeadOffice = new QRadioButton(QStringLiteral("Escrituração da Matriz"), decentralisation);
    decentralisationHeadOffice->setObjectName(QStringLiteral("decentralisationHeadOffice"));
    decentralisationBranch = new QRadioButton(QStringLiteral("Escrituração da Filial"), decentralisation);
    decentralisationBranch->setObjectName(QStringLiteral("decentralisationBranch"));
    decentralisationHeadOffice->setChecked(true);
    auto* row = new QHBoxLayout(decentralisation);
    row->addWidget(decentralisationHeadOffice);
    row->addWidget(decentralisationBranch);
    form->addRow(decentralisation);
}

bool GeneratorScreen::eventFilter(QObject* watched, QEvent* event)
{
    // A locked lookup (a closing's company, or a run going on) takes no action.
    if (watched == DBLookupComboBox1 && DBLookupComboBox1->isEnabled()) {
        if (event->type() == QEvent::KeyRelease)
            framework::guarded([this] { DBLookupComboBox1KeyUp(); });
        else if (event->type() == QEvent::FocusOut)
            framework::guarded([this] { DBLookupComboBox1CloseUp(); });
    }
    return TF_Print_Form5::eventFilter(watched, event);
}

void GeneratorScreen::FormCreate()
{
    TF_Print_Form5::FormCreate();
    loadCompanies();
    loadBranches(company());
    // vIdApuracaoContabil starts at 0 with the object; it is not reset here, since the
    // creation steps run when the screen is first shown, after the caller set it.
}

void GeneratorScreen::FormShow()
{
    TF_Print_Form5::FormShow();
    m_lastLoaded = 0;
    // Opened for a closing, the book is the closing company's: the lookup shows it and
    // is locked, so the branch memo and the book boxes follow that company and no other.
    if (const qint64 own = closingCompany()) {
        setCompany(own);
        DBLookupComboBox1->setEnabled(false);
    } else if (empresaSelecionada != 0) {
        setCompany(empresaSelecionada);
    }
    DBLookupComboBox1CloseUp();
    // The type shows item 0 unless the caller set and locked the closing's own type.
    if (CB_IndicadorTipoECD && CB_IndicadorTipoECD->isEnabled()) {
        CB_IndicadorTipoECD->setCurrentIndex(0);
        EdCodigoSCP->setEnabled(false);
    }
}

bool GeneratorScreen::FormClose()
{
    // The window stays while a book is being written.
    return !BotaoClicado() && TF_Print_Form5::FormClose();
}

bool GeneratorScreen::FormKeyPress(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F3 && MemoFilial->hasFocus()) {
        b_filialClick();
        return true;
    }
    return TF_Print_Form5::FormKeyPress(event);
}

void GeneratorScreen::setCompany(qint64 codigoEmpresa)
{
    ensureCreated();
    const int i = DBLookupComboBox1->findData(codigoEmpresa);
    DBLookupComboBox1->setCurrentIndex(i);
}

qint64 GeneratorScreen::company() const
{
    const QVariant v = DBLookupComboBox1->currentData();
    return v.isValid() ? v.toLongLong() : 0;
}

void GeneratorScreen::setDate(QLineEdit* editor, const QDate& date)
{
    editor->setText(date.isValid() ? date.toString(kDateFormat) : QString());
}

QDate GeneratorScreen::dateOf(const QLineEdit* editor)
{
    return QDate::fromString(editor->text(), kDateFormat);
}

void GeneratorScreen::loadCompanies()
{
    // Q_Empresa: the companies the user may use that are not a non-affiliated branch of
    // another company, by corporate name.
    db::Query q(m_c, QStringList{
        "SELECT E.CODIGO_EMPRESA, E.RAZAO_SOCIAL, E.FORMA_ESCRITURACAO_SPED",
        "  FROM KORVO_FIS.EMPRESA E",
        " WHERE NOT EXISTS (SELECT 1 FROM KORVO_FIS.FILIAL F",
        "                    WHERE F.CODIGO_EMPRESA_FILIAL = E.CODIGO_EMPRESA",
        "                      AND F.CODIGO_EMPRESA <> E.CODIGO_EMPRESA AND F.COLIGADA = 0)",
        "   AND E.CODIGO_EMPRESA IN (SELECT P.CODIGO_EMPRESA FROM KORVO.EMPRESAS_PERMITIDAS P)",
        " ORDER BY E.RAZAO_SOCIAL, E.CODIGO_EMPRESA"});
    q.open();
    DBLookupComboBox1->clear();
    while (q.next()) {
        DBLookupComboBox1->addItem(shownText(q.integer(0), q.text(1)), q.integer(0));
        DBLookupComboBox1->setItemData(DBLookupComboBox1->count() - 1, q.text(2).trimmed(), Qt::UserRole + 1);
    }
}

void GeneratorScreen::loadBranches(qint64 companyCode)
{
    // Q_filial: the company's affiliations, its own active non-affiliated branches and
    // the head office (0), by code.
    m_branchCodes = {0};
    if (companyCode == 0) return;
    db::Query q(m_c, QStringList{
        "SELECT F.CODIGO_FILIAL FROM KORVO_FIS.FILIAL F",
        " WHERE (F.CODIGO_EMPRESA_FILIAL = :e AND F.ATIVO = 1 AND F.COLIGADA = 1)",
        "    OR (F.CODIGO_EMPRESA = :e AND F.ATIVO = 1 AND F.COLIGADA = 0)",
        " ORDER BY F.CODIGO_FILIAL"});
    q.bind("e", companyCode).open();
    while (q.next()) m_branchCodes << q.integer(0);
}

qint64 GeneratorScreen::closingCompany() const
{
    if (qint64(vIdApuracaoContabil) == 0) return 0;
    db::Query q(m_c, QStringList{"SELECT CODIGO_EMPRESA FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = :id"});
    q.bind("id", qint64(vIdApuracaoContabil));
    return q.scalar().toLongLong();
}

QString GeneratorScreen::bookkeepingForm(qint64) const
{
    return DBLookupComboBox1->currentData(Qt::UserRole + 1).toString();
}

void GeneratorScreen::applyBookRule(const QString& form)
{
    const std::optional<QList<int>> allowed = naturesAllowed(form);
    if (!allowed) return;  // no company chosen yet: the boxes stay as they are
    for (int n = 1; n <= 12; ++n) {
        const bool enabled = allowed->contains(n);
        if (!enabled) CheckBox[n - 1]->setChecked(false);
        CheckBox[n - 1]->setEnabled(enabled);
    }
    // Why the boxes are as they are, in the words of the bookkeeping form.
    const QString f = form.trimmed();
    lblNatureza->setText(
        allowed->isEmpty()
            ? QStringLiteral("Forma de escrituração %1 (Diário Geral): o livro não declara livros auxiliares, nenhuma "
                             "natureza se aplica.").arg(f)
        : allowed->contains(11)
            ? QStringLiteral("Forma de escrituração %1 (livro auxiliar): marque a natureza do livro principal a que "
                             "ele se vincula.").arg(f)
            : QStringLiteral("Forma de escrituração %1 (Diário resumido ou balancetes): marque os livros auxiliares que "
                             "o acompanham.").arg(f));
}

void GeneratorScreen::DBLookupComboBox1CloseUp()
{
    const qint64 c = company();
    loadBranches(c);
    applyBookRule(bookkeepingForm(c));
    if (c == m_lastLoaded) return;
    m_lastLoaded = c;

    db::Query q(m_c, QStringList{"SELECT COUNT(*) FROM KORVO_FIS.FILIAL WHERE CODIGO_EMPRESA_FILIAL = :e AND COLIGADA = 1"});
    q.bind("e", c);
    const bool affiliate = q.scalar().toLongLong() > 0;
    QStringList lines;
    for (qint64 code : m_branchCodes)
        if (!affiliate || code > 0) lines << QString::number(code);
    MemoFilial->setPlainText(lines.join(u'\n'));
    MemoFilial->setEnabled(!affiliate);
    b_filial->setEnabled(!affiliate);
}

void GeneratorScreen::DBLookupComboBox1KeyUp()
{
    applyBookRule(bookkeepingForm(company()));
}

void GeneratorScreen::b_filialClick()
{
    if (!b_filial->isEnabled()) return;
    MemoFilial->setFocus();
    // The company is a number from the list, never typed text.
    const QString sql = QStringLiteral(
                            "SELECT B.\"Código\", B.\"Razão Social\" FROM ("
                            "SELECT F.CODIGO_FILIAL \"Código\", E.RAZAO_SOCIAL \"Razão Social\" FROM KORVO_FIS.FILIAL F "
                            "JOIN KORVO_FIS.EMPRESA E ON E.CODIGO_EMPRESA = F.CODIGO_EMPRESA_FILIAL "
                            "WHERE F.CODIGO_EMPRESA = %1 AND F.ATIVO = 1 AND F.COLIGADA = 0 "
                            "UNION ALL SELECT 0, '<Matriz>' FROM KORVO_FIS.EMPRESA WHERE CODIGO_EMPRESA = %1) B")
                            .arg(company());
    std::unique_ptr<framework::TF_PesquisaGlobal5> own;
    framework::TF_PesquisaGlobal5* search = framework::F_PesquisaGlobal5;
    if (!search) {
        own.reset(new framework::TF_PesquisaGlobal5(this));
        search = own.get();
    }
    const QVariant chosen = search->Open(sql, 1, 2, 3, framework::pgWordSearch, QStringLiteral("Código"));
    if (chosen.isNull()) return;
    const QString text = MemoFilial->toPlainText();
    MemoFilial->setPlainText(text.isEmpty() || text.endsWith(u'\n') ? text + chosen.toString()
                                                                    : text + u'\n' + chosen.toString());
}

void GeneratorScreen::b_caminhoClick()
{
    framework::FileRequest r;
    r.title = QStringLiteral("Salvar em");
    r.filters = {QStringLiteral("Arquivo Texto (*.txt)")};
    r.fileName = EditCaminho->text();
    const framework::FileAnswer a = framework::Prompter::current().saveFile(this, r);
    if (!a.fileName.isEmpty()) EditCaminho->setText(a.fileName);
}

int GeneratorScreen::purpose() const
{
    const QRadioButton* buttons[] = {rdgFinalidade0, rdgFinalidade1, rdgFinalidade2, rdgFinalidade3};
    for (int i = 0; i < 4; ++i)
        if (buttons[i] && buttons[i]->isChecked()) return i;
    return -1;
}

void GeneratorScreen::rdgFinalidadeClick()
{
    // Every purpose but the original replaces a book, whose hash is then asked for.
    if (!edtHash) return;
    edtHash->clear();
    edtHash->setEnabled(purpose() > 0);
}

void GeneratorScreen::CB_IndicadorTipoECDCloseUp()
{
    if (!CB_IndicadorTipoECD) return;
    if (CB_IndicadorTipoECD->currentIndex() == 0) {
        EdCodigoSCP->clear();
        EdCodigoSCP->setEnabled(false);
    } else {
        EdCodigoSCP->setEnabled(true);
    }
}

QWidget* GeneratorScreen::focusFor(int field) const
{
    switch (InputError::Field(field)) {
    case InputError::Field::Company: return DBLookupComboBox1;
    case InputError::Field::Branches: return MemoFilial;
    case InputError::Field::InitialDate: return cxDateEdit1;
    case InputError::Field::FinalDate: return cxDateEdit2;
    case InputError::Field::Order: return Edit2;
    case InputError::Field::Path: return EditCaminho;
    case InputError::Field::Books:
        for (QCheckBox* b : CheckBox)
            if (b->isEnabled()) return b;
        return nullptr;
    case InputError::Field::None:
    case InputError::Field::Layout: return nullptr;
    }
    return nullptr;
}

void GeneratorScreen::B_VisualizaClick()
{
    Request r;
    r.closingId = qint64(vIdApuracaoContabil);
    r.order = Edit2->text();
    for (int n = 1; n <= 12; ++n)
        if (CheckBox[n - 1]->isChecked()) r.books << n;
    const QString memo = MemoFilial->toPlainText();
    if (!memo.trimmed().isEmpty()) r.branchCodes = memo.split(u'\n');
    r.path = EditCaminho->text();

    // The older layouts write the book's header from the screen: the dates shown, and
    // purpose, hash, type, SCP code, institution and decentralisation as chosen here.
    const QDate inicio = dateOf(cxDateEdit1), fim = dateOf(cxDateEdit2);
    if (m_layout.inputs != ScreenInputs::Closing) {
        ScreenHeader& h = r.header;
        h.start = inicio;
        h.end = fim;
        h.institution = registryInstitution->currentIndex();
        h.branchBookkeeping = decentralisationBranch->isChecked();
        if (m_layout.inputs == ScreenInputs::Screen) {
            h.purpose = std::max(0, purpose());
            h.replacedHash = edtHash->text().trimmed();
            h.type = std::max(0, CB_IndicadorTipoECD->currentIndex());
            h.scpCode = EdCodigoSCP->text().trimmed();
        }
    }

    // The period this layout covers, checked on the dates shown before anything else:
    // an earlier period belongs to the screen of the earlier layout.
    if (const QString refusal = periodRefusal(m_layout, inicio, fim); !refusal.isEmpty()) {
        framework::Prompter::current().warning(this, refusal);
        return;
    }

    // Without an initial date the engine cannot even choose the layout, so this one
    // check of the closing's dates is made here; the engine makes the others.
    if (!inicio.isValid()) {
        framework::Prompter::current().error(this, QStringLiteral("É necessário informar a Data Inicial!"));
        if (cxDateEdit1->isEnabled()) cxDateEdit1->setFocus();
        return;
    }

    // The engine writes the closing company's book; branches and book natures chosen for
    // another company would be matched against the wrong branch list.
    if (const qint64 own = closingCompany(); own != 0 && company() != own) {
        framework::Prompter::current().error(
            this, QStringLiteral("A empresa selecionada (%1) não é a empresa da apuração contábil (%2).").arg(company()).arg(own));
        if (DBLookupComboBox1->isEnabled()) DBLookupComboBox1->setFocus();
        return;
    }

    // The 1.00 screen's notice ends in an ellipsis: "Gerando arquivo ECD...".
    auto status = [this](bool on) {
        if (m_link)
            m_link->mostraMensagem(on, m_layout.inputs == ScreenInputs::Institution ? QStringLiteral("ECD...")
                                                                                     : QStringLiteral("ECD"));
    };
    ScreenProgress progress(m_progressLabel);
    PanelValidacao->hide();
    Result result;
    status(true);
    QCoreApplication::processEvents();
    try {
        // The run lets the window process its events; an input used meanwhile would run
        // its own queries on the connection the run is reading from (and on PostgreSQL
        // end the run's open read). Only the notice and the progress move until the run
        // ends; the inputs are back before any message (and its focus) is shown.
        InputsLocked locked(ClientArea, m_progressLabel);
        result = Generator(m_c, m_routines, &progress).run(r);
    } catch (const InputError& e) {
        status(false);
        m_progressLabel->clear();
        framework::Prompter::current().message(this, e.message(), e.warning() ? framework::Icon::Warning
                                                                               : framework::Icon::Error,
                                               framework::Ok);
        if (QWidget* w = focusFor(int(e.field())); w && w->isEnabled()) w->setFocus();
        return;
    } catch (const SubstitutionError& e) {
        status(false);
        m_progressLabel->clear();
        // The book is complete in the backup file but its counts could not be placed:
        // the user is told which words to replace in which file (or that the file cannot
        // be fixed by hand); the closing does not store a file that is not there.
        if (e.manualFix()) framework::Prompter::current().information(this, e.message());
        else framework::Prompter::current().error(this, e.message());
        return;
    } catch (...) {
        status(false);
        m_progressLabel->clear();
        throw;
    }
    status(false);
    m_progressLabel->setText(QStringLiteral("%1 linhas").arg(result.lines));
    // The finished file is checked against its layout and the outcome listed on the
    // screen; a file with errors is kept and stored all the same: the accountant decides.
    m_validation = sped::validate::checkFile(result.path);
    PanelValidacao->showReport(m_validation);
    // Done only once the file is stored with the closing: a store that fails goes to the
    // error dialog instead.
    if (m_link) m_link->GravaArquivoECD(result.path);
    framework::Prompter::current().information(this, QStringLiteral("Processamento Concluído!"));
}

} // namespace ecd
