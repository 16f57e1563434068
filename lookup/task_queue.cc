#include "lookup/task_queue.h"

#include <array>
#include <cstdio>
#include <random>

#include <nlohmann/json.hpp>

#include "lookup/json_answer.h"
#include "lookup/search_address.h"

namespace {

using nlohmann::json;

// DataForSEO's status codes, as its documentation gives them.
constexpr int kOk = 20000;
constexpr int kTaskCreated = 20100;
constexpr int kTaskNotFound = 40401;
constexpr int kResultsExpired = 40403;  // older than the 30 days results are kept
constexpr int kTaskHanded = 40601;
constexpr int kTaskInQueue = 40602;
constexpr int kPaymentRequired = 40200;
constexpr int kInsufficientFunds = 40210;

// `text` with every `placeholder` replaced by `value` as is; the value is
// never scanned again.
std::string Replaced(std::string_view text, std::string_view placeholder,
                     const std::string& value) {
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t found = text.find(placeholder, at);
    out += text.substr(at, found == std::string_view::npos ? found : found - at);
    if (found == std::string_view::npos) return out;
    out += value;
    at = found + placeholder.size();
  }
}

int StatusOf(const json& entry) {
  const auto code = entry.find("status_code");
  return code != entry.end() && code->is_number_integer() ? code->get<int>() : 0;
}

std::string StringAt(const json& entry, const json::json_pointer& pointer) {
  if (!entry.contains(pointer)) return {};
  const json& value = entry.at(pointer);
  return value.is_string() ? value.get<std::string>() : std::string();
}

// The envelope of an answer, or null when the body is not one.
json Envelope(const std::string& body) {
  if (JsonNestsTooDeeply(body)) return nullptr;
  json parsed = json::parse(body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return nullptr;
  return parsed;
}

}  // namespace

std::optional<SettingProblem> QueueProblem(const QueueSettings& queue,
                                           const std::string& searchAddress) {
  const auto at = [&](const char* word, const std::string& address,
                      const char* what) -> std::optional<SettingProblem> {
    if (auto problem = PlainAddressProblem(address, what))
      return SettingProblem{word, std::move(*problem)};
    if (LoweredAuthority(address) != LoweredAuthority(searchAddress))
      return SettingProblem{word, std::string("The count source's ") + what +
                                      " must be on the same host as its address: the "
                                      "key is sent there too."};
    return std::nullopt;
  };
  if (auto problem = at("post", queue.post, "post address")) return problem;
  if (auto problem = at("ready", queue.ready, "ready address")) return problem;
  if (auto problem = at("get", queue.get, "get address")) return problem;
  if (queue.postTask.find("{query}") == std::string::npos)
    return SettingProblem{"post-task", "The count source's post-task has no {query}."};
  if (queue.postTask.find("{tag}") == std::string::npos)
    return SettingProblem{"post-task",
                          "The count source's post-task has no {tag}, by which a task "
                          "whose answer was lost is found again."};
  if (queue.get.find("{id}") == std::string::npos)
    return SettingProblem{"get", "The count source's get address has no {id}."};
  if (queue.postMost < 1 || queue.postMost > 1000)
    return SettingProblem{"post-most",
                          "The count source's post-most is not a number from 1 to 1000."};
  if (queue.readyPace < 1 || queue.readyPace > 6000)
    return SettingProblem{"ready-pace",
                          "The count source's ready-pace is not a number from 1 to 6000."};
  return std::nullopt;
}

std::string NewTaskTag() {
  // Each sitting seeds its own engine from the system's randomness: two
  // programs posting at once never share a tag.
  static thread_local std::mt19937_64 engine = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  std::array<char, 33> text{};
  std::snprintf(text.data(), text.size(), "%016llx%016llx",
                static_cast<unsigned long long>(engine()),
                static_cast<unsigned long long>(engine()));
  return std::string(text.data(), 32);
}

QueuedCountSource::QueuedCountSource(JsonSourceSettings settings, QueueSettings queue,
                                     std::string key, std::string viewEngine,
                                     int mostInFlight)
    : JsonCountSource(settings, key, std::move(viewEngine), mostInFlight),
      live_(std::move(settings)),
      queue_(std::move(queue)),
      key_(std::move(key)) {}

HttpRequest QueuedCountSource::PostRequest(const std::vector<TaskToPost>& tasks) const {
  HttpRequest request;
  request.url = ExpandTemplate(queue_.post, "", key_, Encoding::kQueryValue);
  request.method = HttpMethod::kPost;
  std::string body = "[";
  for (const TaskToPost& task : tasks) {
    if (body.size() > 1) body += ',';
    // The tag is ours and plain hex; the name goes in as the live body
    // sends it, so that both modes ask the service the same question.
    const std::string withTag =
        Replaced(queue_.postTask, "{tag}", json(task.tag).dump());
    body += ExpandTemplate(withTag, QueryText(live_, task.name), key_,
                           Encoding::kJsonString);
  }
  body += ']';
  request.postBody = std::move(body);
  request.headers.emplace_back("Content-Type", kJsonContent);
  AddSignIn(request);
  return request;
}

HttpRequest QueuedCountSource::ReadyRequest() const {
  HttpRequest request;
  request.url = ExpandTemplate(queue_.ready, "", key_, Encoding::kQueryValue);
  AddSignIn(request);
  return request;
}

HttpRequest QueuedCountSource::FetchRequest(const std::string& id) const {
  HttpRequest request;
  // The id is the service's, and goes in as one encoded path piece: it can
  // never lead the request elsewhere.
  request.url = Replaced(ExpandTemplate(queue_.get, "", key_, Encoding::kQueryValue),
                         "{id}", EncodeQueryValue(id));
  AddSignIn(request);
  return request;
}

PostReading QueuedCountSource::ReadPost(const DownloadOutcome& download,
                                        const std::vector<TaskToPost>& tasks) const {
  PostReading out;
  const auto refused = [&](AnswerProblem problem) {
    out.kind = PostReading::Kind::kRefused;
    out.problem = std::move(problem);
    return out;
  };
  // A connection lost, a time limit, a server error: the post may have been
  // taken before the answer was lost.
  if (!download.ok() && (download.kind != DownloadOutcome::Kind::kHttpStatus ||
                         download.status >= 500)) {
    out.kind = PostReading::Kind::kUnknown;
    out.problem.reason = Describe(download);
    return out;
  }
  const json envelope = Envelope(download.body);
  const int status = envelope.is_object() ? StatusOf(envelope) : 0;
  if (download.status >= 400 || (status != 0 && status != kOk)) {
    // The service's words say what the whole post met: a key refused, no
    // money left, a request it does not take.
    const SourceReading reading =
        ReadingOf(Masked(ReadJsonCount(download.body, "/tasks/0/result/0/none",
                                       download.status, {"/status_message"})));
    AnswerProblem problem = reading.problem;
    if (status == kPaymentRequired || status == kInsufficientFunds)
      problem = DescribeJsonProblem(JsonProblem::kQuotaUsed,
                                    MaskedWords(StringAt(envelope, "/status_message"_json_pointer)));
    if (problem.reason.empty())
      problem = DescribeJsonProblem(JsonProblem::kServiceFailed, {}, download.status);
    return refused(std::move(problem));
  }
  const auto list = envelope.is_object() ? envelope.find("tasks") : json::const_iterator();
  if (!envelope.is_object() || list == envelope.end() || !list->is_array()) {
    // An answer of another shape: nothing says the tasks were not taken.
    out.kind = PostReading::Kind::kUnknown;
    out.problem = DescribeJsonProblem(JsonProblem::kNotJson);
    return out;
  }
  for (std::size_t i = 0; i < list->size(); ++i) {
    const json& entry = (*list)[i];
    if (!entry.is_object()) continue;
    PostReading::Task task;
    task.tag = StringAt(entry, "/data/tag"_json_pointer);
    // A task whose answer does not repeat the tag is taken to be the one
    // posted in its place.
    if (task.tag.empty() && i < tasks.size()) task.tag = tasks[i].tag;
    const int code = StatusOf(entry);
    if (code == kTaskCreated || code == kOk) {
      task.id = StringAt(entry, "/id"_json_pointer);
    } else {
      const std::string words = MaskedWords(StringAt(entry, "/status_message"_json_pointer));
      task.problem = code == kPaymentRequired || code == kInsufficientFunds
                         ? DescribeJsonProblem(JsonProblem::kQuotaUsed, words)
                         : ReadingOf(Masked(ReadJsonCount(entry.dump(), "/none", 200,
                                                          {"/status_message"})))
                               .problem;
      if (task.problem.reason.empty())
        task.problem = DescribeJsonProblem(JsonProblem::kErrorMessage,
                                           "status " + std::to_string(code));
    }
    out.tasks.push_back(std::move(task));
  }
  return out;
}

ReadyReading QueuedCountSource::ReadReady(const DownloadOutcome& download) const {
  ReadyReading out;
  const json envelope = download.ok() ? Envelope(download.body) : json(nullptr);
  if (!download.ok() || !envelope.is_object() || StatusOf(envelope) != kOk) {
    if (!download.ok() && download.kind != DownloadOutcome::Kind::kHttpStatus) {
      out.problem.reason = Describe(download);
    } else {
      out.problem = Read(download).problem;
      if (out.problem.reason.empty())
        out.problem = DescribeJsonProblem(JsonProblem::kNotJson);
    }
    return out;
  }
  out.ok = true;
  const auto tasks = envelope.find("tasks");
  if (tasks == envelope.end() || !tasks->is_array()) return out;
  for (const json& task : *tasks) {
    if (!task.is_object()) continue;
    const auto result = task.find("result");
    if (result == task.end() || !result->is_array()) continue;
    for (const json& ready : *result) {
      if (!ready.is_object()) continue;
      ReadyTask item{StringAt(ready, "/id"_json_pointer), StringAt(ready, "/tag"_json_pointer)};
      if (!item.id.empty()) out.tasks.push_back(std::move(item));
    }
  }
  return out;
}

FetchReading QueuedCountSource::ReadFetch(const DownloadOutcome& download) const {
  FetchReading out;
  if (!download.ok() && (download.kind != DownloadOutcome::Kind::kHttpStatus ||
                         download.status >= 500 || download.status == 429)) {
    out.kind = FetchReading::Kind::kRetry;
    out.why = Describe(download);
    return out;
  }
  const json envelope = Envelope(download.body);
  if (envelope.is_object() && envelope.contains("/tasks/0"_json_pointer)) {
    const json& task = envelope.at("/tasks/0"_json_pointer);
    const int code = task.is_object() ? StatusOf(task) : 0;
    if (code == kTaskHanded || code == kTaskInQueue) {
      out.kind = FetchReading::Kind::kNotYet;
      return out;
    }
    if (code == kTaskNotFound || code == kResultsExpired) {
      out.kind = FetchReading::Kind::kGone;
      out.why = MaskedWords(StringAt(task, "/status_message"_json_pointer));
      if (out.why.empty()) out.why = "Task Not Found.";
      return out;
    }
  }
  out.reading = Read(download);
  return out;
}
