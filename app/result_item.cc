#include "app/result_item.h"

ResultItem::ResultItem(const std::string& line, const std::string& whyFailed)
    : QListWidgetItem(QString::fromStdString(line)), line_(line) {
  if (!whyFailed.empty()) setToolTip(QString::fromStdString(whyFailed));
}

bool ResultItem::operator<(const QListWidgetItem& other) const {
  const auto* that = dynamic_cast<const ResultItem*>(&other);
  if (!that) return QListWidgetItem::operator<(other);
  return line_ < that->line_;
}
