#include "outputfile.h"

#include "db/error.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sped {

namespace {

[[noreturn]] void fileError(const QString& what, const QString& name, const QString& reason)
{
    throw korvo::Error(QStringLiteral("%1 \"%2\": %3").arg(what, QDir::toNativeSeparators(name), reason));
}

QString systemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

void syncFile(QFile& f)
{
    if (!f.flush()) fileError(QStringLiteral("Erro ao gravar o arquivo"), f.fileName(), f.errorString());
    if (::fsync(f.handle()) != 0) fileError(QStringLiteral("Erro ao gravar o arquivo"), f.fileName(), systemReason());
}

void syncFolder(const QString& path)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;  // best effort: the rename itself is already atomic
    ::fsync(fd);
    ::close(fd);
}

} // namespace

FileNames FileNames::forPath(const QString& finalPath, const QDateTime& when)
{
    const qsizetype slash = finalPath.lastIndexOf(u'/');
    const QString folder = finalPath.left(slash + 1);  // "" or "dir/"
    const QString name = finalPath.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    auto in = [&](const QString& file) { return folder + file; };
    FileNames n;
    n.final = finalPath;
    n.backup = in(stem + QStringLiteral("_BKP") + ext);
    n.temporary = in(stem + when.toString(QStringLiteral("ddMMyyyyhhmm")) + ext);
    return n;
}

OutputFile::OutputFile(const QString& finalPath) : m_names(FileNames::forPath(finalPath)) {}

OutputFile::~OutputFile()
{
    if (m_backup && m_backup->isOpen()) m_backup->close();
}

QIODevice& OutputFile::open()
{
    m_backup = std::make_unique<QFile>(m_names.backup);
    if (!m_backup->open(QIODevice::WriteOnly | QIODevice::Truncate))
        fileError(QStringLiteral("Não foi possível criar o arquivo"), m_names.backup, m_backup->errorString());
    return *m_backup;
}

void OutputFile::abandon()
{
    if (m_backup && m_backup->isOpen()) m_backup->close();
}

void OutputFile::commit(std::vector<Edit> edits)
{
    if (!m_backup) throw korvo::Error(QStringLiteral("Arquivo não foi aberto."));
    if (m_backup->isOpen()) {
        if (!m_backup->flush()) fileError(QStringLiteral("Erro ao gravar o arquivo"), m_names.backup, m_backup->errorString());
        m_backup->close();
    }
    QFile out(m_names.temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fileError(QStringLiteral("Não foi possível criar o arquivo"), m_names.temporary, out.errorString());
    writeEdited(out, std::move(edits));

    // rename(2) replaces an existing final file atomically; QFile::rename would refuse.
    if (std::rename(QFile::encodeName(m_names.temporary).constData(), QFile::encodeName(m_names.final).constData()) != 0) {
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
    QFile out(m_names.temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fileError(QStringLiteral("Não foi possível criar o arquivo"), m_names.temporary, out.errorString());
    writeEdited(out, std::move(edits));
    if (std::rename(QFile::encodeName(m_names.temporary).constData(), QFile::encodeName(m_names.backup).constData()) != 0) {
        const QString reason = systemReason();
        QFile::remove(m_names.temporary);
        fileError(QStringLiteral("Não foi possível substituir o arquivo"), m_names.backup, reason);
    }
}

void OutputFile::writeEdited(QFile& out, std::vector<Edit> edits)
{
    // At one offset an insertion (nothing expected) goes before a replacement.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.expected.isEmpty() && !b.expected.isEmpty();
    });
    auto fail = [&](const QString& what, const QString& name, const QString& reason) {
        out.close();
        QFile::remove(out.fileName());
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
            if (out.write(chunk.constData(), got) != got) fail(QStringLiteral("Erro ao gravar o arquivo"), out.fileName(), out.errorString());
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
        if (out.write(e.value) != e.value.size()) fail(QStringLiteral("Erro ao gravar o arquivo"), out.fileName(), out.errorString());
        pos = e.offset + e.expected.size();
    }
    copy(in.size() - pos);
    in.close();
    try {
        syncFile(out);
    } catch (const korvo::Error&) {
        out.close();
        QFile::remove(out.fileName());
        throw;
    }
    out.close();
}

} // namespace sped
