#pragma once
// Shared pieces of the framework's screen tests: a host database with a few history
// texts, the alias "Data_Base" on it, a list screen and a detail screen built on the
// bases the way the register screens build theirs, modal windows driven from a timer,
// and PDF text read back with pdftotext.
#include "framework/dbcontrols.h"
#include "framework/detailgrid5.h"
#include "framework/entrygrid5.h"
#include "framework/prompter.h"
#include "framework/services.h"

#include "db/query.h"
#include "hostdb/routines.h"
#include "hostdb/schema.h"
#include "screens.h"
#include "testdb.h"

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace fwtest {

using testui::quandoModal;

// The text of a PDF, pages separated by form feeds.
inline QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString pdfInfo(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The history-text statements of the test screens (outer select so that the quoted
// aliases can be filtered and ordered).
inline QStringList sqlHistorico()
{
    return {
        QStringLiteral("SELECT * FROM ("),
        QStringLiteral(" SELECT"),
        QStringLiteral("    T.ID_HISTORICO,"),
        QStringLiteral("    T.CODIGO_HISTORICO \"Código\","),
        QStringLiteral("    T.DESCRICAO \"Descrição\","),
        QStringLiteral("    T.TIPO \"Tipo\","),
        QStringLiteral("    T.PERMITE_PARTIDA_SIMPLES \"Permite Partida Simples\""),
        QStringLiteral(" FROM KORVO_FIS.HISTORICO T"),
        QStringLiteral(") H"),
    };
}

// A detail screen with two editors on the list's data source.
class Detalhe : public framework::TF_DetailGrid5 {
public:
    explicit Detalhe(QWidget* parent, framework::TDataSource* ds) : TF_DetailGrid5(parent)
    {
        setWindowTitle(QStringLiteral("Histórico Detalhe"));
        DBEdit20 = new framework::TDBEdit(ClientArea);
        DBEdit20->setObjectName(QStringLiteral("DBEdit20"));
        DBEdit20->setDataSource(ds);
        DBEdit20->setDataField(QStringLiteral("Código"));
        DBEdit1 = new framework::TDBEdit(ClientArea);
        DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
        DBEdit1->setDataSource(ds);
        DBEdit1->setDataField(QStringLiteral("Descrição"));
        DBEdit1->setCharCase(framework::TDBEdit::CharCase::Upper);
        DBGridSub = new framework::TDBGrid(ClientArea);
        DBGridSub->setObjectName(QStringLiteral("DBGridSub"));
        clientLayout()->addWidget(DBEdit20);
        clientLayout()->addWidget(DBEdit1);
        clientLayout()->addWidget(DBGridSub);
    }
    void FormShow() override
    {
        FirstTabField = DBEdit20;
        TF_DetailGrid5::FormShow();
        ++shows;
    }
    framework::TDBEdit* DBEdit20;
    framework::TDBEdit* DBEdit1;
    framework::TDBGrid* DBGridSub;  // a grid of sub-records, for the view-only lock
    int shows = 0;
};

// A register screen on KORVO_FIS.HISTORICO, as the history register builds its own.
class Lista : public framework::TF_EntryGrid5 {
public:
    explicit Lista(bool defaults = true) : m_defaults(defaults)
    {
        setWindowTitle(QStringLiteral("Histórico"));
        MainTable->setSql(sqlHistorico());
        UPD_MainTable->setInsertSql({QStringLiteral(
            "insert into KORVO_FIS.HISTORICO (ID_HISTORICO, CODIGO_HISTORICO, DESCRICAO, TIPO, PERMITE_PARTIDA_SIMPLES)"
            " values (:ID_HISTORICO, :\"Código\", :\"Descrição\", :\"Tipo\", :\"Permite Partida Simples\")")});
        UPD_MainTable->setModifySql({QStringLiteral(
            "update KORVO_FIS.HISTORICO set CODIGO_HISTORICO = :\"Código\", DESCRICAO = :\"Descrição\","
            " TIPO = :\"Tipo\", PERMITE_PARTIDA_SIMPLES = :\"Permite Partida Simples\""
            " where ID_HISTORICO = :OLD_ID_HISTORICO")});
        UPD_MainTable->setDeleteSql({QStringLiteral("delete from KORVO_FIS.HISTORICO where ID_HISTORICO = :OLD_ID_HISTORICO")});
        DBGrid1 = new framework::TDBGrid(ClientArea);
        DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
        DBGrid1->setReadOnly(true);
        DBGrid1->addColumn(QStringLiteral("Código"), QStringLiteral("Código"), 93);
        DBGrid1->addColumn(QStringLiteral("Descrição"), QStringLiteral("Descrição"), 477);
        DBGrid1->setDataSource(DS_MainTable);
        ligaCliqueTitulo(DBGrid1);
        clientLayout()->addWidget(DBGrid1);
        resize(700, 400);
    }
    void FormCreate() override
    {
        TF_EntryGrid5::FormCreate();
        F_Detalhe = new Detalhe(this, DS_MainTable);
    }
    void B_NovoClick() override { F_Detalhe->NovoRegistro(*MainTable); }
    void B_AlteraClick() override { F_Detalhe->AlteraRegistro(*MainTable); }
    void B_ExcluiClick() override { F_Detalhe->ExcluiRegistro(*MainTable, true); }
    void B_PrintClick() override
    {
        Grid = DBGrid1;
        TF_EntryGrid5::B_PrintClick();
    }
    void MainTableAfterInsert() override
    {
        if (!m_defaults) return;
        db::Query q(MainTable->connection(), QStringLiteral("SELECT COALESCE(MAX(ID_HISTORICO), 0) + 1 FROM KORVO_FIS.HISTORICO"));
        MainTable->fieldByName(QStringLiteral("ID_HISTORICO")).setValue(q.scalar());
        MainTable->fieldByName(QStringLiteral("Tipo")).setValue(QStringLiteral("A"));
        MainTable->fieldByName(QStringLiteral("Permite Partida Simples")).setValue(0);
    }

    framework::TDBGrid* DBGrid1;
    Detalhe* F_Detalhe = nullptr;

private:
    bool m_defaults;
};

// A host database with the schema, the alias Data_Base and the history texts given.
class ScreenTest : public testdb::EngineTest {
protected:
    void SetUp() override
    {
        testdb::EngineTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        hostdb::createSchema(connection());
        db::Connection::registerAlias(QStringLiteral("Data_Base"), &connection());
        hostdb::LocalRoutines(connection()).setPrograma(QStringLiteral("HISTORICO"));
        m_aliased = true;
    }
    void TearDown() override
    {
        if (m_aliased) db::Connection::unregisterAlias(QStringLiteral("Data_Base"));
        framework::resetServices();
        testdb::EngineTest::TearDown();
    }

    struct Texto {
        int codigo;
        const char* descricao;
    };
    void historicos(std::initializer_list<Texto> textos)
    {
        db::Query q(connection(), QStringLiteral("INSERT INTO KORVO_FIS.HISTORICO (ID_HISTORICO, CODIGO_HISTORICO, DESCRICAO,"
                                                 " TIPO, PERMITE_PARTIDA_SIMPLES) VALUES (:id, :codigo, :descricao, 'A', 0)"));
        for (const Texto& t : textos) {
            q.bind(QStringLiteral("id"), 100 + t.codigo).bind(QStringLiteral("codigo"), t.codigo);
            q.bind(QStringLiteral("descricao"), QString::fromUtf8(t.descricao)).exec();
        }
    }
    // The rights withdrawn from the program HISTORICO (no row: every right).
    void direitos(int noInsert, int noUpdate, int noDelete)
    {
        connection().execute(QStringLiteral("DELETE FROM KORVO.DIREITO_PROGRAMA"));
        db::Query q(connection(), QStringLiteral("INSERT INTO KORVO.DIREITO_PROGRAMA (PROGRAMA, NO_INSERT, NO_UPDATE, NO_DELETE)"
                                                 " VALUES ('HISTORICO', :i, :u, :d)"));
        q.bind(QStringLiteral("i"), noInsert).bind(QStringLiteral("u"), noUpdate).bind(QStringLiteral("d"), noDelete).exec();
    }
    qint64 conta(const QString& sql) { return db::Query(connection(), sql).scalar().toLongLong(); }
    // Codes listed by a dataset, in its order.
    static QList<qint64> codigos(db::Dataset& ds)
    {
        QList<qint64> out;
        const int c = ds.fieldByName(QStringLiteral("Código")).index();
        for (int r = 0; r < ds.recordCount(); ++r) out << ds.value(r, c).toLongLong();
        return out;
    }

private:
    bool m_aliased = false;
};

} // namespace fwtest
