#pragma once
// The ECF engine: writes the SPED ECF file of one accounting closing.
//
//   ecf::Request r;
//   r.closingId = 12; r.company = 1; r.path = "/tmp/ECF.txt";
//   ecf::Result result = ecf::Engine(connection, *ecf::layoutVersion("0009"), &progress).run(r);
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
#include "sped/result.h"

#include <QString>

namespace ecf {

struct Request {
    qint64 closingId = 0;  // ID_APURACAO_CONTABIL
    qint64 company = 0;    // the closing's company (a closing of another company is refused)
    QString path;          // final file name
};

// What the run wrote (the layout as "0009").
using Result = sped::Result;

class Engine {
public:
    Engine(db::Connection& connection, const LayoutVersion& layout, sped::Progress* progress = nullptr);
    Result run(const Request& request);

private:
    db::Connection& m_c;
    const LayoutVersion& m_layout;
    sped::Progress* m_progress;
};

} // namespace ecf
