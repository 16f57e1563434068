#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "lookup/count_source.h"
#include "lookup/lookup_result.h"

class Browser;
class Transfers;
class Waiting;
class WebOperations;

// How patiently a lookup treats a source that answers 429 or 503 ("too many
// requests", "unavailable"): it waits and asks again, at most `maxTries`
// times in all, waiting what the source's Retry-After asks for (at most
// `longestWait`) or else the next step of `backoff` (the last step repeats).
struct LookupSettings {
  int maxTries = 3;
  std::chrono::milliseconds longestWait{120'000};
  std::vector<std::chrono::milliseconds> backoff{std::chrono::milliseconds(5'000),
                                                 std::chrono::milliseconds(15'000)};
};

// The view flag that shows the search in the browser as well.
bool IsViewFlag(const std::string& viewFlag);

// Looks names up in one count source, with the rules that are the same for
// every source: a source that asks for a pause is waited for and asked
// again, at most settings.maxTries times; a view asks once, since the user
// is waiting for the browser, not for a retry.
class ResultCountLookup {
 public:
  // Asks through `transfers`, waits out a pause through `waiting`, and shows
  // a view in `browser`. All four must outlive the lookup.
  ResultCountLookup(const CountSource& source, Transfers& transfers, Waiting& waiting,
                    Browser& browser, LookupSettings settings = {});
  // The same, with all three from `web`, which must outlive the lookup.
  ResultCountLookup(const CountSource& source, WebOperations& web,
                    LookupSettings settings = {});

  // Looks `name` up. A view flag of exactly "y" or "Y" also shows the same
  // search in the browser.
  LookupResult Look(const std::string& viewFlag, const std::string& name) const;

  // The same, with the result handed back as the count text (kFailedCount
  // when there is none) and, when wanted, why it failed (cleared otherwise).
  void GetResultCount(const std::string& viewFlag, const std::string& domain,
                      std::string& countText, LookupFailure* whyFailed = nullptr) const;

  // The parts of Look for lookups driven elsewhere, several at once (see
  // LookupQueue); the rules stay the same.
  // How many names may be in flight at once: the source's say, at least 1.
  int MostInFlight() const;
  // The most questions a minute, across everything in flight: the
  // source's say; 0: no limit.
  int QuestionsAMinute() const { return source_.QuestionsAMinute(); }
  // Asks the source's account now, once, with no retry; nothing when the
  // source has no account. The account's question is not a search.
  std::optional<AccountFacts> AskAccount() const;
  // What the lookups in flight are asked and waited through.
  Transfers& transfers() const { return transfers_; }
  Waiting& waiting() const { return waiting_; }
  const CountSource& countSource() const { return source_; }
  // The request that asks for `name`.
  HttpRequest Request(const std::string& name) const { return source_.Request(name); }
  // After try number `tries` of a name ended in `download`: how long to wait
  // before the source is asked again, or nothing when the lookup is over.
  std::optional<std::chrono::milliseconds> PauseBeforeNextTry(
      int tries, const DownloadOutcome& download) const;
  // The result of the lookup of `name` whose last try, number `tries`,
  // ended in `download`.
  LookupResult Conclude(std::string name, int tries, DownloadOutcome download) const;

 private:
  // How long to wait after `tries` tries that ended in `refusal`.
  std::chrono::milliseconds WaitAfter(int tries, const DownloadOutcome& refusal) const;
  std::optional<std::chrono::milliseconds> PauseAfter(int tries,
                                                      const DownloadOutcome& download,
                                                      int maxTries) const;

  const CountSource& source_;
  Transfers& transfers_;
  Waiting& waiting_;
  Browser& browser_;
  LookupSettings settings_;
};
