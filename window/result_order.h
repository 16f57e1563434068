#pragma once

#include <QSortFilterProxyModel>

#include "window/result_model.h"

// The result list's order over its lines: fewest results first (see
// result_line.h), kept as lines come and as lines are replaced, so a line
// that arrives during a run, or is asked again, lands in its place. Its rows
// are the list's rows; what is read of a row here is the line shown there.
class ResultOrder : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit ResultOrder(ResultModel& lines, QObject* parent = nullptr);

  ResultModel& lines() const { return lines_; }
  // The row of `lines()` shown at `row` of the list.
  int LinesRow(int row) const { return mapToSource(index(row, 0)).row(); }
  // The line shown at `row` of the list.
  const ResultRecord& Line(int row) const { return lines_.Line(LinesRow(row)); }
  // The lookup's result of the line shown at `row` of the list, whole.
  LookupResult Result(int row) const { return lines_.Result(LinesRow(row)); }

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
  bool filterAcceptsRow(int, const QModelIndex&) const override { return true; }

 private:
  ResultModel& lines_;
};
