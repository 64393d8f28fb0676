// The screen tests' own driving of windows (tests/support/screens.h): a handler takes
// the window that opens after it was set, never one that was already open when the
// active window changes between two dialogs; a window nobody answers fails the test
// with its text and is dismissed, so that a test never waits for a user.
#include "screens.h"

#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

using testui::quandoModal;

// The screen (P) is open; inside it a search dialog (A) is answered, and its handler
// sets the handler of the next dialog (B). Between A closing and B opening the events
// are processed while P is the active modal window (a dialog's set-up paints first):
// the handler must wait for B.
TEST(ScreenTestSupport, AHandlerTakesTheNextNewWindowNotOneAlreadyOpen)
{
    QDialog p, a, b;
    p.setObjectName(QStringLiteral("P"));
    a.setObjectName(QStringLiteral("A"));
    b.setObjectName(QStringLiteral("B"));
    QString recebida;
    quandoModal([&](QWidget*) {
        quandoModal([&](QWidget*) {
            quandoModal([&](QWidget* w) {
                recebida = w->objectName();
                w->close();
            });
            a.accept();
        });
        a.exec();
        QTest::qWait(60);  // P is the active modal window meanwhile
        b.exec();
        p.accept();
    });
    p.exec();
    EXPECT_EQ(recebida, QStringLiteral("B"));
}

TEST(ScreenTestSupport, AWindowNobodyAnswersFailsTheTestAndIsDismissed)
{
    const int antes = testui::defineEsperaSemResposta(300);
    {
        // A question nobody expected: answered with No, the answer that changes nothing.
        QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmação"), QStringLiteral("Deseja gravar?"),
                        QMessageBox::Yes | QMessageBox::No);
        int resposta = -1;
        EXPECT_NONFATAL_FAILURE(resposta = box.exec(), "with the text \"Deseja gravar?\"");
        EXPECT_EQ(resposta, QMessageBox::No);
    }
    {
        // A dialog its action left open: rejected without its closing steps.
        QDialog d;
        d.setWindowTitle(QStringLiteral("Detalhes"));
        int resultado = -1;
        quandoModal([](QWidget*) {});
        EXPECT_NONFATAL_FAILURE(resultado = d.exec(), "nobody answered");
        EXPECT_EQ(resultado, QDialog::Rejected);
    }
    testui::defineEsperaSemResposta(antes);
}

} // namespace
