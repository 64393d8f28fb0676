#pragma once
// Small host databases built row by row for the ECD tests: a company with its postal
// code and city, branches, a chart whose parents follow the classification, entries
// whose daily totals (SALDO_CONTA) are kept in step, fiscal years and closings.
#include "db/connection.h"
#include "db/decimal.h"
#include "ecd/generator.h"

#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <map>
#include <ostream>
#include <tuple>
#include <vector>

// GoogleTest shows texts and lists of texts as text, not as bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace ecdtest {

struct Item {
    QString account;       // classification
    char type;             // 'D' or 'C'
    const char* value;     // "100.00"
    qint64 branch = 0;     // ID_FILIAL, 0 = head office
    QVariant costObject = {};
};

class Fixture {
public:
    explicit Fixture(db::Connection& c);

    db::Connection& connection() { return m_c; }
    // A company of the given bookkeeping form, with postal code and city.
    void company(qint64 code, const QString& name, const QString& form);
    // A branch of `company` with its own company record; returns ID_FILIAL.
    qint64 branch(qint64 company, qint64 branchCode);
    // An account; the parent is the account whose classification is this one up to its
    // last dot. Returns its key.
    qint64 account(qint64 company, const QString& classification, const QString& description, int group,
                   const QString& resultType = {});
    qint64 accountKey(qint64 company, const QString& classification) const;
    qint64 history(int code, const QString& text, bool sendsDocument = false);
    void costObject(int code, const QString& text);
    // An entry and its items; keeps SALDO_CONTA in step. Returns the entry id.
    qint64 entry(qint64 company, QDate date, const QVariant& document, const std::vector<Item>& items,
                 qint64 historyId = 0, int origin = 0);
    // A fiscal year with a year-end closing on its last day (or `closingDate`).
    void fiscalYear(qint64 company, QDate from, QDate to, QDate closingDate = {}, bool cancelled = false);
    // An accounting closing; returns its id.
    qint64 closing(qint64 company, QDate from, QDate to, bool consolidated = false);
    void extemporaneous(qint64 closing, qint64 entry, const QString& reason);
    void exec(const QString& sql, const QVariantMap& values = {});

    // Runs the engine; returns the finished file's bytes.
    QByteArray generate(qint64 closing, const QString& order = QStringLiteral("1"), const QList<int>& books = {},
                        std::optional<QStringList> branches = std::nullopt, QString path = {},
                        sped::Progress* progress = nullptr);
    ecd::Result lastResult() const { return m_result; }
    ecd::ScreenHeader header;  // what the screens of 1.00 to 4.00 pass to generate()

private:
    void writeBalances();

    db::Connection& m_c;
    qint64 m_nextAccount = 1, m_nextEntry = 1, m_nextItem = 1, m_nextBranch = 1, m_nextHistory = 1, m_nextYear = 1,
           m_nextClosing = 1, m_nextExt = 1;
    QMap<QPair<qint64, QString>, qint64> m_accounts;
    std::map<std::tuple<qint64, QDate, qint64>, std::pair<db::Decimal, db::Decimal>> m_balances;
    bool m_balancesDirty = false;
    ecd::Result m_result;
};

// Every rule of the file's structure that does not depend on the data: line format
// and field counts of layout 9.00, the counts of 0990, I990, J990, K990, 9900, 9990
// and 9999, no placeholder left, I030 and J900 carrying the total and I990 block I's
// count. Returns the problems found (empty when none).
QStringList structureProblems(const QByteArray& file);

// The arithmetic the tax authority's program checks between the balances and the
// entries of a book with I200: per I150 month, each I155's debits and credits are the
// sums of the I250 items of the month's entries (by DT_LCTO), its closing is its opening
// plus the movement, the month opens where the previous one closed, and the month's
// debits equal its credits. Returns the problems found.
QStringList movementProblems(const QByteArray& file);

// The lines of one register type ("I155"), without CR LF, decoded from Windows-1252.
QStringList lines(const QByteArray& file, const char* reg);
// Every line of the file, without CR LF (a J801 document's lines are lines here too).
QStringList allLines(const QByteArray& file);

} // namespace ecdtest
