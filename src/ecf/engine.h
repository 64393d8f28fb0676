#pragma once
// The ECF engine: writes the SPED ECF file of one accounting closing.
//
//   ecf::Engine engine(connection, *ecf::layoutVersion("0009"));
//   ecf::Summary s = engine.GerarArquivoECF(path, company, closingId);
//
// One engine writes every layout of the family; what a layout does differently is read
// from its LayoutVersion. The engine reads the closing, fills scratch list 3 of
// KORVO.CLAUSULA_IN with the branches whose figures make up the company's books (the
// list stays filled after the run, as the host's other users of the key expect),
// reads the figures set-wise, and writes blocks 0, J, K, L, M, V, W, Y and 9.
//
// The file appears under its final name only when it is complete: lines go to a
// backup file next to it, which is then published by an atomic rename (sped::OutputFile).
// A run that fails leaves any earlier file at the final name untouched.
//
// Errors: korvo::Error with a Portuguese message for a layout this system does not
// write, for a closing that cannot be written (missing, no postal code or city of the
// company), and, through sped::ValueError, for a value the file cannot carry (naming
// register, field and record); db::DatabaseError from the statements; korvo::Error for
// file errors. Nothing is published after an error.
#include "db/connection.h"
#include "layout.h"
#include "sped/progress.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace hostdb {
class Routines;
}

namespace ecf {

// What a run wrote.
struct Summary {
    QString path;                               // the final file
    QList<QPair<QByteArray, int>> blocks;       // lines per block, in file order ("0", "J", ... "9")
    QList<QPair<QByteArray, int>> registers;    // lines per register type, in the order of 9900
    qint64 lines = 0;                           // every line of the file
    qint64 bytes = 0;
};

class Engine {
public:
    Engine(db::Connection& connection, const LayoutVersion& layout);

    void setProgress(sped::Progress* progress) { m_progress = progress; }
    const LayoutVersion& layout() const { return m_layout; }

    // Writes the file of the closing `idApuracao` of company `codigoEmpresa` at `arquivo`.
    Summary GerarArquivoECF(const QString& arquivo, qint64 codigoEmpresa, qint64 idApuracao);

private:
    db::Connection& m_c;
    const LayoutVersion& m_layout;
    sped::Progress* m_progress = nullptr;
};

// The layout the host gives for the closing (BuscaVersaoECF of its start date and special
// situation). Errors: korvo::Error when the closing does not exist.
QString layoutForClosing(db::Connection& connection, hostdb::Routines& routines, qint64 idApuracao);

} // namespace ecf
