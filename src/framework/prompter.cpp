#include "prompter.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace framework {

namespace {

Prompter* g_current = nullptr;

QtPrompter& qtPrompter()
{
    static QtPrompter p;
    return p;
}

constexpr Button kOrder[] = {Ok, Yes, No, Cancel, Abort, Retry, Ignore, All};

QMessageBox::StandardButton toQt(Button b)
{
    switch (b) {
    case Ok: return QMessageBox::Ok;
    case Cancel: return QMessageBox::Cancel;
    case Yes: return QMessageBox::Yes;
    case No: return QMessageBox::No;
    case Abort: return QMessageBox::Abort;
    case Retry: return QMessageBox::Retry;
    case Ignore: return QMessageBox::Ignore;
    case All: return QMessageBox::YesToAll;
    default: return QMessageBox::NoButton;
    }
}

FileAnswer runFileDialog(QWidget* parent, const FileRequest& r, QFileDialog::AcceptMode mode)
{
    QFileDialog d(parent, r.title, r.directory);
    d.setAcceptMode(mode);
    d.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    d.setOption(QFileDialog::DontConfirmOverwrite, true);
    d.setNameFilters(r.filters);
    if (r.selectedFilter >= 0 && r.selectedFilter < r.filters.size()) d.selectNameFilter(r.filters[r.selectedFilter]);
    if (!r.defaultSuffix.isEmpty()) d.setDefaultSuffix(r.defaultSuffix);
    if (!r.fileName.isEmpty()) d.selectFile(r.fileName);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
    return {d.selectedFiles().first(), int(r.filters.indexOf(d.selectedNameFilter()))};
}

} // namespace

QString defaultCaption(Icon icon)
{
    switch (icon) {
    case Icon::Warning: return QStringLiteral("Aviso");
    case Icon::Error: return QStringLiteral("Erro");
    case Icon::Information: return QStringLiteral("Informação");
    case Icon::Confirmation: return QStringLiteral("Confirmação");
    }
    return {};
}

Prompter& Prompter::current() { return g_current ? *g_current : qtPrompter(); }

void Prompter::setCurrent(Prompter* prompter) { g_current = prompter; }

bool Prompter::confirmReplace(QWidget* parent, const QString& fileName)
{
    return !QFileInfo::exists(fileName)
        || message(parent, QStringLiteral("Arquivo já existe. Deseja substituí-lo?"), Icon::Confirmation, Yes | No) == Yes;
}

Button QtPrompter::message(QWidget* parent, const QString& text, Icon icon, Buttons buttons, const QString& caption)
{
    if (buttons == NoButton) buttons = Ok;
    QMessageBox box(parent);
    switch (icon) {
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    box.setWindowTitle(caption.isEmpty() ? defaultCaption(icon) : caption);
    box.setText(text);
    QMessageBox::StandardButtons qb;
    for (Button b : kOrder)
        if (buttons & b) qb |= toQt(b);
    box.setStandardButtons(qb);
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (Button b : kOrder)
        if ((buttons & b) && toQt(b) == pressed) return b;
    // Closed with Esc or the window's close button.
    if (buttons & Cancel) return Cancel;
    if (buttons & No) return No;
    return (buttons & Ok) ? Ok : NoButton;
}

FileAnswer QtPrompter::saveFile(QWidget* parent, const FileRequest& request)
{
    return runFileDialog(parent, request, QFileDialog::AcceptSave);
}

FileAnswer QtPrompter::openFile(QWidget* parent, const FileRequest& request)
{
    return runFileDialog(parent, request, QFileDialog::AcceptOpen);
}

void QtPrompter::setClipboardText(const QString& text)
{
    if (auto* c = QGuiApplication::clipboard()) c->setText(text);
}

QString QtPrompter::clipboardText()
{
    auto* c = QGuiApplication::clipboard();
    return c ? c->text() : QString();
}

ScriptedPrompter::ScriptedPrompter() : m_previous(g_current) { setCurrent(this); }

ScriptedPrompter::~ScriptedPrompter()
{
    if (g_current == this) setCurrent(m_previous);
}

Button ScriptedPrompter::message(QWidget*, const QString& text, Icon icon, Buttons buttons, const QString& caption)
{
    if (buttons == NoButton) buttons = Ok;
    m_shown.append({text, icon, buttons, caption.isEmpty() ? defaultCaption(icon) : caption});
    if (!m_answers.empty()) {
        const Button b = m_answers.front();
        m_answers.pop_front();
        return b;
    }
    for (Button b : kOrder)
        if (buttons & b) return b;
    return Ok;
}

FileAnswer ScriptedPrompter::saveFile(QWidget*, const FileRequest& request)
{
    m_fileRequests.append(request);
    if (m_files.empty()) return {};
    FileAnswer a = m_files.front();
    m_files.pop_front();
    return a;
}

FileAnswer ScriptedPrompter::openFile(QWidget* parent, const FileRequest& request) { return saveFile(parent, request); }

} // namespace framework
