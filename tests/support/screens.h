#pragma once
// Driving windows in screen tests: finding a top-level window by name, acting on the
// next modal window that opens inside a call, and the watch over windows nobody answers.
#include <QAbstractButton>
#include <QApplication>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <string>

namespace testui {

inline QWidget* topLevel(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name) return w;
    return nullptr;
}

// The child of a window by its objectName; a missing one fails the test and gives null.
template <typename T = QWidget>
T* filho(QWidget* w, const QString& name)
{
    T* c = w ? w->findChild<T*>(name) : nullptr;
    if (!c) ADD_FAILURE() << "no " << name.toStdString() << " in " << (w ? w->objectName().toStdString() : "(none)");
    return c;
}

inline void clica(QWidget* w, const QString& botao)
{
    if (auto* b = filho<QAbstractButton>(w, botao)) b->click();
}

// Runs an action on the next modal window that opens inside the current call. Only a
// window that was not shown when quandoModal was called is taken: the windows already
// open (the screen the call is made on, a dialog about to close) are never, even when
// one of them is the active modal window for a moment between two dialogs (a dialog's
// set-up may process events after the previous one closed). The window must be closed
// by the action, or by a later one. When none opens within the limit, the test fails
// and the wait ends; no window is touched.
void quandoModal(std::function<void(QWidget*)> acao);
// As quandoModal, for a window that may or may not open (a step that fails before it):
// the wait ends without a failure when the returned guard is destroyed.
[[nodiscard]] std::shared_ptr<void> seModal(std::function<void(QWidget*)> acao);

// A window as the failure messages name it: class, objectName, title and, for a message
// box, its text.
std::string descreve(QWidget* w);

// The watch over modal windows, started by the test main of the screen tests: a modal
// window that stays the active one for a few seconds while no quandoModal action runs
// on it (a question nobody expected, a dialog an action left open) fails the test with
// its text and is dismissed: a message box by its Esc, Cancel or No button, another
// dialog with done(Rejected), which asks nothing. A test that meets such a window thus
// fails within seconds instead of waiting for a user.
void vigiaJanelas();
// How long the watch lets a window go unanswered (5000 ms); returns the previous value.
int defineEsperaSemResposta(int ms);
// What the watch saw last (the active modal window), for the test deadline's message;
// may be called from any thread.
std::string janelaAtiva();

} // namespace testui
