#pragma once
// The outcome of checking one SPED file: its problems (line, register, field, what is
// wrong and what was expected) and their counts.
//
// Only the first `limit` errors and the first `limit` warnings are kept (a file whose
// every line is wrong would otherwise hold a problem per line in memory), so that many
// warnings never hide an error; the counts cover every problem. The kept problems are
// in line order once finish() has run.
#include "catalog.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace sped::validate {

enum class Severity { Error, Warning };

struct Problem {
    Severity severity = Severity::Error;
    qint64 line = 0;     // physical line of the file, from 1; 0 for the file as a whole
    QByteArray reg;      // register, empty when the line has none
    QByteArray field;    // field name, empty when the problem is the line's or the register's
    QString what;        // what is wrong
    QString expected;    // what was expected (may be empty)

    // "linha 12: erro: I155 VL_SLD_FIN: <what>; esperado: <expected>"
    QString toText() const;
};

class Report {
public:
    explicit Report(int limit = 1000) : m_limit(limit) {}

    void add(Problem p);
    // Counts a problem that would not be kept, without building it.
    void count(Severity s) { (s == Severity::Error ? m_errors : m_warnings) += 1; }
    // Puts the kept problems in line order.
    void finish();

    bool readable = true;  // false when the file could not be opened or read
    Kind kind = Kind::Ecd;
    QString version;       // layout version the file was checked against
    QString path;
    qint64 lines = 0;      // physical lines read

    qint64 errors() const { return m_errors; }
    qint64 warnings() const { return m_warnings; }
    const QList<Problem>& problems() const { return m_problems; }
    bool truncated() const { return m_errors + m_warnings > m_problems.size(); }
    // Whether a problem of that severity would still be kept.
    bool keeps(Severity s) const { return (s == Severity::Error ? m_errors : m_warnings) < m_limit; }

    // 0 without errors, 1 with errors, 2 when the file could not be read.
    int exitCode() const;
    // "Arquivo gerado: N erros, M avisos"
    QString generatedSummary() const;
    // "ECD 9.00, 1234 linhas: N erros, M avisos"
    QString summary() const;
    QByteArray toJson() const;

private:
    int m_limit;
    qint64 m_errors = 0;
    qint64 m_warnings = 0;
    QList<Problem> m_problems;
};

} // namespace sped::validate
