// Until the closing register is built, its entry point
// opens a placeholder window with the screen's name, so that the host's menu and the whole
// load / hand-over / open / unload cycle work end to end.
#include "screens.h"

#include "history/historico.h"
#include "host/datamodule.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace host::plugin {

namespace {

QWidget* placeholder(QWidget* owner, const char* objectName, const QString& title)
{
    auto* w = new QWidget(owner, Qt::Window);
    w->setObjectName(QString::fromLatin1(objectName));
    w->setWindowTitle(title);
    const LangDispatcher* lang = DataModule_Library ? DataModule_Library->siLangDispatcher_Main() : nullptr;
    auto text = [lang](const char* pt, const char* es, const char* en) {
        return lang ? lang->text(QString::fromUtf8(pt), QString::fromUtf8(es), QString::fromUtf8(en)) : QString::fromUtf8(pt);
    };
    auto* layout = new QVBoxLayout(w);
    auto* label = new QLabel(text("Esta tela ainda não está disponível.", "Esta pantalla aún no está disponible.",
                                  "This screen is not available yet."),
                             w);
    label->setObjectName(QStringLiteral("LabelAviso"));
    layout->addWidget(label);
    auto* close = new QPushButton(text("&Sair", "&Salir", "&Exit"), w);
    close->setObjectName(QStringLiteral("B_Sair"));
    QObject::connect(close, &QPushButton::clicked, w, &QWidget::close);
    layout->addWidget(close);
    w->resize(420, 160);
    return w;
}

} // namespace

QWidget* createApuracaoContabil(QWidget* owner)
{
    const LangDispatcher* lang = DataModule_Library ? DataModule_Library->siLangDispatcher_Main() : nullptr;
    return placeholder(owner, "F_ApuracaoContabil",
                       lang ? lang->text(QStringLiteral("Apuração Contábil"), QStringLiteral("Apuración Contable"),
                                         QStringLiteral("Accounting Closing"))
                            : QStringLiteral("Apuração Contábil"));
}

QWidget* createHistorico(QWidget* owner) { return new history::TF_Historico(owner); }

} // namespace host::plugin
