#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "lookup/count_source.h"
#include "lookup/json_source.h"

// A name on its way to the service, under a tag of its own that finds its
// task again when the post's answer is lost.
struct TaskToPost {
  std::string name;
  std::string tag;
};

// A task kept while its answer is awaited: the name it asks for, its tag,
// the service's id for it (empty until the post's answer gave one) and when
// it was posted.
struct PendingTask {
  std::string tag;
  std::string name;
  std::string taskId;
  std::chrono::sys_seconds postedAt{};
};

// A new tag: 32 hex digits, the time it was made and a count, then 64 bits
// of the system's randomness: unique among every task any program posts.
std::string NewTaskTag();

// What the answer to a post said of each task.
struct PostReading {
  enum class Kind {
    kRead,     // the service answered; `tasks` says what became of each
    kUnknown,  // no answer that can be read: the tasks may have been taken,
               // and are looked for by their tags among the ready ones
    kRefused,  // the service refused the whole post (a key refused, no
               // money left, a request it cannot take); none was taken
  };
  struct Task {
    std::string tag;
    std::string id;         // the task's id; empty when it was not taken
    AnswerProblem problem;  // why it was not taken
  };
  Kind kind = Kind::kRead;
  std::vector<Task> tasks;  // kRead: one a posted task, in the order posted
  AnswerProblem problem;    // kRefused: why
};

// A finished task, as the ready list names it.
struct ReadyTask {
  std::string id;
  std::string tag;
};

struct ReadyReading {
  bool ok = false;
  std::vector<ReadyTask> tasks;
  AnswerProblem problem;  // !ok: why the list could not be read
};

// What fetching one task gave.
struct FetchReading {
  enum class Kind {
    kAnswer,  // the task's answer: `reading` as a live answer reads
    kNotYet,  // the service still works on it
    kGone,    // the service no longer holds it (expired, not found)
    kRetry,   // no answer this time (a failure, an error page): ask again
  };
  Kind kind = Kind::kAnswer;
  SourceReading reading;
  std::string why;  // kGone: the service's words
};

// A JSON count source whose questions go through a queue. Its live
// settings say how to sign in, how to read a fetched task's answer, its
// account and its price; its queue settings how to post and collect.
class QueuedCountSource : public JsonCountSource {
 public:
  // `settings` must have passed SettingsProblem(), `queue` QueueProblem().
  // Up to `mostInFlight` fetches are in flight at once.
  QueuedCountSource(JsonSourceSettings settings, QueueSettings queue, std::string key,
                    std::string viewEngine, int mostInFlight = 1);

  const QueuedCountSource* Queued() const override { return this; }
  const QueueSettings& queue() const { return queue_; }

  // The request that posts `tasks` (at most queue().postMost of them).
  HttpRequest PostRequest(const std::vector<TaskToPost>& tasks) const;
  HttpRequest ReadyRequest() const;
  HttpRequest FetchRequest(const std::string& id) const;

  // Reads the answer to PostRequest(`tasks`).
  PostReading ReadPost(const DownloadOutcome& download,
                       const std::vector<TaskToPost>& tasks) const;
  ReadyReading ReadReady(const DownloadOutcome& download) const;
  FetchReading ReadFetch(const DownloadOutcome& download) const;

 private:
  JsonSourceSettings live_;
  QueueSettings queue_;
  std::string key_;
};
