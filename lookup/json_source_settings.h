#pragma once

#include "web/loopback_address.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/http_request.h"

// How a request signs in with the key, besides the address and key-header.
enum class SignIn {
  kNone,
  kBasic,   // HTTP basic: the login as the user, the key as the password
  kBearer,  // "Authorization: Bearer <key>"
};

// The content types a POST body can be written in.
inline constexpr char kJsonContent[] = "application/json";
inline constexpr char kFormContent[] = "application/x-www-form-urlencoded";

#include "lookup/json_answer.h"
#include "lookup/price.h"

// How a queued service takes its questions: posted in batches as tasks,
// listed once finished, and each finished task fetched by its id. A queued
// question costs a fraction of a live one, and its answer comes minutes
// later, so a task may outlive the window that posted it.
//
// The answers are read in the task shape DataForSEO's v3 API documents:
// every answer is an envelope whose "tasks" array holds one entry per task,
// with "id", "status_code" and "status_message"; a posted task's entry
// holds the tag it was posted with at /data/tag; a ready list's entries hold
// the finished tasks in "result", each with "id" and "tag". A fetched task
// is read by the source's own count and "no results" settings, as a live
// answer is.
struct QueueSettings {
  // Takes a batch of tasks (POST, signed in as the searches are). "{key}"
  // stands for the key.
  std::string post;
  // One task of the batch, as JSON: "{query}" stands for the quoted name
  // and "{tag}" for the task's own tag, each written as a JSON string. The
  // body is a JSON array of them.
  std::string postTask;
  // The most tasks one post takes.
  int postMost = 100;
  // Lists the finished tasks not fetched yet (GET).
  std::string ready;
  // Fetches one task's answer (GET): "{id}" stands for its id.
  std::string get;
  // The most ready lists asked for a minute.
  int readyPace = 20;

  bool operator==(const QueueSettings&) const = default;
};

// A web API that answers a search with JSON holding the engine's estimated
// result count, asked with a key of the user's own.
struct JsonSourceSettings {
  // The request address: "{query}" stands for the quoted name, "{key}" for
  // the key (see ExpandAddress).
  std::string address;
  // An RFC 6901 JSON Pointer to the count, such as
  // "/search_information/total_results".
  std::string countPointer;
  // When set, the key goes in this request header instead of the address.
  std::string keyHeader;
  // How the service says it found nothing: a count of 0, not a failure
  // (settings-file words no-results and empty).
  NoResultsSigns noResults;

  HttpMethod method = HttpMethod::kGet;
  // What a POST sends, with the same placeholders as the address, each
  // value written for `contentType` (see ExpandTemplate).
  std::string body;
  // kJsonContent or kFormContent; empty: kJsonContent.
  std::string contentType;
  SignIn signIn = SignIn::kNone;
  std::string login;  // the user of a basic sign-in; not a secret
  // The service decodes %XX and '+' in the name it is sent, so the name's
  // '%' and '+' go to it percent-encoded, before any other encoding.
  bool servicePercentDecodes = false;
  // Where an answer without a count says why: the first of these JSON
  // Pointers that holds a string is quoted.
  std::vector<std::string> messagePointers = DefaultMessagePointers();

  // The service's account, asked before anything is spent: a GET of this
  // address ("{key}" stands for the key), signed in as the searches are;
  // empty: none. `leftPointer` points to the searches left, `ratePointer` to
  // the most searches an hour, `balancePointer` to the money left on it (a
  // number, in the currency of `price`); any may be empty.
  std::string account;
  std::string leftPointer;
  std::string ratePointer;
  std::string balancePointer;

  // What the service charges for a question, as the user has it; none: not
  // known, and nothing is said of money.
  std::optional<Price> price;

  // A service whose questions are posted as tasks and collected later:
  // how (settings-file kind "queued"); none for a service asked live.
  std::optional<QueueSettings> queue;

  static std::vector<std::string> DefaultMessagePointers() {
    return {"/error", "/message"};
  }
  bool operator==(const JsonSourceSettings&) const = default;
};

// The settings-file words: GET and POST (any case); none, basic and bearer;
// the message pointers joined by commas. Nothing for a word that names none.
std::string MethodWord(HttpMethod method);
std::optional<HttpMethod> MethodNamed(std::string_view word);
std::string SignInWord(SignIn signIn);
std::optional<SignIn> SignInNamed(std::string_view word);
std::string JoinPointers(const std::vector<std::string>& pointers);
// Split at commas, each part trimmed of blanks; empty parts are left out.
std::vector<std::string> SplitPointers(std::string_view text);

// How an inserted value is written where it goes.
enum class Encoding {
  kQueryValue,  // percent-encoded (EncodeQueryValue): addresses and forms
  kJsonString,  // a JSON string literal, quotes included (RFC 8259)
};

// `text` with every "{query}" replaced by `query` and every "{key}" by
// `key`, both written as `encoding` says. Other text passes unchanged, and
// an inserted value is never scanned for placeholders again, so a name
// holding "{key}" cannot pull the key into the query.
std::string ExpandTemplate(std::string_view text, const std::string& query,
                           const std::string& key, Encoding encoding);

// `address` with every "{query}" replaced by the name wrapped in double quotes
// (so the engine counts the exact phrase) and every "{key}" by the key, both
// encoded by EncodeQueryValue; see ExpandTemplate.
std::string ExpandAddress(const std::string& address, const std::string& name,
                          const std::string& key);

// What "{query}" stands for with `settings`: the name wrapped in double
// quotes, its '%' and '+' percent-encoded when the service decodes them.
std::string QueryText(const JsonSourceSettings& settings, const std::string& name);

// How the body's values are written: a JSON string for kJsonContent.
Encoding BodyEncoding(const JsonSourceSettings& settings);
// The content type a POST is sent with.
std::string ContentType(const JsonSourceSettings& settings);

// Nothing when the settings can be used; otherwise one sentence for the user
// naming the setting at fault by its settings-file word (address, count,
// key-header, empty, body, content-type, login, message, account, left,
// rate, balance). The address, and the account's, must be https://, or
// http:// to this computer (see IsLoopbackAddress), since they carry the
// key; the account must be on the address's host, the only one the key is
// for.
std::optional<std::string> SettingsProblem(const JsonSourceSettings& settings);

// What an address that carries the key must be (`what` names the setting
// in the sentence: "address", "account address"): a plain https:// address
// with a host, or http:// to this computer. One sentence when it is not.
std::optional<std::string> PlainAddressProblem(const std::string& address,
                                               const std::string& what);
// The host and port `address` names, lowered, as two addresses on the same
// host compare.
std::string LoweredAuthority(const std::string& address);

// A setting found unusable: its settings-file word, and the sentence that
// says why.
struct SettingProblem {
  std::string setting;
  std::string sentence;
};

// As SettingsProblem, with the setting at fault named apart.
std::optional<SettingProblem> FirstSettingProblem(const JsonSourceSettings& settings);

// The settings-file form of the `empty` sign, "pointer=value", and back: the
// pointer ends at the first '='. Nothing when `text` has no '='.
std::string EmptySignText(const NoResultsSigns& signs);
std::optional<NoResultsSigns> EmptySignFrom(const std::string& text);

// The host `address` names, lowered, without user information or port
// ("https://User@SerpApi.com:443/search" -> "serpapi.com"; "[::1]" stays
// bracketed); empty when it names none. A key belongs to the host it was
// entered for.
std::string AddressHost(const std::string& address);

// One setting-file word of a queue that cannot be used, with the sentence
// that says why (post, post-task, post-most, ready, get, ready-pace); none
// when all can be. The addresses carry the sign-in, so they are https://
// (or http:// to this computer) on the search address's host.
std::optional<SettingProblem> QueueProblem(const QueueSettings& queue,
                                           const std::string& searchAddress);
