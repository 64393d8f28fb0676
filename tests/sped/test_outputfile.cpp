#include "sped/outputfile.h"
#include "sped/writer.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
    struct Case { const char* final; const char* backup; const char* temporary; const char* lock; };
    const Case cases[] = {
        {"/d/ECD.txt", "/d/ECD_BKP.txt", "/d/ECD030520241407.txt.tmp", "/d/.ECD.txt.lock"},
        {"/d/ECD.TXT", "/d/ECD_BKP.TXT", "/d/ECD030520241407.TXT.tmp", "/d/.ECD.TXT.lock"},
        {"/d/ECD", "/d/ECD_BKP", "/d/ECD030520241407.tmp", "/d/.ECD.lock"},
        {"/d/ECD2023", "/d/ECD2023_BKP", "/d/ECD2023030520241407.tmp", "/d/.ECD2023.lock"},
        {"/d/ECD2023.TXT", "/d/ECD2023_BKP.TXT", "/d/ECD2023030520241407.TXT.tmp", "/d/.ECD2023.TXT.lock"},
        {"/d.txt/livro.txt", "/d.txt/livro_BKP.txt", "/d.txt/livro030520241407.txt.tmp", "/d.txt/.livro.txt.lock"},
        {"ECD_BKP.txt", "ECD_BKP_BKP.txt", "ECD_BKP030520241407.txt.tmp", ".ECD_BKP.txt.lock"},
        {"/d/.txt", "/d/.txt_BKP", "/d/.txt030520241407.tmp", "/d/..txt.lock"},
    };
    for (const Case& c : cases) {
        const auto n = sped::FileNames::forPath(QString::fromLatin1(c.final), when);
        EXPECT_EQ(n.final, c.final);
        EXPECT_EQ(n.backup, c.backup);
        EXPECT_EQ(n.temporary, c.temporary);
        EXPECT_EQ(n.lock, c.lock);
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

namespace {
QStringList allFiles(const QString& dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}
} // namespace

// A name that is not a new path nor a regular file with one name is refused before
// anything is written, and is left as it was: no device, link or folder is replaced.
TEST(SpedOutputFile, RefusesWhatIsNotANewPathOrARegularFile)
{
    const QString dir = testdb::tempDir();
    writeFile(dir + "/alvo.txt", "alvo\r\n");
    ASSERT_EQ(::symlink("alvo.txt", QFile::encodeName(dir + "/link.txt").constData()), 0);
    writeFile(dir + "/um.txt", "um nome\r\n");
    ASSERT_EQ(::link(QFile::encodeName(dir + "/um.txt").constData(), QFile::encodeName(dir + "/outro.txt").constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/fila").constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir).mkdir("pasta.txt"));
    const QStringList before = allFiles(dir);
    struct Case { QString path; const char* reason; };
    const Case cases[] = {
        {"/dev/null", "não é um arquivo comum"},
        {dir + "/fila", "não é um arquivo comum"},
        {dir + "/link.txt", "é um link simbólico"},
        {dir + "/outro.txt", "tem outros nomes"},
        {dir + "/pasta.txt", "é uma pasta"},
        {dir + "/sem/ECD.txt", "não existe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            sped::OutputFile file(c.path);
            ADD_FAILURE() << "accepted";
        } catch (const korvo::Error& e) {
            EXPECT_TRUE(e.message().startsWith("Não é possível gravar o arquivo \"" + c.path + "\": ")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << e.message().toStdString();
        }
    }
    EXPECT_EQ(allFiles(dir), before);
    EXPECT_EQ(QFileInfo(dir + "/link.txt").symLinkTarget(), dir + "/alvo.txt");
    EXPECT_EQ(readAll(dir + "/outro.txt"), "um nome\r\n");
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// The new file keeps the permissions of the file it replaces (and so does the backup,
// which holds the same data); a new name gets the umask's.
TEST(SpedOutputFile, KeepsThePermissionsOfTheReplacedFile)
{
    const QString dir = testdb::tempDir();
    writeFile(dir + "/privado.txt", "anterior\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(dir + "/privado.txt").constData(), 0640), 0);
    {
        sped::OutputFile file(dir + "/privado.txt");
        file.open();
        EXPECT_EQ(modeOf(file.names().backup), mode_t(0640));
        file.commit({});
    }
    EXPECT_EQ(modeOf(dir + "/privado.txt"), mode_t(0640));
    const mode_t mask = ::umask(022);
    ::umask(mask);
    {
        sped::OutputFile file(dir + "/novo.txt");
        file.open().write("novo\r\n");
        file.commit({});
    }
    EXPECT_EQ(modeOf(dir + "/novo.txt"), mode_t(0666 & ~mask));
}

// Files that sit at the backup and temporary names (a user's own, or left by a killed
// run) are neither overwritten nor removed: the run takes other names and removes only
// its own. While one run holds a final name, a second one to it is refused at once.
TEST(SpedOutputFile, NeverTouchesFilesItDidNotCreateAndLocksTheFinalName)
{
    const QString dir = testdb::tempDir();
    const QString final = dir + "/ECD.txt";
    const sped::FileNames first = sped::FileNames::forPath(final);
    writeFile(first.backup, "backup do usuário\r\n");
    writeFile(first.lock, "");  // a lock file left by a killed run does not lock
    const QDateTime now = QDateTime::currentDateTime();
    QStringList userFiles{first.backup};
    for (const QDateTime& when : {now, now.addSecs(60)}) {  // the run may cross a minute
        userFiles << sped::FileNames::forPath(final, when).temporary;
        writeFile(userFiles.last(), "temporário do usuário\r\n");
    }
    {
        sped::OutputFile file(final);
        for (const QString& other : {final, dir + "/./ECD.txt"}) {
            try {
                sped::OutputFile second(other);
                ADD_FAILURE() << "a second run was let in";
            } catch (const korvo::Error& e) {
                EXPECT_EQ(e.message(), "Não é possível gravar o arquivo \"" + other
                                           + "\": outro processo está gerando este arquivo.");
            }
        }
        file.open().write("livro\r\n");
        EXPECT_EQ(file.names().backup.toStdString(), (dir + "/ECD_BKP_2.txt").toStdString());
        file.commit({});
        EXPECT_FALSE(userFiles.contains(file.names().temporary));
    }
    EXPECT_EQ(readAll(final), "livro\r\n");
    EXPECT_EQ(readAll(first.backup), "backup do usuário\r\n");
    for (const QString& path : userFiles.mid(1)) EXPECT_EQ(readAll(path), "temporário do usuário\r\n");
    QStringList expected{"ECD.txt"};
    for (const QString& path : userFiles) expected << QFileInfo(path).fileName();
    expected.sort();
    EXPECT_EQ(allFiles(dir), expected);  // the lock file went with the run
    sped::OutputFile again(final);       // and the name is free again
}
