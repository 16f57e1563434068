#include "window/source_try.h"

#include "lookup/lookup_result.h"
#include "lookup/task_queue.h"
#include "run/run_plan.h"
#include "web/transfers.h"

namespace {

// "1000" as "1,000": the figures are read at a glance, the count as the
// account's. Anything but plain digits is left as it is.
std::string Grouped(std::string digits) {
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
    return digits;
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

std::string Grouped(std::uint64_t number) { return Grouped(std::to_string(number)); }

}  // namespace

std::string AccountWords(const AccountFacts& account, const std::string& currency) {
  std::string words;
  if (account.searchesLeft && account.searchesAnHour)
    words = "searches left: " + Grouped(*account.searchesLeft) + ", at most " +
            Grouped(*account.searchesAnHour) + " an hour";
  else if (account.searchesLeft)
    words = "searches left: " + Grouped(*account.searchesLeft);
  else if (account.searchesAnHour)
    words = "at most " + Grouped(*account.searchesAnHour) + " searches an hour";
  if (account.balance)
    words += (words.empty() ? "" : ", ") + std::string("balance: ") +
             MoneyText(*account.balance, currency);
  if (words.empty()) return "The account gave no figures: " + account.problem + ".";
  return words;
}

std::string TryWords(const ResultCountLookup& lookup) {
  // The account first, as a run asks it: its figures are the ones before
  // this search is spent.
  const std::optional<AccountFacts> account = lookup.AskAccount();
  std::string words;
  if (const QueuedCountSource* queue = lookup.countSource().Queued()) {
    // A queued question costs money and its answer comes minutes later:
    // the queue is tried by what is ready, which is free.
    const ReadyReading ready =
        queue->ReadReady(lookup.transfers().Fetch(queue->ReadyRequest(), nullptr));
    words = ready.ok ? "The queue answers: " + Thousands(static_cast<long long>(ready.tasks.size())) +
                           (ready.tasks.size() == 1 ? " finished task" : " finished tasks") +
                           " waiting to be fetched."
                     : "The queue could not be asked: " + ready.problem.reason + ".";
  } else {
    const LookupResult result = lookup.Look("n", "example.com");
    words = result.counted()
                ? "example.com: " + Grouped(result.countText) + " results"
                : "No count for example.com: " + Describe(result.failure) + ".";
  }
  const std::optional<Price> price = lookup.countSource().QuestionPrice();
  if (account) words += "\n" + AccountWords(*account, price ? price->currency : "");
  return words;
}
