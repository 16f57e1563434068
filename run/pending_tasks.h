#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lookup/lookup_result.h"
#include "lookup/task_queue.h"
#include "run/kept_counts.h"

// The tasks of a queued source that wait at the service: written down
// before they are posted, so that a task paid for is never forgotten nor
// posted twice, and ended when its answer is kept. A run knows nothing of
// where they are kept.
class PendingTasks {
 public:
  virtual ~PendingTasks() = default;
  // The tasks of the run's source still waiting, oldest first.
  virtual std::vector<PendingTask> Waiting() = 0;
  // Writes `tasks` down before they are posted; false when they could not
  // be, and must not be posted.
  virtual bool Add(const std::vector<PendingTask>& tasks) = 0;
  // The service's id of each task by its tag, from its post's answer.
  virtual void Posted(const std::vector<std::pair<std::string, std::string>>& ids) = 0;
  // The tasks with `tags` wait no more and have no answer to keep: the
  // service did not take them, or holds them no longer.
  virtual void Drop(const std::vector<std::string>& tags) = 0;
  // Keeps `answer`, the answer of the task tagged `tag`, as KeptCounts
  // keeps an answer, and ends its wait in the same write.
  virtual void Collected(const std::string& tag, const LookupResult& answer) = 0;
  // True when the tasks outlive this program (they are kept in a file).
  virtual bool Lasting() const = 0;
};

// Tasks kept in memory, for a program without a store: they last while it
// runs. Answers are kept in `kept` (none: nowhere).
class MemoryPendingTasks : public PendingTasks {
 public:
  explicit MemoryPendingTasks(KeptCounts* kept = nullptr) : kept_(kept) {}
  std::vector<PendingTask> Waiting() override {
    std::vector<std::pair<std::uint64_t, const PendingTask*>> order;
    order.reserve(tasks_.size());
    for (const auto& [tag, entry] : tasks_) order.emplace_back(entry.first, &entry.second);
    std::sort(order.begin(), order.end());
    std::vector<PendingTask> waiting;
    waiting.reserve(order.size());
    for (const auto& [seq, task] : order) waiting.push_back(*task);
    return waiting;
  }
  bool Add(const std::vector<PendingTask>& tasks) override {
    for (const PendingTask& task : tasks) tasks_[task.tag] = {next_++, task};
    return true;
  }
  void Posted(const std::vector<std::pair<std::string, std::string>>& ids) override {
    for (const auto& [tag, id] : ids)
      if (const auto task = tasks_.find(tag); task != tasks_.end()) task->second.second.taskId = id;
  }
  void Drop(const std::vector<std::string>& tags) override {
    for (const std::string& tag : tags) tasks_.erase(tag);
  }
  void Collected(const std::string& tag, const LookupResult& answer) override {
    if (kept_) kept_->Keep(answer);
    tasks_.erase(tag);
  }
  bool Lasting() const override { return false; }

 private:
  KeptCounts* kept_;
  std::uint64_t next_ = 0;
  // By tag: the order it was added in, and the task.
  std::unordered_map<std::string, std::pair<std::uint64_t, PendingTask>> tasks_;
};
