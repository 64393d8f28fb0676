#pragma once
// Deterministic host data: companies of every bookkeeping form with their branches,
// charts of accounts mapped to the referential chart, history texts, cost objects,
// postal codes, a year of entries with their daily totals, year-end closings, the
// accounting closings with their tax books and one consolidated closing.
//
// The same seed and options give the same rows on SQLite and on PostgreSQL: every
// value comes from our own pseudo-random sequence, never from the engine, and keys are
// assigned here (the sequences are then moved past them).
//
// What the data guarantees, and the tests check on both engines:
// - KORVO_FIS.SALDO_CONTA holds, per account, day and branch, exactly the debit and
//   credit sums of the entry items;
// - every entry balances (debits = credits), also per branch;
// - on every year-end closing date the closing entries (ORIGEM 9) bring each result
//   account (group 4) of each branch to zero;
// - each company of the forms G, R, A, B and Z has a closed closing of 2022 (layouts
//   ECD 9.00 and ECF 0009) and an open closing of 2023; with olderLayouts, companies 3
//   and 5 also have closed closings of 2014 to 2021 (ECF layouts 0001 to 0008), and
//   companies 1 (G, consolidating) and 2 (R) closed closings of 2012 and 2014 to 2019
//   (ECD layouts 1.00 and 3.00 to 8.00), listed after the others; then companies 3 and 5
//   have their 2023 closing closed and closed closings of 2024 and 2025 (ECF layouts
//   0010 to 0012), and last an open closing of 2026 each, a year without an ECF layout.
//
// Errors: database failures throw db::DatabaseError; options that cannot be honoured
// (an unknown size) throw korvo::Error. generate() writes everything in one
// transaction: a failure leaves no data behind.
#include "db/connection.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

namespace hostdb {

struct GeneratorOptions {
    // Entry items of the main company's year (the year of the closed closings),
    // besides its closing entries; the other companies get a share of their own.
    qint64 items = 1500;
    quint32 seed = 1;
    // Accounts of the main company's chart (five levels; the other charts are smaller)
    // and its branches (non-affiliated establishments with items of their own).
    int accounts = 90;
    int branches = 2;
    // Create the schema too, in the same transaction as the data (an empty database
    // then stays empty when anything fails).
    bool createSchema = false;
    // Earlier and later years for the books of every ECF and older ECD layout: the
    // annual real-profit company (3) and the quarterly presumed-profit one (5) keep a
    // year of every ECF layout besides 0009 (2014 to 2021 and 2023 to 2025, their open
    // closing being then of 2026), the general journal (1, consolidating) and the
    // summarised journal (2) a year of every older ECD layout; each such year has its
    // December's entries, its year-end closing and a closed closing (with tax books
    // from the year of ECF layout 0006 on).
    bool olderLayouts = false;

    // "tiny" (tests), "demo", "large" (over a million items) or a number of items.
    // Throws korvo::Error for anything else.
    static GeneratorOptions forSize(const QString& size);
};

struct GeneratedCompany {
    qint64 code = 0;
    QString name;
    QString cnpj;            // formatted, as stored in EMPRESA.CGC
    QString form;            // FORMA_ESCRITURACAO_SPED
    QString role;            // what the company is for in the data set
    int branches = 0;        // active branches with items
    int accounts = 0;
    qint64 entries = 0;
    qint64 items = 0;
};

struct GeneratedClosing {
    qint64 id = 0;           // ID_APURACAO_CONTABIL
    qint64 company = 0;
    QDate start;
    QDate end;
    bool closed = false;
    QString assessment;      // ECF_FORMA_APURACAO: "A" annual, "T" quarterly
    bool consolidated = false;
    QString ecdLayout;       // as the host gives it for the period
    QString ecfLayout;
};

struct GeneratedSummary {
    QList<GeneratedCompany> companies;
    QList<GeneratedClosing> closings;
    qint64 entries = 0;
    qint64 items = 0;        // all entry items, closing entries included
    qint64 dailyTotals = 0;  // rows of SALDO_CONTA
    double seconds = 0;      // time spent writing the entries
};

// Fills a database whose schema exists and holds no data (or, with createSchema, an
// empty database). progress receives 0..100 while the entries are written.
GeneratedSummary generate(db::Connection& connection, const GeneratorOptions& options,
                          const std::function<void(int percent)>& progress = {});

// True when the database already holds host objects or data (a schema or companies).
bool hasData(db::Connection& connection);

// Removes every host object from a database (the five schemas), leaving it empty for
// a new init. On SQLite the caller should rather delete the schema files themselves;
// this drops every table, view and sequence table of the attached files.
void dropHostData(db::Connection& connection);

} // namespace hostdb
