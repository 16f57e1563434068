/*
 * Builds a dialog that lists one name's stored answers, a row each in the order given, with a
 * chart below when at least two of them are plain numbers. One pass over the answers fills the
 * table and gathers the chart's points, so the chart can only be made after it. The widgets are
 * children of the dialog and are deleted with it.
 */
#include "window/count_history_dialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <charconv>
#include <cstdlib>

#include "run/run_plan.h"
#include "window/count_chart.h"

namespace {

// The count or why there is none. A count reads as the chart's figures do,
// grouped, and lines up on its last digit with the others; a reason reads
// from the left.
QTableWidgetItem* CountItem(const StoredAnswer& answer) {
  if (!answer.count)
    return new QTableWidgetItem(QString::fromStdString(Describe(answer.failure)));
  const std::string& text = *answer.count;
  long long number = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars stops at the first character that does not fit and reports a number too large for
  // long long, so "12a" and an overlong count are both shown as they came. It accepts a leading
  // minus, hence the separate test.
  const bool plain = !text.empty() && error == std::errc() &&
                     end == text.data() + text.size() && text.front() != '-';
  auto* item =
      new QTableWidgetItem(QString::fromStdString(plain ? Thousands(number) : text));
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

}  // namespace

CountHistoryDialog::CountHistoryDialog(const std::string& name,
                                       const std::vector<StoredAnswer>& answers,
                                       const std::string& spend, QWidget* parent)
    : QDialog(parent) {
  setObjectName("countHistory");
  setWindowTitle("Count history");
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(this);
  // Keeps a name that happens to contain markup from being rendered as rich text.
  title->setTextFormat(Qt::PlainText);
  title->setText(answers.empty()
                     ? QString::fromStdString("No answers are kept for " + name + ".")
                     : QString::fromStdString(name));
  layout->addWidget(title);
  if (!spend.empty()) {
    auto* spent = new QLabel(QString::fromStdString(spend), this);
    spent->setObjectName("monthSpend");
    spent->setTextFormat(Qt::PlainText);
    layout->addWidget(spent);
  }

  table_ = new QTableWidget(static_cast<int>(answers.size()), 3, this);
  table_->setObjectName("historyTable");
  table_->setHorizontalHeaderLabels({"Asked", "Count or reason", "Source"});
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  std::vector<CountChart::Point> counts;
  for (int row = 0; row < static_cast<int>(answers.size()); ++row) {
    const StoredAnswer& a = answers[static_cast<std::size_t>(row)];
    const QString when =
        QDateTime::fromSecsSinceEpoch(a.askedAt.time_since_epoch().count())
            .toString("yyyy-MM-dd HH:mm");
    table_->setItem(row, 0, new QTableWidgetItem(when));
    table_->setItem(row, 1, CountItem(a));
    // On a team, who asked: the one who bought the count.
    table_->setItem(row, 2,
                    new QTableWidgetItem(QString::fromStdString(
                        a.askedBy.empty() ? a.source.Label()
                                          : a.source.Label() + ", by " + a.askedBy)));
    // Answers with a reason, or with anything but digits in the count, stay in the table but off
    // the chart. strtod also takes counts too long for long long, rounded to a double, so these
    // are plotted although the table shows them ungrouped.
    if (a.count && !a.count->empty() &&
        a.count->find_first_not_of("0123456789") == std::string::npos)
      counts.push_back({a.askedAt, std::strtod(a.count->c_str(), nullptr)});
  }
  table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  table_->resizeColumnsToContents();
  layout->addWidget(table_);
  // The chart paints no line for fewer than two points, so it is left out rather than shown blank.
  if (counts.size() >= 2) {
    chart_ = new CountChart(std::move(counts), this);
    chart_->setObjectName("historyChart");
    layout->addWidget(chart_);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // The Close button has the reject role, so a click on it arrives as rejected, not accepted.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // chart_ is read here even when no chart was made, so it must be null until then.
  resize(460, chart_ ? 420 : 260);
}
