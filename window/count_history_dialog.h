#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "store/count_store.h"

class QTableWidget;
class CountChart;

// "Count history…": the answers kept for one name, newest first, one row
// each (when, in local time; the count or why there was none; the source),
// and with two counts or more a small chart of them over time. Below the
// name, `spend`, what the source cost this month, when it is not empty.
class CountHistoryDialog : public QDialog {
 public:
  CountHistoryDialog(const std::string& name, const std::vector<StoredAnswer>& answers,
                     const std::string& spend = {}, QWidget* parent = nullptr);
  QTableWidget* table() const { return table_; }
  CountChart* chart() const { return chart_; }  // none below two counts

 private:
  QTableWidget* table_;
  CountChart* chart_ = nullptr;
};
