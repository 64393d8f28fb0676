#include "outputfile.h"

#include "db/error.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sped {

namespace {

[[noreturn]] void fileError(const QString& what, const QString& name, const QString& reason)
{
    throw korvo::Error(QStringLiteral("%1 \"%2\": %3").arg(what, QDir::toNativeSeparators(name), reason));
}

[[noreturn]] void refused(const QString& name, const QString& reason)
{
    fileError(QStringLiteral("Não é possível gravar o arquivo"), name, reason);
}

QString systemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

struct Target {
    bool exists = false;
    mode_t mode = 0;
};

// What sits at the final name: nothing (in an existing folder) or a regular file with
// one name. Anything else would be replaced by a regular file, or a file other names
// point at would silently lose them.
Target inspect(const QString& path)
{
    struct stat st {};
    if (::lstat(encoded(path).constData(), &st) != 0) {
        if (errno != ENOENT) refused(path, systemReason());
        struct stat folder {};
        const QString dir = folderOf(path);
        if (::stat(encoded(dir).constData(), &folder) != 0 || !S_ISDIR(folder.st_mode))
            refused(path, QStringLiteral("a pasta \"%1\" não existe.").arg(QDir::toNativeSeparators(dir)));
        return {};
    }
    if (S_ISLNK(st.st_mode)) refused(path, QStringLiteral("é um link simbólico."));
    if (S_ISDIR(st.st_mode)) refused(path, QStringLiteral("é uma pasta."));
    if (!S_ISREG(st.st_mode)) refused(path, QStringLiteral("não é um arquivo comum (é um dispositivo, fila ou soquete)."));
    if (st.st_nlink > 1) refused(path, QStringLiteral("o arquivo tem outros nomes (links físicos)."));
    return {true, mode_t(st.st_mode & 07777)};
}

} // namespace

// A file this run created, written through its descriptor. A short write (the disk
// filled, a file-size limit) is continued until the system refuses with its reason, which
// errorString() then gives: Qt's own file device reports such a write with no reason.
class FileSink : public QIODevice {
public:
    FileSink(int fd, QString name) : m_fd(fd), m_name(std::move(name)) { QIODevice::open(WriteOnly | Unbuffered); }
    ~FileSink() override { FileSink::close(); }
    const QString& name() const { return m_name; }
    void close() override
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        QIODevice::close();
    }
    // Makes what was written durable; throws naming the file.
    void sync()
    {
        if (::fsync(m_fd) != 0) fileError(QStringLiteral("Erro ao gravar o arquivo"), m_name, systemReason());
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::write(m_fd, data + done, std::size_t(size - done));
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            setErrorString(n < 0 ? systemReason() : QString::fromLocal8Bit(std::strerror(ENOSPC)));
            return -1;
        }
        return done;
    }

private:
    int m_fd;
    QString m_name;
};

namespace {

// A new file under the first name `nameAt(1)`, `nameAt(2)`, ... that does not exist
// yet, given in `created`: an existing file, whoever made it, is never opened. (A QFile
// opened on a descriptor has no name of its own.)
std::unique_ptr<FileSink> createNew(const std::function<QString(int)>& nameAt, mode_t mode, bool exactMode, QString& created)
{
    constexpr int Tries = 1000;
    for (int i = 1; i <= Tries; ++i) {
        const QString name = nameAt(i);
        const int fd = ::open(encoded(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            fileError(QStringLiteral("Não foi possível criar o arquivo"), name, systemReason());
        }
        if (exactMode && ::fchmod(fd, mode) != 0) {
            const QString reason = systemReason();
            ::close(fd);
            ::unlink(encoded(name).constData());
            fileError(QStringLiteral("Não foi possível criar o arquivo"), name, reason);
        }
        created = name;
        return std::make_unique<FileSink>(fd, name);
    }
    fileError(QStringLiteral("Não foi possível criar o arquivo"), nameAt(1),
              QStringLiteral("os nomes alternativos até _%1 também existem.").arg(Tries));
}

// "DIR/STEM" + suffix + "EXT" + tail, with "_n" after the suffix from the second try on.
std::function<QString(int)> numbered(const QString& folder, const QString& stem, const QString& suffix,
                                     const QString& ext, const QString& tail)
{
    return [=](int i) {
        return folder + stem + suffix + (i > 1 ? QStringLiteral("_%1").arg(i) : QString()) + ext + tail;
    };
}

void syncFolder(const QString& path)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;  // best effort: the rename itself is already atomic
    ::fsync(fd);
    ::close(fd);
}

struct Parts {
    QString folder;  // "" or "dir/"
    QString stem;
    QString ext;
};

Parts split(const QString& finalPath)
{
    const qsizetype slash = finalPath.lastIndexOf(u'/');
    const QString name = finalPath.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return {finalPath.left(slash + 1), dot > 0 ? name.left(dot) : name, dot > 0 ? name.mid(dot) : QString()};
}

const QString kStampFormat = QStringLiteral("ddMMyyyyhhmm");

} // namespace

FileNames FileNames::forPath(const QString& finalPath, const QDateTime& when)
{
    const Parts p = split(finalPath);
    const QString stamp = when.toString(kStampFormat);
    FileNames n;
    n.final = finalPath;
    n.backup = numbered(p.folder, p.stem, QStringLiteral("_BKP"), p.ext, {})(1);
    n.temporary = numbered(p.folder, p.stem, stamp, p.ext, QStringLiteral(".tmp"))(1);
    n.lock = p.folder + u'.' + p.stem + p.ext + QStringLiteral(".lock");
    return n;
}

OutputFile::OutputFile(const QString& finalPath) : m_names(FileNames::forPath(finalPath))
{
    if (finalPath.isEmpty()) throw korvo::Error(QStringLiteral("Nome do arquivo não informado."));
    const Target target = inspect(finalPath);
    m_exactMode = target.exists;
    m_mode = target.exists ? target.mode : 0666;  // a new file: the umask decides

    // The lock file may have been left by a killed run (the lock itself went with the
    // process). A lock taken on a file that another run removed meanwhile locks
    // nothing: then try again on the file now at that name.
    for (int attempt = 0; attempt < 10 && m_lock < 0; ++attempt) {
        const int fd = ::open(encoded(m_names.lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) fileError(QStringLiteral("Não foi possível criar o arquivo"), m_names.lock, systemReason());
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK) refused(finalPath, QStringLiteral("outro processo está gerando este arquivo."));
            errno = error;
            fileError(QStringLiteral("Não foi possível travar o arquivo"), m_names.lock, systemReason());
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::lstat(encoded(m_names.lock).constData(), &named) == 0
            && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            m_lock = fd;
        else
            ::close(fd);
    }
    if (m_lock < 0) refused(finalPath, QStringLiteral("outro processo está gerando este arquivo."));
}

OutputFile::~OutputFile()
{
    if (m_backup && m_backup->isOpen()) m_backup->close();
    if (m_lock >= 0) {
        // Removed while still locked, so no other run can be holding a lock on it.
        ::unlink(encoded(m_names.lock).constData());
        ::close(m_lock);
    }
}

QIODevice& OutputFile::open()
{
    const Parts p = split(m_names.final);
    m_backup = createNew(numbered(p.folder, p.stem, QStringLiteral("_BKP"), p.ext, {}), m_mode, m_exactMode, m_names.backup);
    return *m_backup;
}

QIODevice& OutputFile::device() { return *m_backup; }

std::unique_ptr<FileSink> OutputFile::createTemporary()
{
    const Parts p = split(m_names.final);
    const QString stamp = QDateTime::currentDateTime().toString(kStampFormat);
    return createNew(numbered(p.folder, p.stem, stamp, p.ext, QStringLiteral(".tmp")), m_mode, m_exactMode, m_names.temporary);
}

void OutputFile::abandon()
{
    if (m_backup && m_backup->isOpen()) m_backup->close();
}

void OutputFile::commit(std::vector<Edit> edits)
{
    if (!m_backup) throw korvo::Error(QStringLiteral("Arquivo não foi aberto."));
    if (m_backup->isOpen()) m_backup->close();
    // Whatever took the final name since the start is checked again, and the file
    // keeps the permissions of the one it replaces.
    const Target target = inspect(m_names.final);
    if (target.exists) {
        m_mode = target.mode;
        m_exactMode = true;
    }
    std::unique_ptr<FileSink> out = createTemporary();
    writeEdited(*out, std::move(edits));

    // rename(2) replaces an existing final file atomically; QFile::rename would refuse.
    if (std::rename(encoded(m_names.temporary).constData(), encoded(m_names.final).constData()) != 0) {
        const QString reason = systemReason();
        QFile::remove(m_names.temporary);
        fileError(QStringLiteral("Não foi possível substituir o arquivo"), m_names.final, reason);
    }
    syncFolder(m_names.final);
    QFile::remove(m_names.backup);
}

void OutputFile::rewriteBackup(std::vector<Edit> edits)
{
    if (!m_backup) throw korvo::Error(QStringLiteral("Arquivo não foi aberto."));
    if (m_backup->isOpen()) m_backup->close();
    std::unique_ptr<FileSink> out = createTemporary();
    writeEdited(*out, std::move(edits));
    if (std::rename(encoded(m_names.temporary).constData(), encoded(m_names.backup).constData()) != 0) {
        const QString reason = systemReason();
        QFile::remove(m_names.temporary);
        fileError(QStringLiteral("Não foi possível substituir o arquivo"), m_names.backup, reason);
    }
}

void OutputFile::writeEdited(FileSink& out, std::vector<Edit> edits)
{
    // At one offset an insertion (nothing expected) goes before a replacement.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.expected.isEmpty() && !b.expected.isEmpty();
    });
    const QString outName = m_names.temporary;
    auto fail = [&](const QString& what, const QString& name, const QString& reason) {
        out.close();
        QFile::remove(outName);
        fileError(what, name, reason);
    };
    QFile in(m_names.backup);
    if (!in.open(QIODevice::ReadOnly)) fail(QStringLiteral("Não foi possível ler o arquivo"), m_names.backup, in.errorString());
    QByteArray chunk;
    auto copy = [&](qint64 bytes) {
        constexpr qint64 Chunk = 1 << 20;
        while (bytes > 0) {
            const qint64 want = std::min(bytes, Chunk);
            chunk.resize(want);
            const qint64 got = in.read(chunk.data(), want);
            if (got != want) fail(QStringLiteral("Erro ao ler o arquivo"), m_names.backup, in.errorString());
            if (out.write(chunk.constData(), got) != got) fail(QStringLiteral("Erro ao gravar o arquivo"), outName, out.errorString());
            bytes -= got;
        }
    };
    qint64 pos = 0;
    for (const Edit& e : edits) {
        if (e.offset < pos) fail(QStringLiteral("Substituições sobrepostas no arquivo"), m_names.backup, QString::number(e.offset));
        copy(e.offset - pos);
        const QByteArray found = in.read(e.expected.size());
        if (found != e.expected)
            fail(QStringLiteral("Marcador não encontrado no arquivo"), m_names.backup,
                 QStringLiteral("esperado \"%1\" na posição %2").arg(QString::fromLatin1(e.expected)).arg(e.offset));
        if (out.write(e.value) != e.value.size()) fail(QStringLiteral("Erro ao gravar o arquivo"), outName, out.errorString());
        pos = e.offset + e.expected.size();
    }
    copy(in.size() - pos);
    in.close();
    try {
        out.sync();
    } catch (const korvo::Error&) {
        out.close();
        QFile::remove(outName);
        throw;
    }
    out.close();
}

} // namespace sped
