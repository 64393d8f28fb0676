// The page "IRPJ e CSLL" end to end on the demo data, as the host opens the closing
// register: an annual and a quarterly closing are reopened, an adjustment of the LALUR
// and of the LACS is changed through the line dialog (the totals of its period follow),
// an L210 value is typed in its grid, the closing is closed again, and the ECF carries
// the changed lines and totals; the ECF of a closing nobody touched stays the same.
// Screenshots of the three books, annual and quarterly, go to the test artifacts.
#include "pagefixture.h"

#include <QLabel>

using namespace pagetest;

TEST_P(TaxBooksPage, AdjustmentsChangedOnTheScreenReachTheEcf)
{
    testui::ErroInesperado inesperado;
    const hostdb::GeneratedClosing& anual = closing(1);
    const hostdb::GeneratedClosing& trimestral = closing(2);
    const hostdb::GeneratedClosing& intocada = closing(3);
    ASSERT_EQ(anual.assessment, "A");
    ASSERT_EQ(trimestral.assessment, "T");
    const QByteArray antes = ecf(intocada);

    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    for (const hostdb::GeneratedClosing* c : {&anual, &trimestral}) {
        const bool q = c->assessment == u"T";
        const QString sufixo = q ? QStringLiteral("trimestral") : QStringLiteral("anual");
        altera(lista, *c, [&](QWidget* d) {
            clica(d, QStringLiteral("btnFechar"));  // reopened
            auto* parametros = filho<QTabWidget>(d, QStringLiteral("PageControl2"));
            parametros->setCurrentWidget(filho<QWidget>(d, QStringLiteral("tsIrpjCsll")));
            auto* livros = filho<QTabWidget>(d, QStringLiteral("PageControlLivros"));
            filho<QTabWidget>(d, QStringLiteral("PageControlLalur"))->setCurrentIndex(1);
            EXPECT_EQ(filho<QTabWidget>(d, QStringLiteral("TrimestresM300"))->tabText(0),
                      q ? QStringLiteral("1º Trimestre") : QStringLiteral("Anual"));
            EXPECT_EQ(filho<QTabWidget>(d, QStringLiteral("TrimestresM300"))->isTabVisible(3), q);
            alteraLinha(d, QStringLiteral("GridM300_1"), QStringLiteral("B_AlteraM300"), QStringLiteral("14"),
                        QStringLiteral("1.234,56"));
            // A computed line cannot be edited.
            linha(filho<QTableWidget>(d, QStringLiteral("GridM300_1")), QStringLiteral("93"));
            EXPECT_FALSE(filho<QToolButton>(d, QStringLiteral("B_AlteraM300"))->isEnabled());
            salvaImagem(d, QStringLiteral("irpj_lalur_") + sufixo);

            livros->setCurrentIndex(1);
            filho<QTabWidget>(d, QStringLiteral("PageControlLacs"))->setCurrentIndex(1);
            alteraLinha(d, QStringLiteral("GridM350_1"), QStringLiteral("B_AlteraM350"), QStringLiteral("14"),
                        QStringLiteral("654,32"));
            salvaImagem(d, QStringLiteral("irpj_lacs_") + sufixo);

            livros->setCurrentIndex(2);
            auto* l210 = filho<QTableWidget>(d, QStringLiteral("GridL210"));
            EXPECT_EQ(filho<QTabWidget>(d, QStringLiteral("TrimestresL210"))->isVisible(), q);
            if (linha(l210, QStringLiteral("2"))) l210->item(l210->currentRow(), 2)->setText(QStringLiteral("100,00"));
            salvaImagem(d, QStringLiteral("irpj_l210_") + sufixo);

            clica(d, QStringLiteral("btnFechar"));  // closed again
        });
        const QDate inicio = q ? QDate(2022, 1, 1) : c->start;
        const QDate fim = q ? QDate(2022, 3, 31) : c->end;
        const QString periodo = QStringLiteral("ID_APURACAO_CONTABIL = %1 AND DATA_INICIAL = '%2' AND DATA_FINAL = '%3'")
                                    .arg(c->id)
                                    .arg(inicio.toString(Qt::ISODate), fim.toString(Qt::ISODate));
        const auto linhaDe = [&](const char* livro, const char* codigo) {
            return valor(QStringLiteral("SELECT A.VALOR FROM KORVO_FIS.APURACAO_%1 A JOIN KORVO_FIS.TIPO_LANCAMENTO_%1 T"
                                        " ON T.ID_TIPO_LANCAMENTO_%1 = A.ID_TIPO_LANCAMENTO_%1 WHERE A.%2"
                                        " AND T.CODIGO_LANCAMENTO = '%3'")
                             .arg(QLatin1String(livro), periodo, QLatin1String(codigo)));
        };
        EXPECT_EQ(linhaDe("LALUR", "14"), "1234.56");
        EXPECT_EQ(linhaDe("LACS", "14"), "654.32");
        EXPECT_EQ(linhaDe("L210", "2"), "100");
        EXPECT_EQ(linhaDe("L210", "31"), "100");
        EXPECT_FALSE(valor(QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = %1"
                                          " AND DATA_FECHAMENTO IS NOT NULL").arg(c->id)) == "0");

        // The file carries the changed lines and the totals recalculated from them.
        const QByteArray file = ecf(*c);
        const auto sped = [](QString v) { return v.replace(u'.', u','); };
        const QString m300 = QStringLiteral("|M300|14|");
        EXPECT_TRUE(lines(file, m300).join(u'\n').contains(QStringLiteral("|1234,56|"))) << lines(file, m300).join(u'\n').toStdString();
        EXPECT_TRUE(lines(file, QStringLiteral("|M350|14|")).join(u'\n').contains(QStringLiteral("|654,32|")));
        const QStringList total = lines(file, QStringLiteral("|M300|93|"));
        ASSERT_FALSE(total.isEmpty());
        EXPECT_TRUE(total.first().contains(u'|' + sped(linhaDe("LALUR", "93")) + u'|')) << total.first().toStdString();
        EXPECT_TRUE(lines(file, QStringLiteral("|L210|31|")).join(u'\n').contains(QStringLiteral("|100|")));
    }
    lista->close();
    EXPECT_EQ(ecf(intocada), antes);
}

// A book that holds only some of its periods (a copy made into a closing whose books were
// never opened kept only the quarter copied into) gets the others whenever it is opened.
TEST_P(TaxBooksPage, OpeningABookAddsThePeriodsItLacks)
{
    testui::ErroInesperado inesperado;
    const hostdb::GeneratedClosing& trimestral = closing(2);
    ASSERT_EQ(trimestral.assessment, "T");
    const QString trimestres = QStringLiteral("SELECT COUNT(DISTINCT DATA_INICIAL) FROM KORVO_FIS.APURACAO_L210 "
                                              "WHERE ID_APURACAO_CONTABIL = %1")
                                   .arg(trimestral.id);
    connection().execute(QStringLiteral("DELETE FROM KORVO_FIS.APURACAO_L210 WHERE ID_APURACAO_CONTABIL = %1 AND "
                                        "DATA_INICIAL > '2022-03-31'")
                             .arg(trimestral.id));
    ASSERT_EQ(valor(trimestres), QStringLiteral("1"));
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    altera(lista, trimestral, [&](QWidget* d) {
        clica(d, QStringLiteral("btnFechar"));  // reopened
        filho<QTabWidget>(d, QStringLiteral("PageControl2"))->setCurrentWidget(filho<QWidget>(d, QStringLiteral("tsIrpjCsll")));
        filho<QTabWidget>(d, QStringLiteral("PageControlLivros"))->setCurrentIndex(2);
    });
    lista->close();
    EXPECT_EQ(valor(trimestres), QStringLiteral("4"));
}

KORVO_INSTANTIATE_ENGINES(TaxBooksPage);

// "Recalcular" recalculates the three books of an open closing as `apuracao books
// --recalculate` does, and the page says why the balance lines stay 0 while the period
// has no year-end closing entries: without them line 2 falls to 0 with the notice, with
// them back it returns to its value and the notice goes.
TEST_P(TaxBooksPage, RecalculateFollowsTheEntriesAndSaysWhyBalanceLinesAreZero)
{
    testui::ErroInesperado inesperado;
    const hostdb::GeneratedClosing& anual = closing(1);
    const QString periodo = QStringLiteral("ID_APURACAO_CONTABIL = %1 AND DATA_INICIAL = '%2' AND DATA_FINAL = '%3'")
                                .arg(anual.id)
                                .arg(anual.start.toString(Qt::ISODate), anual.end.toString(Qt::ISODate));
    const auto linha2 = [&] {
        return valor(QStringLiteral("SELECT A.VALOR FROM KORVO_FIS.APURACAO_LALUR A JOIN KORVO_FIS.TIPO_LANCAMENTO_LALUR T"
                                    " ON T.ID_TIPO_LANCAMENTO_LALUR = A.ID_TIPO_LANCAMENTO_LALUR WHERE A.%1"
                                    " AND T.CODIGO_LANCAMENTO = '2'")
                         .arg(periodo));
    };
    const QString original = linha2();
    ASSERT_FALSE(original.isEmpty());
    ASSERT_NE(db::Decimal::fromString(original), db::Decimal());
    const auto origem = [&](int de, int para) {
        connection().execute(QStringLiteral("UPDATE KORVO_FIS.LANCAMENTO_CONTABIL SET ORIGEM = %1 WHERE ORIGEM = %2"
                                            " AND CODIGO_EMPRESA = %3").arg(para).arg(de).arg(anual.company));
    };

    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    QString semEncerramento, comEncerramento, naGrade;
    bool ativoAberta = false, ativoFechada = true;
    altera(lista, anual, [&](QWidget* d) {
        filho<QTabWidget>(d, QStringLiteral("PageControl2"))->setCurrentWidget(filho<QWidget>(d, QStringLiteral("tsIrpjCsll")));
        ativoFechada = filho<QToolButton>(d, QStringLiteral("B_Recalcular"))->isEnabled();
        clica(d, QStringLiteral("btnFechar"));  // reopened
        ativoAberta = filho<QToolButton>(d, QStringLiteral("B_Recalcular"))->isEnabled();
        filho<QTabWidget>(d, QStringLiteral("PageControlLalur"))->setCurrentIndex(1);
        origem(9, 7);
        clica(d, QStringLiteral("B_Recalcular"));
        semEncerramento = filho<QLabel>(d, QStringLiteral("lblSituacao"))->text();
        auto* g = filho<QTableWidget>(d, QStringLiteral("GridM300_1"));
        if (linha(g, QStringLiteral("2"))) naGrade = g->item(g->currentRow(), 2)->text();
        salvaImagem(d, QStringLiteral("irpj_recalcular_sem_encerramento"));
        origem(7, 9);
        clica(d, QStringLiteral("B_Recalcular"));
        comEncerramento = filho<QLabel>(d, QStringLiteral("lblSituacao"))->text();
        salvaImagem(d, QStringLiteral("irpj_recalcular"));
        clica(d, QStringLiteral("btnFechar"));  // closed again
    });
    EXPECT_FALSE(ativoFechada);
    EXPECT_TRUE(ativoAberta);
    EXPECT_EQ(naGrade, QStringLiteral("0,00"));
    EXPECT_TRUE(semEncerramento.startsWith(QStringLiteral("LALUR, LACS e L210 recalculados: "))) << semEncerramento.toStdString();
    EXPECT_TRUE(semEncerramento.contains(QStringLiteral("As linhas 2, 9, 178 e 184 ficam em 0,00 até que o período de %1 a %2 "
                                                        "tenha os lançamentos de encerramento do exercício (origem 9)")
                                             .arg(anual.start.toString(QStringLiteral("dd/MM/yyyy")),
                                                  anual.end.toString(QStringLiteral("dd/MM/yyyy")))))
        << semEncerramento.toStdString();
    EXPECT_TRUE(comEncerramento.startsWith(QStringLiteral("LALUR, LACS e L210 recalculados: "))) << comEncerramento.toStdString();
    EXPECT_FALSE(comEncerramento.contains(QStringLiteral("origem 9"))) << comEncerramento.toStdString();
    EXPECT_EQ(linha2(), original);
    lista->close();
}
