#include "sped/outputfile.h"
#include "sped/writer.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

TEST(SpedOutputFile, NamesAreDistinctWhateverTheExtension)
{
    const QDateTime when(QDate(2024, 5, 3), QTime(14, 7));
    struct Case { const char* final; const char* backup; const char* temporary; };
    const Case cases[] = {
        {"/d/ECD.txt", "/d/ECD_BKP.txt", "/d/ECD030520241407.txt"},
        {"/d/ECD.TXT", "/d/ECD_BKP.TXT", "/d/ECD030520241407.TXT"},
        {"/d/ECD", "/d/ECD_BKP", "/d/ECD030520241407"},
        {"/d/ECD2023", "/d/ECD2023_BKP", "/d/ECD2023030520241407"},
        {"/d/ECD2023.TXT", "/d/ECD2023_BKP.TXT", "/d/ECD2023030520241407.TXT"},
        {"/d.txt/livro.txt", "/d.txt/livro_BKP.txt", "/d.txt/livro030520241407.txt"},
        {"ECD_BKP.txt", "ECD_BKP_BKP.txt", "ECD_BKP030520241407.txt"},
        {"/d/.txt", "/d/.txt_BKP", "/d/.txt030520241407"},
    };
    for (const Case& c : cases) {
        const auto n = sped::FileNames::forPath(QString::fromLatin1(c.final), when);
        EXPECT_EQ(n.final, c.final);
        EXPECT_EQ(n.backup, c.backup);
        EXPECT_EQ(n.temporary, c.temporary);
        EXPECT_NE(n.backup.toLower(), n.final.toLower());
        EXPECT_NE(n.temporary.toLower(), n.final.toLower());
    }
}

TEST(SpedOutputFile, CommitReplacesTheExactFieldsAndTheFinalFileAtomically)
{
    const QString dir = testdb::tempDir();
    const QString final = dir + "/ECD.TXT";
    writeFile(final, "previous complete book\r\n");
    sped::OutputFile file(final);
    sped::Writer w(file.open());
    // A user text holding the placeholder word before the real field stays as it is.
    w.begin("I030").text("QTD_LIN_I030 no nome").placeholder("QTD_LIN_I030").end();
    const qint64 historiesAt = w.bytesWritten();
    w.begin("I100").text("7").end();
    w.begin("I990").placeholder("QTD_LIN_I990").end();
    // Lines known only later go to an earlier place, and are counted like the others.
    w.beginInsertion(historiesAt);
    w.begin("I075").text("10").end();
    w.begin("I075").text("20").end();
    w.endInsertion();
    w.begin("J001").text("0").end();
    w.flush();
    EXPECT_EQ(w.blockLines('I'), 5);
    EXPECT_EQ(readAll(final), "previous complete book\r\n");  // untouched while writing
    std::vector<sped::Edit> edits;
    for (const auto& p : w.placeholders())
        edits.push_back({p.offset, p.text, p.text == "QTD_LIN_I030" ? QByteArray("12345") : QByteArray("5")});
    for (const auto& i : w.insertions()) edits.push_back({i.offset, {}, i.bytes});
    file.commit(edits);
    EXPECT_EQ(readAll(final).toStdString(),
              "|I030|QTD_LIN_I030 no nome|12345|\r\n|I075|10|\r\n|I075|20|\r\n|I100|7|\r\n|I990|5|\r\n|J001|0|\r\n");
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"ECD.TXT"});  // no backup, no temporary
}

TEST(SpedOutputFile, FailedCommitLeavesThePreviousFinalFile)
{
    const QString dir = testdb::tempDir();
    const QString final = dir + "/ECD.txt";
    writeFile(final, "previous\r\n");
    sped::OutputFile file(final);
    sped::Writer w(file.open());
    w.begin("I030").placeholder("QTD_LIN_I030").end();
    w.flush();
    EXPECT_THROW(file.commit({{0, "QTD_LIN_I030", "1"}}), korvo::Error);  // wrong offset
    EXPECT_EQ(readAll(final), "previous\r\n");
    EXPECT_EQ(readAll(file.names().backup), "|I030|QTD_LIN_I030|\r\n");
    EXPECT_FALSE(QFile::exists(file.names().temporary));
}
