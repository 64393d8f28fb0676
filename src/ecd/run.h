#pragma once
// One generation run of the ECD engine (internal to the engine).
//
// prepare() reads the closing, the company and the inputs and checks them; nothing is
// written before it has passed. write() writes the file block by block through one
// sped::Writer and publishes it. The sets the host keeps in its scratch table for this
// run (keys 1, 3, 4, 5, 6) are held here in memory with the same meaning; keys 20 and 21
// are filled by the host routine SALDO_CONTA_DRE and read back.
#include "chart.h"
#include "generator.h"
#include "layouts.h"

#include "sped/balances.h"
#include "sped/closing.h"
#include "sped/outputfile.h"
#include "sped/writer.h"

#include "db/decimal.h"
#include "db/query.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QVariant>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ecd::detail {

// The closing's columns the book uses, typed, from the closing's row (sped::Closing).
struct ClosingRow {
    qint64 id = 0;
    qint64 company = 0;
    QDate start;
    QDate end;
    QVariant situation;        // ECF_SIT_ESPECIAL
    QDate situationDate;       // ECD_DATA_SIT_ESP
    QVariant startIndicator;   // ECF_IND_SIT_INI_PER
    QVariant purpose;          // ECD_FINALIDADE_ESCRITURACAO
    QString replacedHash;      // ECD_HASH_ESCRITU_SUBSTITUIDA
    QVariant ecdType;          // ECF_ECD_TIPO
    QString scpCode;           // ECF_ECD_COD_SCP
    bool consolidated = false; // ESCRITURACAO_CONSOLIDADA = 1
    QVariant chartChanged;     // INDICADOR_MUDANCA_PLANO_CONTAS
    QVariant referentialChart; // CODIGO_PLANO_REFERENCIAL
    QString rtfName;           // ECD_NOME_ARQUIVO_RTF
    QString replacementReason; // CODIGO_MOTIVO_SUBSTITUICAO
    bool isReplacement() const { return purpose.isValid() && !purpose.isNull() && purpose.toLongLong() == 1; }
};

// The company's columns the book uses, from the same row.
struct CompanyRow {
    qint64 code = 0;
    QString name;        // RAZAO_SOCIAL
    QString cgc;
    QString uf;
    QString ie;
    QString im;
    QVariant registration;  // NUMERO_REGISTRO
    QDate registrationDate;
    QString city;        // CIDADE
    QString cep;
    QVariant largeCompany;  // EMPRESA_GRANDE_PORTE
    QString form;        // FORMA_ESCRITURACAO_SPED
    QVariant ibgeCode;   // CODIGO_MUNICIPIO_IBGE of the postal code's city
};

// A year-end closing of one of the company's fiscal years.
struct YearEnd {
    QDate configStart;
    QDate configEnd;
    QDate date;          // DATA_BASE
    bool cancelled = false;
};

// A row of the J005 period selection.
struct PeriodRow {
    YearEnd yearEnd;
    bool current = false;
};

struct EliminatedValue {
    qint64 account = 0;
    qint64 participant = 0;  // EMPRESA_PARTICIPANTE
    qint64 counterpart = 0;  // CONTRA_PARTIDA (account key)
    db::Decimal value;
    QString type;            // "D" or "C"
};

// An item of an extemporaneous entry of the book: an entry dated before the book,
// declared extemporaneous for the closing, which the book records on its final date.
struct LateItem {
    qint64 entry = 0;
    QDate date;           // the entry's own date
    qint64 account = 0;
    db::Decimal debit;
    db::Decimal credit;
};

// An independent auditor of the closing (J935).
struct Auditor {
    QString document;      // CPF or CNPJ, digits only
    QString name;
    QString cvm;           // registration at the CVM
};

struct Mapping {
    qint64 account = 0;      // the closing company's account
    qint64 company = 0;      // the other company
    qint64 mapped = 0;       // CONTA_CONSOLIDADA
};

class Run {
public:
    Run(db::Connection& c, hostdb::Routines& routines, sped::Progress* progress, const Request& request);
    ~Run();

    void prepare();
    Result write(sped::OutputFile& file);

private:
    // --- preparation (generator.cpp)
    void loadClosing();
    void chooseLayout();
    void resolveBranches();
    void checkInputs();
    void loadCompany();
    void checkBooks();
    void loadConsolidation();
    void loadYearEnds();
    void loadLateEntries();
    void loadAuditors();

    // The counts could not be placed: makes the backup whole for a manual fix and throws
    // SubstitutionError.
    [[noreturn]] void substitutionFailed(sped::OutputFile& file, const korvo::Error& cause,
                                         const std::vector<std::pair<QByteArray, QByteArray>>& words,
                                         std::vector<sped::Edit> insertions);

    // --- blocks
    void block0();
    void blockI();
    void blockJ();
    void blockK();
    void block9();

    // block I (blocki.cpp)
    void writeI012();
    void writeI015(int nature);
    void writeI030();
    void prepareKeys();
    std::vector<const Account*> k200Selection() const;
    std::vector<const Account*> i050Selection() const;
    void writeI050();
    void writeI075();                                   // by query (forms without I200)
    void writeI075(const std::unordered_set<qint64>& histories);  // the histories the I200 stream met
    void writeI100();
    void writeI150();
    void writeI200(std::unordered_set<qint64>& histories);
    void writeI300();
    void writeI350();
    void writeI500();

    // block J (blockj.cpp)
    void writeJ005();
    void writeClosingResults(QDate day);  // J150 of the layouts that list the closing entries' accounts
    void writeJ801();
    void writeJ900();
    void writeJ930();
    void writeYearSignatories();  // J930 from the accounting year's configuration
    void writeJ935();

    // --- shared helpers (generator.cpp)
    const Chart& chart() const { return *m_chart; }
    const Chart* chartOf(qint64 company) const;
    struct Month { QDate from, to; };
    std::vector<Month> months() const;                // the months of I150
    const sped::Ledger& ledger();                     // company, selected branches, every range the book needs
    const sped::AccountMovements& periodMovements();  // company, period, selected branches
    const sped::AccountMovements& movementsOver(QDate from, QDate to);  // company, selected branches
    const std::unordered_map<qint64, db::Decimal>& balancesAtEnd();     // company, final date, selected branches
    // Moves the extemporaneous entries' items from their own dates to the book's final
    // date in movements over from..to: the book's openings are those of the previous
    // book, and its last month carries them.
    void bookLateEntries(QDate from, QDate to, sped::AccountMovements& movements) const;
    std::unordered_set<qint64> movedAccounts(const Chart& chart, const sped::AccountMovements& leaf) const;
    QList<PeriodRow> periodSelection() const;
    QString natureOfBook() const;  // NAT_LIVR of I030 and J900
    // Whether the book's form may carry the register (the manual's composition of the
    // books); every register group the form decides goes through it.
    bool writes(const char* reg) const;
    // A consolidated closing whose form carries block K.
    bool consolidatedBook() const;
    // Writes any column value: null empty, whole numbers as digits, amounts in general
    // format, text as it is.
    void value(const QVariant& v);
    void signedAmount(db::Decimal v);  // |v| and "D"/"C"
    void signedAmount(const char* valueField, const char* indicatorField, db::Decimal v);  // the same, by name
    QString branchListSql(const QString& column, const QString& prefix) const;  // "COALESCE(col, 0) IN (:p0, ...)"
    void bindBranches(db::Query& q, const QString& prefix) const;
    QString binaryOrder(const QString& expr) const;  // text ordered by code units on both engines

    db::Connection& m_c;
    hostdb::Routines& m_routines;
    sped::Progress* m_progress;
    Request m_request;
    const LayoutTraits* m_layout = nullptr;

    std::optional<sped::Closing> m_row;  // the closing with its company, as read
    ClosingRow m_closing;
    CompanyRow m_company;
    qint64 m_order = 0;
    QString m_accountantName;
    QString m_accountantCpf;
    QList<int> m_books;

    sped::BranchSet m_branches;       // key 3
    sped::BranchSet m_consBranches;   // key 4
    QList<qint64> m_consCompanies;    // consolidated companies of the closing, other than the company
    QList<qint64> m_mappedCompanies;  // companies of the mapped accounts (their charts are needed too)
    std::vector<EliminatedValue> m_eliminated;
    std::vector<Mapping> m_mappings;
    std::unordered_set<qint64> m_counterparts;  // CONTRA_PARTIDA of the eliminated values
    std::vector<YearEnd> m_yearEnds;
    std::vector<Auditor> m_auditors;
    std::vector<LateItem> m_lateItems;  // the items I250 lists for the book's extemporaneous entries

    std::vector<std::unique_ptr<Chart>> m_charts;
    const Chart* m_chart = nullptr;
    std::optional<sped::Ledger> m_ledger;
    std::optional<sped::AccountMovements> m_period;
    std::map<std::pair<QDate, QDate>, sped::AccountMovements> m_over;
    std::optional<std::unordered_map<qint64, db::Decimal>> m_atEnd;

    // Derived selections of block I, kept for blocks J and K.
    std::unordered_set<qint64> m_moved;        // moved accounts of the company (key 3)
    std::unordered_set<qint64> m_mappedMoved;  // the company's accounts mapped onto moved consolidated accounts
    std::unordered_set<qint64> m_extemporaneousAccounts;
    QSet<QString> m_key5;
    QSet<QString> m_key6;
    // Keys 20 and 21 as SALDO_CONTA_DRE left them: (classification, closing date) -> amount.
    std::map<std::pair<QString, QDate>, db::Decimal> m_dreFinal;
    std::map<std::pair<QString, QDate>, db::Decimal> m_dreOpening;

    std::unique_ptr<sped::Writer> m_w;
};

} // namespace ecd::detail
