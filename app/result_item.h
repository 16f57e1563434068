#pragma once

#include <QListWidgetItem>
#include <string>

#include "batch/result_line.h"

// A line of the result list, kept in the result lines' own order (fewest
// results first, see result_line.h), with the reason for a failed count as
// its tooltip.
class ResultItem : public QListWidgetItem {
 public:
  ResultItem(const std::string& line, const std::string& whyFailed);
  bool operator<(const QListWidgetItem& other) const override;

 private:
  SortableResultLine line_;
};
