#include "lookup/json_source.h"

#include <algorithm>
#include <string_view>

#include "lookup/search_address.h"

AnswerProblem DescribeJsonProblem(JsonProblem problem, const std::string& message,
                                  long status) {
  AnswerProblem out;
  out.code = static_cast<int>(problem);
  switch (problem) {
    case JsonProblem::kKeyRefused:
      // The service's words tell a wrong password from a blocked account or
      // a missing permission, which call for different fixes.
      out.reason = "the service refused the key";
      if (!message.empty()) out.reason += ": \u201c" + message + "\u201d";
      out.blocksLaterNames = true;
      out.wallWhat = "The count service refused the key";
      out.wallWhat += message.empty() ? "." : ": \u201c" + message + "\u201d";
      out.remedy = WallRemedy::kCheckKey;
      break;
    case JsonProblem::kQuotaUsed:
      out.reason = "the service says the quota is used up";
      if (!message.empty()) out.reason += ": \u201c" + message + "\u201d";
      out.blocksLaterNames = true;
      out.wallWhat = "The count service says the quota is used up";
      out.wallWhat += message.empty() ? "." : ": \u201c" + message + "\u201d";
      out.remedy = WallRemedy::kRenewQuota;
      break;
    case JsonProblem::kErrorMessage:
      out.reason = "the service answered: \u201c" + message + "\u201d";
      break;
    case JsonProblem::kNotJson:
      out.reason = "the service's answer is not JSON";
      break;
    case JsonProblem::kNoCount:
      out.reason = "the answer held no count";
      break;
    case JsonProblem::kServiceFailed:
      // Its error page is no answer to read: a service that keeps failing
      // fails the next name too, and the run stops as it does for an
      // engine that cannot be had.
      out.reason = "the service failed (HTTP " + std::to_string(status) + ")";
      out.blocksLaterNames = true;
      out.wallWhat = "The count service kept failing (HTTP " + std::to_string(status) + ").";
      break;
  }
  return out;
}

JsonCountSource::JsonCountSource(JsonSourceSettings settings, std::string key,
                                 std::string viewEngine, int mostInFlight,
                                 int questionsAMinute)
    : settings_(std::move(settings)),
      key_(std::move(key)),
      viewEngine_(std::move(viewEngine)),
      mostInFlight_(std::max(1, mostInFlight)),
      questionsAMinute_(std::max(0, questionsAMinute)) {}

void JsonCountSource::AddSignIn(HttpRequest& request) const {
  if (!settings_.keyHeader.empty())
    request.headers.emplace_back(settings_.keyHeader, key_);
  switch (settings_.signIn) {
    case SignIn::kBearer:
      request.headers.emplace_back("Authorization", "Bearer " + key_);
      break;
    case SignIn::kBasic:
      request.signIn = BasicSignIn{settings_.login, key_};
      break;
    case SignIn::kNone:
      break;
  }
  // A redirect could carry the key to a host the user never named.
  request.followRedirects = false;
}

HttpRequest JsonCountSource::Request(const std::string& name) const {
  HttpRequest request;
  const std::string query = QueryText(settings_, name);
  request.url = ExpandTemplate(settings_.address, query, key_, Encoding::kQueryValue);
  if (settings_.method == HttpMethod::kPost) {
    request.method = HttpMethod::kPost;
    request.postBody =
        ExpandTemplate(settings_.body, query, key_, BodyEncoding(settings_));
    request.headers.emplace_back("Content-Type", ContentType(settings_));
  }
  AddSignIn(request);
  return request;  // answered in memory: no localFile
}

std::optional<HttpRequest> JsonCountSource::AccountRequest() const {
  if (settings_.account.empty()) return std::nullopt;
  HttpRequest request;
  request.url = ExpandTemplate(settings_.account, "", key_, Encoding::kQueryValue);
  AddSignIn(request);
  return request;
}

std::string JsonCountSource::ViewAddress(const std::string& name) const {
  // The engine's own page for people: never an address that holds the key.
  return SearchAddress(viewEngine_, name);
}

JsonReading JsonCountSource::ReadAnswer(const DownloadOutcome& download) const {
  return Masked(ReadJsonCount(download.body, settings_.countPointer, download.status,
                              settings_.messagePointers, settings_.noResults));
}

AccountFacts JsonCountSource::ReadAccount(const DownloadOutcome& download) const {
  AccountFacts facts;
  if (!download.ok() && download.kind != DownloadOutcome::Kind::kHttpStatus) {
    facts.problem = Describe(download);
    return facts;
  }
  // The account's answer is no search: "no results" signs do not apply.
  const auto read = [&](const std::string& pointer) {
    return ReadJsonCount(download.body, pointer, download.status,
                         settings_.messagePointers);
  };
  const JsonReading left = read(settings_.leftPointer);
  const JsonReading rate = read(settings_.ratePointer);
  if (left.kind == JsonReading::Kind::kCount) facts.searchesLeft = left.count;
  if (rate.kind == JsonReading::Kind::kCount) facts.searchesAnHour = rate.count;
  // Money is no count: a balance has cents. An answer with an error status
  // holds no balance to trust.
  if (!settings_.balancePointer.empty() && download.status < 400)
    facts.balance = ReadJsonNumber(download.body, settings_.balancePointer);
  // The figure the account is read for first says why it gave none, and
  // what every search would meet.
  const JsonReading& said = !settings_.leftPointer.empty()   ? left
                            : !settings_.ratePointer.empty() ? rate
                                                             : read(settings_.balancePointer);
  if (!facts.searchesLeft && !facts.searchesAnHour && !facts.balance)
    facts.problem = ReadingOf(Masked(said)).problem.reason;
  // A refused key, or a used-up quota, is the answer every search would get.
  if (said.kind == JsonReading::Kind::kKeyRefused ||
      said.kind == JsonReading::Kind::kQuotaUsed)
    facts.refusal = ReadingOf(Masked(said)).problem;
  else if (facts.searchesLeft && *facts.searchesLeft == 0)
    facts.refusal = DescribeJsonProblem(JsonProblem::kQuotaUsed, "0 searches left");
  return facts;
}

std::string JsonCountSource::MaskedWords(std::string message) const {
  // A service may quote the key it refused: the key never reaches a
  // tooltip or a message. The search goes on after each stand-in, which may
  // itself hold the key ("key", "e").
  static constexpr std::string_view kStandIn = "[the key]";
  if (!key_.empty())
    for (std::size_t at = 0; (at = message.find(key_, at)) != std::string::npos;
         at += kStandIn.size())
      message.replace(at, key_.size(), kStandIn);
  return message;
}

JsonReading JsonCountSource::Masked(JsonReading answer) const {
  answer.message = MaskedWords(std::move(answer.message));
  return answer;
}

CountSource::PauseReading JsonCountSource::ReadPause(
    const DownloadOutcome& refusal) const {
  PauseReading pause;
  const JsonReading answer = ReadAnswer(refusal);
  if (answer.kind == JsonReading::Kind::kQuotaUsed) {
    pause.final = true;
    pause.problem = DescribeJsonProblem(JsonProblem::kQuotaUsed, answer.message);
    return pause;
  }
  const std::string status = "(HTTP " + std::to_string(refusal.status) + ")";
  pause.problem.reason = "the service asked to slow down " + status;
  pause.problem.wallWhat =
      "The count service kept asking to slow down " + status + ", even after waiting.";
  return pause;
}

SourceReading JsonCountSource::Read(const DownloadOutcome& download) const {
  const JsonReading answer = ReadAnswer(download);
  // A server error whose page is no JSON at all (an HTML error page) is the
  // service failing, not an answer that could not be read.
  if (download.status >= 500 && answer.kind == JsonReading::Kind::kNotJson) {
    SourceReading failed;
    failed.kind = SourceReading::Kind::kProblem;
    failed.problem = DescribeJsonProblem(JsonProblem::kServiceFailed, {}, download.status);
    return failed;
  }
  return ReadingOf(answer);
}

SourceReading JsonCountSource::ReadingOf(const JsonReading& answer) const {
  SourceReading reading;
  reading.kind = SourceReading::Kind::kProblem;
  switch (answer.kind) {
    case JsonReading::Kind::kCount:
      reading.kind = SourceReading::Kind::kCount;
      reading.countText = std::to_string(answer.count);
      return reading;
    case JsonReading::Kind::kKeyRefused:
      reading.problem = DescribeJsonProblem(JsonProblem::kKeyRefused, answer.message);
      break;
    case JsonReading::Kind::kQuotaUsed:
      reading.problem = DescribeJsonProblem(JsonProblem::kQuotaUsed, answer.message);
      break;
    case JsonReading::Kind::kErrorMessage:
      reading.problem = DescribeJsonProblem(JsonProblem::kErrorMessage, answer.message);
      break;
    case JsonReading::Kind::kNotJson:
      reading.problem = DescribeJsonProblem(JsonProblem::kNotJson);
      break;
    case JsonReading::Kind::kNoCount:
      reading.problem = DescribeJsonProblem(JsonProblem::kNoCount);
      break;
  }
  return reading;
}
