#pragma once
// The accounting closing an ECF is written for (sped::Closing: its row with the company,
// its postal code and city), read and checked once at the start of a run.
//
// Errors: korvo::Error with a Portuguese message, before anything is written, when the
// closing does not exist, belongs to another company, or its company has no postal
// code or city on file (the opening register 0000 could not be written); database
// errors as db::DatabaseError.
#include "periods.h"

#include "db/connection.h"
#include "sped/closing.h"

namespace ecf {

using sped::Closing;

Closing readClosing(db::Connection& c, qint64 company, qint64 closingId);

// The answers of the closing that decide the periods and the optional registers.
PeriodFlags periodFlags(const Closing& closing);

} // namespace ecf
