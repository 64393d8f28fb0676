#pragma once
// Small host databases for ECF tests, built row by row in code, and readers of the
// generated file.
//
// A fixture holds one company (code 1) with its postal code and city, no branches, no
// accounts and one closing (id 1, 2022, annual, real profit, "N" to every question);
// the referential chart and the tax-book catalogues start empty. Tests add the rows
// that show the behaviour they check and read back the lines of one register.
#include "db/connection.h"
#include "db/decimal.h"
#include "ecf/layout.h"
#include "ecf/worker.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace ecftest {

QDate d(int day, int month, int year = 2022);

class Fixture {
public:
    explicit Fixture(db::Connection& c);
    db::Connection& c;

    // Sets a column of closing 1.
    void closing(const char* column, const QVariant& value);
    void closingPeriod(QDate start, QDate end, const char* apuracao);

    // An account; its parent is the account whose classification is the longest proper
    // prefix ending before a dot. Returns the key.
    qint64 account(const QString& classificacao, const QString& descricao, int grupo, bool ativa = true);
    qint64 referential(const QString& codigo, const QString& descricao, const char* tipo = "A",
                       QDate from = QDate(2014, 1, 1), QDate to = {});
    void map(qint64 account, qint64 referential, const QString& anoFim = {});
    // A daily total; branch empty = head office.
    void saldo(qint64 account, QDate date, std::optional<qint64> branch, const char* debit, const char* credit);
    // An entry of one or more items (account, "D"/"C", amount), head office.
    struct Item { qint64 account; const char* tipo; const char* valor; };
    qint64 entry(QDate date, int origem, std::initializer_list<Item> items);
    // A branch row of company 1 (or an affiliated company registered under it).
    void branch(qint64 idFilial, qint64 empresa, qint64 empresaFilial, int ativo, int coligada);
    qint64 company(qint64 code, const QString& name);
    // A year-end closing of company 1 dated `base` for the fiscal year start..end.
    void yearEndClosing(QDate base, QDate start, QDate end, QDate cancelled = {});

    // Tax books.
    qint64 bookLine(bool lacs, const QString& codigo, const QString& descricao, const char* tipoLancamento = "A");
    qint64 bookEntry(bool lacs, qint64 line, QDate ini, QDate fin, const char* valor, const QString& historico = {});
    qint64 partBAccount(const QString& codigo, const char* tributo = "I", bool withCode = true);
    void partBLink(bool lacs, qint64 entry, qint64 partB, const char* valor, const char* tipo);
    qint64 accountLink(bool lacs, qint64 entry, qint64 account, const char* valor, const char* tipo);
    void entryLink(bool lacs, qint64 accountLink, qint64 lancamento);
    qint64 l210Line(const QString& codigo, const QString& descricao);
    void l210(qint64 line, QDate ini, QDate fin, const char* valor);

    // The layout generate() writes (0009 unless told).
    void useLayout(const char* code) { m_layout = QString::fromLatin1(code); }
    // Runs the worker of the layout and returns the file; throws what the worker throws.
    QByteArray generate(ecf::ClosingScreen* screen = nullptr);
    // Lines of the last file (without CR LF), all or those of the given registers.
    QStringList lines(QStringList registers = {}) const;
    const QString& path() const { return m_path; }

private:
    void exec(const QString& sql, const QVariantList& values);
    qint64 m_next = 1000;
    QString m_path;
    QString m_layout = QStringLiteral("0009");
    QByteArray m_file;
};

// Structure of a whole file: every line "|REG|...|" with the layout's field count, the
// block closing counts, 9900 listing exactly the register types present with their
// counts, 9990 and 9999. Returns the problems found (empty when sound).
QStringList structureProblems(const QByteArray& file, const ecf::LayoutVersion& layout);

} // namespace ecftest
