/*
 * Answers the list's requests for text, tooltip and order from the held result, leaving other
 * roles to the base class.
 */
#include "app/result_item.h"

// result_ must be declared before line_, which reads it after the parameter is moved from.
ResultItem::ResultItem(LookupResult result)
    : result_(std::move(result)), line_(ResultLine(result_)) {}

QVariant ResultItem::data(int role) const {
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return QString::fromStdString(line_.line());
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {  // a screen reader reads this, not the tooltip
      const std::string why = Describe(result_.failure);
      // An invalid QVariant leaves the line without a tooltip.
      return why.empty() ? QVariant() : QVariant(QString::fromStdString(why));
    }
    default:
      return QListWidgetItem::data(role);
  }
}

bool ResultItem::operator<(const QListWidgetItem& other) const {
  const auto* that = dynamic_cast<const ResultItem*>(&other);
  if (!that) return QListWidgetItem::operator<(other);
  return line_ < that->line_;
}
