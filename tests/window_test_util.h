#pragma once

#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

// The lines of a list as shown, in list order.
inline std::vector<std::string> Lines(QListWidget* list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list->count(); ++i)
    lines.push_back(list->item(i)->text().toStdString());
  return lines;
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
