#include "app/result_item.h"

#include "batch/result_order.h"

ResultItem::ResultItem(const std::string& line, const std::string& whyFailed)
    : QListWidgetItem(QString::fromStdString(line)) {
  std::string_view digits;
  numeric_ = CountKey(line, &digits);
  digits_ = digits;
  if (!whyFailed.empty()) setToolTip(QString::fromStdString(whyFailed));
}

bool ResultItem::operator<(const QListWidgetItem& other) const {
  const auto* that = dynamic_cast<const ResultItem*>(&other);
  if (!that) return QListWidgetItem::operator<(other);
  const int byCount = CompareCountKeys(numeric_, digits_, that->numeric_, that->digits_);
  if (byCount != 0) return byCount < 0;
  return QString::compare(text(), other.text(), Qt::CaseSensitive) < 0;
}
