// The page "Fechamento" as the host opens it (the plug-in library, DBSync,
// Ex_F_ApuracaoContabil) on generated host data, on SQLite and PostgreSQL: the ECD and
// ECF of a closed closing generated through the screen, stored with their stamps,
// exported, and byte for byte what `apuracao` writes; every refusal in order with
// nothing opened and nothing stamped; a failed ECF run that changes nothing.
// Screenshots of "Fechamento" before and after a generation.
#include "db/dialect.h"
#include "db/query.h"
#include "hostdb/generator.h"
#include "hostdb/routines.h"
#include "plugin.h"
#include "screens.h"
#include "testdb.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

using testui::filho;
using testui::quandoModal;
using testui::topLevel;


// A file that cannot be opened yields the 13-byte text "<sem arquivo>", not an empty array, so a
// missing file is told apart from an empty one. Two missing files still compare equal, so tests
// must also check the size before trusting a comparison.
QByteArray conteudo(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<sem arquivo>");
}

// Every message box and error dialog shown while it lives, answered with Ok (the error
// dialog closed), in order: "texto" or "erro: texto". The window of a generated ECF's
// check is noted as "validação: SUMMARY (N linhas)", handed to `naValidacao` and closed.
// Any other modal window is left to the test.
struct Caixas {
    QStringList vistas;
    QTimer timer;
    // Recorders are numbered from 1, because the counter is incremented before it is read. A
    // window without the property gives toInt() == 0, which matches no recorder, so a fresh window
    // is always handled.
    const int serie = ++ultimaSerie;
    static inline int ultimaSerie = 0;
    // Optional. It runs while the check window is still open, so it can inspect or photograph the
    // window. The recorder closes the window after it returns.
    std::function<void(QWidget*)> naValidacao;
    Caixas()
    {
        // A modal box blocks the click that opened it inside a nested event loop. The timer goes
        // on firing in that loop, so the box is answered while the test's own code is still
        // waiting.
        timer.setInterval(5);
        // The lambda holds `this`, which is sound because the timer is a member: when the recorder
        // goes, the connection goes with it and no later tick can reach a dead object.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* m = QApplication::activeModalWidget();
            // Marked on the window itself: a new box may take the address of one answered
            // before. The mark names this recorder: the error dialog is one window for the
            // whole run, seen again by the next recorder.
            if (!m || !m->isVisible() || m->property("caixaVista").toInt() == serie) return;
            if (auto* box = qobject_cast<QMessageBox*>(m)) {
                // Returning before the mark is set keeps a Yes/No question untouched, so it is
                // neither recorded nor answered here, and a handler of the test can choose the
                // button.
                if (!box->button(QMessageBox::Ok)) return;  // a question: the test answers it
                vistas << box->text();
                // Marked before the click, since the click ends the box's modal loop and the box
                // may be gone afterwards.
                box->setProperty("caixaVista", serie);
                box->button(QMessageBox::Ok)->click();
            } else if (m->objectName() == QLatin1String("F_ValidacaoEcf")) {
                auto* resumo = m->findChild<QLabel*>(QStringLiteral("LabelValidacao"));
                auto* lista = m->findChild<QTableView*>(QStringLiteral("GridValidacao"));
                // The count is -1 when the grid or its model is missing, so "(0 linhas)" in an
                // expected text proves that a list was there and was empty.
                vistas << QStringLiteral("validação: %1 (%2 linhas)")
                              .arg(resumo ? resumo->text() : QString())
                              .arg(lista && lista->model() ? lista->model()->rowCount() : -1);
                // The mark comes before the callback. If the callback lets events run, the next
                // tick finds the window already marked and does not record it twice.
                m->setProperty("caixaVista", serie);
                if (naValidacao) naValidacao(m);
                if (auto* b = m->findChild<QAbstractButton*>(QStringLiteral("btnFecharValidacao"))) b->click();
                else m->close();
            } else if (m->objectName() == QLatin1String("F_Erro")) {
                auto* memo = m->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
                vistas << QStringLiteral("erro: ") + (memo ? memo->toPlainText() : QString());
                m->setProperty("caixaVista", serie);
                if (auto* s = m->findChild<QAbstractButton*>(QStringLiteral("SpeedButton1"))) s->click();
                else m->close();
            }
        });
        timer.start();
    }
};

// Gives each test generated host data, one company with a closed and an open closing, and a
// temporary folder. A test opens the list with abre(), then enters a closing through altera(),
// which runs the test's actions on the page and leaves again. Modal windows block the click that
// opens them, so their handlers are always queued before that click.
class GenerationScreens : public testdb::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A fatal failure or a skip in the base class only returns from its own SetUp, not from
        // this one. Without this check the lines below would go on without a usable connection.
        if (HasFatalFailure() || IsSkipped()) return;
        hostdb::GeneratorOptions options = hostdb::GeneratorOptions::forSize(QStringLiteral("tiny"));
        options.createSchema = true;
        const hostdb::GeneratedSummary dados = hostdb::generate(connection(), options);
        // The first company of form "G" is kept, because `!empresa` stops later ones from
        // replacing it. Zero means that none has been found yet.
        for (const auto& e : dados.companies)
            if (e.form == QLatin1String("G") && !empresa) empresa = e.code;
        // Needs the company chosen above. There is no guard here, so the last closed and the last
        // open closing of that company win. An id stays 0 when there is none of its kind, which is
        // why the tests assert the ids first.
        for (const auto& a : dados.closings)
            if (a.company == empresa) (a.closed ? fechada : aberta) = a.id;
        hostdb::LocalRoutines r(connection());
        r.setPrograma(QStringLiteral("APURACAO"));
        r.SET_EMPRESA(empresa);
        dir = testdb::tempDir();
    }
    void TearDown() override
    {
        // The plug-in works on the fixture's connection, so it is released before the base class
        // tears down. Left to the destructor, it would outlive that teardown.
        plugin.reset();
        EngineTest::TearDown();
    }

    void exec(const QString& sql) { db::Query(connection(), sql).exec(); }
    QVariant coluna(qint64 id, const QString& col)
    {
        // A column name cannot be a bound parameter, so it is put into the text, and only the id
        // is bound. Pass only column names written in the tests.
        db::Query q(connection(), QStringLiteral("SELECT %1 FROM KORVO_FIS.APURACAO_CONTABIL WHERE ID_APURACAO_CONTABIL = :id").arg(col));
        q.bind(QStringLiteral("id"), id);
        return q.scalar();
    }
    // The stamps and the stored files of every closing, to tell that nothing changed.
    QStringList estado()
    {
        // The fixed order makes two snapshots comparable as lists, row by row. The column order
        // matters as well: the loop below relies on the two stored files being the last two, at
        // index 5 and 6.
        db::Query q(connection(), QStringLiteral(
                                      "SELECT ID_APURACAO_CONTABIL, ULTIMA_DATA_GERACAO_ECD, USUARIO_ECD, ULTIMA_DATA_GERACAO_ECF, "
                                      "USUARIO_ECF, ECD_ARQUIVO_GERADO, ECF_ARQUIVO_GERADO FROM KORVO_FIS.APURACAO_CONTABIL "
                                      "ORDER BY ID_APURACAO_CONTABIL"));
        q.open();
        QStringList out;
        while (q.next()) {
            QStringList l;
            // NULL becomes "-", the two files become their size in bytes and the rest is text. A
            // closing 12 with no generation reads "12|-|-|-|-|-|-". Since only the size is kept, a
            // test that cares about the content compares the bytes itself.
            for (int i = 0; i < 7; ++i) l << (q.isNull(i) ? QStringLiteral("-") : i >= 5 ? QString::number(q.value(i).toByteArray().size()) : q.text(i));
            out << l.join(u'|');
        }
        return out;
    }
    void salvaImagem(QWidget* w, const QString& nome) { testui::salvaImagem(w, nome, GetParam()); }
    QWidget* abre() { return testui::abreApuracao(plugin, connection().qtName()); }
    // Opens the detail screen of a closing on its page "Fechamento", runs the action,
    // and leaves without saving what is left.
    void altera(QWidget* lista, qint64 id, std::function<void(QWidget*)> acao)
    {
        auto* g = lista->findChild<QTableView*>(QStringLiteral("DBGrid1"));
        bool achou = false;
        // Finds the closing by the id in the first column. A missing grid makes the loop end at
        // once, so it is reported below as a closing that is not listed instead of crashing.
        for (int r = 0; g && r < g->model()->rowCount(); ++r)
            if (g->model()->index(r, 0).data().toLongLong() == id) {
                g->setCurrentIndex(g->model()->index(r, 0));
                achou = true;
            }
        // A failed ASSERT leaves only this helper, and the calling test goes on. Callers therefore
        // fill variables inside the action and check them afterwards, where an action that did not
        // run shows up as a mismatch.
        ASSERT_TRUE(achou) << "closing " << id << " not listed";
        bool viu = false;
        // Queued before B_Altera is clicked, because that click does not return until the detail
        // screen is closed. The references captured here stay valid for the same reason: altera()
        // is still running when the handler is called.
        quandoModal([&](QWidget* d) {
            viu = true;
            filho<QTabWidget>(d, QStringLiteral("PageControl1"))->setCurrentWidget(filho<QWidget>(d, QStringLiteral("tsFechamento")));
            acao(d);
            // Answers No to the question whether to save on leaving. It starts only after the
            // action has run, so it cannot answer questions that the action itself raises, and it
            // ends with this handler.
            QTimer descarta;
            descarta.setInterval(5);
            QObject::connect(&descarta, &QTimer::timeout, [] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (box && box->isVisible() && box->button(QMessageBox::No)) box->button(QMessageBox::No)->click();
            });
            descarta.start();
            // The action may have closed the screen already, and then there is nothing to leave.
            if (d->isVisible()) filho<QAbstractButton>(d, QStringLiteral("B_Sair"))->click();
        });
        filho<QAbstractButton>(lista, QStringLiteral("B_Altera"))->click();
        // Catches the case where the button opened no window at all: the action would then have
        // been skipped and its checks with it.
        EXPECT_TRUE(viu);
    }
    void caminho(QWidget* d, const char* edit, const QString& texto)
    {
        filho<QLineEdit>(d, QLatin1String(edit))->setText(texto);
    }
    void clica(QWidget* d, const char* botao) { filho<QAbstractButton>(d, QLatin1String(botao))->click(); }
    // "&Gerar Arquivo" on the ECD generator screen that the button opens, with order 1;
    // checks are made on it first by `confere`.
    void geraEcd(QWidget* d, std::function<void(QWidget*)> confere = {})
    {
        // The object name ties this helper to layout 9.00, so it suits closings such as those of
        // 2022. The success or error box that B_Visualiza raises is not answered here: the caller
        // needs a living Caixas, or the click would wait on the box.
        quandoModal([&](QWidget* g) {
            EXPECT_EQ(g->objectName(), QStringLiteral("F_ExportacaoECD_90"));
            if (confere) confere(g);
            // The order number goes into the file, so it must agree with the "--ordem 1" given to
            // the command line, or the byte comparison would fail.
            filho<QLineEdit>(g, QStringLiteral("Edit2"))->setText(QStringLiteral("1"));
            filho<QAbstractButton>(g, QStringLiteral("B_Visualiza"))->click();
            g->close();
        });
        clica(d, "btnGerarEcd");
    }
    struct Saida {
        int status;
        QString err;
    };
    // Runs the command-line program and waits up to 180000 ms, that is three minutes. A timeout is
    // recorded as a failure but does not stop the test, and the exit code is returned for the
    // caller to judge.
    Saida apuracao(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral(APURACAO_BIN), args);
        EXPECT_TRUE(p.waitForFinished(180000));
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
    }

    // Filled by abre() and owned here, so the library stays loaded as long as the screens of the
    // test are in use.
    std::unique_ptr<testui::Plugin> plugin;
    qint64 empresa = 0, fechada = 0, aberta = 0;
    QString dir;
};

TEST_P(GenerationScreens, GeneratesStoresAndExportsBothFilesAsTheCommandLineWritesThem)
{
    ASSERT_TRUE(fechada && aberta);
    testui::ErroInesperado inesperado;
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    // One target has an extension and one has none. Reading the second back under exactly that
    // name shows that the screen adds no ".txt" to a name typed in the edit.
    const QString ecdTxt = dir + "/ECD.TXT", ecdSem = dir + "/ECD", ecf = dir + "/ECF.txt", outro = dir + "/outro.txt";
    QStringList presets, perguntas;
    QList<QByteArray> sobreOutro;
    QByteArray ecdTxtTela, ecdSemTela;
    // Declared outside the action, so it lives through every generation and export below and
    // `vistas` holds their messages in one sequence.
    Caixas caixas;
    caixas.naValidacao = [&](QWidget* w) { salvaImagem(w, QStringLiteral("fechamento_validacao_ecf")); };
    altera(lista, fechada, [&](QWidget* d) {
        salvaImagem(d, QStringLiteral("fechamento_antes"));
        // F3 in the path edit opens the file dialog in the home folder, proposing ECD.txt.
        quandoModal([&](QWidget* m) {
            auto* fd = qobject_cast<QFileDialog*>(m);
            // Inside a lambda this ASSERT returns from the lambda only, which is enough to keep
            // the lines below from using a null dialog.
            ASSERT_NE(fd, nullptr);
            EXPECT_EQ(QDir(fd->directory()).absolutePath(), QDir::homePath());
            EXPECT_EQ(fd->defaultSuffix(), QStringLiteral("txt"));
            EXPECT_EQ(QFileInfo(fd->selectedFiles().value(0)).fileName(), QStringLiteral("ECD.txt"));
            // "fileNameEdit" is the name edit inside Qt's own file dialog, so this works only when
            // the dialog is Qt's widget and not the platform's native one.
            filho<QLineEdit>(fd, QStringLiteral("fileNameEdit"))->setText(ecdTxt);
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the cast still reaches the file dialog's own version.
            static_cast<QDialog*>(fd)->accept();
        });
        auto* ed = filho<QLineEdit>(d, QStringLiteral("edCaminhoEcd"));
        // setFocus() takes effect only in the active window, so the screen is activated before the
        // edit is given the focus and the key.
        QApplication::setActiveWindow(d);
        ed->setFocus();
        QTest::keyClick(ed, Qt::Key_F3);
        EXPECT_EQ(ed->text(), ecdTxt);

        // The generator screen with what the closing presets and locks (layout 9.00).
        geraEcd(d, [&](QWidget* g) {
            // The first five entries of `presets` are values the closing must fill in. After them
            // an entry is added only for a field that is not locked as it should be, so a correct
            // screen gives exactly five. They are compared after the windows are closed.
            const auto desligado = [&](const char* n) { return !filho<QWidget>(g, QLatin1String(n))->isEnabled(); };
            const auto leitura = [&](const char* n) { return filho<QLineEdit>(g, QLatin1String(n))->isReadOnly(); };
            presets << filho<QLineEdit>(g, QStringLiteral("cxDateEdit1"))->text() + " " + filho<QLineEdit>(g, QStringLiteral("cxDateEdit2"))->text()
                    << filho<QLineEdit>(g, QStringLiteral("EditCaminho"))->text()
                    << filho<QComboBox>(g, QStringLiteral("DBLookupComboBox1"))->currentData().toString()
                    << QString::number(filho<QComboBox>(g, QStringLiteral("CB_IndicadorTipoECD"))->currentIndex())
                    << QString::number(filho<QRadioButton>(g, QStringLiteral("rdgFinalidade0"))->isChecked());
            for (const char* n : {"cxDateEdit1", "cxDateEdit2", "EditCaminho", "b_caminho", "rdgFinalidade", "CB_IndicadorTipoECD"})
                if (!desligado(n)) presets << QStringLiteral("ligado: ") + n;
            // These two are expected to be read-only, which is not the same as disabled, hence the
            // separate check.
            for (const char* n : {"EdCodigoSCP", "edtHash"})
                if (!leitura(n)) presets << QStringLiteral("editável: ") + n;
        });
        // Read now, because this copy must come from the first generation. It is compared later
        // with the file of the second run, which has to be identical.
        ecdTxtTela = conteudo(ecdTxt);
        EXPECT_EQ(filho<QLineEdit>(d, QStringLiteral("ed_USUARIO_ECD"))->text(), db::currentUser(connection()));
        EXPECT_FALSE(filho<QWidget>(d, QStringLiteral("F_Mensagem"))->isVisible());

        // Again to a name without extension: the stored file is replaced.
        caminho(d, "edCaminhoEcd", ecdSem);
        geraEcd(d);
        ecdSemTela = conteudo(ecdSem);

        caminho(d, "edCaminhoEcf", QStringLiteral("  ") + ecf + QStringLiteral(" "));  // trimmed
        clica(d, "btnGerarEcf");
        EXPECT_FALSE(filho<QWidget>(d, QStringLiteral("F_Mensagem"))->isVisible());
        EXPECT_EQ(filho<QLineEdit>(d, QStringLiteral("ed_USUARIO_ECF"))->text(), db::currentUser(connection()));

        // Exported twice each: the stored bytes unchanged.
        for (const QString& n : {QStringLiteral("exp1"), QStringLiteral("exp2")}) {
            // Two rounds with new names give four exports. With the one confirmed overwrite below,
            // that makes the five success messages expected at the end.
            caminho(d, "edCaminhoEcd", dir + "/ECD_" + n + ".txt");
            clica(d, "btnExportarEcd");
            caminho(d, "edCaminhoEcf", dir + "/ECF_" + n + ".txt");
            clica(d, "btnExportarEcf");
        }
        // Over a file that is there already: asked first; No keeps it, Yes replaces it.
        {
            // The inner block closes the file before the export is tried, so its text is on disk
            // when the screen looks for it.
            QFile f(outro);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("meu arquivo");
        }
        // No has to come first: once Yes has replaced the file, nothing of the old text would be
        // left to show that No keeps it.
        for (const QMessageBox::StandardButton resposta : {QMessageBox::No, QMessageBox::Yes}) {
            caminho(d, "edCaminhoEcd", outro);
            // This question has no Ok button, so the recorder leaves it to this handler. The
            // success box that follows a Yes does have one and is answered by the recorder.
            quandoModal([&](QWidget* m) {
                auto* box = qobject_cast<QMessageBox*>(m);
                perguntas << (box ? box->text() : m->objectName());
                if (box && box->button(resposta)) box->button(resposta)->click();
                else m->close();
            });
            clica(d, "btnExportarEcd");
            sobreOutro << conteudo(outro);
        }
        salvaImagem(d, QStringLiteral("fechamento_depois"));
    });
    lista->close();

    EXPECT_EQ(presets.mid(0, 5), (QStringList{QStringLiteral("01/01/2022 31/12/2022"), ecdTxt, QString::number(empresa),
                                              QStringLiteral("0"), QStringLiteral("1")}));
    // Anything here names a field that was enabled or editable when it should have been locked.
    EXPECT_EQ(presets.mid(5), QStringList{});
    // Messages in order: each generation's own, then the exports.
    QStringList exportadas;
    for (const QString& t : caixas.vistas)
        if (t == QLatin1String("Arquivo Exportado com sucesso!")) exportadas << t;
    // Two rounds of two files make four, and the answer Yes makes the fifth. An export refused
    // with No must not report success, or there would be six.
    EXPECT_EQ(exportadas.size(), 5) << caixas.vistas.join(u'\n').toStdString();
    const QString pergunta = QStringLiteral("O arquivo %1 já existe. Deseja substituí-lo pelo arquivo do SPED ECD guardado com a "
                                            "apuração?").arg(QDir::toNativeSeparators(outro));
    EXPECT_EQ(perguntas, (QStringList{pergunta, pergunta}));
    ASSERT_EQ(sobreOutro.size(), 2);
    EXPECT_EQ(sobreOutro[0], QByteArray("meu arquivo"));
    EXPECT_TRUE(caixas.vistas.contains(QStringLiteral("Processamento Concluído!")));
    EXPECT_TRUE(caixas.vistas.contains(QStringLiteral("O arquivo do SPED ECF foi gerado com sucesso!")));
    // The ECF's check in its own window, after the success message.
    const qsizetype sucesso = caixas.vistas.indexOf(QStringLiteral("O arquivo do SPED ECF foi gerado com sucesso!"));
    // value() gives an empty string past the end of the list, so a check window that did not
    // appear fails the comparison instead of reading out of range.
    EXPECT_EQ(caixas.vistas.value(sucesso + 1), QStringLiteral("validação: Arquivo gerado: 0 erros, 0 avisos (0 linhas)"))
        << caixas.vistas.join(u'\n').toStdString();
    for (const QString& t : caixas.vistas) EXPECT_FALSE(t.startsWith(QLatin1String("erro:"))) << t.toStdString();

    // Stored with the closing and its stamps; exported byte for byte.
    const QDate hoje = db::serverClock(connection()).date();
    EXPECT_EQ(coluna(fechada, "ULTIMA_DATA_GERACAO_ECD").toDate(), hoje);
    EXPECT_EQ(coluna(fechada, "ULTIMA_DATA_GERACAO_ECF").toDate(), hoje);
    const QByteArray ecfTela = conteudo(ecf);
    // The 100-byte floor rules out the 13-byte text for a missing file. Without it, two files that
    // were both missing would pass the comparisons below.
    ASSERT_GT(ecdSemTela.size(), 100);
    ASSERT_GT(ecfTela.size(), 100);
    // The bytes are compared inside EXPECT_TRUE, so a difference is reported without printing two
    // whole files.
    EXPECT_TRUE(ecdTxtTela == ecdSemTela);
    EXPECT_TRUE(coluna(fechada, "ECD_ARQUIVO_GERADO").toByteArray() == ecdSemTela);
    EXPECT_TRUE(coluna(fechada, "ECF_ARQUIVO_GERADO").toByteArray() == ecfTela);
    EXPECT_TRUE(sobreOutro[1] == ecdSemTela);
    for (const QString& n : {QStringLiteral("exp1"), QStringLiteral("exp2")}) {
        EXPECT_TRUE(conteudo(dir + "/ECD_" + n + ".txt") == ecdSemTela) << n.toStdString();
        EXPECT_TRUE(conteudo(dir + "/ECF_" + n + ".txt") == ecfTela) << n.toStdString();
    }

    // The command line writes the same bytes for the same closing and options.
    const QString id = QString::number(fechada);
    // The exit status is not checked here. A run that writes no file makes conteudo() return its
    // placeholder, which cannot equal the screen's bytes of more than 100.
    apuracao({"ecd", "--db", database().target(), "--closing", id, "--out", dir + "/cli_ECD.txt", "--ordem", "1", "--no-check"});
    apuracao({"ecf", "--db", database().target(), "--closing", id, "--out", dir + "/cli_ECF.txt", "--no-check"});
    EXPECT_TRUE(conteudo(dir + "/cli_ECD.txt") == ecdSemTela);
    EXPECT_TRUE(conteudo(dir + "/cli_ECF.txt") == ecfTela);
}

TEST_P(GenerationScreens, RefusalsInOrderOpenNothingAndStampNothing)
{
    ASSERT_TRUE(fechada && aberta);
    testui::ErroInesperado inesperado;
    // A closed closing of 2013 (ECD layout 2.00, which this system does not write, and no
    // ECF: it starts with 2014), one of
    // 2022 without the ECF's purpose, one substitute ECD with a term name but no term.
    db::Query novo(connection(), QStringLiteral(
                                     "INSERT INTO KORVO_FIS.APURACAO_CONTABIL (ID_APURACAO_CONTABIL, CODIGO_EMPRESA, DATA_INICIAL, "
                                     "DATA_FINAL, DATA_FECHAMENTO, USUARIO_FECHAMENTO, ECF_FORMA_APURACAO, ECF_RETIFICADORA, "
                                     "ECD_FINALIDADE_ESCRITURACAO) VALUES (901, :e, :i, :f, :df, 'ANA', 'A', 'N', 0)"));
    // Row 901 covers the whole of 2013 and is closed on 2014-03-01, so the closed check passes and
    // the refusal comes from the layout alone.
    novo.bind(QStringLiteral("e"), empresa)
        .bind(QStringLiteral("i"), QDate(2013, 1, 1))
        .bind(QStringLiteral("f"), QDate(2013, 12, 31))
        .bind(QStringLiteral("df"), QDate(2014, 3, 1))
        .exec();
    // One row serves two refusals: purpose 1 without the term stops the ECD, and the missing
    // ECF_RETIFICADORA stops the ECF. Since it fails for these reasons at the same time as for a
    // blank path, it also shows which check comes first.
    exec(QStringLiteral("UPDATE KORVO_FIS.APURACAO_CONTABIL SET ECD_FINALIDADE_ESCRITURACAO = 1, "
                        "ECD_NOME_ARQUIVO_RTF = 'termo.rtf', ECF_RETIFICADORA = NULL WHERE ID_APURACAO_CONTABIL = %1")
             .arg(fechada));
    // Taken after the set-up above and before a screen is opened, so any difference at the end
    // comes from the screens.
    const QStringList antes = estado();
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    // One refusal: the closing to open, the path edit and the text put in it, the button to press
    // and the exact message expected.
    struct Passo {
        qint64 id;
        const char* edit;
        QString texto;
        const char* botao;
        QString mensagem;
    };
    const QString ok = dir + "/arquivo.txt";
    // The order of the checks is proved by rows that break two rules at once. For the closed
    // closing with a blank path, the path message must win over the missing term, and in the ECF
    // row over the missing Retificadora. With a valid path the later message appears.
    const Passo passos[] = {
        {aberta, "edCaminhoEcd", ok, "btnGerarEcd", "Operação não permitida! Não existe apuração fechada no período informado."},
        {fechada, "edCaminhoEcd", "   ", "btnGerarEcd", "Operação não permitida! Informar o caminho do arquivo ECD."},
        {fechada, "edCaminhoEcd", ok, "btnGerarEcd",
         "Operação não permitida!\nÉ necessário Informar o Termo de Verificação quando a Finalidade da Escrituração for Substituta."},
        {901, "edCaminhoEcd", ok, "btnGerarEcd",
         "Operação não permitida! O leiaute 2.00 da ECD, que vale para o período desta apuração, ainda não é gerado por este sistema."},
        {aberta, "edCaminhoEcf", ok, "btnGerarEcf", "A Apuração Contábil precisa estar fechada para gerar o arquivo do SPED ECF!"},
        {fechada, "edCaminhoEcf", "  ", "btnGerarEcf", "É necessário informar o Caminho! Por favor, verifique!"},
        {fechada, "edCaminhoEcf", ok, "btnGerarEcf", "É necessário escolher uma opção para o campo Retificadora! Por favor, verifique!"},
        {901, "edCaminhoEcf", ok, "btnGerarEcf",
         "Operação não permitida! Não há leiaute da ECF para o período desta apuração (ano-calendário 2013): este sistema "
         "gera a ECF dos anos-calendário 2014 a 2025, nos leiautes 0001 a 0012."},
        {fechada, "edCaminhoEcd", "", "btnExportarEcd", "É necessário informar o Caminho! Por favor, verifique!"},
        {aberta, "edCaminhoEcd", ok, "btnExportarEcd", "A Apuração Contábil precisa estar fechada para exportar o arquivo do SPED ECD!"},
        {fechada, "edCaminhoEcd", ok, "btnExportarEcd", "Não foi encontrado o arquivo gerado para a transmissão do SPED ECD!"},
        {aberta, "edCaminhoEcf", ok, "btnExportarEcf", "A Apuração Contábil precisa estar fechada para exportar o arquivo do SPED ECF!"},
        {fechada, "edCaminhoEcf", ok, "btnExportarEcf", "Não foi encontrado o arquivo gerado para a transmissão do SPED ECF!"},
    };
    QStringList esperadas, vistas;
    for (const Passo& p : passos) {
        // A new recorder for each step keeps its messages apart from those of the step before.
        // They are joined with "/", so a second box in one step would break the match.
        Caixas caixas;
        QString foco;
        altera(lista, p.id, [&](QWidget* d) {
            caminho(d, p.edit, p.texto);
            clica(d, p.botao);
            // Read while the screen is still open, right after the refusal. For the three blank
            // paths the focus must be back in the edit that has to be filled in.
            if (QWidget* f = d->focusWidget()) foco = f->objectName();
        });
        esperadas << p.mensagem;
        vistas << caixas.vistas.join(u'/');
        if (p.texto.trimmed().isEmpty()) {
            EXPECT_EQ(foco, QLatin1String(p.edit)) << p.mensagem.toStdString();
        }
    }
    lista->close();
    // Compared as whole lists, so one run shows every step that differs.
    EXPECT_EQ(vistas, esperadas);
    EXPECT_EQ(topLevel(QStringLiteral("F_ExportacaoECD_90")), nullptr);  // no generator screen was opened
    EXPECT_EQ(estado(), antes);
    EXPECT_FALSE(QFileInfo::exists(ok));
}

// The closing's year chooses the layout's generator screen, and the closing presets
// and locks what that layout takes from it: the closing, its company, period and path
// on every one; from 5.00 on purpose and type locked, on 3.00 and 4.00 the purpose
// (left editable), on 1.00 no purpose nor type at all.
TEST_P(GenerationScreens, OpensTheGeneratorScreenOfTheLayoutOfTheClosingsYear)
{
    ASSERT_TRUE(fechada);
    testui::ErroInesperado inesperado;
    // A closing year with the generator screen it must open, described in one line: object name,
    // title, period, path, company, purpose and type, each with its lock.
    struct Caso {
        qint64 id;
        int ano;
        QString esperado;
    };
    const std::vector<Caso> casos = {
        {902, 2019,
         "F_ExportacaoECD_80|Escrituração Contábil Digital Versão 8.0|01/01/2019 31/12/2019 travadas|caminho travado|"
         "empresa travada|finalidade 0 de 2 travada|tipo travado"},
        {903, 2015,
         "F_ExportacaoECD_40|Escrituração Contábil Digital Versão 4.0|01/01/2015 31/12/2015 travadas|caminho travado|"
         "empresa travada|finalidade 0 de 4 livre|tipo livre"},
        {904, 2010,
         "F_exportacaoECD|Escrituração Contábil Digital|01/01/2010 31/12/2010 travadas|caminho travado|empresa travada|"
         "sem finalidade|sem tipo"},
    };
    // The rows are inserted before the list is opened, so that altera() can find them. Each covers
    // a full year and is closed on 1 March of the next: 2019 gives 01/01/2019 to 31/12/2019,
    // closed on 2020-03-01.
    for (const Caso& k : casos) {
        db::Query novo(connection(), QStringLiteral(
                                         "INSERT INTO KORVO_FIS.APURACAO_CONTABIL (ID_APURACAO_CONTABIL, CODIGO_EMPRESA, DATA_INICIAL, "
                                         "DATA_FINAL, DATA_FECHAMENTO, USUARIO_FECHAMENTO, ECF_FORMA_APURACAO, ECF_RETIFICADORA, "
                                         "ECD_FINALIDADE_ESCRITURACAO, ECF_ECD_TIPO) VALUES (:id, :e, :i, :f, :df, 'ANA', 'A', 'N', 0, 0)"));
        novo.bind(QStringLiteral("id"), k.id)
            .bind(QStringLiteral("e"), empresa)
            .bind(QStringLiteral("i"), QDate(k.ano, 1, 1))
            .bind(QStringLiteral("f"), QDate(k.ano, 12, 31))
            .bind(QStringLiteral("df"), QDate(k.ano + 1, 3, 1))
            .exec();
    }
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.ano);
        QString visto;
        altera(lista, k.id, [&](QWidget* d) {
            caminho(d, "edCaminhoEcd", dir + "/ECD.txt");
            quandoModal([&](QWidget* g) {
                const auto trava = [&](const char* n, const char* nome) {
                    return QLatin1String(nome) + (filho<QWidget>(g, QLatin1String(n))->isEnabled() ? " livre" : " travado");
                };
                QStringList l{g->objectName(), g->windowTitle()};
                auto* d1 = filho<QLineEdit>(g, QStringLiteral("cxDateEdit1"));
                auto* d2 = filho<QLineEdit>(g, QStringLiteral("cxDateEdit2"));
                // "travadas" requires both dates to be disabled; a single enabled one already
                // gives "livres".
                l << d1->text() + " " + d2->text() + (d1->isEnabled() || d2->isEnabled() ? " livres" : " travadas");
                l << trava("EditCaminho", "caminho");
                l << QString(trava("DBLookupComboBox1", "empresa")).replace("travado", "travada");
                // findChild may return null here, and that is a valid result: the screen for 2010
                // has no purpose group and must be described as "sem finalidade".
                if (auto* f = g->findChild<QGroupBox*>(QStringLiteral("rdgFinalidade"))) {
                    const QList<QRadioButton*> itens = f->findChildren<QRadioButton*>();
                    // Stays -1 when no option is checked, which cannot match an expected text. For
                    // 2015 the first of four options is checked in an enabled group, giving
                    // "finalidade 0 de 4 livre".
                    int marcado = -1;
                    for (int i = 0; i < itens.size(); ++i)
                        if (itens[i]->isChecked()) marcado = i;
                    l << QStringLiteral("finalidade %1 de %2 %3").arg(marcado).arg(itens.size()).arg(f->isEnabled() ? "livre" : "travada");
                } else {
                    l << QStringLiteral("sem finalidade");
                }
                l << (g->findChild<QComboBox*>(QStringLiteral("CB_IndicadorTipoECD")) ? trava("CB_IndicadorTipoECD", "tipo")
                                                                                        : QStringLiteral("sem tipo"));
                visto = l.join(u'|');
                salvaImagem(g, g->objectName());
                // Closed without generating, so no file may exist at the end of the test.
                g->close();
            });
            clica(d, "btnGerarEcd");
        });
        // If the generator screen did not open, `visto` is still empty and this fails.
        EXPECT_EQ(visto, k.esperado);
    }
    lista->close();
    EXPECT_FALSE(QFileInfo::exists(dir + "/ECD.txt"));
}

TEST_P(GenerationScreens, FailedEcfRunLeavesStampsAndStoredFileAsTheyWere)
{
    ASSERT_TRUE(fechada);
    const QString id = QString::number(fechada);
    const QString primeiro = dir + "/ECF_primeiro.txt";
    // Stores a valid ECF first, so the closing has a file that the failed run could wrongly
    // replace. An exit status other than 0 stops the test here.
    ASSERT_EQ(apuracao({"ecf", "--db", database().target(), "--closing", id, "--out", primeiro, "--store", "--no-check"}).status, 0);
    db::Query carimbo(connection(), QStringLiteral("UPDATE KORVO_FIS.APURACAO_CONTABIL SET ULTIMA_DATA_GERACAO_ECF = :d, "
                                                   "USUARIO_ECF = 'ANA' WHERE ID_APURACAO_CONTABIL = :id"));
    // A fixed past date and the user 'ANA' differ from what a new run would stamp, so a stamp
    // written by mistake is noticed.
    carimbo.bind(QStringLiteral("d"), QDate(2023, 4, 1)).bind(QStringLiteral("id"), fechada).exec();
    // Done only after the first run has succeeded. Without the company's CEP the next ECF run
    // fails, and the error has to name that field.
    exec(QStringLiteral("UPDATE KORVO_FIS.EMPRESA SET CEP = NULL WHERE CODIGO_EMPRESA = %1").arg(empresa));
    const QStringList antes = estado();
    testui::ErroInesperado inesperado;
    inesperado.esperado = true;
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    Caixas caixas;
    // Starts as true, so the check below passes only if the action ran and found the progress
    // message hidden.
    bool aviso = true;
    altera(lista, fechada, [&](QWidget* d) {
        caminho(d, "edCaminhoEcf", dir + "/ECF.txt");
        clica(d, "btnGerarEcf");
        aviso = filho<QWidget>(d, QStringLiteral("F_Mensagem"))->isVisible();
        // The buffer shows the stamps as stored.
        EXPECT_EQ(filho<QLineEdit>(d, QStringLiteral("ed_USUARIO_ECF"))->text(), QStringLiteral("ANA"));
    });
    lista->close();
    // Exactly one box: the error, with no success message or check window besides it. The
    // assertion also protects the index 0 used below.
    ASSERT_EQ(caixas.vistas.size(), 1) << caixas.vistas.join(u'\n').toStdString();
    EXPECT_TRUE(caixas.vistas[0].startsWith(QLatin1String("erro: "))) << caixas.vistas[0].toStdString();
    EXPECT_TRUE(caixas.vistas[0].contains(QLatin1String("CEP"))) << caixas.vistas[0].toStdString();
    EXPECT_FALSE(aviso);
    EXPECT_EQ(estado(), antes);
    // estado() compares only the size of the stored file, so its bytes are compared here with
    // those of the first run.
    EXPECT_TRUE(coluna(fechada, "ECF_ARQUIVO_GERADO").toByteArray() == conteudo(primeiro));
    EXPECT_FALSE(QFileInfo::exists(dir + "/ECF.txt"));
}

// The file is written but cannot be stored (another user reopened and closed the closing
// while the screen was open): the user is told the failure, never a success first, and
// the stamps and stored files stay as they were.
TEST_P(GenerationScreens, NoSuccessIsToldWhenTheFileCannotBeStored)
{
    ASSERT_TRUE(fechada);
    // Can be compared at the end although another connection changes the row, because
    // USUARIO_FECHAMENTO is not among the columns of the snapshot.
    const QStringList antes = estado();
    testui::ErroInesperado inesperado;
    inesperado.esperado = true;
    QWidget* lista = abre();
    ASSERT_NE(lista, nullptr);
    for (const char* botao : {"btnGerarEcd", "btnGerarEcf"}) {
        SCOPED_TRACE(botao);
        Caixas caixas;
        altera(lista, fechada, [&](QWidget* d) {
            // Runs after the detail screen has loaded the closing, so the screen holds a row that
            // has changed in the database since.
            auto outra = database().openAnother();
            db::Query q(*outra, QStringLiteral("UPDATE KORVO_FIS.APURACAO_CONTABIL SET USUARIO_FECHAMENTO = :u "
                                               "WHERE ID_APURACAO_CONTABIL = :id"));
            // The button's name serves as the new user, so the value really changes in both
            // rounds: first "btnGerarEcd", then "btnGerarEcf".
            q.bind(QStringLiteral("u"), QLatin1String(botao)).bind(QStringLiteral("id"), fechada).exec();
            caminho(d, "edCaminhoEcd", dir + "/ECD.txt");
            caminho(d, "edCaminhoEcf", dir + "/ECF.txt");
            // The ECD goes through its generator screen, which needs the extra handler, while the
            // ECF is generated straight from the button.
            if (QLatin1String(botao) == QLatin1String("btnGerarEcd")) geraEcd(d);
            else clica(d, botao);
        });
        ASSERT_FALSE(caixas.vistas.isEmpty());
        // The position matters: the failure must be the first thing told, not a correction after a
        // success.
        EXPECT_TRUE(caixas.vistas[0].startsWith(QStringLiteral("erro: ")) &&
                    caixas.vistas[0].contains(QStringLiteral("alterado ou excluído por outro usuário")))
            << caixas.vistas.join(u'\n').toStdString();
        EXPECT_FALSE(caixas.vistas.contains(QStringLiteral("Processamento Concluído!")));
        EXPECT_FALSE(caixas.vistas.contains(QStringLiteral("O arquivo do SPED ECF foi gerado com sucesso!")));
    }
    lista->close();
    EXPECT_EQ(estado(), antes);
}

// TEST_P cases run only when the suite is instantiated, so without this line none of the tests
// above would run on any engine.
KORVO_INSTANTIATE_ENGINES(GenerationScreens);

} // namespace
