#include "erro.h"

#include "datamodule.h"
#include "db/error.h"
#include "framework/prompter.h"
#include "framework/routines.h"
#include "framework/services.h"
#include "hostdb/routines.h"
#include "inconsistencia.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace host {

TF_Erro* F_Erro = nullptr;

namespace {

QString rawMessage(const std::exception& e)
{
    if (const auto* k = dynamic_cast<const korvo::Error*>(&e)) return k->message();
    return QString::fromUtf8(e.what());
}

} // namespace

TF_Erro::TF_Erro(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_Erro"));
    setWindowTitle(QStringLiteral("Mensagem"));
    setWindowFlag(Qt::FramelessWindowHint);
    resize(479, 208);
    setStyleSheet(QStringLiteral("TF_Erro, QDialog#F_Erro { background: white; }"));

    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setReadOnly(true);
    m_memo->setFrameShape(QFrame::NoFrame);
    m_memo->setStyleSheet(QStringLiteral("color: navy; background: white;"));
    m_memo->setContextMenuPolicy(Qt::CustomContextMenu);

    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setObjectName(QStringLiteral("SpeedButton1"));
    connect(m_ok, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });

    m_menu = new QMenu(this);
    QAction* copy = m_menu->addAction(QStringLiteral("Copiar informações técnicas"));
    copy->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    connect(copy, &QAction::triggered, this, [this] { Copiarinformaestcnicas1Click(); });
    QAction* close = m_menu->addAction(QStringLiteral("Fechar"));
    close->setObjectName(QStringLiteral("Fechar1"));
    close->setShortcut(Qt::Key_Return);
    connect(close, &QAction::triggered, this, [this] { SpeedButton1Click(); });
    connect(m_memo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_menu->exec(m_memo->mapToGlobal(p)); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_memo);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
}

bool TF_Erro::isAccountingIntegrationError(const QString& message)
{
    return message.contains(QLatin1String("CTB_ONLINE"), Qt::CaseSensitive);
}

void TF_Erro::Translate(const std::exception& error)
{
    if (dynamic_cast<const korvo::SilentAbort*>(&error)) return;
    const QString message = rawMessage(error);
    if (isAccountingIntegrationError(message)) {
        ProcessaInconsistenciasContabeis(parentWidget());
        return;
    }
    QString technical = message;
    if (const auto* k = dynamic_cast<const korvo::Error*>(&error); k && !k->detail().isEmpty())
        technical += u'\n' + k->detail();
    showMessage(message, technical);
}

void TF_Erro::TranslateMessage(const QString& rawMessage)
{
    if (isAccountingIntegrationError(rawMessage)) {
        ProcessaInconsistenciasContabeis(parentWidget());
        return;
    }
    showMessage(rawMessage, rawMessage);
}

void TF_Erro::showMessage(const QString& message, const QString& technical)
{
    m_mensagemTecnica = technical;
    // The host translates the message's first line (the engine's or the operation's own
    // text); the lines after it say what went wrong below it ("Segue abaixo o erro
    // retornado.") and are shown as written.
    const QString first = message.section(u'\n', 0, 0);
    QString shown;
    try {
        shown = framework::routines(dataBase()).MENSAGEM_ERRO(first);
    } catch (...) {
        shown.clear();
    }
    if (shown.trimmed().isEmpty()) shown = first;
    if (message.contains(u'\n')) shown += u'\n' + message.section(u'\n', 1);
    m_memo->setPlainText(shown);
    if (isVisible()) return;  // an error while the dialog is open only updates its text
    if (m_showModal) m_showModal(*this);
    else exec();
}

void TF_Erro::SpeedButton1Click() { accept(); }

void TF_Erro::Copiarinformaestcnicas1Click()
{
    QString memo = m_memo->toPlainText();
    if (!memo.endsWith(u'\n')) memo += u'\n';
    framework::Prompter::current().setClipboardText(QStringLiteral("****** Mensagem Exibida ******\n") + memo
                                                    + QStringLiteral("\n****** Mensagem Técnica ******\n")
                                                    + m_mensagemTecnica + u'\n');
}

} // namespace host
