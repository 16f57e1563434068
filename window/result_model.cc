/*
 * Holds the result lines and tells views of them in batches. Add appends to lines_ and queues one
 * Flush for however many lines follow; until it runs, rowCount still gives the old shown_. Flush
 * and Clear change shown_ between the begin and end calls, so views never see a row count they
 * weren't told of.
 */
#include "window/result_model.h"

#include <utility>

ResultModel::ResultModel(QObject* parent) : QAbstractListModel(parent) {}

ResultModel::~ResultModel() = default;

int ResultModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_);
}

QVariant ResultModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index,
                  CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return QVariant();
  const ResultRecord& line = Line(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return QString::fromStdString(line.line());
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {
      QString note = line.Note();
      return note.isEmpty() ? QVariant() : QVariant(std::move(note));
    }
    case kCountRole:
      return QString::fromStdString(PaddedCount(line.countText()));
    case kNameRole:
      return QString::fromStdString(line.name());
    default:
      return QVariant();
  }
}

void ResultModel::Add(const LookupResult& result) {
  lines_.emplace_back(result);
  if (std::exchange(flushPosted_, true)) return;
  QMetaObject::invokeMethod(this, &ResultModel::Flush, Qt::QueuedConnection);
}

void ResultModel::Flush() {
  flushPosted_ = false;
  // Nothing is new if a direct Flush came before the queued one; the range below would then end
  // before it starts.
  if (shown_ == lines_.size()) return;
  // Both ends are inclusive: with 3 shown of 5 held, rows 3 to 4 are inserted.
  beginInsertRows(QModelIndex(), static_cast<int>(shown_),
                  static_cast<int>(lines_.size()) - 1);
  shown_ = lines_.size();
  endInsertRows();
}

void ResultModel::Replace(int row, const LookupResult& result) {
  lines_[static_cast<std::size_t>(row)] = ResultRecord(result);
  const QModelIndex at = index(row);
  emit dataChanged(at, at);
}

void ResultModel::Clear() {
  beginResetModel();
  lines_.clear();
  lines_.shrink_to_fit();
  // flushPosted_ keeps its value, as a Flush still queued will show lines added after this.
  shown_ = 0;
  endResetModel();
}
