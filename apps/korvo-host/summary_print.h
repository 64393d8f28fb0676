#pragma once
#include "hostdb/generator.h"

// Prints the companies and closings of a host database, one line each.
void printSummary(const hostdb::GeneratedSummary& summary);
