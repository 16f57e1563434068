#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "results/result_line.h"
#include "lookup/lookup_result.h"

// A line of the result list as the list keeps it. It keeps the lookup's
// result, which every action on the line reads; the text shown is made from
// it. A run lists thousands of lines, so a line weighs what most lines need:
// the text and the note are made when the list asks for them, and what few
// lines have (a failure, a count text that is not the count's own digits) is
// kept apart.
class ResultRecord {
 public:
  explicit ResultRecord(const LookupResult& result);
  ResultRecord(ResultRecord&&) noexcept;
  ResultRecord& operator=(ResultRecord&&) noexcept;
  ~ResultRecord();

  // The lookup's result, as it was handed in.
  LookupResult result() const;
  const std::string& name() const { return name_; }
  // The count as the source gave it, unpadded.
  std::string countText() const;
  bool counted() const { return hasCount_; }
  // The line as the list shows it and copies it ('0007  example.com').
  std::string line() const { return ResultLine(countText(), name_); }
  // The line's tooltip and accessible description: why there is no count,
  // or when a kept count was taken; empty for a line with nothing to say.
  QString Note() const;

  // Whether `a` comes before `b` in the result lines' own order (fewest
  // results first, see result_line.h).
  static bool Before(const ResultRecord& a, const ResultRecord& b);

 private:
  struct Rare;

  std::string name_;
  std::uint64_t count_ = 0;
  std::int64_t askedAt_ = 0;  // seconds since the epoch, in UTC
  std::unique_ptr<const Rare> rare_;  // none for most lines
  ResultLineOrder order_;
  int tries_ = 0;
  bool hasCount_ = false;
  bool hasAskedAt_ = false;
  bool kept_ = false;
};
