#include "window/result_item.h"

#include <QDateTime>

ResultItem::ResultItem(LookupResult result) : result_(std::move(result)), line_(result_) {}

QString ResultItem::Note() const {
  // A kept count looks like any other; only its note says it was not asked
  // for now, and how to ask again.
  if (result_.kept && result_.askedAt)
    return "counted " +
           QDateTime::fromSecsSinceEpoch(result_.askedAt->time_since_epoch().count())
               .toString("yyyy-MM-dd HH:mm") +
           ", kept (Ctrl+F5 asks again)";
  return QString::fromStdString(Describe(result_.failure));
}

QVariant ResultItem::data(int role) const {
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return QString::fromStdString(line_.line());
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {  // a screen reader reads this, not the tooltip
      QString note = Note();
      return note.isEmpty() ? QVariant() : QVariant(std::move(note));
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
