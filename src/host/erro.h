#pragma once
// The error dialog F_Erro and the one place every unhandled error of the plug-in ends.
//
// Translate shows the whole message: its first line as the host's message function
// (MENSAGEM_ERRO) translates it, the lines after it as written. The raw message and its
// technical detail are kept as technical information the user can copy.
// When the message function itself fails (the connection is gone, for instance) the raw
// message is shown instead. A silent abort is never shown.
//
// An error of the host's online accounting integration (its message holds "CTB_ONLINE",
// in that case) is not shown as a message: the host collects the inconsistencies of the
// failed operation and the list TF_ProcessarContabilizacaoInconsistencia shows them
// when there are any (inconsistencia.h).
#include <QDialog>
#include <exception>
#include <functional>

class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace host {

class TF_Erro : public QDialog {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* parent = nullptr);

    // The handler of unhandled errors: shows the dialog modally.
    void Translate(const std::exception& error);
    // Same, for a text.
    void TranslateMessage(const QString& rawMessage);
    // True when a message comes from the online accounting integration.
    static bool isAccountingIntegrationError(const QString& message);

    void SpeedButton1Click();
    void Copiarinformaestcnicas1Click();

    const QString& sMensagemTecnica() const { return m_mensagemTecnica; }
    QPlainTextEdit* Memo1() const { return m_memo; }

    // How the dialog is shown; tests replace it to see the dialog without a modal loop.
    void setShowModal(std::function<void(TF_Erro&)> show) { m_showModal = std::move(show); }

private:
    void showMessage(const QString& message, const QString& technical);

    QPlainTextEdit* m_memo;
    QPushButton* m_ok;
    QMenu* m_menu;
    QString m_mensagemTecnica;
    std::function<void(TF_Erro&)> m_showModal;
};

// The single instance (null before the library loads and after LibExit). DBSync makes
// its Translate the handler of framework::handleError.
extern TF_Erro* F_Erro;

} // namespace host
