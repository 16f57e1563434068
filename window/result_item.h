#pragma once

#include <QListWidgetItem>

#include "batch/result_line.h"
#include "lookup/lookup_result.h"

// A line of the result list. It holds the lookup's result, which every
// action on the line reads; the text shown is made from it. Kept in the
// result lines' own order (fewest results first, see result_line.h), with
// the reason for a failed count as its tooltip and accessible description.
// The text and the reason are made when the list asks for them, not kept a
// second time as Qt's strings: a run lists thousands of lines.
class ResultItem : public QListWidgetItem {
 public:
  explicit ResultItem(LookupResult result);
  const LookupResult& result() const { return result_; }
  QVariant data(int role) const override;
  bool operator<(const QListWidgetItem& other) const override;

 private:
  // The tooltip: why there is no count, or when a kept count was taken.
  QString Note() const;

  LookupResult result_;
  SortableResultLine line_;
};
