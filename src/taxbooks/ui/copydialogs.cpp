/*
 * Lets the user copy the parametrization of one period of the current closing into a period of
 * another closing, with one form serving the books M300, M350 and L210. FormShow fills the source
 * side; the destination id comes typed or from the search, and CarregaDestino turns it into a
 * CopyDestination and rebuilds the period list when asked. B_CopiarClick loads the destination
 * again, validates the two periods, asks before going over existing values and hands the copy to
 * m_copia. Two members tie these steps together: m_listaDe says whose periods are listed,
 * m_verificado which text was last checked. A refusal leaves a handler by exception, so the
 * handlers run inside framework::guarded.
 */
#include "copydialogs.h"

#include "dialogkit.h"

#include "db/error.h"
#include "framework/formkit.h"
#include "framework/services.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace taxbooks::ui {

namespace {

const QString kTitulo = QStringLiteral("Apuração Contábil");

// With destaque the text is bold and navy, used here for the dates of a closing. font() and
// palette() give values to alter, which take effect only once set back on the label.
QLabel* rotulo(QWidget* parent, const QString& nome, const QString& texto, bool destaque = false)
{
    auto* l = new QLabel(texto, parent);
    l->setObjectName(nome);
    if (destaque) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, QColor(0, 0, 128));
        l->setPalette(p);
    }
    return l;
}

// The bold font is meant for the title, but Qt hands a parent's font down to its children, so the
// constructor sets the editors, lists and plain captions back to normal weight.
QGroupBox* grupo(QWidget* parent, const QString& nome, const QString& titulo)
{
    auto* g = new QGroupBox(titulo, parent);
    g->setObjectName(nome);
    QFont f = g->font();
    f.setBold(true);
    g->setFont(f);
    g->setFixedHeight(150);
    return g;
}

// From 1 January to 31 March 2024 gives "01/01/2024 a 31/03/2024". An invalid date leaves its side
// empty, as dataTexto returns no text for it.
QString periodoTexto(const QDate& inicio, const QDate& fim)
{
    return dataTexto(inicio) + QStringLiteral(" a ") + dataTexto(fim);
}

} // namespace

// The closing is kept in a member of its own, while the connection is held by reference and has to
// outlive the dialog. The book goes to m_copia, which is asked for it again in PreencheOrigem.
TF_Copiar_Parametrizacao_M300::TF_Copiar_Parametrizacao_M300(QWidget* parent, db::Connection& connection,
                                                             hostdb::Routines& routines, const Closing& source,
                                                             int trimestre, Book book)
    : TF_Single_Form5(parent), m_c(connection), m_copia(connection, routines, book), m_origem(source), m_trimestre(trimestre)
{
    // Anything that is neither Lalur nor Lacs falls through to L210, so a new Book value needs a
    // branch here and in the title below.
    const QString registro = book == Book::Lalur ? QStringLiteral("M300") : book == Book::Lacs ? QStringLiteral("M350")
                                                                                                : QStringLiteral("L210");
    setObjectName(QStringLiteral("F_Copiar_Parametrizacao_") + registro);
    setWindowTitle(book == Book::L210 ? QStringLiteral("Copiar parametrização do L210")
                                      : QStringLiteral("Copiar parametrização do %1 e Registros Filhos").arg(registro));
    B_Copiar = framework::addToolButton(toolBar(), QStringLiteral("B_Copiar"), QStringLiteral("Copiar"),
                                        QStringLiteral("Copiar Parametrização"), 70, 26);
    QFont negrito = B_Copiar->font();
    negrito.setBold(true);
    B_Copiar->setFont(negrito);
    framework::setCaptionColour(B_Copiar, QColor(0, 0, 128));
    // The click does not take the focus from the destination's editor.
    B_Copiar->setFocusPolicy(Qt::NoFocus);

    GBX_Origem = grupo(ClientArea, QStringLiteral("GBX_Origem"), QStringLiteral("Origem"));
    auto* o = new QGridLayout(GBX_Origem);
    LBLApuracao = rotulo(GBX_Origem, QStringLiteral("LBLApuracao"), QStringLiteral("Apuração"));
    EDT_Apuracao = campo(GBX_Origem, QStringLiteral("EDT_Apuracao"), 100);
    // The source is fixed to the closing passed in; its id is shown but cannot be typed over.
    EDT_Apuracao->setEnabled(false);
    LBLDataApuracao = rotulo(GBX_Origem, QStringLiteral("LBLDataApuracao"), QStringLiteral("-"), true);
    LBL_Periodo = rotulo(GBX_Origem, QStringLiteral("LBL_Periodo"), QStringLiteral("Período"));
    CMB_Periodo = new QComboBox(GBX_Origem);
    CMB_Periodo->setObjectName(QStringLiteral("CMB_Periodo"));
    CMB_Periodo->setMinimumWidth(160);
    o->addWidget(LBLApuracao, 0, 0);
    o->addWidget(EDT_Apuracao, 1, 0);
    o->addWidget(LBLDataApuracao, 1, 2);
    o->addWidget(LBL_Periodo, 2, 0);
    o->addWidget(CMB_Periodo, 3, 0, 1, 2);
    o->setColumnStretch(3, 1);

    GBX_Destino = grupo(ClientArea, QStringLiteral("GBX_Destino"), QStringLiteral("Destino"));
    auto* g = new QGridLayout(GBX_Destino);
    LBLApuracaoDestino = rotulo(GBX_Destino, QStringLiteral("LBLApuracaoDestino"), QStringLiteral("Apuração"));
    EDT_ApuracaoDestino = campo(GBX_Destino, QStringLiteral("EDT_ApuracaoDestino"), 100);
    B_ApuracaoDestino = botaoPesquisa(GBX_Destino, QStringLiteral("B_ApuracaoDestino"), QStringLiteral("Pesquisar apuração"));
    LBLDescApuracaoDestino = rotulo(GBX_Destino, QStringLiteral("LBLDescApuracaoDestino"), QStringLiteral("-"), true);
    LBLPeriodoDestino = rotulo(GBX_Destino, QStringLiteral("LBLPeriodoDestino"), QStringLiteral("Período"));
    CMB_PeriodoDestino = new QComboBox(GBX_Destino);
    CMB_PeriodoDestino->setObjectName(QStringLiteral("CMB_PeriodoDestino"));
    CMB_PeriodoDestino->setMinimumWidth(160);
    // A starting list for the time before a destination is loaded. CarregaDestino replaces it with
    // the periods the destination has; a period picked here beforehand is looked up again by its
    // text in B_CopiarClick.
    CMB_PeriodoDestino->addItems({QStringLiteral("1o Trimestre"), QStringLiteral("2o Trimestre"),
                                  QStringLiteral("3o Trimestre"), QStringLiteral("4o Trimestre"), QStringLiteral("Ano")});
    CMB_PeriodoDestino->setCurrentIndex(0);
    g->addWidget(LBLApuracaoDestino, 0, 0);
    g->addWidget(EDT_ApuracaoDestino, 1, 0);
    g->addWidget(B_ApuracaoDestino, 1, 1);
    g->addWidget(LBLDescApuracaoDestino, 1, 2);
    g->addWidget(LBLPeriodoDestino, 2, 0);
    g->addWidget(CMB_PeriodoDestino, 3, 0, 1, 2);
    g->setColumnStretch(3, 1);
    // Takes back the bold inherited from the group boxes. The two highlighted date labels are left
    // out on purpose of the list and stay bold. The casts give the braced list one common element
    // type.
    for (QWidget* w : {static_cast<QWidget*>(EDT_Apuracao), static_cast<QWidget*>(CMB_Periodo),
                       static_cast<QWidget*>(EDT_ApuracaoDestino), static_cast<QWidget*>(CMB_PeriodoDestino),
                       static_cast<QWidget*>(LBLApuracao), static_cast<QWidget*>(LBL_Periodo),
                       static_cast<QWidget*>(LBLApuracaoDestino), static_cast<QWidget*>(LBLPeriodoDestino)}) {
        QFont f = w->font();
        f.setBold(false);
        w->setFont(f);
    }

    clientLayout()->addWidget(GBX_Origem);
    clientLayout()->addStretch(1);
    clientLayout()->addWidget(GBX_Destino);

    connect(B_Copiar, &QToolButton::clicked, this, [this] { framework::guarded([this] { B_CopiarClick(); }); });
    connect(B_ApuracaoDestino, &QToolButton::clicked, this,
            [this] { framework::guarded([this] { B_ApuracaoDestinoClick(); }); });
    // editingFinished comes on Enter and when the editor loses the focus, so one text can arrive
    // here more than once; EDT_ApuracaoDestinoExit filters the repeats.
    connect(EDT_ApuracaoDestino, &QLineEdit::editingFinished, this,
            [this] { framework::guarded([this] { EDT_ApuracaoDestinoExit(); }); });
    resize(592, 340 + 40);
}

void TF_Copiar_Parametrizacao_M300::FormShow()
{
    TF_Single_Form5::FormShow();
    PreencheOrigem();
    GBX_Origem->setFocus();
}

void TF_Copiar_Parametrizacao_M300::PreencheOrigem()
{
    EDT_Apuracao->setText(QString::number(m_origem.id));
    LBLDataApuracao->setText(periodoTexto(m_origem.start, m_origem.end));
    CMB_Periodo->clear();
    CMB_Periodo->addItems(ParametrizationCopy::periodosOrigem(m_origem));
    // The quarter serves as a zero-based index, held within 0 to 3: a trimestre of 2 selects the
    // third entry, one of 7 the fourth. A closing that is not quarterly takes the first entry.
    CMB_Periodo->setCurrentIndex(m_origem.quarterly ? std::clamp(m_trimestre, 0, 3) : 0);
    const Book book = m_copia.book();
    // The source period can be changed for Lalur, for Lacs only when the closing is quarterly, and
    // not for L210, where the period preselected above is the one copied.
    CMB_Periodo->setEnabled(book == Book::Lalur || (book == Book::Lacs && m_origem.quarterly));
}

void TF_Copiar_Parametrizacao_M300::recusa(const QString& mensagem, framework::Icon icone, QWidget* foco)
{
    framework::Prompter::current().message(this, mensagem, icone, framework::Ok, kTitulo);
    // The focus moves after the message has closed, and only to a field that can take it: the
    // destination's period list may be disabled. A null foco leaves it where it was.
    if (foco && foco->isEnabled() && foco->isVisible()) foco->setFocus();
    throw korvo::SilentAbort();
}

CopyDestination TF_Copiar_Parametrizacao_M300::CarregaDestino(const QString& texto, bool reconstroi)
{
    CopyDestination d;
    try {
        d = m_copia.CarregaDestino(m_origem, texto);
    } catch (const db::DatabaseError&) {
        // Caught ahead of korvo::Error so that a database failure travels on unchanged and is not
        // presented as a refusal of the typed id.
        throw;
    } catch (const korvo::Error& e) {
        // recusa does not return, so below this point d is a loaded destination.
        recusa(e.message(), framework::Icon::Error, EDT_ApuracaoDestino);
    }
    LBLDescApuracaoDestino->setText(periodoTexto(d.start, d.end));
    // Rebuilding drops the period the user had selected; a caller that wants to keep it must read
    // the text before calling, as B_CopiarClick does.
    if (reconstroi) {
        CMB_PeriodoDestino->clear();
        CMB_PeriodoDestino->addItems(m_copia.periodosDestino(m_origem, d, CMB_Periodo->currentText()));
        CMB_PeriodoDestino->setEnabled(d.forma != QLatin1String("A"));
        if (CMB_PeriodoDestino->count() > 0) CMB_PeriodoDestino->setCurrentIndex(0);
        // Stored as the number's own text, not as typed, so that "007" and "7" count as the same
        // destination when B_CopiarClick compares.
        m_listaDe = QString::number(d.id);
    }
    return d;
}

void TF_Copiar_Parametrizacao_M300::B_ApuracaoDestinoClick()
{
    const QVariant escolhido = pesquisa(this, ParametrizationCopy::sqlPesquisaDestino(m_origem), 1);
    if (escolhido.isNull()) return;
    EDT_ApuracaoDestino->setText(escolhido.toString());
    // Setting the text from code does not emit editingFinished, so the check is called directly. A
    // cancelled search has returned above and leaves the typed id alone.
    EDT_ApuracaoDestinoExit();
}

void TF_Copiar_Parametrizacao_M300::EDT_ApuracaoDestinoExit()
{
    // Checked once per typed text: a message box takes the focus, which would end the
    // editing again.
    const QString texto = EDT_ApuracaoDestino->text().trimmed();
    if (texto.isEmpty() || texto == m_verificado) return;
    // Noted before the check, because a refusal throws out of CarregaDestino. A refused text is
    // thus not checked again on leaving the field; the copy button still checks it.
    m_verificado = texto;
    CarregaDestino(texto, true);
}

// The button takes no focus, so the typed id may not have passed through EDT_ApuracaoDestinoExit
// yet. The method therefore reads the editor and loads the destination itself.
void TF_Copiar_Parametrizacao_M300::B_CopiarClick()
{
    const QString texto = EDT_ApuracaoDestino->text().trimmed();
    if (texto.isEmpty())
        recusa(QStringLiteral("Por favor, informe a apuração de destino!"), framework::Icon::Warning, EDT_ApuracaoDestino);
    m_verificado = texto;
    // The period list belongs to the destination it was built for: another id rebuilds
    // it, and a period chosen for another closing is not taken for this one.
    bool ok = false;
    const qint64 id = texto.toLongLong(&ok);
    const bool outra = !ok || QString::number(id) != m_listaDe;
    // Read before CarregaDestino, which may clear the list.
    const QString escolhido = CMB_PeriodoDestino->currentText();
    // Loaded again for each copy even when the list stays, so the checks below work on a
    // destination read at this click.
    const CopyDestination d = CarregaDestino(texto, outra);
    if (outra) {
        // The period chosen stays when the new destination has it; a destination with
        // one period only (a year) leaves no choice to make.
        int i = CMB_PeriodoDestino->findText(escolhido);
        if (i < 0 && CMB_PeriodoDestino->count() == 1) i = 0;
        if (i < 0)
            recusa(QStringLiteral("A apuração de destino não tem o período informado! Por favor, verifique."),
                   framework::Icon::Warning, CMB_PeriodoDestino);
        CMB_PeriodoDestino->setCurrentIndex(i);
    }
    try {
        ParametrizationCopy::ValidaPeriodos(m_origem, CMB_Periodo->currentText(), d, CMB_PeriodoDestino->currentText());
    } catch (const korvo::Error& e) {
        recusa(e.message(), framework::Icon::Warning, nullptr);
    }
    const QString destino = ParametrizationCopy::codigoPeriodo(CMB_PeriodoDestino->currentText());
    // The question appears only when the destination period holds values. An answer other than Yes
    // returns before anything is copied.
    if (m_copia.ExisteValorDestino(d, destino)
        && framework::Prompter::current().message(
               this, QStringLiteral("Já possui valores informados no periodo destino, deseja prosseguir?"),
               framework::Icon::Warning, framework::Yes | framework::No, kTitulo)
               != framework::Yes)
        return;
    const int i = CMB_Periodo->currentIndex();
    // Entry 0 becomes "T1" and entry 3 "T4"; a closing that is not quarterly gives "A". The code
    // comes from the position, so the source list has to keep its quarters in order from the
    // first.
    const QString origem = m_origem.quarterly && i >= 0 ? QStringLiteral("T%1").arg(i + 1) : QStringLiteral("A");
    // An exception here skips the success message and goes to the guard around the handler.
    m_copia.copia(m_origem, origem, d, destino);
    framework::Prompter::current().message(this, QStringLiteral("Cópia efetuada com sucesso!"), framework::Icon::Information,
                                           framework::Ok, kTitulo);
}

// Differs from the base only in the book it passes, Lacs, from which the base derives names, title
// and the rule for the source period.
TF_Copiar_Parametrizacao_M350::TF_Copiar_Parametrizacao_M350(QWidget* parent, db::Connection& connection,
                                                             hostdb::Routines& routines, const Closing& source,
                                                             int trimestre)
    : TF_Copiar_Parametrizacao_M300(parent, connection, routines, source, trimestre, Book::Lacs)
{
}

// The same form with Book::L210: its own title, and a source period that cannot be changed.
TF_Copiar_Parametrizacao_L210::TF_Copiar_Parametrizacao_L210(QWidget* parent, db::Connection& connection,
                                                             hostdb::Routines& routines, const Closing& source,
                                                             int trimestre)
    : TF_Copiar_Parametrizacao_M300(parent, connection, routines, source, trimestre, Book::L210)
{
}

} // namespace taxbooks::ui
