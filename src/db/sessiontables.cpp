#include "sessiontables.h"

namespace db {

const std::vector<SessionTable>& sessionTables()
{
    static const std::vector<SessionTable> tables{
        // Connection parameters written by the host for the plug-in ("*BDE*" rows; they
        // may carry the password, so no other session may read them).
        {"KORVO", "KORVO_SESSION",
         "  NAME VARCHAR(200) NOT NULL,\n"
         "  C_VALUE VARCHAR(4000),\n"
         "  N_VALUE NUMERIC(18,0)\n",
         "IX_KORVO_SESSION_NAME", "NAME", false},
        // Scratch lists for IN clauses, one list per CHAVE; one value column per row.
        // Each session has its own lists, so two users generating books at once never
        // mix their branch lists.
        {"KORVO", "CLAUSULA_IN",
         "  CHAVE INTEGER NOT NULL,\n"
         "  NUMERO NUMERIC,\n"  // no fixed scale: whole numbers read back as whole numbers
         "  DATA DATE,\n"
         "  CARACTER VARCHAR(4000)\n",
         "IX_CLAUSULA_IN_CHAVE", "CHAVE, NUMERO", true},
    };
    return tables;
}

QString sessionRowsTable(const char* name) { return QLatin1String(name) + QStringLiteral("_SESSAO"); }

} // namespace db
