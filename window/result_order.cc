#include "window/result_order.h"

ResultOrder::ResultOrder(ResultModel& lines, QObject* parent)
    : QSortFilterProxyModel(parent), lines_(lines) {
  setSourceModel(&lines_);
  // Sorted as lines come and change, not only when asked to sort.
  setDynamicSortFilter(true);
  sort(0);
}

bool ResultOrder::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  // Read from the records themselves: a long list is compared often, and
  // a line's text made only to compare it would cost more than the order.
  return ResultRecord::Before(lines_.Line(left.row()), lines_.Line(right.row()));
}
