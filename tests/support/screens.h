#pragma once
// Driving windows in screen tests: finding a top-level window by name, and acting on
// the next modal window that opens inside a call.
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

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

// Runs an action on the next modal window that opens inside the current call (the
// window must be closed by the action, or by a later one).
inline void quandoModal(std::function<void(QWidget*)> acao)
{
    QWidget* antes = QApplication::activeModalWidget();
    auto* timer = new QTimer;
    timer->setInterval(5);
    auto* limite = new QTimer;
    limite->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, [timer, limite, antes, acao] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == antes || !w->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        limite->stop();
        limite->deleteLater();
        // The window manager may not have activated it yet on a loaded machine; focus
        // moves (and the editors' exit steps) need an active window.
        QApplication::setActiveWindow(w);
        acao(w);
    });
    // A window left open by a failing test is closed, so the run goes on.
    QObject::connect(limite, &QTimer::timeout, [timer, limite] {
        timer->stop();
        timer->deleteLater();
        limite->deleteLater();
        ADD_FAILURE() << "no modal window opened";
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    timer->start();
    limite->start(20000);
}

} // namespace testui
