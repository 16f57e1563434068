// Reads arbitrary answers of a queued service to a post, a ready list and a
// fetch: the first byte picks the HTTP status, the rest is the body.
// Whatever comes, nothing crashes, a ready task has an id, and the key
// never shows in the words a user reads.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lookup/task_queue.h"

namespace {

constexpr char kKey[] = "fuzz-key-1234";

const QueuedCountSource& Source() {
  static const QueuedCountSource source = [] {
    JsonSourceSettings json;
    json.address = "https://api.example/v3/task_post";
    json.method = HttpMethod::kPost;
    json.signIn = SignIn::kBasic;
    json.login = "me";
    json.countPointer = "/tasks/0/result/0/se_results_count";
    json.messagePointers = {"/tasks/0/status_message", "/status_message"};
    json.noResults.pointer = "/tasks/0/status_code";
    json.noResults.value = "40102";
    QueueSettings queue;
    queue.post = "https://api.example/v3/task_post";
    queue.postTask = R"({"keyword":{query},"tag":{tag}})";
    queue.ready = "https://api.example/v3/tasks_ready";
    queue.get = "https://api.example/v3/task_get/{id}";
    json.queue = queue;
    return QueuedCountSource(json, queue, kKey, "https://www.example/search");
  }();
  return source;
}

void NoKey(const std::string& words) {
  if (words.find(kKey) != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr long kStatuses[] = {200, 200, 200, 401, 402, 404, 429, 500};
  DownloadOutcome download;
  download.status = kStatuses[data[0] % std::size(kStatuses)];
  download.kind = download.status < 400 ? DownloadOutcome::Kind::kOk
                                        : DownloadOutcome::Kind::kHttpStatus;
  download.body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<TaskToPost> posted = {{"a.example", "00ff"}, {"b.example", "11ee"}};
  const PostReading post = Source().ReadPost(download, posted);
  NoKey(post.problem.reason);
  for (const PostReading::Task& task : post.tasks) NoKey(task.problem.reason);
  const ReadyReading ready = Source().ReadReady(download);
  for (const ReadyTask& task : ready.tasks)
    if (task.id.empty()) std::abort();
  const FetchReading fetched = Source().ReadFetch(download);
  NoKey(fetched.why);
  NoKey(fetched.reading.problem.reason);
  return 0;
}
