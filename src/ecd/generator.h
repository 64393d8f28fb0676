#pragma once
// The ECD engine: writes the digital accounting book (SPED ECD) of one accounting
// closing, in the layout the host gives for the closing's start date.
//
//   ecd::Request r;
//   r.closingId = 12; r.order = "3"; r.books = {1, 2}; r.path = "/tmp/ECD.txt";
//   ecd::Generator g(connection, routines, &progress);
//   ecd::Result result = g.run(r);
//
// Company, period and layout come from the closing; the branches are the codes given
// (0 = head office) or, without them, the company's whole branch list with the head
// office. Balances and selections are computed set-wise (a few aggregate queries per
// period, subtree sums in memory); entries and items are streamed with forward-only
// queries, so memory does not grow with the number of entries.
//
// The file appears only when complete: registers go to the backup file, the counts are
// placed into their fields in one streamed copy to the temporary file, and that is
// renamed over the final name atomically (sped::OutputFile). A failed run leaves the
// previous final file as it was.
//
// Errors:
// - InputError: a check of the inputs or of the company's data failed before any file
//   was created; message() is the text to show, field() where to put the focus.
// - korvo::Error with "Ocorreu um erro tentar gerar o arquivo ECD. Segue abaixo o erro
//   retornado." and the cause on the next line: anything that failed while writing
//   (a database error, a value the file cannot hold, a file error).
// - SubstitutionError when the counts could not be placed into the final file: its
//   message gives the cause, the words to replace and the file to edit (the backup, by
//   then holding every line the counts count), or says that no manual fix is possible.
#include "sped/progress.h"

#include "db/connection.h"
#include "db/error.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace hostdb {
class Routines;
}

namespace ecd {

struct Request {
    qint64 closingId = 0;
    QString order;                          // "Ordem": the book's order number, as typed
    QList<int> books;                       // ticked book natures, 1 to 12
    std::optional<QStringList> branchCodes; // lines of the branch memo; nullopt = the whole branch list
    QString path;                           // final file name
};

struct Result {
    QString path;
    QString layout;                                  // "9.00"
    qint64 lines = 0;                                // the 9999 count
    std::vector<std::pair<char, int>> blockLines;    // per block, in file order
    std::vector<std::pair<QByteArray, int>> registers;  // per register type, in 9900 order
};

class InputError : public korvo::Error {
public:
    enum class Field { None, Company, Branches, InitialDate, FinalDate, Order, Path, Books, Layout };
    InputError(const QString& message, Field field, bool warning = false)
        : korvo::Error(message), m_field(field), m_warning(warning) {}
    Field field() const { return m_field; }
    bool warning() const { return m_warning; }  // shown with the warning icon

private:
    Field m_field;
    bool m_warning;
};

class SubstitutionError : public korvo::Error {
public:
    SubstitutionError(const QString& message, const QString& detail, QString file, bool manualFix)
        : korvo::Error(message, detail), m_file(std::move(file)), m_manualFix(manualFix) {}
    const QString& file() const { return m_file; }  // the backup file
    bool manualFix() const { return m_manualFix; }  // the backup holds the whole book

private:
    QString m_file;
    bool m_manualFix;
};

// The text a closing's book nature has in I012 ("DIARIO GERAL"), and its caption.
QString natureText(int nature);
QString natureCaption(int nature);

class Generator {
public:
    Generator(db::Connection& connection, hostdb::Routines& routines, sped::Progress* progress = nullptr);
    Result run(const Request& request);

private:
    db::Connection& m_c;
    hostdb::Routines& m_routines;
    sped::Progress* m_progress;
};

} // namespace ecd
