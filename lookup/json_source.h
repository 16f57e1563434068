#pragma once

#include <string>

#include "lookup/count_source.h"
#include "lookup/json_answer.h"
#include "lookup/json_source_settings.h"

// Why a keyed JSON service's answer gives no count.
enum class JsonProblem {
  kKeyRefused = 1,
  kQuotaUsed,
  kErrorMessage,
  kNotJson,
  kNoCount,
  kServiceFailed,  // an error status (500 and up) whose page is not JSON
};

// The problem as the lookup hands it on: its words, whether the next name
// would meet it too, and what the user can do about it.
// With kServiceFailed, `status` is the HTTP status.
AnswerProblem DescribeJsonProblem(JsonProblem problem, const std::string& message = {},
                                  long status = 0);

// Counts from a keyed web API that returns a search engine's estimate as a
// JSON field. A redirect is never followed (the downloader refuses it, see
// HttpRequest::followRedirects). The key travels in the address, the body, a
// header or the sign-in the settings name, never anywhere else; the answer is
// read in memory and no file is written.
class JsonCountSource : public CountSource {
 public:
  // `settings` must have passed SettingsProblem(). `viewEngine` is the
  // engine whose result page a person sees on a double-click. Up to
  // `mostInFlight` questions are in flight at once (1 when less is given),
  // and at most `questionsAMinute` go out a minute (0: no limit): the
  // service's plan says how many it takes.
  JsonCountSource(JsonSourceSettings settings, std::string key, std::string viewEngine,
                  int mostInFlight = 1, int questionsAMinute = 0);

  HttpRequest Request(const std::string& name) const override;
  SourceReading Read(const DownloadOutcome& download) const override;
  // A pause whose answer says a quota or credit is used up is final; any
  // other is the service asking to slow down.
  PauseReading ReadPause(const DownloadOutcome& refusal) const override;
  std::string ViewAddress(const std::string& name) const override;
  int MostInFlight() const override { return mostInFlight_; }
  std::string ServiceHost() const override { return AddressHost(settings_.address); }
  int QuestionsAMinute() const override { return questionsAMinute_; }
  std::optional<HttpRequest> AccountRequest() const override;
  AccountFacts ReadAccount(const DownloadOutcome& download) const override;
  std::optional<Price> QuestionPrice() const override { return settings_.price; }

 protected:
  // Puts the key where the settings send it besides the address and body:
  // the key-header, a bearer token or a basic sign-in.
  void AddSignIn(HttpRequest& request) const;
  // `message` with any copy of the key the service quoted left out.
  std::string MaskedWords(std::string message) const;
  // `answer` with any copy of the key the service quoted left out.
  JsonReading Masked(JsonReading answer) const;
  // The reading of an answer already masked.
  SourceReading ReadingOf(const JsonReading& answer) const;

 private:
  // The answer as read, with the key masked wherever the service quoted it.
  JsonReading ReadAnswer(const DownloadOutcome& download) const;

  JsonSourceSettings settings_;
  std::string key_;
  std::string viewEngine_;
  int mostInFlight_;
  int questionsAMinute_;
};
