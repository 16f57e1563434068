#include "window/result_item.h"

ResultItem::ResultItem(LookupResult result) : result_(std::move(result)), line_(result_) {
  setText(QString::fromStdString(line_.line()));
  const std::string why = Describe(result_.failure);
  if (!why.empty()) {
    // A screen reader reads the description, not the tooltip.
    setToolTip(QString::fromStdString(why));
    setData(Qt::AccessibleDescriptionRole, QString::fromStdString(why));
  }
}

bool ResultItem::operator<(const QListWidgetItem& other) const {
  const auto* that = dynamic_cast<const ResultItem*>(&other);
  if (!that) return QListWidgetItem::operator<(other);
  return line_ < that->line_;
}
