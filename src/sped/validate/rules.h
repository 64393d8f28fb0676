#pragma once
// What the layouts fix beyond field lists: where each register stands in the file's
// hierarchy, the order of the blocks, and the codes a field may hold.
//
// Hierarchy: each register has a level (0000 is level 0, block openings and closings
// level 1) and the registers it may follow as a child (its parents, one level up).
// A register the table does not know (a block the engines never write) is only held to
// its block: it must come between the block's opening and closing lines.
#include "catalog.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace sped::validate {

struct Placement {
    int level = 2;
    QList<QByteArray> parents;  // empty: any register of the level above in the same block
};

// The placement of reg in a file of that kind.
Placement placementOf(Kind kind, QByteArrayView reg);

// Blocks of the kind in file order ("0C IJK9" for the ECD without the blank).
QByteArrayView blockOrder(Kind kind);

// The codes a field may hold (empty list: any value), for a file of that kind and version.
// Codes are checked only on filled fields.
QList<QByteArrayView> codesOf(Kind kind, const QString& version, QByteArrayView reg, QByteArrayView field);

// Whether a number of the register may carry its own sign ("-"): where the reference types
// the fields, those it types "NS"; in the ECF layouts it gives no types for, an amount of a
// register without any debit/credit indicator (N500 VALOR, M300 VALOR, X350...), as the
// typed layouts sign those values.
bool carriesSign(Kind kind, const RegisterDef& reg, const FieldDef& field);

// REGRA_TRIBUT_INVALIDA of the ECF's register 0010 (manuals of layouts 11 and 12): the
// characters FORMA_TRIB_PER may hold for each quarter, given FORMA_TRIB, the REFIS option
// and the assessment FORMA_APUR ("A"/"T"). The real profit is "R" in its periods, never
// "E" (Real Estimativa), which is left to the presumed-and-real forms under REFIS assessed
// yearly: the real profit's monthly estimates are said in MES_BAL_RED. "0" (no taxation in
// the quarter) is always accepted; immune and exempt entities (8, 9) leave the field empty
// (an empty result).
QByteArrayView periodTaxationCodes(qint64 formaTrib, bool refis, bool annual);

} // namespace sped::validate
