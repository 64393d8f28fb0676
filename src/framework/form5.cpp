#include "form5.h"

#include "services.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>

namespace framework {

// ---------------------------------------------------------------------------------------
// TF_Global_Form5

TF_Global_Form5::TF_Global_Form5(QWidget* parent) : TClosingDialog(parent)
{
    setObjectName(QStringLiteral("F_Global_Form5"));
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_toolBar = makeToolBar(this);
    Panel_ToolBar = m_toolBar.Panel_ToolBar;
    Panel_TopToolBar = m_toolBar.Panel_TopToolBar;
    ToolBar1 = m_toolBar.ToolBar1;
    Bevel_Panel = m_toolBar.Bevel_Panel;
    ToolBar1->setFixedHeight(30);
    ClientArea = makeClientArea(this, Panel_ToolBar, 6);
}

QVBoxLayout* TF_Global_Form5::clientLayout() const { return static_cast<QVBoxLayout*>(ClientArea->layout()); }

void TF_Global_Form5::ensureCreated()
{
    if (m_created) return;
    m_created = true;
    FormCreate();
}

void TF_Global_Form5::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    guarded([this] { ensureCreated(); });
    if (m_fixedSize) setFixedSize(size());
    guarded([this] { FormShow(); });
}

// ---------------------------------------------------------------------------------------
// TF_Single_Form5

TF_Single_Form5::TF_Single_Form5(QWidget* parent) : TF_Global_Form5(parent)
{
    setObjectName(QStringLiteral("F_Single_Form5"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setFixedSizeOnShow(false);
    B_Sair = addToolButton(toolBar(), QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a tela"),
                           70, 26);
    connect(B_Sair, &QToolButton::clicked, this, [this] { guarded([this] { B_SairClick(); }); });
    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    Sair1 = addMenuItem(this, PopupMenu3, QStringLiteral("Sair1"), QStringLiteral("&Sair"), QKeySequence(Qt::Key_Escape));
    connect(Sair1, &QAction::triggered, this, [this] { guarded([this] { Sair1Click(); }); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu3->popup(mapToGlobal(p)); });
    siLang_F_Single_Form5 = new TsiLang(this, QStringLiteral("siLang_F_Single_Form5"));
    siLang_F_Single_Form5->caption(B_Sair, QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit"));
    siLang_F_Single_Form5->hint(B_Sair, QStringLiteral("Fechar a tela"), QStringLiteral("Cierre la pantalla"),
                                QStringLiteral("Close the screen"));
    siLang_F_Single_Form5->caption(Sair1, QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit"));
    siLang_F_Single_Form5->apply();
    m_keyPreview = new KeyPreview(this, [this](QKeyEvent* e) {
        bool used = false;
        guarded([&] { used = FormKeyPress(e); });
        return used;
    });
}

void TF_Single_Form5::FormCreate()
{
    // The window paints before a derived screen's set-up runs its queries.
    QCoreApplication::processEvents();
}

bool TF_Single_Form5::FormKeyPress(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier)
        return enterNavigation(this, true);
    return false;
}

void TF_Single_Form5::B_SairClick() { close(); }

void TF_Single_Form5::Sair1Click() { clickButton(B_Sair); }

} // namespace framework
