#include "lookup/task_queue.h"

#include <array>
#include <chrono>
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

// The string member `name` of `entry`; empty when there is none.
std::string StringAt(const json& entry, const char* name) {
  const auto value = entry.find(name);
  return value != entry.end() && value->is_string() ? value->get<std::string>() : std::string();
}

// The service's words as a line a user reads: cleaned and cut as any
// answer's words are.
std::string CleanWords(const std::string& words) {
  return ReadJsonCount(json{{"status_message", words}}.dump(), "/none", 200,
                       {"/status_message"})
      .message;
}

// The envelope of an answer, or null when the body is not one.
json Envelope(const std::string& body) {
  if (JsonNestsTooDeeply(body)) return nullptr;
  json parsed = json::parse(body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return nullptr;
  return parsed;
}

// What a post's answer says, read as it streams by: a post's answer names
// up to a hundred tasks, each echoing all it was posted with, and only a
// few fields of each are wanted. Nothing else is kept.
struct PostAnswer {
  struct Entry {
    bool object = false;
    int code = 0;
    std::string id, tag, message;
  };
  bool object = false;  // the answer is a JSON object
  int code = 0;
  std::string message;
  bool listed = false;  // it has a "tasks" array
  std::vector<Entry> entries;
};

class PostAnswerReader : public nlohmann::json_sax<json> {
 public:
  explicit PostAnswerReader(PostAnswer& answer) : answer_(answer) {}

  bool null() override { return Scalar(); }
  bool boolean(bool) override { return Scalar(); }
  bool number_integer(number_integer_t value) override { return Number(value); }
  bool number_unsigned(number_unsigned_t value) override {
    return Number(static_cast<long long>(std::min<number_unsigned_t>(value, 1u << 30)));
  }
  bool number_float(number_float_t, const string_t&) override { return Scalar(); }
  bool string(string_t& value) override {
    Scalar();
    if (At(1, "status_message")) answer_.message = value;
    if (InEntry(3)) {
      if (Key(2) == "id") answer_.entries.back().id = value;
      if (Key(2) == "status_message") answer_.entries.back().message = value;
    }
    if (InEntry(4) && Key(2) == "data" && Key(3) == "tag") answer_.entries.back().tag = value;
    return true;
  }
  bool binary(binary_t&) override { return Scalar(); }
  bool start_object(std::size_t) override {
    if (levels_.empty()) answer_.object = true;
    if (levels_.size() == 2 && TaskList()) answer_.entries.emplace_back().object = true;
    levels_.push_back({true, {}});
    return true;
  }
  bool key(string_t& name) override {
    levels_.back().key = name;
    return true;
  }
  bool end_object() override {
    levels_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    if (levels_.size() == 2 && TaskList()) answer_.entries.emplace_back();  // not a task
    if (At(1, "tasks")) answer_.listed = true;
    levels_.push_back({false, {}});
    return true;
  }
  bool end_array() override {
    levels_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  struct Level {
    bool object;
    std::string key;
  };
  // The key of the object at `depth` (0: the answer itself).
  const std::string& Key(std::size_t depth) const { return levels_[depth].key; }
  // A value now is the member `name` of the answer's own object.
  bool At(std::size_t depth, const char* name) const {
    return levels_.size() == depth && levels_.front().object && Key(0) == name;
  }
  // Within the "tasks" array, right inside it.
  bool TaskList() const {
    return levels_.size() >= 2 && levels_[0].object && Key(0) == "tasks" && !levels_[1].object;
  }
  // A value now is `depth` levels deep within a task of the list.
  bool InEntry(std::size_t depth) const {
    return levels_.size() == depth && TaskList() && levels_[2].object &&
           !answer_.entries.empty();
  }
  // A value right inside the task list is a task of its own, if no object.
  bool Scalar() {
    if (levels_.size() == 2 && TaskList()) answer_.entries.emplace_back();
    return true;
  }
  bool Number(long long value) {
    Scalar();
    if (At(1, "status_code")) answer_.code = static_cast<int>(value);
    if (InEntry(3) && Key(2) == "status_code") answer_.entries.back().code = static_cast<int>(value);
    return true;
  }

  PostAnswer& answer_;
  std::vector<Level> levels_;
};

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
  static thread_local unsigned sequence = 0;
  // The time first, then a count and the randomness: tags sort in the order
  // they were made, so that the store writes a batch's tasks side by side
  // rather than one to a page all over its file.
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  std::array<char, 33> text{};
  std::snprintf(text.data(), text.size(), "%013llx%03x%016llx",
                static_cast<unsigned long long>(micros) & 0xfffffffffffffULL,
                sequence++ & 0xfffu, static_cast<unsigned long long>(engine()));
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
    // The tag is ours and plain hex, a JSON string as it stands; the name
    // goes in as the live body
    // sends it, so that both modes ask the service the same question.
    const std::string withTag =
        Replaced(queue_.postTask, "{tag}", '"' + task.tag + '"');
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
  PostAnswer answer;
  if (!JsonNestsTooDeeply(download.body)) {
    PostAnswerReader reader(answer);
    if (!json::sax_parse(download.body, &reader)) answer = PostAnswer{};
  }
  const int status = answer.code;
  if (download.status >= 400 || (status != 0 && status != kOk)) {
    // The service's words say what the whole post met: a key refused, no
    // money left, a request it does not take.
    const SourceReading reading =
        ReadingOf(Masked(ReadJsonCount(download.body, "/tasks/0/result/0/none",
                                       download.status, {"/status_message"})));
    AnswerProblem problem = reading.problem;
    if (status == kPaymentRequired || status == kInsufficientFunds)
      problem =
          DescribeJsonProblem(JsonProblem::kQuotaUsed, MaskedWords(CleanWords(answer.message)));
    if (problem.reason.empty())
      problem = DescribeJsonProblem(JsonProblem::kServiceFailed, {}, download.status);
    return refused(std::move(problem));
  }
  if (!answer.object || !answer.listed) {
    // An answer of another shape: nothing says the tasks were not taken.
    out.kind = PostReading::Kind::kUnknown;
    out.problem = DescribeJsonProblem(JsonProblem::kNotJson);
    return out;
  }
  for (std::size_t i = 0; i < answer.entries.size(); ++i) {
    PostAnswer::Entry& entry = answer.entries[i];
    if (!entry.object) continue;
    PostReading::Task task;
    task.tag = std::move(entry.tag);
    // A task whose answer does not repeat the tag is taken to be the one
    // posted in its place.
    if (task.tag.empty() && i < tasks.size()) task.tag = tasks[i].tag;
    const int code = entry.code;
    if (code == kTaskCreated || code == kOk) {
      task.id = std::move(entry.id);
    } else {
      // The service's words, cleaned and judged as any answer's are.
      const std::string words = MaskedWords(CleanWords(entry.message));
      task.problem =
          code == kPaymentRequired || code == kInsufficientFunds
              ? DescribeJsonProblem(JsonProblem::kQuotaUsed, words)
              : ReadingOf(Masked(ReadJsonCount(json{{"status_message", entry.message}}.dump(),
                                               "/none", 200, {"/status_message"})))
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
      ReadyTask item{StringAt(ready, "id"), StringAt(ready, "tag")};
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
      out.why = MaskedWords(CleanWords(StringAt(task, "status_message")));
      if (out.why.empty()) out.why = "Task Not Found.";
      return out;
    }
  }
  out.reading = Read(download);
  return out;
}
