#pragma once

#include <QListWidgetItem>
#include <string>

// A line of the result list. The list keeps its lines fewest results first:
// by the count as a whole number, lines without a number last, equal counts
// by the line's text in UTF-16 code-unit order. No locale takes part.
class ResultItem : public QListWidgetItem {
 public:
  ResultItem(const std::string& line, const std::string& whyFailed);
  bool operator<(const QListWidgetItem& other) const override;

 private:
  // The count's digits without leading zeros, kept so that sorting a long
  // list compares small strings and never re-parses the lines.
  std::string digits_;
  bool numeric_;
};
