#pragma once
// One run of the ECF engine: the closing, the figures read for it and the writer.
// Private to the engine; the blocks are split over run.cpp (blocks 0, V, W, Y and 9),
// blocks_jk.cpp, block_l.cpp and block_m.cpp.
#include "closing.h"
#include "figures.h"
#include "layout.h"
#include "line.h"
#include "periods.h"
#include "referentialchart.h"

#include "db/connection.h"
#include "sped/chart.h"
#include "sped/outputfile.h"
#include "sped/progress.h"
#include "sped/writer.h"

#include <QDate>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace ecf {

using sped::Account;

class Run {
public:
    Run(db::Connection& c, const LayoutVersion& layout, sped::Progress* progress, const Closing& closing);

    // Everything read before the first line: branch list, chart, figures.
    void prepare();
    void readCodesOfUnmapped();
    void writeAll(sped::Writer& writer);
    // The data indicators of the block openings, settled once each block was written;
    // applied to the file when it is committed.
    const std::vector<sped::Edit>& edits() const { return m_edits; }

private:
    // Block 0.
    void block0();
    QString quarterChars() const;
    QString monthChars() const;
    // Blocks J and K.
    void blockJ();
    void blockK();
    struct K155Line {
        const Account* account;
        AccountFigures figures;
    };
    std::vector<K155Line> k155Lines(const Period& p) const;
    // The year-end closing registered in a period: its DATA_BASE and the end of its
    // fiscal year (the date of the closing entries).
    struct ClosingEntry {
        QDate base;
        QDate fiscalYearEnd;
    };
    std::optional<ClosingEntry> closingEntry(const Period& p);
    const std::set<qint64>& closingEntryAccounts(const QDate& date);
    // K356 of the layouts that take the balance before the period's end plus the
    // closing day's own movement.
    db::Decimal k356OpeningPlusDay(const Period& p, const Account& a, const QDate& closingDay);
    // The entry items of one day, other than year-end closing entries: debits minus
    // credits per account and per referential code (sorted by code).
    struct DayItems {
        std::unordered_map<qint64, db::Decimal> byAccount;
        std::vector<std::pair<QString, db::Decimal>> byReference;
        // The sum over the referential codes that begin with `code`.
        db::Decimal movement(const QString& code) const;
    };
    const DayItems& dayItems(const QDate& date);
    // Block L.
    void blockL();
    struct L100Line {
        QString codigo;
        QString descricao;
        QString tipo;
        AccountFigures figures;
    };
    std::vector<L100Line> l100Lines(const Period& p) const;
    void writeL210(const Period& p);
    void writeL300(const Period& p);
    void writeL300OfOneDay(const Period& p);
    void writeL300Lines(const Period& p, const std::map<std::tuple<QString, QString, QString>, db::Decimal>& values);
    // Block M.
    void GeraLalurLacs();
    void writeBook(const Period& p, bool lacs);
    // Opening and closing lines of a block whose IND_DAD says whether it holds any
    // register besides these two: the opening line carries a placeholder that the
    // closing line settles ("0" with data, "1" without).
    void openBlock(const char* reg);
    void closeBlock(const char* reg);
    // Blocks V, W, Y and 9.
    void emptyBlock(const char* open, const char* close);
    void block9();

    void line(const Row& row, const QString& record, int fieldCount = 0) { m_lines->EscreveLinhaSped(row, fieldCount, record); }
    // A register whose fields differ between layouts: the layout's field list, each
    // field's value looked up by its name.
    template <class ValueOf>
    void lineByName(const char* reg, const ValueOf& valueOf, const QString& record)
    {
        Row row{QString::fromLatin1(reg)};
        for (const QByteArray& f : *m_fields.fields(reg)) row.push_back(valueOf(QByteArrayView(f)));
        row.push_back(fim());
        line(row, record);
    }
    // The engine asked for a field it has no value for: a fault of the layout table.
    [[noreturn]] static void unknownField(const char* reg, QByteArrayView field);
    void stage(const QString& text) { if (m_progress) m_progress->stage(text); }
    QString periodRecord(const Period& p) const { return QStringLiteral("período %1").arg(p.perApur); }
    // A closing column as a value: text, whole number, date.
    Value text(const char* column) const;
    Value number(const char* column) const;

    db::Connection& m_c;
    const LayoutVersion& m_layout;
    const sped::Layout m_fields;  // the layout's field lists
    sped::Progress* m_progress;
    const Closing& m_closing;
    PeriodFlags m_flags;
    Period m_closingPeriod;
    std::vector<Period> m_kPeriods;
    std::vector<Period> m_lPeriods;
    std::vector<Period> m_mPeriods;
    QDate m_today;

    std::unique_ptr<sped::Chart> m_chart;
    ReferentialChart m_referentials;
    Cuts m_balanceCuts;
    BalanceTable m_balances;
    Cuts m_resultCuts;
    ResultItems m_results;
    std::map<QDate, std::set<qint64>> m_closingEntryAccounts;
    std::map<std::pair<QDate, QDate>, std::optional<ClosingEntry>> m_closingEntries;
    std::map<QDate, DayItems> m_dayItems;
    // K356 of the older layouts: per K period, the subtree balances before its last day.
    std::map<QDate, std::vector<AccountFigures>> m_balancesBeforeEnd;
    // L100 of the older layouts: referential accounts by the classification of an active
    // account without any mapping that equals their code (code, description).
    std::map<QString, std::vector<std::pair<QString, QString>>> m_codesOfUnmapped;

    sped::Writer* m_writer = nullptr;
    std::optional<LineWriter> m_lines;
    std::optional<qint64> m_indicatorOffset;
    std::vector<sped::Edit> m_edits;
};

} // namespace ecf
