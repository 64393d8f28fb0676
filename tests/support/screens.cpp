#include "screens.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <mutex>

namespace testui {

namespace {

// A handler waits this long for its window; the watch gives an undriven window this long.
constexpr int kEsperaJanelaMs = 30000;
int g_semRespostaMs = 5000;

// The windows on which a quandoModal action is running (innermost last).
QList<QPointer<QWidget>>& conduzidas()
{
    static QList<QPointer<QWidget>> lista;
    return lista;
}

std::mutex& guardaAtiva()
{
    static std::mutex m;
    return m;
}

std::string& ultimaAtiva()
{
    static std::string s;
    return s;
}

bool conduzida(QWidget* w)
{
    for (const QPointer<QWidget>& c : conduzidas())
        if (c == w) return true;
    return false;
}

// Ends a window nobody answers with the answer that changes nothing.
void dispensa(QWidget* w)
{
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        QAbstractButton* b = box->escapeButton();
        for (auto s : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok, QMessageBox::Close})
            if (!b) b = box->button(s);
        if (b) {
            b->click();
            return;
        }
    }
    if (auto* d = qobject_cast<QDialog*>(w)) d->done(QDialog::Rejected);
    else w->hide();
}

} // namespace

std::string descreve(QWidget* w)
{
    if (!w) return "(none)";
    QString s = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) s += u' ' + w->objectName();
    s += QStringLiteral(" \"") + w->windowTitle() + u'"';
    if (auto* box = qobject_cast<QMessageBox*>(w)) s += QStringLiteral(" with the text \"") + box->text() + u'"';
    return s.toStdString();
}

namespace {

void esperaModal(std::function<void(QWidget*)> acao, std::shared_ptr<bool> opcional)
{
    QList<QPointer<QWidget>> abertas;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) abertas << w;
    auto* timer = new QTimer;
    timer->setInterval(5);
    QElapsedTimer desde;
    desde.start();
    QObject::connect(timer, &QTimer::timeout, [timer, abertas, acao, desde, opcional] {
        if (opcional && !*opcional) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || abertas.contains(w)) {
            if (opcional || desde.elapsed() < kEsperaJanelaMs) return;
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal window opened within " << kEsperaJanelaMs / 1000 << " s";
            return;
        }
        timer->stop();
        timer->deleteLater();
        // The window manager may not have activated it yet on a loaded machine; focus
        // moves (and the editors' exit steps) need an active window.
        QApplication::setActiveWindow(w);
        struct Conduz {
            explicit Conduz(QWidget* w) { conduzidas() << w; }
            ~Conduz() { conduzidas().removeLast(); }
        } conduz(w);
        acao(w);
    });
    timer->start();
}

} // namespace

void quandoModal(std::function<void(QWidget*)> acao) { esperaModal(std::move(acao), nullptr); }

std::shared_ptr<void> seModal(std::function<void(QWidget*)> acao)
{
    auto esperando = std::make_shared<bool>(true);
    esperaModal(std::move(acao), esperando);
    return std::shared_ptr<void>(nullptr, [esperando](void*) { *esperando = false; });
}

void vigiaJanelas()
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(50);
    auto vista = std::make_shared<QPointer<QWidget>>();
    auto desde = std::make_shared<QElapsedTimer>();
    QObject::connect(timer, &QTimer::timeout, [vista, desde] {
        QWidget* w = QApplication::activeModalWidget();
        {
            std::lock_guard<std::mutex> lock(guardaAtiva());
            ultimaAtiva() = w && w->isVisible() ? descreve(w) : std::string();
        }
        if (!w || !w->isVisible() || conduzida(w)) {
            *vista = nullptr;
            return;
        }
        if (*vista != w) {
            *vista = w;
            desde->start();
            return;
        }
        if (desde->elapsed() < g_semRespostaMs) return;
        *vista = nullptr;
        ADD_FAILURE() << "a window nobody answered for " << g_semRespostaMs << " ms: " << descreve(w) << "; dismissed";
        dispensa(w);
    });
    timer->start();
}

int defineEsperaSemResposta(int ms)
{
    const int antes = g_semRespostaMs;
    g_semRespostaMs = ms;
    return antes;
}

std::string janelaAtiva()
{
    std::lock_guard<std::mutex> lock(guardaAtiva());
    return ultimaAtiva();
}

} // namespace testui
