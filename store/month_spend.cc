#include "store/month_spend.h"

#include "run/run_plan.h"

std::chrono::sys_seconds MonthStart(std::chrono::system_clock::time_point now) {
  const std::chrono::year_month_day today{std::chrono::floor<std::chrono::days>(now)};
  return std::chrono::sys_seconds(
      std::chrono::sys_days(today.year() / today.month() / 1).time_since_epoch());
}

std::string MonthSpendText(CountStore& store, const SourceIdentity& source,
                           const Price& price, std::chrono::system_clock::time_point now) {
  const std::chrono::sys_seconds from = MonthStart(now);
  // Until the next month begins: an answer kept with a clock ahead of this
  // one is still this month's.
  const std::chrono::sys_seconds until = MonthStart(from + std::chrono::days(32));
  const long long questions = store.CountsAsked(source, from, until);
  return "this month: " + Thousands(questions) +
         (questions == 1 ? " question" : " questions") + ", about " +
         MoneyText(CostOf(questions, price), price.currency);
}
