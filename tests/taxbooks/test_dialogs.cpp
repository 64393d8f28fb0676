// The dialogs of the page "IRPJ e CSLL" as the host opens them, on the demo data: the
// part B account dialog with its code check, opening-balance rule and save checks; the
// detail dialog of an adjustment line with its accounts, entries and part B links, the
// line's value following them; the copies of a period's parametrization with their
// refusals. Screenshots of each dialog go to the test artifacts.
#include "pagefixture.h"

#include <QLabel>
#include "db/dataset.h"
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSqlRecord>

using namespace pagetest;

namespace {

// Clicks through the dialogs of the tax books page and compares what they show with what reaches
// the database. A modal dialog blocks the click that opens it, so each test first hands
// quandoModal a handler for the next modal window and only then clicks; handlers nest when a
// dialog opens another one or a message box. naPagina brings up the page of the reopened quarterly
// closing for most tests, while the closed-closing test opens the page itself. Values are read
// after the dialogs have closed as well as inside them, and flags set by the handlers prove that
// they ran.
class TaxBooksDialogs : public TaxBooksPage {
protected:
    // An open annual closing of the same company for 2023, as a copy of the quarterly one.
    void novaAnual(const hostdb::GeneratedClosing& c, qint64 id)
    {
        db::Query row(connection(), QStringLiteral("SELECT * FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = %1").arg(c.id));
        row.open();
        ASSERT_TRUE(row.next());
        const QSqlRecord r = row.record();
        QStringList nomes, parametros;
        QVariantList valores;
        for (int i = 0; i < r.count(); ++i) {
            const QString n = r.fieldName(i).toUpper();
            nomes << n;
            parametros << QStringLiteral(":p%1").arg(i);
            valores << (n == u"ID_APURACAO_CONTABIL"                               ? QVariant(id)
                        : n == u"DATA_INICIAL"                                     ? QVariant(QDate(2023, 1, 1))
                        : n == u"DATA_FINAL"                                       ? QVariant(QDate(2023, 12, 31))
                        : n == u"ECF_FORMA_APURACAO"                               ? QVariant(QStringLiteral("A"))
                        : n == u"DATA_FECHAMENTO" || n == u"USUARIO_FECHAMENTO"    ? QVariant()
                        : n.contains(u"ARQUIVO")                                   ? QVariant()
                                                                                   : row.value(i));
        }
        // The reader is finished with before the insert into the same table runs.
        row.close();
        db::Query insert(connection(), QStringLiteral("INSERT INTO KORVO_FIS.APURACAO_CONTABIL (%1) VALUES (%2)")
                                           .arg(nomes.join(u','), parametros.join(u',')));
        for (int i = 0; i < valores.size(); ++i) insert.bind(QStringLiteral("p%1").arg(i), valores[i]);
        insert.exec();
    }
    // Opens the quarterly closing's book page, reopened, and runs the action in it.
    void naPagina(std::function<void(QWidget*)> acao)
    {
        QWidget* lista = abre();
        ASSERT_NE(lista, nullptr);
        altera(lista, closing(2), [&](QWidget* d) {
            // The demo's closing 2 comes closed, and the same button closes or reopens it, so this
            // one click opens it for changes. A test that needs it closed must not go through
            // naPagina.
            clica(d, QStringLiteral("btnFechar"));  // reopened
            filho<QTabWidget>(d, QStringLiteral("PageControl2"))->setCurrentWidget(filho<QWidget>(d, QStringLiteral("tsIrpjCsll")));
            acao(d);
        });
        lista->close();
    }
};

// Types into an editor. setText alone does not emit editingFinished, so the signal is sent by hand
// to stand for leaving the field, which is when a dialog looks up a code or a date. With sai false
// the text is there but the field has not been left yet.
void escreve(QWidget* janela, const QString& editor, const QString& texto, bool sai = true)
{
    auto* e = filho<QLineEdit>(janela, editor);
    if (!e) return;
    e->setText(texto);
    if (sai) emit e->editingFinished();
}

// Answers the next message box with a button and records its text.
void responde(QString* texto, QMessageBox::StandardButton b = QMessageBox::Ok)
{
    quandoModal([texto, b](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        // A window that is no message box leaves its object name in the text, so the comparison in
        // the test fails with a hint of what came up instead.
        if (texto) *texto = box ? box->text() : m->objectName();
        // When the box does not have the wanted button, it is closed so that the test does not
        // hang on it.
        if (QAbstractButton* bt = box ? box->button(b) : nullptr) bt->click();
        else m->close();
    });
}

// Closes a dialog that an action left open (a failed assertion returns early), so the
// test goes on instead of waiting for a user.
struct Fecha {
    // Not owned. The guard lives inside the handler, while the dialog is still running, and the
    // visibility test skips a dialog that a button has already closed.
    QWidget* w;
    ~Fecha()
    {
        if (w && w->isVisible()) w->close();
    }
};

// Returns the rows of a grid as texts joined by bars. A cell without an item counts as empty, so
// the columns keep their places, and a null grid gives an empty list.
QStringList linhas(QTableWidget* g)
{
    QStringList out;
    for (int r = 0; g && r < g->rowCount(); ++r) {
        QStringList cel;
        for (int c = 0; c < g->columnCount(); ++c) cel << (g->item(r, c) ? g->item(r, c)->text() : QString());
        out << cel.join(u'|');
    }
    return out;
}

} // namespace

TEST_P(TaxBooksDialogs, PartBAccountDialog)
{
    testui::ErroInesperado inesperado;
    naPagina([&](QWidget* d) {
        filho<QTabWidget>(d, QStringLiteral("PageControlLalur"))->setCurrentIndex(0);
        const int antes = filho<QTableWidget>(d, QStringLiteral("GridM010Lalur"))->rowCount();
        // Set inside the handler and checked after the click. If the dialog did not open, none of
        // the expectations in the handler would run, and the test would pass without having
        // checked them.
        bool viu = false;
        quandoModal([&](QWidget* dlg) {
            Fecha fecha{dlg};
            viu = true;
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Detalhes Identificação da Conta na parte B do e-Lalur e do e-Lacs"));
            // The dialog was opened from the LALUR, which fixes the tax at I, so the user cannot
            // change it.
            EXPECT_FALSE(filho<QComboBox>(dlg, QStringLiteral("cbTipoTributo"))->isEnabled());
            EXPECT_EQ(filho<QComboBox>(dlg, QStringLiteral("cbTipoTributo"))->currentData().toString(), "I");
            // Typed in lower case and found in upper case in the grid after the save, as is the
            // description.
            escreve(dlg, QStringLiteral("edCodigoConta"), QStringLiteral("pb-01"), false);
            escreve(dlg, QStringLiteral("edDescricao"), QStringLiteral("Prejuízos a compensar"), false);
            // Created within the closing: no opening balance.
            auto* saldo = filho<QLineEdit>(dlg, QStringLiteral("edSaldoInicial"));
            // The closing is of 2022, so an account created in 2021 may bring a balance. Moving
            // the date to 2022 locks the field and replaces the 1.500,00 already typed with 0,00.
            escreve(dlg, QStringLiteral("edDataCriacao"), QStringLiteral("10/05/2021"));
            EXPECT_TRUE(saldo->isEnabled());
            saldo->setText(QStringLiteral("1.500,00"));
            escreve(dlg, QStringLiteral("edDataCriacao"), QStringLiteral("10/05/2022"));
            EXPECT_FALSE(saldo->isEnabled());
            EXPECT_EQ(saldo->text(), QStringLiteral("0,00"));

            QString aviso;
            responde(&aviso);
            escreve(dlg, QStringLiteral("edCodigoRfb"), QStringLiteral("8888"));
            EXPECT_EQ(aviso, QStringLiteral("Código não encontrado, por favor, verifique!"));
            // The unknown code 8888 left the account without an official code, so the save is
            // refused and the dialog stays open for the next steps.
            responde(&aviso);
            clica(dlg, QStringLiteral("B_Grava"));
            EXPECT_EQ(aviso, QStringLiteral("Por favor, informe o Código Padrão da Parte B!"));
            escreve(dlg, QStringLiteral("edCodigoRfb"), QStringLiteral("1000"));
            EXPECT_EQ(filho<QLabel>(dlg, QStringLiteral("lblDescricaoRfb"))->text(),
                      QStringLiteral("Prejuízo Fiscal Operacional - Atividade Geral"));
            filho<QComboBox>(dlg, QStringLiteral("cbTipo"))->setCurrentText(QStringLiteral("D"));
            EXPECT_EQ(filho<QLabel>(dlg, QStringLiteral("lblTipo"))->text(),
                      QStringLiteral("Para prejuízos ou valores que reduzam o lucro real em períodos subsequentes."));
            salvaImagem(dlg, QStringLiteral("dialogo_m010"));
            clica(dlg, QStringLiteral("B_Grava"));
        });
        clica(d, QStringLiteral("B_NovoM010Lalur"));
        EXPECT_TRUE(viu);
        auto* grid = filho<QTableWidget>(d, QStringLiteral("GridM010Lalur"));
        // Asserted, because the checks that follow rely on the account being in the grid.
        ASSERT_EQ(grid->rowCount(), antes + 1);
        EXPECT_TRUE(linhas(grid).join(u'\n').contains(QStringLiteral("PB-01|PREJUÍZOS A COMPENSAR|10/05/2022|1000|")))
            << linhas(grid).join(u'\n').toStdString();

        // Emptying the code of a stored account leaves it without one: the save asks.
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 0)->text() == QLatin1String("PB-01")) grid->setCurrentCell(r, 0);
        quandoModal([&](QWidget* dlg) {
            Fecha fecha{dlg};
            EXPECT_EQ(filho<QLineEdit>(dlg, QStringLiteral("edCodigoRfb"))->text(), QStringLiteral("1000"));
            // No answer is queued for this step: leaving the field empty is not an error in
            // itself, and the refusal comes with the save.
            escreve(dlg, QStringLiteral("edCodigoRfb"), QString());
            QString aviso;
            responde(&aviso);
            clica(dlg, QStringLiteral("B_Grava"));
            EXPECT_EQ(aviso, QStringLiteral("Por favor, informe o Código Padrão da Parte B!"));
            clica(dlg, QStringLiteral("B_Sair"));
        });
        clica(d, QStringLiteral("B_AlteraM010Lalur"));
        // The refused save wrote nothing: the account still points to the row with id 1, the one
        // of code 1000.
        EXPECT_EQ(valor(QStringLiteral("SELECT ID_APURACAO_LALUR_TABELA_RFB FROM KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB"
                                       " WHERE CODIGO_CONTA = 'PB-01'")),
                  "1");
    });
}

TEST_P(TaxBooksDialogs, LineDetailFollowsItsLinks)
{
    testui::ErroInesperado inesperado;
    const hostdb::GeneratedClosing& c = closing(2);
    {
        // A part B account created in 2020, before the closing, so its opening balance of 1500 on
        // the D side stands. It is the account the part B step links further down.
        db::Query pb(connection(), QStringLiteral(
            "INSERT INTO KORVO_FIS.APURACAO_LALUR_CONTAS_PARTEB (ID_LALUR_CONTAS_PARTEB, ID_APURACAO_CONTABIL, CODIGO_CONTA,"
            " DESCRICAO, DATA_CRIACAO, ID_APURACAO_LALUR_TABELA_RFB, SALDO_INICIAL, TIPO, TIPO_TRIBUTO)"
            " VALUES (990001, :id, 'PB-T', 'PREJUIZO ANTERIOR', :criacao, 1, 1500, 'D', 'I')"));
        pb.bind("id", c.id).bind("criacao", QDate(2020, 1, 1)).exec();
    }
    const QString linha14 = QStringLiteral("SELECT A.VALOR FROM KORVO_FIS.APURACAO_LALUR A JOIN KORVO_FIS.TIPO_LANCAMENTO_LALUR T"
                                           " ON T.ID_TIPO_LANCAMENTO_LALUR = A.ID_TIPO_LANCAMENTO_LALUR"
                                           " WHERE A.ID_APURACAO_CONTABIL = %1 AND A.DATA_INICIAL = '2022-01-01'"
                                           " AND T.CODIGO_LANCAMENTO = '14'").arg(c.id);
    // Queues a Yes for the delete question. It serves one box, so it is called again before each
    // delete.
    const auto confirma = [] {
        quandoModal([](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            EXPECT_EQ(box ? box->text() : QString(), QStringLiteral("Deseja Excluir o Registro?"));
            if (box) box->button(QMessageBox::Yes)->click();
        });
    };
    naPagina([&](QWidget* d) {
        filho<QTabWidget>(d, QStringLiteral("PageControlLalur"))->setCurrentIndex(1);
        if (!linha(filho<QTableWidget>(d, QStringLiteral("GridM300_1")), QStringLiteral("14"))) return;
        bool viu = false;
        quandoModal([&](QWidget* dlg) {
            Fecha fecha{dlg};
            viu = true;
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Detalhes Demonstração do Lucro Real"));
            auto* valorLinha = filho<QLineEdit>(dlg, QStringLiteral("edValor"));
            auto* paginas = filho<QTabWidget>(dlg, QStringLiteral("PageControl1"));
            auto* contas = filho<QTableWidget>(dlg, QStringLiteral("GridContas"));
            auto* lancamentos = filho<QTableWidget>(dlg, QStringLiteral("GridLancamentos"));
            EXPECT_EQ(paginas->currentIndex(), 0);
            // The group of entries belongs to the accounts page. It is hidden while the part B
            // page is in front, and the dialog's height changes with it, from 491 to 665.
            EXPECT_FALSE(filho<QWidget>(dlg, QStringLiteral("GBX_Lancamentos"))->isVisible());
            EXPECT_EQ(dlg->height(), 491);
            EXPECT_FALSE(valorLinha->isReadOnly()) << "a line without links takes a typed value";
            // Typed now and saved only by the dialog's own button at the end, so it must outlast
            // all the changes to the links in between.
            filho<QPlainTextEdit>(dlg, QStringLiteral("edHistorico"))->setPlainText(QStringLiteral("Multas indedutíveis"));

            // An accounting account chosen in the search, then the same one again.
            paginas->setCurrentIndex(1);
            EXPECT_TRUE(filho<QWidget>(dlg, QStringLiteral("GBX_Lancamentos"))->isVisible());
            EXPECT_EQ(dlg->height(), 665);
            // Empty on the first search and the key of the chosen account afterwards, which is how
            // the second call of escolhe picks the same account again.
            QString escolhida;
            const auto escolhe = [&] {
                quandoModal([&](QWidget* p) {
                    auto* g = filho<QTableView>(p, QStringLiteral("DBGrid1"));
                    if (escolhida.isEmpty()) {
                        // Readable: every column as wide as what it shows, the balance an
                        // amount with its thousands grouped, right-aligned.
                        for (int c = 0; c < g->model()->columnCount(); ++c)
                            for (int r = 0; r < g->model()->rowCount(); ++r) {
                                const QString t = g->model()->index(r, c).data().toString();
                                // A column has to be wider than its longest text, except that one
                                // of 420 pixels or more may cut it.
                                EXPECT_TRUE(g->columnWidth(c) >= 420 || g->fontMetrics().horizontalAdvance(t) < g->columnWidth(c))
                                    << c << " " << g->columnWidth(c) << " " << g->fontMetrics().horizontalAdvance(t) << " " << t.toStdString();
                            }
                        EXPECT_EQ(g->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Saldo"));
                        // Takes "1.234,56" and "40,00" but not "1234,56": after at most three
                        // digits, more digits must come in groups of three behind a dot.
                        const QRegularExpression valor(QStringLiteral("^\\d{1,3}(\\.\\d{3})*,\\d{2}$"));
                        for (int r = 0; r < g->model()->rowCount(); ++r)
                            EXPECT_TRUE(valor.match(g->model()->index(r, 4).data().toString()).hasMatch())
                                << g->model()->index(r, 4).data().toString().toStdString();
                        EXPECT_TRUE(g->model()->index(0, 4).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
                        salvaImagem(p, QStringLiteral("pesquisa_contas_linha_m300"));
                    }
                    int r = 0;
                    // The first time, rows are passed over while column 5, the side of the
                    // balance, is empty or the next row is a sub-account. Row "3" is passed over
                    // when "3.1" follows it; the dot keeps "3.10" from counting as a child of
                    // "3.1". This needs the search to list a child right after its parent.
                    if (!escolhida.isEmpty())
                        while (r < g->model()->rowCount() && g->model()->index(r, 0).data().toString() != escolhida) ++r;
                    else  // an account with movement and no sub-account
                        while (r < g->model()->rowCount()
                               && (g->model()->index(r, 5).data().toString().isEmpty()
                                   || (r + 1 < g->model()->rowCount()
                                       && g->model()->index(r + 1, 2).data().toString().startsWith(
                                           g->model()->index(r, 2).data().toString() + u'.'))))
                            ++r;
                    // The loops stop at the row count when nothing fits, so this keeps the reads
                    // below within the model.
                    ASSERT_LT(r, g->model()->rowCount());
                    escolhida = g->model()->index(r, 0).data().toString();
                    g->setCurrentIndex(g->model()->index(r, 0));
                    clica(p, QStringLiteral("B_OK"));
                });
                // The handler above must be in place first, since this click returns only when the
                // search window has closed.
                clica(dlg, QStringLiteral("B_NovaConta"));
            };
            escolhe();
            // The cells of row 0 are read below, so the row has to exist.
            ASSERT_EQ(contas->rowCount(), 1);
            EXPECT_TRUE(valorLinha->isReadOnly()) << "the links give the value";
            // The field must show the stored value, formatted like the dialog does it, so neither
            // a stale field nor an unsaved value would pass.
            EXPECT_EQ(valorLinha->text(), db::formatNumber(db::Decimal::fromVariant(db::Query(connection(), linha14).scalar()), QStringLiteral(",0.00")));
            ASSERT_GT(lancamentos->rowCount(), 0);
            // The total under the entries and the amount of the account come from the same entries
            // and must agree, both now and after one of them is deleted.
            EXPECT_EQ(filho<QLineEdit>(dlg, QStringLiteral("edTotalLancamentos"))->text(), contas->item(0, 3)->text());
            escolhe();
            EXPECT_EQ(contas->rowCount(), 1) << "an account is linked once";
            salvaImagem(dlg, QStringLiteral("dialogo_m300_contas"));

            // One entry less: the account and the line follow the entries left.
            const int entradas = lancamentos->rowCount();
            const QString antes = valorLinha->text();
            lancamentos->setCurrentCell(0, 0);
            confirma();
            clica(dlg, QStringLiteral("B_ExcluiLancamento"));
            EXPECT_EQ(lancamentos->rowCount(), entradas - 1);
            EXPECT_EQ(filho<QLineEdit>(dlg, QStringLiteral("edTotalLancamentos"))->text(), contas->item(0, 3)->text());
            EXPECT_EQ(valorLinha->text(), db::formatNumber(db::Decimal::fromVariant(db::Query(connection(), linha14).scalar()), QStringLiteral(",0.00")));
            if (entradas > 1) {
                EXPECT_NE(valorLinha->text(), antes);
            }

            // The account goes with its entries; the value can be typed again.
            const qint64 ligacao = contas->item(0, 0)->data(Qt::UserRole).toLongLong();
            confirma();
            clica(dlg, QStringLiteral("B_ExcluiConta"));
            EXPECT_EQ(contas->rowCount(), 0);
            EXPECT_EQ(lancamentos->rowCount(), 0);
            EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_LALUR_LANCAMENTOS"
                                           " WHERE ID_APURACAO_LALUR_CONTAS = %1").arg(ligacao)),
                      "0");
            EXPECT_FALSE(valorLinha->isReadOnly());
            EXPECT_EQ(valorLinha->text(), QStringLiteral("0,00"));

            // A part B amount through its dialog.
            paginas->setCurrentIndex(0);
            quandoModal([&](QWidget* b) {
                Fecha fecha{b};
                EXPECT_EQ(b->windowTitle(), QStringLiteral("Detalhes Parte B - LALUR"));
                // The tax authority's standard code is not the account's code: the warning
                // says what the field takes.
                QString aviso;
                // Leaving the field checks the code at once, so the answer to the warning has to
                // be queued before the text is typed.
                responde(&aviso);
                escreve(b, QStringLiteral("edCodigoConta"), QStringLiteral("1000"));
                EXPECT_EQ(aviso, QStringLiteral("Código de Conta Inválido\n\"1000\" não é o código de uma conta da parte B "
                                                "desta apuração ainda não ligada a este lançamento. Informe o código que a "
                                                "conta tem na aba M010 (\"Conta da Parte B (código no e-Lalur)\"), não o "
                                                "código padrão da Receita Federal; o botão de pesquisa lista as contas "
                                                "válidas."));
                // The code is accepted in lower case and fills in the description and the
                // balances. Nothing is linked to the account in this quarter yet, so the 1.500,00
                // is fully available on the D side.
                escreve(b, QStringLiteral("edCodigoConta"), QStringLiteral("pb-t"));
                EXPECT_EQ(filho<QLabel>(b, QStringLiteral("lblDescricao"))->text(), QStringLiteral("PREJUIZO ANTERIOR"));
                EXPECT_EQ(filho<QLineEdit>(b, QStringLiteral("edSaldoInicial"))->text(), QStringLiteral("1.500,00"));
                EXPECT_EQ(filho<QLineEdit>(b, QStringLiteral("edLancamentos"))->text(), QStringLiteral("0,00"));
                EXPECT_EQ(filho<QLineEdit>(b, QStringLiteral("edSaldoDisponivel"))->text(), QStringLiteral("1.500,00"));
                EXPECT_EQ(filho<QLabel>(b, QStringLiteral("lblTipoDisponivel"))->text(), QStringLiteral("D"));
                escreve(b, QStringLiteral("edValor"), QStringLiteral("250,00"), false);
                filho<QComboBox>(b, QStringLiteral("cbTipo"))->setCurrentText(QStringLiteral("C"));
                salvaImagem(b, QStringLiteral("dialogo_m305"));
                clica(b, QStringLiteral("B_Grava"));
            });
            clica(dlg, QStringLiteral("B_NovoParteB"));
            EXPECT_EQ(filho<QTableWidget>(dlg, QStringLiteral("GridParteB"))->rowCount(), 1);
            EXPECT_TRUE(valorLinha->isReadOnly());
            EXPECT_EQ(valorLinha->text(), QStringLiteral("-250,00"));
            salvaImagem(dlg, QStringLiteral("dialogo_m300_parteb"));
            // The value was already written with the link; this save adds the history typed at the
            // start, which is read back from the database below.
            clica(dlg, QStringLiteral("B_Grava"));
        });
        clica(d, QStringLiteral("B_AlteraM300"));
        EXPECT_TRUE(viu);
        EXPECT_EQ(valor(linha14), "-250");
        EXPECT_EQ(db::Query(connection(), QString(linha14).replace(QStringLiteral("A.VALOR"), QStringLiteral("A.HISTORICO")))
                      .scalar()
                      .toString(),
                  QStringLiteral("Multas indedutíveis"));

        // The LACS dialog, for its picture.
        filho<QTabWidget>(d, QStringLiteral("PageControlLivros"))->setCurrentIndex(1);
        filho<QTabWidget>(d, QStringLiteral("PageControlLacs"))->setCurrentIndex(1);
        if (!linha(filho<QTableWidget>(d, QStringLiteral("GridM350_1")), QStringLiteral("14"))) return;
        quandoModal([&](QWidget* dlg) {
            Fecha fecha{dlg};
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Detalhes Demonstração da Base de Cálculo da CSLL"));
            EXPECT_EQ(filho<QTabWidget>(dlg, QStringLiteral("PageControl1"))->tabText(0), QStringLiteral("M355 - Parte B"));
            salvaImagem(dlg, QStringLiteral("dialogo_m350"));
            clica(dlg, QStringLiteral("B_Sair"));
        });
        clica(d, QStringLiteral("B_AlteraM350"));
    });
}

TEST_P(TaxBooksDialogs, CopiesOfParametrization)
{
    testui::ErroInesperado inesperado;
    const hostdb::GeneratedClosing& c = closing(2);
    // %1 is the closing and %2 the first day of the period. Each arg() call fills the lowest
    // number still open, so the closing has to be given first and the date second.
    const QString linha = QStringLiteral("SELECT A.VALOR FROM KORVO_FIS.APURACAO_LALUR A JOIN KORVO_FIS.TIPO_LANCAMENTO_LALUR T"
                                         " ON T.ID_TIPO_LANCAMENTO_LALUR = A.ID_TIPO_LANCAMENTO_LALUR"
                                         " WHERE A.ID_APURACAO_CONTABIL = %1 AND A.DATA_INICIAL = '%2'"
                                         " AND T.CODIGO_LANCAMENTO = '14'");
    novaAnual(c, 9001);
    connection().execute(QStringLiteral("UPDATE KORVO_FIS.APURACAO_LALUR SET VALOR = 321.5 WHERE ID_APURACAO_LALUR IN (%1)")
                             .arg(QString(linha.arg(c.id).arg(QStringLiteral("2022-01-01")))
                                      .replace(QStringLiteral("A.VALOR"), QStringLiteral("A.ID_APURACAO_LALUR"))));
    naPagina([&](QWidget* d) {
        filho<QTabWidget>(d, QStringLiteral("PageControlLalur"))->setCurrentIndex(1);
        bool viu = false;
        quandoModal([&](QWidget* dlg) {
            Fecha fecha{dlg};
            viu = true;
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Copiar parametrização do M300 e Registros Filhos"));
            EXPECT_EQ(filho<QLineEdit>(dlg, QStringLiteral("EDT_Apuracao"))->text(), QString::number(c.id));
            auto* origem = filho<QComboBox>(dlg, QStringLiteral("CMB_Periodo"));
            EXPECT_TRUE(origem->isEnabled());
            EXPECT_EQ(origem->currentText(), QStringLiteral("1o Trimestre"));
            auto* destino = filho<QComboBox>(dlg, QStringLiteral("CMB_PeriodoDestino"));
            QString aviso;
            // Queues an OK and presses the copy button, for the attempts that are expected to end
            // in one message.
            const auto copia = [&] {
                responde(&aviso);
                clica(dlg, QStringLiteral("B_Copiar"));
            };
            copia();
            EXPECT_EQ(aviso, QStringLiteral("Por favor, informe a apuração de destino!"));
            responde(&aviso);
            escreve(dlg, QStringLiteral("EDT_ApuracaoDestino"), QStringLiteral("abc"));
            EXPECT_EQ(aviso, QStringLiteral("Apuração não encontrada! Por favor, verifique."));
            // The destination is the source closing itself. No box is expected on leaving the
            // field, and the four quarters are offered, the source's own included.
            escreve(dlg, QStringLiteral("EDT_ApuracaoDestino"), QString::number(c.id));
            EXPECT_EQ(destino->count(), 4);
            // Source and destination both stand on the first quarter here, so this attempt is
            // refused until another quarter is chosen.
            copia();
            EXPECT_EQ(aviso, QStringLiteral("Os períodos de apuração não podem ser iguais! Por favor, verifique."));
            destino->setCurrentText(QStringLiteral("2o Trimestre"));
            salvaImagem(dlg, QStringLiteral("dialogo_copia_m300"));
            // The destination's quarter may hold values: the question, then the copy.
            QStringList mensagens;
            // Records the text of a box and goes on with it: Yes where there is one, OK otherwise.
            // Unlike responde it appends, so a question followed by a message leaves two entries.
            const auto registra = [&](QWidget* m) {
                auto* box = qobject_cast<QMessageBox*>(m);
                mensagens << (box ? box->text() : m->objectName());
                if (box && box->button(QMessageBox::Yes)) box->button(QMessageBox::Yes)->click();
                else if (box) box->button(QMessageBox::Ok)->click();
                else m->close();
            };
            // Whether the quarter already holds values depends on the data, so one or two boxes
            // may come. The kind of box is read before the click. The handler for the second box
            // is queued after it, which is in time because the first box gives control back only
            // when this handler ends.
            quandoModal([&](QWidget* m) {
                const bool pergunta = qobject_cast<QMessageBox*>(m) && qobject_cast<QMessageBox*>(m)->button(QMessageBox::Yes);
                registra(m);
                if (pergunta) quandoModal(registra);
            });
            clica(dlg, QStringLiteral("B_Copiar"));
            ASSERT_FALSE(mensagens.isEmpty());
            // Only the last message is fixed; the question before it may or may not have been
            // asked.
            EXPECT_EQ(mensagens.last(), QStringLiteral("Cópia efetuada com sucesso!"));

            // Another destination typed and copied at once: its own periods, the year
            // of an annual closing.
            escreve(dlg, QStringLiteral("EDT_ApuracaoDestino"), QStringLiteral("9001"), false);
            mensagens.clear();
            quandoModal(registra);
            clica(dlg, QStringLiteral("B_Copiar"));
            // Exactly one message: the new closing has no book values yet, so nothing is asked
            // about overwriting.
            EXPECT_EQ(mensagens, QStringList{QStringLiteral("Cópia efetuada com sucesso!")});
            EXPECT_EQ(destino->count(), 1);
            EXPECT_EQ(destino->currentText(), QStringLiteral("Ano"));
            // An annual closing has a single period, so there is nothing to choose and the list is
            // locked.
            EXPECT_FALSE(destino->isEnabled());
            clica(dlg, QStringLiteral("B_Sair"));
        });
        clica(d, QStringLiteral("B_CopiarM300"));
        EXPECT_TRUE(viu);
        // Both copies took the first quarter's 321.5, one into the second quarter of the same
        // closing and the other into the whole year of the annual one.
        EXPECT_EQ(valor(linha.arg(c.id).arg(QStringLiteral("2022-04-01"))), "321.5");
        EXPECT_EQ(valor(linha.arg(9001).arg(QStringLiteral("2023-01-01"))), "321.5");

        // The L210 of the same closing offers the other quarters only.
        filho<QTabWidget>(d, QStringLiteral("PageControlLivros"))->setCurrentIndex(2);
        quandoModal([&](QWidget* dlg) {
            Fecha fecha{dlg};
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Copiar parametrização do L210"));
            // For the L210 the source quarter is the one the page stands on and cannot be changed
            // in the dialog. The list of destination quarters leaves it out.
            EXPECT_FALSE(filho<QComboBox>(dlg, QStringLiteral("CMB_Periodo"))->isEnabled());
            escreve(dlg, QStringLiteral("EDT_ApuracaoDestino"), QString::number(c.id));
            auto* destino = filho<QComboBox>(dlg, QStringLiteral("CMB_PeriodoDestino"));
            QStringList itens;
            for (int i = 0; i < destino->count(); ++i) itens << destino->itemText(i);
            EXPECT_EQ(itens, (QStringList{"2o Trimestre", "3o Trimestre", "4o Trimestre"}));
            salvaImagem(dlg, QStringLiteral("dialogo_copia_l210"));
            clica(dlg, QStringLiteral("B_Sair"));
        });
        clica(d, QStringLiteral("B_CopiarL210"));

        filho<QTabWidget>(d, QStringLiteral("PageControlLivros"))->setCurrentIndex(1);
        filho<QTabWidget>(d, QStringLiteral("PageControlLacs"))->setCurrentIndex(1);
        quandoModal([&](QWidget* dlg) {
            Fecha fecha{dlg};
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Copiar parametrização do M350 e Registros Filhos"));
            EXPECT_TRUE(filho<QComboBox>(dlg, QStringLiteral("CMB_Periodo"))->isEnabled());
            salvaImagem(dlg, QStringLiteral("dialogo_copia_m350"));
            clica(dlg, QStringLiteral("B_Sair"));
        });
        clica(d, QStringLiteral("B_CopiarM350"));
    });
}

// Last year's closed books are carried into this year's open closing without reopening
// last year: the copy buttons of a closed closing are on, and only the destination is
// written.
TEST_P(TaxBooksDialogs, CopiesFromAClosedClosing)
{
    testui::ErroInesperado inesperado;
    const hostdb::GeneratedClosing& c = closing(2);
    novaAnual(c, 9001);
    const QString linha = QStringLiteral("SELECT A.VALOR FROM KORVO_FIS.APURACAO_LALUR A JOIN KORVO_FIS.TIPO_LANCAMENTO_LALUR T"
                                         " ON T.ID_TIPO_LANCAMENTO_LALUR = A.ID_TIPO_LANCAMENTO_LALUR"
                                         " WHERE A.ID_APURACAO_CONTABIL = %1 AND A.DATA_INICIAL = '%2'"
                                         " AND T.CODIGO_LANCAMENTO = '14'");
    // The source value is set in the database directly, because the page of a closed closing does
    // not come into play for changing it.
    connection().execute(QStringLiteral("UPDATE KORVO_FIS.APURACAO_LALUR SET VALOR = 654.25 WHERE ID_APURACAO_LALUR IN (%1)")
                             .arg(QString(linha.arg(c.id).arg(QStringLiteral("2022-01-01")))
                                      .replace(QStringLiteral("A.VALOR"), QStringLiteral("A.ID_APURACAO_LALUR"))));
    // The list and the closing are opened here and not through naPagina, which would reopen the
    // closing with its first click.
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    // Both are filled inside the handlers and checked after the windows are gone, so a disabled
    // button shows up as a failure and not as a test with nothing checked.
    bool ligado = false;
    QStringList mensagens;
    altera(lista, c, [&](QWidget* d) {
        // The button offering to reopen shows that the closing is closed at this point.
        EXPECT_EQ(filho<QAbstractButton>(d, QStringLiteral("btnFechar"))->text(), QStringLiteral("Reabrir"));
        filho<QTabWidget>(d, QStringLiteral("PageControl2"))->setCurrentWidget(filho<QWidget>(d, QStringLiteral("tsIrpjCsll")));
        filho<QTabWidget>(d, QStringLiteral("PageControlLalur"))->setCurrentIndex(1);
        ligado = filho<QWidget>(d, QStringLiteral("B_CopiarM300"))->isEnabled();
        salvaImagem(d, QStringLiteral("irpj_lalur_fechada"));
        // A disabled button opens no dialog, and a handler queued for it would wait for some later
        // window.
        if (!ligado) return;
        quandoModal([&](QWidget* dlg) {
            Fecha fecha{dlg};
            escreve(dlg, QStringLiteral("EDT_ApuracaoDestino"), QStringLiteral("9001"));
            quandoModal([&](QWidget* m) {
                auto* box = qobject_cast<QMessageBox*>(m);
                mensagens << (box ? box->text() : m->objectName());
                if (box) box->button(box->button(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok)->click();
                else m->close();
            });
            clica(dlg, QStringLiteral("B_Copiar"));
            clica(dlg, QStringLiteral("B_Sair"));
        });
        clica(d, QStringLiteral("B_CopiarM300"));
    });
    lista->close();
    EXPECT_TRUE(ligado);
    // One message only: closing 9001 has no values yet, so the copy asks nothing before it runs.
    EXPECT_EQ(mensagens, QStringList{QStringLiteral("Cópia efetuada com sucesso!")});
    EXPECT_EQ(valor(linha.arg(9001).arg(QStringLiteral("2023-01-01"))), "654.25");
    EXPECT_EQ(valor(QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = %1"
                                   " AND USUARIO_FECHAMENTO IS NOT NULL").arg(c.id)),
              "1");  // still closed
}

// The test below belongs to the same class and is covered too: GoogleTest joins tests and
// instantiations when it starts, whatever their order in the source.
KORVO_INSTANTIATE_ENGINES(TaxBooksDialogs);

// Closing the line dialog with a typed value or history asks before dropping it: No
// drops it, Cancel stays, Yes writes it.
TEST_P(TaxBooksDialogs, LineDialogAsksBeforeDroppingTypedChanges)
{
    testui::ErroInesperado inesperado;
    naPagina([&](QWidget* d) {
        filho<QTabWidget>(d, QStringLiteral("PageControlLalur"))->setCurrentIndex(1);
        auto* grid = filho<QTableWidget>(d, QStringLiteral("GridM300_1"));
        const auto valorNaGrade = [&] {
            return linha(grid, QStringLiteral("14")) ? grid->item(grid->currentRow(), 2)->text() : QString();
        };
        // Read once for all steps, which works because No and Cancel leave the stored value as it
        // was. Yes changes it and therefore comes last in the table.
        const QString antes = valorNaGrade();
        struct Passo {
            QMessageBox::StandardButton resposta;
            QString valor;
            bool fica;  // the dialog stays open after the answer
        } passos[] = {
            {QMessageBox::No, QStringLiteral("111,11"), false},
            {QMessageBox::Cancel, QStringLiteral("222,22"), true},
            {QMessageBox::Yes, QStringLiteral("333,33"), false},
        };
        for (const Passo& p : passos) {
            QString pergunta;
            bool ficou = false;
            ASSERT_TRUE(linha(grid, QStringLiteral("14")));
            quandoModal([&](QWidget* dlg) {
                Fecha fecha{dlg};
                // The text is set without leaving the field, so the dialog has to notice the
                // change when it closes and not only when the editor is left.
                filho<QLineEdit>(dlg, QStringLiteral("edValor"))->setText(p.valor);
                responde(&pergunta, p.resposta);
                clica(dlg, QStringLiteral("B_Sair"));
                // Read after the click has returned, when the question is answered: only Cancel
                // leaves the dialog on the screen.
                ficou = dlg->isVisible();
                if (ficou) {
                    // After Cancel the dialog still has to be closed. With the old text back
                    // nothing counts as changed, so no answer is queued for the second click.
                    filho<QLineEdit>(dlg, QStringLiteral("edValor"))->setText(antes);  // back as it was: nothing asked
                    clica(dlg, QStringLiteral("B_Sair"));
                }
            });
            clica(d, QStringLiteral("B_AlteraM300"));
            EXPECT_EQ(pergunta, QStringLiteral("Dados alterados. Deseja gravar o registro?"));
            EXPECT_EQ(ficou, p.fica);
            // The grid is read after the dialog has closed: 111,11 and 222,22 must leave no trace,
            // and 333,33 must have reached the page.
            EXPECT_EQ(valorNaGrade(), p.resposta == QMessageBox::Yes ? QStringLiteral("333,33") : antes);
        }
    });
}
