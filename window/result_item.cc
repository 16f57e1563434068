#include "window/result_item.h"

#include <QDateTime>

ResultItem::ResultItem(LookupResult result) : result_(std::move(result)), line_(result_) {
  setText(QString::fromStdString(line_.line()));
  QString why = QString::fromStdString(Describe(result_.failure));
  // A kept count looks like any other; only its note says it was not asked
  // for now, and how to ask again.
  if (result_.kept && result_.askedAt)
    why = "counted " +
          QDateTime::fromSecsSinceEpoch(result_.askedAt->time_since_epoch().count())
              .toString("yyyy-MM-dd HH:mm") +
          ", kept (Ctrl+F5 asks again)";
  if (!why.isEmpty()) {
    // A screen reader reads the description, not the tooltip.
    setToolTip(why);
    setData(Qt::AccessibleDescriptionRole, why);
  }
}

bool ResultItem::operator<(const QListWidgetItem& other) const {
  const auto* that = dynamic_cast<const ResultItem*>(&other);
  if (!that) return QListWidgetItem::operator<(other);
  return line_ < that->line_;
}
