#pragma once
// The page "IRPJ e CSLL" as the host opens it: the demo data ("tiny"), the plug-in
// library loaded with dlopen, the closing list and its detail screen, and the helpers
// that drive them.
#include "db/query.h"
#include "ecf/worker.h"
#include "hostdb/generator.h"
#include "hostdb/routines.h"
#include "plugin.h"
#include "screens.h"
#include "sped/cp1252.h"
#include "testdb.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

namespace pagetest {

using testui::quandoModal;
using testui::clica;
using testui::filho;
using testui::topLevel;


// Selects the row of a book grid whose code is codigo.
inline bool linha(QTableWidget* g, const QString& codigo)
{
    for (int r = 0; g && r < g->rowCount(); ++r)
        if (g->item(r, 0)->text() == codigo) {
            g->setCurrentCell(r, 0);
            return true;
        }
    ADD_FAILURE() << "no line " << codigo.toStdString();
    return false;
}

class TaxBooksPage : public testdb::EngineTest {
protected:
    void SetUp() override
    {
        // The library is loaded and unloaded once per test: a value type that it would
        // register first with Qt (the grids' text alignment) is registered by the
        // program, so that Qt's registry never points into an unloaded library.
        qRegisterMetaType<Qt::Alignment>();
        EngineTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        hostdb::GeneratorOptions o = hostdb::GeneratorOptions::forSize(QStringLiteral("tiny"));
        o.createSchema = true;
        summary = hostdb::generate(connection(), o);
        hostdb::LocalRoutines r(connection());
        r.setPrograma(QStringLiteral("APURACAO"));
        r.SET_EMPRESA(1);
    }
    void TearDown() override
    {
        plugin.reset();
        EngineTest::TearDown();
    }

    const hostdb::GeneratedClosing& closing(qint64 company) const
    {
        for (const hostdb::GeneratedClosing& c : summary.closings)
            if (c.closed && c.company == company) return c;
        throw korvo::Error(QStringLiteral("no closed closing of company %1").arg(company));
    }
    QByteArray ecf(const hostdb::GeneratedClosing& c)
    {
        const QString path = testdb::tempDir() + QStringLiteral("/ECF.txt");
        auto worker = ecf::workerFor(QStringLiteral("0009"), connection());
        worker->setCheck(false);
        worker->GerarArquivoECF(path, c.company, c.id);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    static QStringList lines(const QByteArray& file, const QString& prefix)
    {
        QStringList out;
        for (const QString& l : sped::cp1252::decode(file).split(QStringLiteral("\r\n")))
            if (l.startsWith(prefix)) out << l;
        return out;
    }
    QString valor(const QString& sql)
    {
        const QVariant v = db::Query(connection(), sql).scalar();
        return v.isNull() ? QString() : db::Decimal::fromVariant(v).toString();
    }
    void salvaImagem(QWidget* w, const QString& nome) { testui::salvaImagem(w, nome, GetParam()); }
    QWidget* abre() { return testui::abreApuracao(plugin, connection().qtName()); }
    // Opens the detail screen on the closing and runs the action in it, then leaves it.
    void altera(QWidget* lista, const hostdb::GeneratedClosing& c, std::function<void(QWidget*)> acao)
    {
        auto* empresa = filho<QComboBox>(lista, QStringLiteral("DBLookupComboBox1"));
        const int i = empresa->findData(c.company);
        ASSERT_GE(i, 0);
        empresa->setCurrentIndex(i);
        emit empresa->activated(i);  // as the user's choice
        auto* g = lista->findChild<QTableView*>(QStringLiteral("DBGrid1"));
        bool achou = false;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            if (g->model()->index(r, 0).data().toLongLong() == c.id) {
                g->setCurrentIndex(g->model()->index(r, 0));
                achou = true;
            }
        ASSERT_TRUE(achou) << c.id;
        bool viu = false;
        quandoModal([&](QWidget* d) {
            viu = true;
            acao(d);
            clica(d, QStringLiteral("B_Sair"));
        });
        clica(lista, QStringLiteral("B_Altera"));
        EXPECT_TRUE(viu);
    }
    // Changes a line's value through its dialog.
    void alteraLinha(QWidget* d, const QString& grid, const QString& botao, const QString& codigo, const QString& texto)
    {
        if (!linha(filho<QTableWidget>(d, grid), codigo)) return;
        quandoModal([texto](QWidget* dialogo) {
            auto* e = dialogo->findChild<QLineEdit*>(QStringLiteral("edValor"));
            e->setText(texto);
            dialogo->findChild<QAbstractButton*>(QStringLiteral("B_Grava"))->click();
        });
        clica(d, botao);
    }

    hostdb::GeneratedSummary summary;
    std::unique_ptr<testui::Plugin> plugin;
};

} // namespace pagetest
