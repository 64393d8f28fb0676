// Grid export to .xls and .xlsx, read back by an independent reader (xlrd).
#include "testdb.h"

#include "db/dataset.h"
#include "db/datasetmodel.h"
#include "framework/prompter.h"
#include "host/gridexport.h"
#include "spreadsheet/spreadsheet.h"

#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>

namespace {

// The first sheet of a workbook as xlrd reads it.
QJsonObject readWorkbook(const QString& path, const QString& option = {})
{
    QProcess p;
    QStringList args{QStringLiteral(KORVO_READ_WORKBOOK)};
    if (!option.isEmpty()) args << option;
    args << path;
    p.start(QStringLiteral("/usr/bin/python3"), args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        ADD_FAILURE() << "xlrd could not read " << path.toStdString() << ": " << p.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

QJsonObject cell(const QJsonObject& book, int row, int column)
{
    return book[QStringLiteral("rows")].toArray()[row].toArray()[column].toObject();
}

QStandardItem* item(const QVariant& v)
{
    auto* i = new QStandardItem;
    i->setData(v, Qt::EditRole);
    return i;
}

// Código | Nome | Valor (",0.00") | Data ("dd/mm/yyyy") | Oculta (hidden); Nome is shown first.
struct SampleGrid {
    QStandardItemModel model;
    QTableView view;
    QString longText = QString(5000, QChar(u'é')) + QStringLiteral("fim");

    SampleGrid()
    {
        model.setHorizontalHeaderLabels({QStringLiteral("Código"), QStringLiteral("Nome"), QStringLiteral("Valor"),
                                         QStringLiteral("Data"), QStringLiteral("Oculta")});
        model.setHeaderData(2, Qt::Horizontal, QStringLiteral(",0.00"), host::DisplayFormatRole);
        model.setHeaderData(3, Qt::Horizontal, QStringLiteral("dd/mm/yyyy"), host::DisplayFormatRole);
        for (int i = 0; i < 40; ++i)
            model.appendRow({item(i + 1), item(QStringLiteral("Conta nº %1").arg(i)), item(1234.5 * (i + 1)),
                             item(QDate(2024, 1, 1).addDays(i)), item(QStringLiteral("x"))});
        model.setData(model.index(1, 1), longText, Qt::EditRole);  // crosses the string table's record size twice
        model.setData(model.index(2, 2), QVariant(), Qt::EditRole);
        view.setModel(&model);
        view.setColumnHidden(4, true);
        view.horizontalHeader()->moveSection(1, 0);
    }
};

class GridExport : public ::testing::TestWithParam<QString> {};

TEST_P(GridExport, WritesEveryRowWithItsTypesAndFormats)
{
    SampleGrid grid;
    framework::ScriptedPrompter prompter;
    const QString file = testdb::tempDir() + QStringLiteral("/grid") + GetParam();
    prompter.answerFile(file);
    host::ExportaGridExcel(&grid.view);
    ASSERT_EQ(prompter.fileRequests().size(), 1);
    EXPECT_EQ(prompter.fileRequests()[0].title, QStringLiteral("Exportar dados do grid"));
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("Exportação do grid concluída."));
    EXPECT_EQ(prompter.shown()[0].icon, framework::Icon::Information);

    const QJsonObject book = readWorkbook(file);
    const QJsonArray rows = book[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), 41);
    ASSERT_EQ(rows[0].toArray().size(), 4);
    const QStringList headers{QStringLiteral("Nome"), QStringLiteral("Código"), QStringLiteral("Valor"), QStringLiteral("Data")};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(cell(book, 0, c)[QStringLiteral("v")].toString(), headers[c]);

    EXPECT_EQ(cell(book, 1, 0)[QStringLiteral("v")].toString(), QStringLiteral("Conta nº 0"));
    EXPECT_EQ(cell(book, 2, 0)[QStringLiteral("v")].toString(), grid.longText);
    EXPECT_EQ(cell(book, 40, 0)[QStringLiteral("v")].toString(), QStringLiteral("Conta nº 39"));
    EXPECT_EQ(cell(book, 40, 1)[QStringLiteral("t")].toString(), QStringLiteral("number"));
    EXPECT_EQ(cell(book, 40, 1)[QStringLiteral("v")].toDouble(), 40);
    const QJsonObject valor = cell(book, 5, 2);
    EXPECT_EQ(valor[QStringLiteral("t")].toString(), QStringLiteral("number"));
    EXPECT_DOUBLE_EQ(valor[QStringLiteral("v")].toDouble(), 1234.5 * 5);
    EXPECT_EQ(valor[QStringLiteral("f")].toString(), QStringLiteral("#,##0.00"));
    EXPECT_EQ(cell(book, 3, 2)[QStringLiteral("t")].toString(), QStringLiteral("empty"));
    const QJsonObject data = cell(book, 40, 3);
    EXPECT_EQ(data[QStringLiteral("t")].toString(), QStringLiteral("date"));
    EXPECT_EQ(data[QStringLiteral("v")].toString(), QStringLiteral("2024-02-09T00:00:00"));
    EXPECT_EQ(data[QStringLiteral("f")].toString(), QStringLiteral("dd/mm/yyyy"));
}

TEST_P(GridExport, ExportsAllRowsOfAModelThatFetchesInBatchesAndExpandsGroups)
{
    // A SQLite query model holds 256 rows until asked for more.
    testdb::FreshDatabase db(db::Engine::SQLite);
    QSqlQueryModel query;
    query.setQuery(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                                  "SELECT i AS numero FROM n"),
                   db.connection().database());
    QTableView table;
    table.setModel(&query);
    const host::SheetData flat = host::gridToSheet(&table);
    EXPECT_EQ(flat.rows.size(), 301);

    QStandardItemModel groups;
    groups.setHorizontalHeaderLabels({QStringLiteral("Grupo / Nome"), QStringLiteral("Valor")});
    for (const QString& uf : {QStringLiteral("RJ"), QStringLiteral("SP")}) {
        QList<QStandardItem*> parent{item(uf), item(QVariant())};
        for (int i = 0; i < 3; ++i) parent[0]->appendRow({item(uf + QString::number(i)), item(i * 10)});
        groups.appendRow(parent);
    }
    QTreeView tree;
    tree.setModel(&groups);  // collapsed
    framework::ScriptedPrompter prompter;
    const QString file = testdb::tempDir() + QStringLiteral("/grupos") + GetParam();
    prompter.answerFile(file);
    host::ExportaGridExcel(&tree);
    const QJsonArray rows = readWorkbook(file)[QStringLiteral("rows")].toArray();
    QStringList firstColumn;
    for (const auto& r : rows) firstColumn << r.toArray()[0].toObject()[QStringLiteral("v")].toString();
    EXPECT_EQ(firstColumn, (QStringList{QStringLiteral("Grupo / Nome"), QStringLiteral("RJ"), QStringLiteral("RJ0"),
                                        QStringLiteral("RJ1"), QStringLiteral("RJ2"), QStringLiteral("SP"),
                                        QStringLiteral("SP0"), QStringLiteral("SP1"), QStringLiteral("SP2")}));
}

TEST_P(GridExport, DataBoundGridsExportStoredValuesWithTheFieldsFormats)
{
    testdb::FreshDatabase db(db::Engine::SQLite);
    db::Dataset d(db.connection());
    d.setSql(QStringLiteral("SELECT 'Caixa' AS CONTA, 1234567.891 AS SALDO UNION ALL SELECT 'Bancos', -0.5"));
    d.defineField(QStringLiteral("SALDO")).setType(db::Field::Type::Decimal);
    d.defineField(QStringLiteral("SALDO")).setDisplayFormat(QStringLiteral("#,0.00"));
    d.open();
    db::DatasetModel model(&d);
    QTableView view;
    view.setModel(&model);
    framework::ScriptedPrompter prompter;
    const QString file = testdb::tempDir() + QStringLiteral("/saldos") + GetParam();
    prompter.answerFile(file);
    host::ExportaGridExcel(&view);
    const QJsonObject book = readWorkbook(file);
    EXPECT_EQ(cell(book, 1, 1)[QStringLiteral("t")].toString(), QStringLiteral("number"));
    EXPECT_NEAR(cell(book, 1, 1)[QStringLiteral("v")].toDouble(), 1234567.89, 0.006);
    EXPECT_EQ(cell(book, 1, 1)[QStringLiteral("f")].toString(), QStringLiteral("#,##0.00"));
    EXPECT_EQ(cell(book, 2, 1)[QStringLiteral("v")].toDouble(), -0.5);
}

INSTANTIATE_TEST_SUITE_P(Formats, GridExport, ::testing::Values(QStringLiteral(".xls"), QStringLiteral(".xlsx")),
                         [](const auto& info) { return info.param.mid(1).toStdString(); });

TEST(ExportaGridExcel, ChoosesTheFormatByExtensionInAnyCase)
{
    SampleGrid grid;
    const QString dir = testdb::tempDir();
    const QList<QPair<QString, QString>> accepted{{QStringLiteral("a.Xlsx"), QStringLiteral("a.Xlsx")},
                                                  {QStringLiteral("b.XLS"), QStringLiteral("b.XLS")}};
    for (const auto& [chosen, written] : accepted) {
        framework::ScriptedPrompter prompter;
        prompter.answerFile(dir + u'/' + chosen);
        host::ExportaGridExcel(&grid.view);
        EXPECT_EQ(readWorkbook(dir + u'/' + written)[QStringLiteral("rows")].toArray().size(), 41) << chosen.toStdString();
    }

    // Typed names without an extension take the chosen type's.
    for (const auto& [filter, ext] : QList<QPair<int, QString>>{{0, QStringLiteral(".xlsx")}, {1, QStringLiteral(".xls")}}) {
        framework::ScriptedPrompter prompter;
        prompter.answerFile(dir + QStringLiteral("/semextensao") + QString::number(filter), filter);
        host::ExportaGridExcel(&grid.view);
        EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/semextensao") + QString::number(filter) + ext));
    }

    framework::ScriptedPrompter prompter;
    prompter.answerFile(dir + QStringLiteral("/c.csv"));
    try {
        host::ExportaGridExcel(&grid.view);
        ADD_FAILURE() << ".csv accepted";
    } catch (const korvo::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Extensão de arquivo não suportada!"));
    }
    EXPECT_EQ(prompter.fileRequests().size(), 1);  // the dialog came and went first
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/c.csv")));
    EXPECT_TRUE(prompter.shown().isEmpty());
}

TEST(ExportaGridExcel, CancelAndDeclinedReplaceWriteNothing)
{
    SampleGrid grid;
    const QString file = testdb::tempDir() + QStringLiteral("/existe.xlsx");
    {
        framework::ScriptedPrompter prompter;  // cancelled dialog
        host::ExportaGridExcel(&grid.view);
        EXPECT_TRUE(prompter.shown().isEmpty());
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("antigo");
    f.close();
    {
        framework::ScriptedPrompter prompter;
        prompter.answerFile(file);
        prompter.answer(framework::No);
        host::ExportaGridExcel(&grid.view);
        ASSERT_EQ(prompter.shown().size(), 1);
        EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("Arquivo já existe. Deseja substituí-lo?"));
        EXPECT_EQ(prompter.shown()[0].buttons, framework::Buttons(framework::Yes | framework::No));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("antigo"));
        f.close();
    }
    {
        framework::ScriptedPrompter prompter;
        prompter.answerFile(file);
        prompter.answer(framework::Yes);
        host::ExportaGridExcel(&grid.view);
        EXPECT_EQ(readWorkbook(file)[QStringLiteral("rows")].toArray().size(), 41);
    }
}

TEST(Spreadsheet, DisplayFormatsBecomeExcelFormats)
{
    const QList<QPair<QString, QString>> cases{
        {QStringLiteral(",0.00"), QStringLiteral("#,##0.00")},
        {QStringLiteral("#,0.00"), QStringLiteral("#,##0.00")},
        {QStringLiteral("#,##0.00"), QStringLiteral("#,##0.00")},
        {QStringLiteral(",0"), QStringLiteral("#,##0")},
        {QStringLiteral("0.00"), QStringLiteral("0.00")},
        {QStringLiteral("0.00%"), QStringLiteral("0.00%")},
        {QStringLiteral(",0.00;-,0.00"), QStringLiteral("#,##0.00;-#,##0.00")},
        {QStringLiteral("dd/mm/yyyy"), QStringLiteral("dd/mm/yyyy")},
        {QStringLiteral("dd/mm/yyyy hh:nn"), QStringLiteral("dd/mm/yyyy hh:mm")},
        {QString(), QString()},
    };
    for (const auto& [grid, excel] : cases) EXPECT_EQ(host::excelNumberFormat(grid), excel) << grid.toStdString();
}

TEST(Spreadsheet, LegacyWorkbookLimitsAndLargeCompoundFiles)
{
    host::SheetData tooLong;
    tooLong.rows.resize(65537);
    EXPECT_THROW(host::buildXls(tooLong), korvo::Error);
    host::SheetData tooWide;
    tooWide.rows.append(QList<host::SheetCell>(257));
    EXPECT_THROW(host::buildXls(tooWide), korvo::Error);

    // Past 109 allocation sectors the compound file needs its extra sector list.
    host::SheetData big;
    for (int r = 0; r < 65536; ++r) {
        QList<host::SheetCell> row;
        for (int c = 0; c < 8; ++c) row.append({double(r * 8 + c), {}, false});
        big.rows.append(row);
    }
    const QByteArray bytes = host::buildXls(big);
    ASSERT_GT(bytes.size(), 109 * 128 * 512);
    const QString file = testdb::tempDir() + QStringLiteral("/grande.xls");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const QJsonObject doc = readWorkbook(file, QStringLiteral("--compound"));
    EXPECT_EQ(doc[QStringLiteral("head")].toString(), QStringLiteral("09081000"));  // BOF record, 16 bytes
    EXPECT_GT(doc[QStringLiteral("workbook")].toInt(), 65536 * 8 * 18);
}

} // namespace
