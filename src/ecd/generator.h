#pragma once
// The ECD engine: writes the digital accounting book (SPED ECD) of one accounting
// closing, in the layout the host gives for the closing's start date.
//
//   ecd::Request r;
//   r.closingId = 12; r.order = "3"; r.books = {1, 2}; r.path = "/tmp/ECD.txt";
//   ecd::Result result = ecd::Generator(connection, routines, &progress).run(r);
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
#include "sped/result.h"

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

// The header inputs of the screens of layouts 1.00, 3.00 and 4.00, whose 0000 and 0007
// come from the screen instead of the closing row (LayoutTraits::inputs says which of
// them a layout takes). Layouts that read the closing ignore them.
struct ScreenHeader {
    QDate start;                 // DT_INI of 0000 (null: the closing's initial date)
    QDate end;                   // DT_FIN of 0000 (null: the closing's final date)
    int purpose = 0;             // IND_FIN_ESC: item index of the purpose, 0 "0 - Original" to
                                 // 3 "3 - Substituta com troca de NIRE"
    QString replacedHash;        // "Hash da Escrituração Substituída": COD_HASH_SUB
    int type = 0;                // TIP_ECD: item index of the type drop-down
    QString scpCode;             // COD_SCP
    int institution = -1;        // item index of "Instituição Responsável Cadastro" (-1: none chosen)
    bool branchBookkeeping = false;  // "Indicador Descentralização": "Escrituração da Filial"
};

struct Request {
    qint64 closingId = 0;
    QString order;                          // "Ordem": the book's order number, as typed
    QList<int> books;                       // ticked book natures, 1 to 12
    std::optional<QStringList> branchCodes; // lines of the branch memo; nullopt = the whole branch list
    QString path;                           // final file name
    ScreenHeader header;                    // layouts 1.00 to 4.00 only
};

// What the run wrote (the layout as "9.00").
using Result = sped::Result;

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
// The book natures (1 to 12) a bookkeeping form allows in I012: "R" and "B" the books 1
// to 10, "A" and "Z" one of 11 and 12, "G" none; nullopt for a text that is no form.
std::optional<QList<int>> naturesAllowed(const QString& form);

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
