#pragma once
// The data generator's picture of what it writes: companies, branches, charts of
// accounts and fiscal-year periods, built in memory first (deterministically from the
// seed) and then written by the generator's parts. Not for other callers.
#include "generator.h"
#include "generator_support.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <array>
#include <vector>

namespace hostdb::gen {

// What a leaf account is used for; each kind is one third-level group of the chart.
enum Kind : int {
    Disponivel, Aplicacoes, Clientes, Estoques, TribRecuperar, Adiantamentos,
    RealizavelLP, Investimentos, Imobilizado, Intangivel, Depreciacao,
    Fornecedores, ObrigTrab, ObrigTrib, EmprestimosCP, OutrasCP, EmprestimosLP,
    Capital, Reservas, LucrosAcum,
    ReceitaVendas, ReceitaServicos, Deducoes, Cmv, CustoServicos, DespAdm, DespCom, DespPessoal, DespTrib,
    DespFin, RecFin, OutrasRec, ProvIrCsll, RuralResultado, RuralProvisao,
    KindCount
};

struct Account {
    qint64 key = 0;          // CODIGO_CONTA_CONTABIL
    int number = 0;          // CONTA
    QString cls;             // CLASSIFICACAO
    QString description;
    qint64 parent = 0;       // SEQUENCIAL_PAI (0 = none)
    int group = 0;           // GRUPO_CONTAS
    QString tipoClassificacao;
    QString origemAnalitica;
    bool active = true;
    QDate created;
    int kind = -1;           // leaves only
    bool leaf = false;
    QString referential;     // referential code mapped to, empty when none
};

struct Branch {
    qint64 id = 0;           // ID_FILIAL
    qint64 company = 0;      // CODIGO_EMPRESA_FILIAL (the branch's own company row)
    int code = 0;            // CODIGO_FILIAL
    bool active = true;
    bool affiliated = false; // COLIGADA
};

// A fiscal-year period (CONFIGURACAO_EXERCICIO) and, when done, its year-end closing.
struct FiscalPeriod {
    qint64 id = 0;
    QDate start;
    QDate end;
    bool closed = false;     // has a (non-cancelled) ENCERRAMENTO_EXERCICIO
};

struct Company {
    qint64 code = 0;
    QString name;
    QString shortName;
    QString cnpj;            // 14 digits
    QString form;            // FORMA_ESCRITURACAO_SPED
    QString role;
    int city = 0;            // index into the city table
    QString cep;
    QString ie;              // as stored
    QString im;
    QString nire;
    QDate registered;
    QString natureza;
    QString cnae;
    QString street;
    QString streetNumber;
    QString district;
    QString email;
    QString phone;
    int bigCompany = 0;

    // Head companies only.
    bool head = true;
    std::vector<Account> accounts;
    std::array<std::vector<int>, KindCount> leaves;  // indexes into accounts, per kind
    std::vector<Branch> branches;                    // branch rows whose items belong here
    bool headOfficeItems = true;                     // items with an empty ID_FILIAL
    qint64 items = 0;                                // regular items of the main year
    qint64 warmupItems = 0;                          // regular items of December 2021
    bool quarterlyYears = false;                     // fiscal periods are quarters
    std::vector<FiscalPeriod> periods;
    int nonDeductibleLeaf = -1;                      // account behind a LALUR addition

    // Filled while the entries are written.
    qint64 entries = 0;
    qint64 itemsWritten = 0;
    int documents = 0;                               // last document number given
};

struct City {
    int id;
    const char* name;
    const char* uf;
    int ibge;
    const char* cep;
    const char* street;
    const char* district;
};
const std::vector<City>& cities();

// Per period of a closing and per leaf: the signed movement (debit positive) of the
// regular entries, and the entries that touched the company's non-deductible account.
struct PeriodTotals {
    QDate start;
    QDate end;
    std::vector<qint64> movement;       // by account index, cents
    std::vector<qint64> flaggedEntries; // entries on Company::nonDeductibleLeaf
    qint64 flaggedCents = 0;
};

struct Model {
    GeneratorOptions options;
    std::vector<Company> companies;     // head companies first, then branch companies
    qint64 nextAccountKey = 1;
    qint64 nextBranchId = 1;
    QHash<QString, qint64> referentialIds;  // CODIGO -> ID_PLANO_CONTAS_REFERENCIAL
    std::vector<std::pair<int, QString>> histories;  // CODIGO_HISTORICO, DESCRICAO
    int costObjects = 0;

    // Totals for the tax books of the closed closings, keyed by company code.
    QHash<qint64, std::vector<PeriodTotals>> bookPeriods;

    // Keys handed out, for the sequences.
    qint64 lastEntry = 0;
    qint64 lastItem = 0;
    qint64 dailyTotals = 0;
    qint64 lastConfiguration = 0;
    qint64 lastYearEnd = 0;
    // An entry of December 2021 that the main company's 2022 closing declares late.
    qint64 extemporaneousEntry = 0;

    Company* company(qint64 code);
};

inline constexpr int kMainYear = 2022;
// The first year of the ECF (layout 0001).
inline constexpr int kFirstEcfYear = 2014;
// The earlier years of which a company has a closed closing with olderLayouts
// (GeneratorOptions::olderLayouts), in order: the annual real-profit company (3) and
// the quarterly presumed-profit one (5) a year of every older ECF layout (2014 to
// 2021); the consolidating general journal (1) and the summarised journal (2) a year of
// every older ECD layout this system writes (2012 for 1.00, 2014 to 2019 for 3.00 to
// 8.00; 2013 is of layout 2.00). Each such year before the year before the main one
// also has its fiscal period, the entries of its December and its year-end closing.
std::vector<int> earlierYears(const GeneratorOptions& o, qint64 company);
// The later years of which a company has a closed closing with olderLayouts, in order:
// companies 3 and 5 each year after the main one that has an ECF layout (2023 to 2025,
// layouts 0010 to 0012), built like the earlier years (fiscal period with its year-end
// closing, the entries of its December, company 3's tax books). Its closing of the year
// after the main one is the closing every company has of that year, closed; the others
// come after every other closing. Empty for the other companies and without olderLayouts.
std::vector<int> laterYears(const GeneratorOptions& o, qint64 company);
// The year of a company's open closing (and open fiscal period): the year after the main
// one, or for a company with later years the year after them (2026, a year without an
// ECF layout, whose ECF is refused), whose closing comes after all others.
int openYear(const GeneratorOptions& o, qint64 company);

// Builds the companies, branches, charts and fiscal periods.
Model buildModel(const GeneratorOptions& options);
// Writes postal codes, cost objects, histories, companies, branches, charts, mappings,
// fiscal periods and their year-end closings.
void writeReferenceData(db::Connection& c, Model& m);
// Writes the entries, their items, the daily totals and the closing entries.
void writeEntries(db::Connection& c, Model& m, const std::function<void(int)>& progress);
// Writes the accounting closings, consolidation data, extemporaneous entries and the
// tax books; returns what was made.
QList<GeneratedClosing> writeClosings(db::Connection& c, Model& m);

} // namespace hostdb::gen
