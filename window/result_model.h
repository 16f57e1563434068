#pragma once

#include <QAbstractListModel>
#include <deque>

#include "window/result_record.h"

// The lines of the result list, in the order they came; ResultOrder shows
// them in the list's own order. Each line is a compact ResultRecord, and the
// text, tooltip and columns a view asks for are made from it when asked.
class ResultModel : public QAbstractListModel {
  Q_OBJECT

 public:
  // What the result columns draw apart, beyond Qt's roles.
  enum Role {
    kCountRole = Qt::UserRole,  // the count as the line shows it ('0007')
    kNameRole,                  // the name
  };

  explicit ResultModel(QObject* parent = nullptr);
  ~ResultModel() override;

  // The lines shown so far: a line added is shown once the event loop
  // comes round again, or at Flush.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  // DisplayRole: the result line; ToolTipRole and AccessibleDescriptionRole
  // (a screen reader reads the latter, not the tooltip): the line's note,
  // none when it has nothing to say.
  QVariant data(const QModelIndex& index, int role) const override;

  // Adds a line, shown with every other line added meanwhile as one
  // insertion: a sorted view over the list then places a whole batch at
  // once rather than each line alone, which for a long list is many times
  // quicker.
  void Add(const LookupResult& result);
  // Shows every line added so far, now.
  void Flush();
  // The line at `row` becomes `result`'s: the same row, so a view keeps it
  // selected or current as it was, and moves it to where it now belongs.
  void Replace(int row, const LookupResult& result);
  void Clear();

  // The line at `row` of this model (the order the lines came in).
  const ResultRecord& Line(int row) const {
    return lines_[static_cast<std::size_t>(row)];
  }
  // The lookup's result of the line at `row`, whole.
  LookupResult Result(int row) const { return Line(row).result(); }

 private:
  // Never moves its lines as it grows: a long run's list reaches its size
  // without holding two copies of it on the way.
  std::deque<ResultRecord> lines_;
  std::size_t shown_ = 0;      // the first lines_ are shown, the rest wait
  bool flushPosted_ = false;  // a Flush waits for the event loop
};
