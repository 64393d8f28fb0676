#include "db/dataset.h"
#include "db/datasetmodel.h"
#include "db/query.h"
#include "db/updatesql.h"
#include "testdb.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using db::Dataset;
using db::Decimal;
using db::Query;
using db::UpdateKind;

namespace {

Decimal dec(const char* text) { return Decimal::fromString(QString::fromLatin1(text)); }

class DatasetTest : public testdb::EngineTest {
protected:
    void SetUp() override
    {
        testdb::EngineTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        auto& c = connection();
        c.execute("CREATE TABLE CONTA (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(10) NOT NULL UNIQUE, "
                  "CODIGO_ORIGEM VARCHAR(10), NOME VARCHAR(40), VALOR NUMERIC(18,2), DATA DATE)");
        Query ins(c, "INSERT INTO CONTA (ID, CODIGO, NOME, VALOR, DATA) VALUES (:id, :cod, :nome, :valor, :data)");
        ins.bind("id", 1).bind("cod", "A").bind("nome", "Caixa").bind("valor", dec("1234.50")).bind("data", QDate(2024, 1, 31)).exec();
        ins.bind("id", 2).bind("cod", "B").bind("nome", "Banco").bind("valor", dec("0.10")).bind("data", QDate(2024, 2, 29)).exec();
        ins.bind("id", 3).bind("cod", "C").bindNull("nome").bind("valor", dec("-5")).bindNull("data").exec();
        // Same name twice (:"Código" fills two columns), quoted names, OLD_ keys.
        upd.setInsertSql({"INSERT INTO CONTA (ID, CODIGO, CODIGO_ORIGEM, NOME, VALOR, DATA)",
                          "VALUES (:ID, :\"Código\", :\"Código\", :NOME, :VALOR, :DATA)"});
        upd.setModifySql({"UPDATE CONTA SET ID = :ID, CODIGO = :\"Código\", NOME = :NOME, VALOR = :VALOR, DATA = :DATA",
                          "WHERE ID = :OLD_ID AND CODIGO = :\"OLD_Código\""});
        upd.setDeleteSql({"DELETE FROM CONTA WHERE ID = :OLD_ID"});
    }

    // Lower-case statement: PostgreSQL hands the names back in lower case.
    std::unique_ptr<Dataset> openContas()
    {
        auto ds = std::make_unique<Dataset>(connection());
        ds->setSql(QStringList{"select id, codigo \"Código\", nome, valor, data", "from conta", "order by id"});
        ds->setUpdateSql(&upd);
        ds->open();
        return ds;
    }

    QStringList tableRows()
    {
        QStringList out;
        Query q(connection(), "SELECT ID, CODIGO, CODIGO_ORIGEM, NOME, VALOR, DATA FROM CONTA ORDER BY ID");
        q.open();
        while (q.next())
            out << QStringList{q.text(0), q.text(1), q.text(2), q.text(3), q.isNull(4) ? QString() : q.decimal(4).toString(),
                               q.date(5).toString(Qt::ISODate)}.join(u'|');
        return out;
    }

    static QStringList rowsOf(const Dataset& ds)
    {
        QStringList out;
        for (int r = 0; r < ds.recordCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < ds.fieldCount(); ++c) cells << ds.field(c).displayText(ds.value(r, c));
            out << cells.join(u'|');
        }
        return out;
    }

    static QList<UpdateKind> kinds(const Dataset& ds)
    {
        QList<UpdateKind> out;
        for (const auto& c : ds.changeLog()) out << c.kind;
        return out;
    }

    db::UpdateSql upd;
};

TEST_P(DatasetTest, CachedChangesWriteThroughUpdateStatementsWithOldKeys)
{
    auto ds = openContas();
    EXPECT_EQ(ds->fieldNames(), (QStringList{"ID", "Código", "NOME", "VALOR", "DATA"}));
    EXPECT_EQ(ds->fieldByName("Id").type(), db::Field::Type::Integer);
    EXPECT_EQ(ds->fieldByName("valor").type(), db::Field::Type::Decimal);
    EXPECT_EQ(ds->fieldByName("DATA").type(), db::Field::Type::Date);
    ASSERT_EQ(ds->recordCount(), 3);

    // The key itself changes in the same edit: OLD_ID finds the row.
    ASSERT_TRUE(ds->locate("ID", 2));
    ds->edit();
    ds->fieldByName("ID").setValue(20);
    ds->fieldByName("Código").setValue("B2");
    ds->fieldByName("VALOR").setValue("1.234,56");
    EXPECT_EQ(ds->fieldByName("ID").oldValue().toLongLong(), 2);
    ds->post();

    ds->append();
    ds->fieldByName("ID").setValue(4);
    ds->fieldByName("CÓDIGO").setValue("D");
    ds->fieldByName("NOME").setValue("Nova");
    ds->fieldByName("VALOR").setValue(dec("7.25"));
    ds->fieldByName("DATA").setValue("01/03/2024");
    ds->post();

    ASSERT_TRUE(ds->locate("ID", 1));
    ds->remove();
    EXPECT_EQ(kinds(*ds), (QList<UpdateKind>{UpdateKind::Modify, UpdateKind::Insert, UpdateKind::Delete}));
    EXPECT_EQ(tableRows().size(), 3);  // nothing written before apply

    ds->applyUpdates();  // no transaction open: the dataset runs its own
    EXPECT_FALSE(connection().inTransaction());
    EXPECT_TRUE(ds->updatesPending());  // only commitUpdates empties the log
    ds->commitUpdates();
    EXPECT_FALSE(ds->updatesPending());

    EXPECT_EQ(tableRows(), (QStringList{"3|C|||-5|", "4|D|D|Nova|7.25|2024-03-01", "20|B2||Banco|1234.56|2024-02-29"}));
    ASSERT_TRUE(ds->locate("ID", 20));
    EXPECT_EQ(ds->fieldByName("ID").oldValue().toLongLong(), 20);  // the written values are the new old values
    EXPECT_EQ(ds->fieldByName("VALOR").asDecimal(), dec("1234.56"));

    // A second round on the written rows finds them by their new keys.
    ds->edit();
    ds->fieldByName("NOME").setValue("Banco 2");
    ds->post();
    ds->applyUpdates();
    ds->commitUpdates();
    EXPECT_EQ(tableRows().last(), "20|B2||Banco 2|1234.56|2024-02-29");
}

TEST_P(DatasetTest, FailingStatementInsideTransactionLeavesDatabaseAndLogAsBefore)
{
    auto ds = openContas();
    ASSERT_TRUE(ds->locate("ID", 1));
    ds->edit();
    ds->fieldByName("NOME").setValue("Alterado");
    ds->post();
    ds->append();
    ds->fieldByName("ID").setValue(5);
    ds->fieldByName("Código").setValue("B");  // taken by row 2: unique violation
    ds->post();
    ASSERT_TRUE(ds->locate("ID", 3));
    ds->remove();

    const QStringList tableBefore = tableRows();
    const QStringList rowsBefore = rowsOf(*ds);
    const auto logBefore = kinds(*ds);
    ASSERT_EQ(logBefore, (QList<UpdateKind>{UpdateKind::Modify, UpdateKind::Insert, UpdateKind::Delete}));
    {
        db::Transaction t(connection());
        EXPECT_THROW(ds->applyUpdates(), db::DatabaseError);
    }  // the caller rolls back
    EXPECT_FALSE(connection().inTransaction());
    EXPECT_EQ(tableRows(), tableBefore);
    EXPECT_EQ(rowsOf(*ds), rowsBefore);
    EXPECT_EQ(kinds(*ds), logBefore);
    EXPECT_EQ(ds->state(), Dataset::State::Browse);

    // The user corrects the row and saves again: all three changes go in.
    ASSERT_TRUE(ds->locate("ID", 5));
    ds->edit();
    ds->fieldByName("Código").setValue("E");
    ds->post();
    EXPECT_EQ(kinds(*ds), logBefore);  // still an insert, in its place
    db::Transaction t(connection());
    ds->applyUpdates();
    t.commit();
    ds->commitUpdates();
    EXPECT_EQ(tableRows(), (QStringList{"1|A||Alterado|1234.5|2024-01-31", "2|B||Banco|0.1|2024-02-29", "5|E|E|||"}));
}

TEST_P(DatasetTest, EventsRunInOrderAndHooksCanRefuse)
{
    Dataset ds(connection());
    ds.setSql("SELECT ID, CODIGO, NOME, VALOR FROM CONTA ORDER BY ID");
    QStringList events;
    ds.beforeOpen = [&](Dataset&) { events << "beforeOpen"; };
    ds.afterOpen = [&](Dataset& d) { events << QString("afterOpen %1").arg(d.recordCount()); };
    ds.afterInsert = [&](Dataset& d) {
        events << "afterInsert";
        d.fieldByName("ID").setValue(9);  // defaults count as typed
        d.fieldByName("CODIGO").setValue("Z");
    };
    ds.beforePost = [&](Dataset& d) {
        events << "beforePost";
        if (d.fieldByName("VALOR").isNull()) throw korvo::SilentAbort();
    };
    ds.afterPost = [&](Dataset&) { events << "afterPost"; };
    ds.beforeDelete = [&](Dataset&) { events << "beforeDelete"; };
    ds.afterDelete = [&](Dataset& d) { events << QString("afterDelete %1").arg(d.recordCount()); };
    ds.onValidate = [&](db::Field& f) {
        if (f.name() == "NOME" && f.asString().contains('X')) throw korvo::Error("Nome inválido");
    };
    ds.open();
    ds.append();
    EXPECT_TRUE(ds.isModified());
    EXPECT_THROW(ds.fieldByName("NOME").setValue("XX"), korvo::Error);
    EXPECT_TRUE(ds.fieldByName("NOME").isNull());  // the refused value is gone
    EXPECT_THROW(ds.fieldByName("VALOR").setValue("1,2,3"), korvo::Error);
    EXPECT_THROW(ds.post(), korvo::SilentAbort);
    EXPECT_EQ(ds.state(), Dataset::State::Insert);  // refused post: still editing, nothing logged
    EXPECT_FALSE(ds.updatesPending());
    ds.fieldByName("NOME").setRequired(true);
    ds.fieldByName("VALOR").setValue("2,5");
    EXPECT_THROW(ds.post(), korvo::Error);  // required field empty
    ds.fieldByName("NOME").setValue("Ok");
    ds.post();
    EXPECT_EQ(ds.fieldByName("VALOR").asDecimal(), dec("2.5"));
    ds.remove();  // never written: leaves the log with the row
    EXPECT_FALSE(ds.updatesPending());
    EXPECT_EQ(events, (QStringList{"beforeOpen", "afterOpen 3", "afterInsert", "beforePost", "beforePost",
                                   "beforePost", "afterPost", "beforeDelete", "afterDelete 3"}));

    // A new row whose defaults cannot be filled is not started.
    ds.afterInsert = [](Dataset&) { throw korvo::Error("Sequence KORVO_FIS.SQ_X não existe!"); };
    ASSERT_TRUE(ds.locate("ID", 2));
    EXPECT_THROW(ds.insert(), korvo::Error);
    EXPECT_EQ(ds.state(), Dataset::State::Browse);
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.fieldByName("ID").asInteger(), 2);
}

TEST_P(DatasetTest, CancelUpdatesRevertsAndRefreshReturnsToTheRow)
{
    auto ds = openContas();
    const QStringList original = rowsOf(*ds);
    ds->edit();
    ds->fieldByName("NOME").setValue("Mudou");
    ds->post();
    ds->next();
    ds->remove();
    ds->insert();
    ds->fieldByName("ID").setValue(7);
    ds->post();
    ASSERT_EQ(ds->recordCount(), 3);
    ds->cancelUpdates();
    EXPECT_EQ(rowsOf(*ds), original);
    EXPECT_FALSE(ds->updatesPending());

    EXPECT_TRUE(ds->locate("NOME", "cai", Dataset::CaseInsensitive | Dataset::PartialKey));
    EXPECT_EQ(ds->currentRow(), 0);
    EXPECT_FALSE(ds->locate("NOME", "cai"));
    EXPECT_EQ(ds->currentRow(), 0);
    EXPECT_TRUE(ds->locate("VALOR", 0.1));
    EXPECT_EQ(ds->fieldByName("ID").asInteger(), 2);
    EXPECT_TRUE(ds->locate("DATA", QDate(2024, 1, 31)));
    EXPECT_EQ(ds->fieldByName("ID").asInteger(), 1);

    // Another user adds a row that sorts first: refresh stays on the same record (by
    // the key the update statements name), not on the same row number.
    ASSERT_TRUE(ds->locate("ID", 3));
    auto other = database().openAnother();
    Query(*other, "INSERT INTO CONTA (ID, CODIGO) VALUES (0, 'Z')").exec();
    ds->refresh();
    EXPECT_EQ(ds->recordCount(), 4);
    EXPECT_EQ(ds->currentRow(), 3);
    EXPECT_EQ(ds->fieldByName("ID").asInteger(), 3);
}

TEST_P(DatasetTest, ChangesThatWouldBeLostFailInsteadOfSucceeding)
{
    // The row was deleted by someone else: the modify touches nothing and says so.
    auto ds = openContas();
    auto other = database().openAnother();
    Query(*other, "DELETE FROM CONTA WHERE ID = 2").exec();
    ASSERT_TRUE(ds->locate("ID", 2));
    ds->edit();
    ds->fieldByName("NOME").setValue("Perdido");
    ds->post();
    EXPECT_THROW(ds->applyUpdates(), db::DatabaseError);
    EXPECT_TRUE(ds->updatesPending());

    // A misspelt parameter is an error, not a null written over the column.
    db::UpdateSql typo;
    typo.setModifySql({"UPDATE CONTA SET NOME = :NOMEE WHERE ID = :OLD_ID"});
    ds->cancelUpdates();
    ds->setUpdateSql(&typo);
    ASSERT_TRUE(ds->locate("ID", 1));
    ds->edit();
    ds->fieldByName("VALOR").setValue(1);
    ds->post();
    try {
        ds->applyUpdates();
        FAIL() << "no error";
    } catch (const db::DatabaseError& e) {
        EXPECT_TRUE(e.message().contains("NOMEE")) << e.message().toStdString();
    }
    EXPECT_EQ(tableRows().first(), "1|A||Caixa|1234.5|2024-01-31");

    // Statements that are only comments keep the rows in memory and write nothing.
    db::UpdateSql memoryOnly({"/* inserido para permitir inserir */"}, {"/* inserido para permitir alterar */"},
                             {"/* inserido para permitir excluir */"});
    Dataset criteria(connection());
    criteria.setSql("SELECT CODIGO AS CAMPO, NOME AS VALOR1 FROM CONTA WHERE 1 = 0");
    criteria.setUpdateSql(&memoryOnly);
    criteria.open();
    criteria.append();
    criteria.fieldByName("CAMPO").setValue("Código");
    criteria.fieldByName("VALOR1").setValue("31/01/2024");
    criteria.post();
    criteria.applyUpdates();
    criteria.commitUpdates();
    EXPECT_EQ(criteria.recordCount(), 1);
    EXPECT_EQ(criteria.fieldByName("VALOR1").asString(), "31/01/2024");
}

TEST(DisplayFormats, NumbersAndDatesInPtBr)
{
    struct Case { const char* format; const char* value; const char* text; };
    const Case cases[] = {
        {"", "1234.5", "1234,5"},
        {"#,0.00", "1234567.891", "1.234.567,89"},
        {",0.00", "-5", "-5,00"},
        {",0", "1234.5", "1.235"},
        {"Total:,0", "3", "Total:3"},
        {"0.0#", "1.234", "1,23"},
        {"0.0#", "1.2", "1,2"},
        {"#", "0", ""},
        {"#,0.00;(#,0.00);zero", "-2", "(2,00)"},
        {"#,0.00;(#,0.00);zero", "0.001", "zero"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(db::formatNumber(dec(c.value), c.format), QString::fromUtf8(c.text)) << c.format << " " << c.value;
    EXPECT_EQ(db::formatDate(QDate(2024, 2, 9)), "09/02/2024");
    EXPECT_EQ(db::formatDateTime(QDateTime(QDate(2024, 2, 9), QTime(13, 5)), "dd/mm/yyyy hh:nn"), "09/02/2024 13:05");
    EXPECT_EQ(db::formatDateTime(QDateTime(QDate(2024, 2, 9), QTime(13, 5)), "dd/mm/yy hh:mm"), "09/02/24 13:05");
}

TEST(DisplayFormats, DatesAsBrazilianUsersTypeThem)
{
    struct Case { const char* typed; QDate date; };
    const Case cases[] = {
        {"01/01/2022", QDate(2022, 1, 1)},  {"01012022", QDate(2022, 1, 1)},  {"311222", QDate(2022, 12, 31)},
        {"1/2/2022", QDate(2022, 2, 1)},    {"29/02/24", QDate(2024, 2, 29)}, {"15/06/51", QDate(1951, 6, 15)},
        {"31-12-2022", QDate(2022, 12, 31)}, {"31.12.2022", QDate(2022, 12, 31)}, {" 2022-12-31 ", QDate(2022, 12, 31)},
        {"2022-12-31T10:00:00", QDate(2022, 12, 31)},
        // No such day, or no date at all: refused, never turned into another day.
        {"32012022", {}}, {"29022023", {}}, {"31/04/2022", {}}, {"0101202", {}}, {"01/01-2022", {}},
        {"2022/01/01", {}}, {"01/01/022", {}}, {"hoje", {}}, {"", {}}, {"1234567890", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(db::parseDate(QString::fromLatin1(c.typed)), c.date) << c.typed;
}

TEST_P(DatasetTest, TypedValuesAreReadAsUsersTypeThemAndRefusalsNameTheCaptionNotTheColumn)
{
    auto ds = openContas();
    ds->edit();
    ds->fieldByName("DATA").setValue(QStringLiteral("01032024"));
    EXPECT_EQ(ds->fieldByName("DATA").asDate(), QDate(2024, 3, 1));
    ds->fieldByName("DATA").setValue(QStringLiteral("2/3/24"));
    EXPECT_EQ(ds->fieldByName("DATA").asDate(), QDate(2024, 3, 2));

    const auto refusal = [&](const char* field, const char* typed) {
        try {
            ds->fieldByName(QLatin1String(field)).setValue(QString::fromUtf8(typed));
        } catch (const db::InvalidValue& e) {
            return e.message();
        }
        return QStringLiteral("accepted");
    };
    // Without a caption no field is named: a column name means nothing to the user.
    EXPECT_EQ(refusal("DATA", "32032024"),
              QStringLiteral("\"32032024\" não é uma data válida. Digite dd/mm/aaaa ou só os dígitos, ddmmaaaa."));
    ds->cancel();
    ds->close();
    ds->defineField("DATA").setDisplayLabel(QStringLiteral("Data de Abertura"));
    ds->defineField("VALOR").setDisplayLabel(QStringLiteral("Saldo"));
    ds->defineField("ID").setDisplayLabel(QStringLiteral("Chave"));
    ds->open();
    ds->edit();
    ds->fieldByName("DATA").setValue(QStringLiteral("020324"));
    EXPECT_EQ(refusal("DATA", "31/04/2024"), QStringLiteral("\"31/04/2024\" não é uma data válida para o campo \"Data "
                                                            "de Abertura\". Digite dd/mm/aaaa ou só os dígitos, ddmmaaaa."));
    EXPECT_EQ(refusal("VALOR", "12a"), QStringLiteral("\"12a\" não é um número válido para o campo \"Saldo\". Digite só "
                                                      "algarismos, com vírgula antes dos decimais (1.234,56)."));
    EXPECT_EQ(refusal("ID", "1,5"), QStringLiteral("\"1,5\" não é um número inteiro válido para o campo \"Chave\". "
                                                   "Digite só algarismos, sem vírgula."));
    // A refused value leaves the field as it was.
    EXPECT_EQ(ds->fieldByName("DATA").asDate(), QDate(2024, 3, 2));
}

TEST_P(DatasetTest, ModelShowsAllRowsFormattedAndFollowsTheDataset)
{
    {
        db::Transaction t(connection());
        Query ins(connection(), "INSERT INTO CONTA (ID, CODIGO, VALOR) VALUES (:id, :cod, :valor)");
        for (int i = 100; i < 397; ++i) ins.bind("id", i).bind("cod", QString::number(i)).bind("valor", i).exec();
        t.commit();
    }
    Dataset ds(connection());
    ds.setSql(QStringList{"select id, codigo \"Código\", nome, valor, data", "from conta", "order by id"});
    ds.setUpdateSql(&upd);
    ds.defineField("ID").setVisible(false);
    ds.defineField("VALOR").setDisplayFormat(",0.00");
    ds.defineField("NOME").setDisplayLabel("Nome da conta");
    db::DatasetModel model(&ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ds.open();

    ASSERT_EQ(model.rowCount(), 300);  // past SQLite's 256-row first fetch
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Código");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Nome da conta");
    const int valor = model.columnOf("VALOR"), data = model.columnOf("DATA");
    EXPECT_EQ(model.index(0, valor).data().toString(), "1.234,50");
    EXPECT_EQ(model.index(2, valor).data().toString(), "-5,00");
    EXPECT_EQ(model.index(299, valor).data().toString(), "396,00");
    EXPECT_EQ(model.index(0, data).data().toString(), "31/01/2024");
    EXPECT_EQ(model.index(2, data).data().toString(), "");
    EXPECT_EQ(model.index(0, valor).data(Qt::EditRole).toString(), "1234,5");

    ds.append();
    EXPECT_EQ(model.rowCount(), 301);
    ds.fieldByName("ID").setValue(1000);
    ds.fieldByName("Código").setValue("NOVO");
    EXPECT_EQ(model.index(300, 0).data().toString(), "NOVO");  // the row being typed shows
    ds.post();
    ds.first();
    ds.remove();
    EXPECT_EQ(model.rowCount(), 300);
    ds.cancelUpdates();
    EXPECT_EQ(model.rowCount(), 300);
    EXPECT_EQ(model.index(0, valor).data().toString(), "1.234,50");

    // Editing through the grid goes through the dataset's checks.
    model.setEditable(true);
    QString refused;
    model.setErrorHandler([&](const std::exception& e) { refused = QString::fromUtf8(e.what()); });
    EXPECT_TRUE(model.setData(model.index(1, valor), "9,99"));
    EXPECT_EQ(ds.state(), Dataset::State::Edit);
    EXPECT_EQ(model.index(1, valor).data().toString(), "9,99");
    EXPECT_FALSE(model.setData(model.index(1, valor), "abc"));
    EXPECT_FALSE(refused.isEmpty());
    EXPECT_TRUE(model.setData(model.index(2, 1), "Outra"));  // moving on posts the first edit
    EXPECT_EQ(ds.changeLog().size(), 1);
    ds.post();
    EXPECT_EQ(ds.changeLog().size(), 2);
    ds.close();
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace

KORVO_INSTANTIATE_ENGINES(DatasetTest);
