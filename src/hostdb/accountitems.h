#pragma once
// The items of a company's entries on one of its accounts in a period, as the tax books
// count them for a line's accounting account (M310/M360) and attach their entries
// (M312/M362): entries of the company (:empresa) dated from :inicio to :fim, closing
// entries (ORIGEM 9) left out, items on the active account :conta of the company, on
// the head office (an empty branch) or on one of the company's branches (an active
// default branch of the company itself, or an affiliate registered under it).
//
// The text is the FROM and WHERE part of a select, with the aliases L (entry), I (item)
// and C (account); callers add their select list and further conditions.
#include <QStringList>

namespace hostdb {

QStringList accountItemsFromWhere();
// The branch part of the condition above, for the item alias I and the company
// parameter :empresa.
QStringList accountItemsBranchCondition();

} // namespace hostdb
