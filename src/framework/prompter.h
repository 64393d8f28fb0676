#pragma once
// Message boxes, questions, file choosers and the clipboard, behind one interface.
//
// Screens and routines never call QMessageBox or QFileDialog directly: they ask the
// current Prompter. The default one shows real Qt dialogs; tests install a
// ScriptedPrompter that answers from a script and records what was shown (text, icon,
// buttons), so every message and question can be checked without a window.
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>

class QWidget;

namespace framework {

// Kind of a message, shown as the box's icon.
enum class Icon { Warning, Error, Information, Confirmation };

// The caption a message box of a kind has when the caller gives none.
QString defaultCaption(Icon icon);

// Buttons of a message box; also the answer.
enum Button : unsigned {
    NoButton = 0,
    Ok = 1u << 0,
    Cancel = 1u << 1,
    Yes = 1u << 2,
    No = 1u << 3,
    Abort = 1u << 4,
    Retry = 1u << 5,
    Ignore = 1u << 6,
    All = 1u << 7,
};
using Buttons = unsigned;

// A save or open dialog: filters as "Description (*.ext)" entries.
struct FileRequest {
    QString title;
    QStringList filters;
    int selectedFilter = 0;
    QString directory;
    QString fileName;  // proposed name
    QString defaultSuffix;  // added to a chosen name without one ("txt")
};

struct FileAnswer {
    QString fileName;       // empty when cancelled
    int selectedFilter = 0; // index into the request's filters
};

class Prompter {
public:
    virtual ~Prompter() = default;

    // Shows a message and returns the button pressed. With no button given, Ok; with no
    // caption, the kind's own (defaultCaption).
    virtual Button message(QWidget* parent, const QString& text, Icon icon, Buttons buttons,
                           const QString& caption = {}) = 0;
    virtual FileAnswer saveFile(QWidget* parent, const FileRequest& request) = 0;
    virtual FileAnswer openFile(QWidget* parent, const FileRequest& request) = 0;
    virtual void setClipboardText(const QString& text) = 0;
    virtual QString clipboardText() = 0;

    // Shortcuts.
    void information(QWidget* parent, const QString& text) { message(parent, text, Icon::Information, Ok); }
    void warning(QWidget* parent, const QString& text) { message(parent, text, Icon::Warning, Ok); }
    void error(QWidget* parent, const QString& text) { message(parent, text, Icon::Error, Ok); }
    // A Yes/No question: true for Yes.
    bool confirm(QWidget* parent, const QString& text) { return message(parent, text, Icon::Confirmation, Yes | No) == Yes; }
    // Before writing a file chosen in a save dialog: true when no such file exists or
    // the user answered Yes to "Arquivo já existe. Deseja substituí-lo?".
    bool confirmReplace(QWidget* parent, const QString& fileName);

    // The prompter in use: the Qt one unless a test installed another.
    static Prompter& current();
    // Installs a prompter (not owned); nullptr restores the Qt one.
    static void setCurrent(Prompter* prompter);
};

// Real Qt dialogs. The save dialog never asks about overwriting: callers that care ask
// themselves, with their own text.
class QtPrompter final : public Prompter {
public:
    Button message(QWidget* parent, const QString& text, Icon icon, Buttons buttons,
                   const QString& caption = {}) override;
    FileAnswer saveFile(QWidget* parent, const FileRequest& request) override;
    FileAnswer openFile(QWidget* parent, const FileRequest& request) override;
    void setClipboardText(const QString& text) override;
    QString clipboardText() override;
};

// Answers from a script, records what was asked. A message that finds no scripted
// answer gets the first of its buttons in the order Ok, Yes, No, Cancel, ... ; a file
// request without a scripted answer is cancelled.
class ScriptedPrompter final : public Prompter {
public:
    struct Shown {
        QString text;
        Icon icon;
        Buttons buttons;
        QString caption;
    };

    // Installs itself as the current prompter for its lifetime.
    ScriptedPrompter();
    ~ScriptedPrompter() override;

    void answer(Button b) { m_answers.push_back(b); }
    void answerFile(const QString& fileName, int selectedFilter = 0) { m_files.push_back({fileName, selectedFilter}); }

    const QList<Shown>& shown() const { return m_shown; }
    const QList<FileRequest>& fileRequests() const { return m_fileRequests; }
    QString lastText() const { return m_shown.isEmpty() ? QString() : m_shown.last().text; }
    void clear() { m_shown.clear(); m_fileRequests.clear(); }

    Button message(QWidget* parent, const QString& text, Icon icon, Buttons buttons,
                   const QString& caption = {}) override;
    FileAnswer saveFile(QWidget* parent, const FileRequest& request) override;
    FileAnswer openFile(QWidget* parent, const FileRequest& request) override;
    void setClipboardText(const QString& text) override { m_clipboard = text; }
    QString clipboardText() override { return m_clipboard; }

private:
    Prompter* m_previous;
    std::deque<Button> m_answers;
    std::deque<FileAnswer> m_files;
    QList<Shown> m_shown;
    QList<FileRequest> m_fileRequests;
    QString m_clipboard;
};

} // namespace framework
