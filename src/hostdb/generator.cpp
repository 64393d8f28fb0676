/*
 * Fills an empty database with generated bookkeeping data, and can also detect or remove such
 * data. generate() checks its options and the state of the database, then works inside one
 * transaction: schema if asked, model, reference data, entries, closings, sequences. The model
 * built at the start is shared by the writing steps, and the last keys they leave in it feed both
 * the sequences and the summary. Two helpers speed up the writing, and their place in that order
 * matters: SqliteBulkMode must come before the transaction, BulkLoad after the tables exist.
 */
#include "generator.h"

#include "db/error.h"
#include "db/query.h"
#include "generator_model.h"
#include "schema.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <optional>

namespace hostdb {

// The text is trimmed and lowercased, compared with the three names, and only then read as a
// number. For example, " Demo " gives 60000 items with older layouts, "5000" gives 5000 items with
// 400 accounts and 4 branches, and "250000" gives 2000 accounts and 10 branches.
GeneratorOptions GeneratorOptions::forSize(const QString& size)
{
    GeneratorOptions o;
    const QString s = size.trimmed().toLower();
    if (s == QLatin1String("tiny")) return o;
    if (s == QLatin1String("demo")) {
        o.items = 60000;
        o.accounts = 400;
        o.branches = 4;
        o.olderLayouts = true;
        return o;
    }
    if (s == QLatin1String("large")) {
        o.items = 1000000;
        o.accounts = 2000;
        o.branches = 10;
        return o;
    }
    bool ok = false;
    const qint64 n = s.toLongLong(&ok);
    // Both limits are accepted. Text that is not a whole number leaves ok false and ends here too,
    // as does an empty size.
    if (!ok || n < 100 || n > 100000000)
        throw korvo::Error(QStringLiteral("Tamanho inválido: %1. Use tiny, demo, large ou um número de lançamentos "
                                          "entre 100 e 100000000.")
                               .arg(size));
    o.items = n;
    // The benchmark's shape (about two thousand accounts, ten branches) from a hundred
    // thousand items on; smaller numbers keep the demo's chart.
    o.accounts = n >= 100000 ? 2000 : 400;
    o.branches = n >= 100000 ? 10 : 4;
    return o;
}

bool hasData(db::Connection& c)
{
    if (schemaExists(c)) return true;
    // Host tables without our version row (a database made by other means) count too.
    db::Query q(c);
    if (c.engine() == db::Engine::PostgreSQL) {
        // The schema names are compared as strings, so they must be in lower case, the form
        // PostgreSQL gives to unquoted names.
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema IN "
                                "('korvo', 'korvo_fis', 'korvo_fin', 'korvo_ger', 'korvo_mat')"));
        return q.scalar().toLongLong() > 0;
    }
    // Each attached SQLite file has its own sqlite_master, so the files are asked one by one until
    // one holds a table or view.
    for (const QString& schema : db::Connection::schemaNames()) {
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM %1.sqlite_master WHERE type IN ('table', 'view')").arg(schema));
        if (q.scalar().toLongLong() > 0) return true;
    }
    return false;
}

void dropHostData(db::Connection& c)
{
    if (c.engine() == db::Engine::PostgreSQL) {
        for (const QString& schema : db::Connection::schemaNames())
            c.execute(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
        return;
    }
    // SQLite: views first, then tables, with the foreign keys off while they go.
    c.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    // The type is the outer loop, so the views of all schemas are gone before the first table is
    // dropped.
    for (const char* type : {"view", "table"}) {
        for (const QString& schema : db::Connection::schemaNames()) {
            // The names are collected and the query closed before anything is dropped: SQLite
            // refuses to drop a table while a read is still open on the connection. Internal
            // tables such as sqlite_sequence are left out because they cannot be dropped.
            QStringList names;
            db::Query q(c, QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = '%2' AND name NOT LIKE 'sqlite_%'")
                               .arg(schema, QLatin1String(type)));
            q.open();
            while (q.next()) names << q.text(0);
            q.close();
            for (const QString& n : names)
                c.execute(QStringLiteral("DROP %1 %2.\"%3\"").arg(QString::fromLatin1(type).toUpper(), schema, n));
        }
    }
    c.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
}

namespace {

// Faster writing on SQLite while the data is made: no wait for the disk between
// statements, a large page cache. The rollback journal stays, so one transaction over
// the attached files remains atomic.
class SqliteBulkMode {
public:
    explicit SqliteBulkMode(db::Connection& c) : m_c(c)
    {
        // SQLite does not let synchronous change inside a transaction, so under a caller's
        // transaction this object does nothing, and the destructor then has nothing to put back.
        if (c.engine() != db::Engine::SQLite || c.inTransaction()) return;
        m_active = true;
        for (const QString& schema : db::Connection::schemaNames()) {
            c.execute(QStringLiteral("PRAGMA %1.synchronous = OFF").arg(schema));
            // A negative cache_size is in KiB: 256 MiB for KORVO_FIS, which holds the entry
            // tables, and 8 MiB for each other schema.
            c.execute(QStringLiteral("PRAGMA %1.cache_size = -%2").arg(schema).arg(schema == QLatin1String("KORVO_FIS") ? 262144 : 8192));
        }
    }
    // Sets fixed values, not those found earlier. It may run while another exception is unwinding,
    // so errors are swallowed here.
    ~SqliteBulkMode()
    {
        if (!m_active) return;
        try {
            for (const QString& schema : db::Connection::schemaNames()) {
                m_c.execute(QStringLiteral("PRAGMA %1.synchronous = FULL").arg(schema));
                m_c.execute(QStringLiteral("PRAGMA %1.cache_size = -2000").arg(schema));
            }
        } catch (...) {
        }
    }

private:
    db::Connection& m_c;
    bool m_active = false;
};

// While the large tables are empty and being filled, their secondary indexes (and, on
// PostgreSQL, their foreign keys) are taken off and put back at the end, inside the
// same transaction: building an index once and checking a key in one pass is much
// cheaper than doing both row by row. Putting them back validates every row, so the
// data is checked exactly as before; a failure rolls everything back.
class BulkLoad {
public:
    explicit BulkLoad(db::Connection& c) : m_c(c)
    {
        static const QStringList tables{QStringLiteral("LANCAMENTO_CONTABIL"), QStringLiteral("ITEM_LANCAMENTO_CONTABIL"),
                                        QStringLiteral("SALDO_CONTA")};
        if (c.engine() == db::Engine::PostgreSQL) {
            QStringList lower;
            // The PostgreSQL catalogue holds these names in lower case; the SQLite branch compares
            // in upper case instead.
            for (const QString& t : tables) lower << u'\'' + t.toLower() + u'\'';
            db::Query fk(c, QStringLiteral("SELECT t.relname, c.conname, pg_get_constraintdef(c.oid) FROM pg_constraint c "
                                           "JOIN pg_class t ON t.oid = c.conrelid JOIN pg_namespace n ON n.oid = t.relnamespace "
                                           "WHERE c.contype = 'f' AND n.nspname = 'korvo_fis' AND t.relname IN (%1) "
                                           "ORDER BY 1, 2")
                                .arg(lower.join(u',')));
            fk.open();
            while (fk.next())
                m_restore << QStringLiteral("ALTER TABLE korvo_fis.%1 ADD CONSTRAINT %2 %3").arg(fk.text(0), fk.text(1), fk.text(2));
            fk.close();
            db::Query ix(c, QStringLiteral("SELECT i.relname, pg_get_indexdef(i.oid) FROM pg_index x "
                                           "JOIN pg_class i ON i.oid = x.indexrelid JOIN pg_class t ON t.oid = x.indrelid "
                                           "JOIN pg_namespace n ON n.oid = t.relnamespace "
                                           "WHERE n.nspname = 'korvo_fis' AND t.relname IN (%1) AND NOT x.indisprimary "
                                           "ORDER BY 1")
                                .arg(lower.join(u',')));
            ix.open();
            QStringList indexes;
            while (ix.next()) {
                indexes << ix.text(0);
                // Each index goes to the front, so keys F1, F2 and indexes A, B are restored as B,
                // A, F1, F2.
                m_restore.prepend(ix.text(1));  // indexes before the keys that use them
            }
            ix.close();
            for (const QString& r : m_restore)
                if (r.startsWith(QLatin1String("ALTER TABLE"))) {
                    // Split at blanks, the statement built above has the table at position 2 and
                    // the constraint name at 5, so its wording must not change alone.
                    const QStringList parts = r.split(u' ');
                    c.execute(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2").arg(parts[2], parts[5]));
                }
            // Indexes go after the foreign keys, because PostgreSQL will not drop a unique index
            // that a key still depends on.
            for (const QString& i : indexes) c.execute(QStringLiteral("DROP INDEX korvo_fis.%1").arg(i));
        } else {
            QStringList quoted;
            for (const QString& t : tables) quoted << u'\'' + t + u'\'';
            // Indexes that SQLite makes itself for PRIMARY KEY and UNIQUE have no sql text and
            // cannot be dropped, so they stay.
            db::Query ix(c, QStringLiteral("SELECT name, sql FROM KORVO_FIS.sqlite_master WHERE type = 'index' "
                                           "AND sql IS NOT NULL AND UPPER(tbl_name) IN (%1) ORDER BY name")
                                .arg(quoted.join(u',')));
            ix.open();
            QStringList names;
            static const QRegularExpression head(QStringLiteral("^\\s*CREATE\\s+(UNIQUE\\s+)?INDEX\\s+(\\S+\\.)?"),
                                                 QRegularExpression::CaseInsensitiveOption);
            while (ix.next()) {
                names << ix.text(0);
                QString sql = ix.text(1);
                // The stored text does not name the attached schema, and without it the index
                // would be sought in the main database. "CREATE UNIQUE INDEX X ON T" becomes
                // "CREATE UNIQUE INDEX KORVO_FIS.X ON T".
                sql.replace(head, QStringLiteral("CREATE \\1INDEX KORVO_FIS."));
                m_restore << sql;
            }
            ix.close();
            for (const QString& n : names) c.execute(QStringLiteral("DROP INDEX KORVO_FIS.\"%1\"").arg(n));
        }
    }
    // Must be called before the commit, since no destructor does it: after an exception the
    // rollback brings the indexes and keys back.
    void finish()
    {
        for (const QString& sql : m_restore) m_c.execute(sql);
        m_restore.clear();
    }

private:
    db::Connection& m_c;
    QStringList m_restore;
};

} // namespace

GeneratedSummary generate(db::Connection& c, const GeneratorOptions& options,
                          const std::function<void(int percent)>& progress)
{
    if (options.items < 2 || options.accounts < 1 || options.branches < 0 || options.branches > 200)
        throw korvo::Error(QStringLiteral("Opções do gerador inválidas."));
    // With createSchema the database must be empty; without it the schema must already exist, and
    // the next check requires EMPRESA to have no rows.
    if (options.createSchema ? hasData(c) : !schemaExists(c))
        throw korvo::Error(options.createSchema
                               ? QStringLiteral("O banco de dados já tem tabelas do sistema: nada foi gerado.")
                               : QStringLiteral("O banco de dados não tem as tabelas do sistema: crie o esquema antes dos dados."));
    if (!options.createSchema
        && db::Query(c, QStringLiteral("SELECT COUNT(*) FROM KORVO_FIS.EMPRESA")).scalar().toLongLong() > 0)
        throw korvo::Error(QStringLiteral("O banco de dados já tem dados: nada foi gerado."));

    SqliteBulkMode bulk(c);
    std::optional<db::Transaction> tx;
    if (!c.inTransaction()) tx.emplace(c);
    if (options.createSchema) createSchema(c);

    gen::Model m = gen::buildModel(options);
    gen::writeReferenceData(c, m);
    QElapsedTimer timer;
    timer.start();
    // Reads the index definitions from the catalogue, so it must follow createSchema.
    BulkLoad load(c);
    gen::writeEntries(c, m, progress);
    load.finish();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    GeneratedSummary s;
    s.closings = gen::writeClosings(c, m);
    // The keys were assigned here without using the sequences; a later insert that draws from them
    // would otherwise meet a key already taken.
    gen::moveSequencePast(c, QStringLiteral("KORVO_FIS.SQ_LANCAMENTO_CONTABIL"), m.lastEntry);
    gen::moveSequencePast(c, QStringLiteral("KORVO_FIS.SQ_ITEM_LANCAMENTO_CONTABIL"), m.lastItem);
    if (tx) tx->commit();
    // Fresh planner statistics: without them PostgreSQL plans the large reads of the
    // SPED generators as if the tables were empty (minutes instead of seconds).
    if (!c.inTransaction()) c.execute(QStringLiteral("ANALYZE"));

    for (const gen::Company& co : m.companies) {
        if (!co.head) continue;
        GeneratedCompany g;
        g.code = co.code;
        g.name = co.name;
        g.cnpj = gen::formatCnpj(co.cnpj);
        g.form = co.form;
        g.role = co.role;
        for (const gen::Branch& b : co.branches)
            if (b.active && !b.affiliated) ++g.branches;
        // Counts the accounts of every level, not only the leaves that take entries.
        g.accounts = static_cast<int>(co.accounts.size());
        g.entries = co.entries;
        g.items = co.itemsWritten;
        s.companies << g;
    }
    // These totals are the last keys assigned, so they equal the row counts only while keys run
    // from 1 without gaps. They also cover companies left out of the list above.
    s.entries = m.lastEntry;
    s.items = m.lastItem;
    s.dailyTotals = m.dailyTotals;
    s.seconds = seconds;
    return s;
}

} // namespace hostdb
