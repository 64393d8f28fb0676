#pragma once
// Public code lists stored in the host database: the ECF manual's code tables (read
// through the KORVO_FIS.V_ECF_* views), the line catalogues of the LALUR (M300), LACS
// (M350) and L210 books, the official part B codes, the referential chart lines the
// tax-book totals read, and the states and countries.
#include "db/connection.h"

namespace hostdb {

// One row of a line catalogue (TIPO_LANCAMENTO_LALUR / _LACS / _L210).
struct CatalogueLine {
    const char* codigo;     // CODIGO_LANCAMENTO, e.g. "2", "93", "181.01"
    const char* tipo;       // "R", "E", "CA", "CNA"
    const char* papel;      // TIPO_LANCAMENTO: "A", "E", "P", "L", "R" (nullptr for L210)
    const char* descricao;  // DESCRICAO_LANCAMENTO
};

// Fills every code table; the tables must be empty.
void seedCodeTables(db::Connection& connection);

} // namespace hostdb
