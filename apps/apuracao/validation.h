#pragma once
// Printing a validation report on the console: one line per problem, then the summary.
#include "sped/validate/validator.h"

#include <cstdio>

namespace apps {

// Prints at most `shown` problems (all kept ones when negative) and the summary line.
inline void printReport(const sped::validate::Report& report, qsizetype shown = -1)
{
    const auto& problems = report.problems();
    const qsizetype n = shown < 0 ? problems.size() : std::min(shown, problems.size());
    for (qsizetype i = 0; i < n; ++i) std::printf("%s\n", problems.at(i).toText().toUtf8().constData());
    const qint64 left = report.errors() + report.warnings() - n;
    if (left > 0) std::printf("... e mais %lld problemas\n", static_cast<long long>(left));
    std::printf("%s\n", report.summary().toUtf8().constData());
}

// After a generation: the summary and the first problems of the file just written.
// The file stays whatever the outcome; the status says whether it has errors:
// 0 without errors, 3 with errors (1 is a generation that failed).
inline int reportGenerated(const sped::validate::Report& report)
{
    std::printf("%s\n", report.generatedSummary().toUtf8().constData());
    printReport(report, 20);
    return report.errors() > 0 ? 3 : 0;
}

inline int checkGenerated(const QString& path) { return reportGenerated(sped::validate::checkFile(path)); }

} // namespace apps
