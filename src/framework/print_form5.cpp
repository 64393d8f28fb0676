#include "print_form5.h"

#include "services.h"

#include "db/error.h"

#include <QKeyEvent>

namespace framework {

TF_Print_Form5::TF_Print_Form5(QWidget* parent) : TF_Global_Form5(parent)
{
    setObjectName(QStringLiteral("F_Print_Form5"));
    setWindowTitle(QStringLiteral("Relatorio"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    B_Visualiza = addToolButton(toolBar(), QStringLiteral("B_Visualiza"), QStringLiteral("&Visualiza"),
                                QStringLiteral("Exibir o relatório em vídeo"), 70, 26);
    B_Imprime = addToolButton(toolBar(), QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                              QStringLiteral("Imprimir o relatório"), 70, 26);
    B_Exportar = addToolButton(toolBar(), QStringLiteral("B_Exportar"), QStringLiteral("E&xportar"),
                               QStringLiteral("Exportar"), 70, 26);
    B_Envia = addToolButton(toolBar(), QStringLiteral("B_Envia"), QStringLiteral("&Envia"), QStringLiteral("Enviar E-mail"),
                            70, 26);
    addToolSeparator(toolBar());
    B_Sair = addToolButton(toolBar(), QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"),
                           70, 26);
    B_Exportar->hide();
    B_Envia->hide();
    connect(B_Visualiza, &QToolButton::clicked, this, [this] { guardedClick(B_Visualiza); });
    connect(B_Imprime, &QToolButton::clicked, this, [this] { guardedClick(B_Imprime); });
    connect(B_Sair, &QToolButton::clicked, this, [this] { guarded([this] { B_SairClick(); }); });

    siLang_F_Print_Form5 = new TsiLang(this, QStringLiteral("siLang_F_Print_Form5"));
    TsiLang* t = siLang_F_Print_Form5;
    t->caption(this, QStringLiteral("Relatorio"), QStringLiteral("Reporte"), QStringLiteral("Report"));
    t->caption(B_Visualiza, QStringLiteral("&Visualiza"), QStringLiteral("&Ver"), QStringLiteral("&View"));
    t->caption(B_Imprime, QStringLiteral("&Imprime"), QStringLiteral("&Imprime"), QStringLiteral("&Print"));
    t->caption(B_Envia, QStringLiteral("&Envia"), QStringLiteral("&Envia"), QStringLiteral("&Send"));
    t->caption(B_Sair, QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit"));
    t->hint(B_Visualiza, QStringLiteral("Exibir o relatório em vídeo"), QStringLiteral("Vea el informe en video"),
            QStringLiteral("View the report on video"));
    t->hint(B_Imprime, QStringLiteral("Imprimir o relatório"), QStringLiteral("Imprimir el informe"),
            QStringLiteral("Print the report"));
    t->hint(B_Envia, QStringLiteral("Enviar E-mail"), QStringLiteral("Enviar correo"), QStringLiteral("Send E-mail"));
    t->hint(B_Sair, QStringLiteral("Fechar a janela"), QStringLiteral("Cierre la ventana"), QStringLiteral("Close the window"));
    t->apply();

    m_keyPreview = new KeyPreview(this, [this](QKeyEvent* e) {
        bool used = false;
        guarded([&] { used = FormKeyPress(e); });
        return used;
    });
}

bool TF_Print_Form5::FormKeyPress(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier)
        return enterNavigation(this, true);
    return false;
}

void TF_Print_Form5::B_SairClick() { close(); }

void TF_Print_Form5::guardedClick(QToolButton* button)
{
    guarded([&] {
        removeFocus(this);
        if (m_botaoClicado) throw korvo::SilentAbort();
        m_botaoClicado = true;
        try {
            if (button == B_Visualiza) B_VisualizaClick();
            else B_ImprimeClick();
        } catch (...) {
            m_botaoClicado = false;
            throw;
        }
        m_botaoClicado = false;
    });
}

} // namespace framework
