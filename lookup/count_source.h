#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lookup/account_facts.h"
#include "lookup/lookup_failure.h"
#include "lookup/price.h"
#include "web/download_outcome.h"
#include "web/http_request.h"

// What one answer of a count source said.
struct SourceReading {
  enum class Kind {
    kCount,           // `countText` holds the count
    kProblem,         // an answer without a count; `problem` says why
    kDownloadFailed,  // the answer is no answer (an error status): the
                      // download's own outcome says why
  };
  Kind kind = Kind::kCount;
  std::string countText;
  AnswerProblem problem;
};

class QueuedCountSource;

// Where counts come from: what to ask for a name, and how to read one
// answer. A source asks nothing by itself and never retries: waiting out a
// service that asks for a pause, the number of tries, the wall and the view
// are the same for every source and live in ResultCountLookup.
class CountSource {
 public:
  virtual ~CountSource() = default;
  // The request that asks for `name`'s count.
  virtual HttpRequest Request(const std::string& name) const = 0;
  // Reads the answer to a request that reached the service: `download` ended
  // well or with an HTTP error status other than a request to pause (429,
  // 503). An answer in memory is in download.body.
  virtual SourceReading Read(const DownloadOutcome& download) const = 0;
  // What a request to pause (429, 503) from this source says, as the rules
  // around it need to know: by default nothing, and it is waited out and
  // asked again. A source may know better from the answer's words:
  struct PauseReading {
    // Waiting would not help (a used-up quota): the name ends at once with
    // `problem`, and no second try is made.
    bool final = false;
    // The problem's words; when not final, how the pause is told once the
    // tries run out (its reason and wallWhat; empty: the engine's words).
    AnswerProblem problem;
  };
  virtual PauseReading ReadPause(const DownloadOutcome& /*refusal*/) const { return {}; }
  // The address that shows the same search to a person in the browser.
  virtual std::string ViewAddress(const std::string& name) const = 0;
  // How many of its questions may be in flight at once. One unless a source
  // says otherwise: a source whose answers share one place must be asked
  // one at a time, and a service that allows more says so in its settings.
  virtual int MostInFlight() const { return 1; }
  // The host of a keyed service, the name its user knows it by
  // ("serpapi.com"), for telling what the run waits for; empty for the
  // engine's own page.
  virtual std::string ServiceHost() const { return {}; }

  // What a service's plan allows, for the sources that say. The most
  // questions a minute across everything in flight; 0: no limit.
  virtual int QuestionsAMinute() const { return 0; }
  // The request that asks the service's account what is left and how fast
  // it may be asked; nothing when the source has no account to ask.
  virtual std::optional<HttpRequest> AccountRequest() const { return std::nullopt; }
  // Reads the account's answer, whatever the download's outcome.
  virtual AccountFacts ReadAccount(const DownloadOutcome& download) const {
    (void)download;
    return {};
  }
  // What a question costs, where the user has said; none for a source that
  // charges nothing or whose price is not known.
  virtual std::optional<Price> QuestionPrice() const { return std::nullopt; }
  // The source whose questions go through a queue and are collected later
  // (see QueuedCountSource); none for a source asked live.
  virtual const QueuedCountSource* Queued() const { return nullptr; }
};

class FileService;

// Makes the source a run asks, reading its pages through `files`: each run
// gets a source of its own.
using SourceMaker = std::function<std::unique_ptr<CountSource>(FileService& files)>;
