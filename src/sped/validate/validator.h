#pragma once
// Checks a SPED ECD or ECF file against the public layout of its version, streaming:
// one pass over the file (two for the ECD, whose version is only stated in I010), with
// memory bounded by the layout, not by the file, but for a 16-byte fingerprint of each
// ECD entry's NUM_LCTO.
//
// What is checked:
// - the line format: "|REG|f1|...|fn|" ended by CR LF (LF alone: one error, at the first
//   such line), bytes of Windows-1252 (a UTF-8 byte order mark: one error, read past),
//   nothing after 9999 (a signature there: one warning; other lines: one error); the RTF
//   document of an ECD J800 or J801 runs up to its end mark, across lines;
// - each register: known in the layout, its field count, its fields' types (dates
//   DDMMYYYY that exist, whole numbers, amounts with a decimal comma and at most the
//   layout's decimals, a sign only where rules.h's carriesSign allows it), their sizes and required fields where the layout reference
//   gives them, and the codes the layout fixes;
// - the hierarchy (a register only under its parent), the order of the blocks, each
//   block opened by x001 and closed by x990, the opening's IND_DAD against the block's
//   content;
// - the counts: x990, 9900 per register, 9990, 9999, and (ECD) I030 and J900;
// - the sums the tax authority checks: ECD I155 opening ± debits and credits = final,
//   debits = credits per I150 period, I200 value = its I250 debits = its I250 credits,
//   J100 assets = liabilities and equity (level 1 lines and detail lines), a J100 or
//   J150 total = the lines whose COD_AGL_SUP it is, J150 result = the I355 balances of
//   the dates within its J005's period, K300 VAL_CS = VAL_AG − VAL_EL, K310 sum =
//   VAL_EL, K310 + its K315 = 0; ECF K155 and K156 opening ± movement = final, L100
//   assets = liabilities and equity per L030 period, M300/M350 IND_RELACAO against
//   their M305/M310 (M355/M360) lines and VALOR against the signed sum of those lines
//   (the accounts' nature read from J050);
// - ECD entries: I200 dated within 0000's period, NUM_LCTO never repeated, each I250
//   with HIST or COD_HIST_PAD.
//
// Errors: none are thrown; a file that cannot be read gives a report with readable
// false (exit code 2).
#include "report.h"

#include <QIODevice>
#include <QString>
#include <optional>

namespace sped::validate {

struct Options {
    std::optional<Kind> kind;  // detected from the first line when not given
    int limit = 1000;          // problems kept in the report
};

// Checks the file at path.
Report checkFile(const QString& path, const Options& options = {});
// Checks a device open for reading; it must be able to seek back to its start.
Report check(QIODevice& device, const Options& options = {});

} // namespace sped::validate
