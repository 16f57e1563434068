#pragma once

#include <chrono>
#include <string>

#include "lookup/price.h"
#include "store/count_store.h"

// The first second of the calendar month, in UTC, that holds `now`.
std::chrono::sys_seconds MonthStart(std::chrono::system_clock::time_point now);

// "this month: 7,000 questions, about $4.20": the answers with a count that
// `source` gave since the calendar month (UTC) of `now` began, as `store`
// keeps them, at `price`. The source and price are the settings' now: a
// month that changed price is counted at today's.
std::string MonthSpendText(CountStore& store, const SourceIdentity& source,
                           const Price& price, std::chrono::system_clock::time_point now);
