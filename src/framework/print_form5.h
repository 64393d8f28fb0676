#pragma once
// TF_Print_Form5: the base of the file-generation and report screens. Its two action
// buttons, B_Visualiza and B_Imprime, run their steps through a click guard: the focus
// is taken from the editor being typed in first (its text goes to its field and its
// exit check runs), and a click that arrives while an action is still running (window
// messages are processed during a long generation) is ignored without a message. The
// guard is released when the action ends, also when it failed.
#include "form5.h"

namespace framework {

class TF_Print_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Print_Form5(QWidget* parent = nullptr);

    QToolButton* B_Visualiza;
    QToolButton* B_Imprime;
    QToolButton* B_Exportar;
    QToolButton* B_Envia;
    QToolButton* B_Sair;
    TsiLang* siLang_F_Print_Form5;

    bool FormKeyPress(QKeyEvent* event) override;
    // The derived screen's actions (nothing in the base).
    virtual void B_VisualizaClick() {}
    virtual void B_ImprimeClick() {}
    virtual void B_SairClick();

    // A guarded action is running.
    bool BotaoClicado() const { return m_botaoClicado; }

protected:
    // The guarded action of either button.
    void guardedClick(QToolButton* button);

private:
    bool m_botaoClicado = false;
    KeyPreview* m_keyPreview;
};

} // namespace framework
