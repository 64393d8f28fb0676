#pragma once
// The names a SPED file passes through, and the final step that makes it appear.
//
// Registers are written into the backup file; at the end the backup is copied into the
// temporary file with the placeholders replaced, the temporary file is flushed to disk
// and renamed over the final name in one atomic step, and the backup is removed. So the
// final name holds either the previous complete file or the new complete file, never a
// half-written one; a run that fails leaves the previous final file untouched and the
// backup on disk for inspection.
//
// What may sit at the final name: nothing yet, or a regular file with one name, whose
// permissions the new file keeps. A folder, a symbolic link, a hard link (a file with
// more than one name), a device or any other special file is refused when the
// OutputFile is made, before any work, and again before the rename.
//
// Two runs never share a file: the OutputFile takes an exclusive lock on the final name
// (a hidden lock file beside it, flock'd) for its whole life, so a second run to the
// same name is refused at once; the backup and the temporary file are created new
// (O_EXCL), never over an existing file, and a run removes only files it created.
//
// Names, for a final name DIR/STEM.EXT (EXT from the file name's last dot, kept in its
// own case; may be empty): backup DIR/STEM_BKP.EXT, temporary DIR/STEMddMMyyyyhhmm.EXT.tmp
// (the ".tmp" says that a run killed while copying left an unfinished file), lock
// DIR/.STEM.EXT.lock. When a backup or temporary name is taken, "_2", "_3", ... is added
// after the stem part; names() gives the names in use. All lie in the same folder, so
// the rename never crosses file systems.
//
// Errors: korvo::Error with the file name and the reason when the final name is refused
// or locked, or when a file cannot be created, written, read, synced or renamed. The
// device open() gives writes through the file's descriptor until every byte is down or
// the system says why not ("No space left on device", "File too large"): its
// errorString() is that reason, never a bare "Unknown error" after a short write.
#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <memory>
#include <vector>

namespace sped {

class FileSink;

struct FileNames {
    QString final;
    QString backup;
    QString temporary;
    QString lock;
    // The first-choice names for `finalPath`, the temporary one stamped with `when`
    // (local time).
    static FileNames forPath(const QString& finalPath, const QDateTime& when = QDateTime::currentDateTime());
};

// One replacement: at byte `offset` of the backup the bytes `expected` are replaced by
// `value` (of any length). With nothing expected, `value` is inserted there.
struct Edit {
    qint64 offset = 0;
    QByteArray expected;
    QByteArray value;
};

class OutputFile {
public:
    // Checks what sits at `finalPath` and locks the name; throws korvo::Error when the
    // name is refused or another run holds it.
    explicit OutputFile(const QString& finalPath);
    ~OutputFile();  // closes the backup if still open and leaves it on disk; unlocks
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const FileNames& names() const { return m_names; }

    // Creates the backup file (a new file) and returns it for writing.
    QIODevice& open();
    QIODevice& device();

    // Closes the backup, writes the temporary file with the edits applied, syncs it,
    // renames it over the final name and removes the backup. Edits must not overlap;
    // the bytes at each offset must be `expected`, or nothing is renamed.
    void commit(std::vector<Edit> edits);

    // Closes the backup without publishing anything (a failed run).
    void abandon();

    // After a failed commit: applies `edits` to the backup itself (through a scratch
    // copy renamed over it), so that it holds every line, for instance the insertions,
    // while the placeholders stay for a manual fix. Throws like commit().
    void rewriteBackup(std::vector<Edit> edits);

private:
    // Creates a new temporary file for the edited copy.
    std::unique_ptr<FileSink> createTemporary();
    // Streams the backup into `out` (the temporary file) with the edits applied and
    // syncs it; on failure `out` is closed and removed.
    void writeEdited(FileSink& out, std::vector<Edit> edits);

    FileNames m_names;
    std::unique_ptr<FileSink> m_backup;
    int m_lock = -1;
    unsigned m_mode = 0;      // permissions of the files made
    bool m_exactMode = false; // the final file existed: its permissions, not the umask's
};

} // namespace sped
