#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "window/result_model.h"

// A list's lines are read as its view shows them: through the view's own
// model, row by row in view order.
inline QModelIndex LineAt(const QAbstractItemView* list, int row) {
  return list->model()->index(row, 0);
}
inline int LineCount(const QAbstractItemView* list) { return list->model()->rowCount(); }
inline QString LineText(const QAbstractItemView* list, int row) {
  return LineAt(list, row).data(Qt::DisplayRole).toString();
}
inline QString LineTip(const QAbstractItemView* list, int row) {
  return LineAt(list, row).data(Qt::ToolTipRole).toString();
}
inline QRect LineRect(const QAbstractItemView* list, int row) {
  return list->visualRect(LineAt(list, row));
}
inline void SelectLine(QAbstractItemView* list, int row) {
  list->selectionModel()->select(LineAt(list, row), QItemSelectionModel::Select);
}

// The lines of a list as shown, in list order.
inline std::vector<std::string> Lines(const QAbstractItemView* list) {
  std::vector<std::string> lines;
  for (int i = 0; i < LineCount(list); ++i)
    lines.push_back(LineText(list, i).toStdString());
  return lines;
}

// Whether the view keeps its lines sorted as they come and change.
inline bool SortsItsLines(const QAbstractItemView* list) {
  const auto* order = qobject_cast<const QSortFilterProxyModel*>(list->model());
  return order && order->dynamicSortFilter() && order->sortColumn() == 0;
}

// Adds `result`'s line to the result list `list`, as a run does.
inline void AddLine(const QAbstractItemView* list, const LookupResult& result) {
  const auto* order = qobject_cast<const QSortFilterProxyModel*>(list->model());
  auto* lines = order ? qobject_cast<ResultModel*>(order->sourceModel()) : nullptr;
  ASSERT_NE(lines, nullptr) << "not a list of result lines";
  lines->Add(result);
  lines->Flush();
}

// Answers each message box that opens with the Enter key, as a user would,
// and keeps its text. A box the key could not close is closed anyway, and
// counted as unanswerable.
class MessageCatcher {
 public:
  MessageCatcher() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts_.push_back(box->text().toStdString());
        QTest::keyClick(box, Qt::Key_Enter);
        if (box->isVisible()) {
          ++unanswerable_;
          box->reject();
        }
      }
    });
    timer_.start();
  }
  const std::vector<std::string>& texts() const { return texts_; }
  int unanswerable() const { return unanswerable_; }

 private:
  QTimer timer_;
  std::vector<std::string> texts_;
  int unanswerable_ = 0;
};
