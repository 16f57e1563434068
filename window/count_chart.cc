/*
 * Draws counts over time as a line with dots and labelled axes. The constructor sorts the points
 * by time, and everything after relies on that: the first and last elements give the ends of the
 * time axis and its labels. Painting measures the label texts first, fits the plot into the room
 * they leave, then places each point by its share of the time span and of the highest count.
 */
#include "window/count_chart.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "run/run_plan.h"

CountChart::CountChart(std::vector<Point> points, QWidget* parent)
    : QWidget(parent), points_(std::move(points)) {
  std::sort(points_.begin(), points_.end(),
            [](const Point& a, const Point& b) { return a.at < b.at; });
  setAccessibleName("Counts over time");
  setMinimumSize(minimumSizeHint());
}

CountChart::Labels CountChart::labels() const {
  Labels labels;
  if (points_.empty()) return labels;
  labels.top = QString::fromStdString(Thousands(static_cast<long long>(Most())));
  labels.bottom = "0";
  // Counts kept within one day would show one date at both ends: they show
  // the times then, to the second within one minute, the first with its date.
  const auto local = [](std::chrono::sys_seconds at) {
    return QDateTime::fromSecsSinceEpoch(at.time_since_epoch().count());
  };
  const QDateTime first = local(points_.front().at);
  const QDateTime last = local(points_.back().at);
  // Days are compared in local time. Counts at 09:05 and 17:30 of one day take the middle branch;
  // 09:05:10 and 09:05:40 take the last.
  if (first.date() != last.date()) {
    labels.first = first.toString("yyyy-MM-dd");
    labels.last = last.toString("yyyy-MM-dd");
  } else if (first.toString("HH:mm") != last.toString("HH:mm")) {
    labels.first = first.toString("yyyy-MM-dd HH:mm");
    labels.last = last.toString("HH:mm");
  } else {
    labels.first = first.toString("yyyy-MM-dd HH:mm:ss");
    labels.last = last.toString("HH:mm:ss");
  }
  return labels;
}

double CountChart::Most() const {
  double most = 0;
  for (const Point& p : points_) most = std::max(most, p.count);
  return most;
}

double CountChart::Level(double count) const {
  // The axis starts at 0: a change reads as large as it is, not stretched
  // to the chart's height.
  const double most = Most();
  // With no points, or only counts of 0, this avoids dividing by 0 and puts the line on the bottom
  // axis. With a most of 200, a count of 50 stands at 0.25.
  return most > 0 ? count / most : 0;
}

void CountChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), palette().base());
  if (points_.size() < 2) return;

  const Labels labels = this->labels();
  const QFontMetrics metrics = fontMetrics();
  const int left = std::max(metrics.horizontalAdvance(labels.top),
                            metrics.horizontalAdvance(labels.bottom)) +
                   10;
  const int line = metrics.height();
  // The top label is centred on the plot's upper edge, so half a line stays free above it. At a
  // height of 170 and a line of 16 the plot starts at 12 and is 128 high, which leaves room for
  // the times below.
  const QRect plot(left, line / 2 + 4, width() - left - 12, height() - 2 * line - 10);
  if (plot.width() < 10 || plot.height() < 10) return;

  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(plot.bottomLeft(), plot.bottomRight());
  painter.drawLine(plot.bottomLeft(), plot.topLeft());
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(QRect(0, plot.top() - line / 2, left - 6, line),
                   Qt::AlignRight | Qt::AlignVCenter, labels.top);
  painter.drawText(QRect(0, plot.bottom() - line / 2, left - 6, line),
                   Qt::AlignRight | Qt::AlignVCenter, labels.bottom);
  const QRect times(plot.left(), plot.bottom() + 4, plot.width(), line);
  painter.drawText(times, Qt::AlignLeft, labels.first);
  painter.drawText(times, Qt::AlignRight, labels.last);

  // All at one time: the line lies in the middle.
  const double time =
      static_cast<double>((points_.back().at - points_.front().at).count());
  const auto place = [&](const Point& p) {
    const double x =
        time > 0 ? static_cast<double>((p.at - points_.front().at).count()) / time : 0.5;
    // Widget coordinates grow downwards, so the level is taken off the bottom edge.
    return QPointF(plot.left() + x * plot.width(),
                   plot.bottom() - Level(p.count) * plot.height());
  };
  QPainterPath path(place(points_.front()));
  for (std::size_t i = 1; i < points_.size(); ++i) path.lineTo(place(points_[i]));
  painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
  painter.drawPath(path);
  // Set only after the path is drawn: drawPath fills with the current brush, and would colour the
  // area between the line and its chord.
  painter.setBrush(palette().color(QPalette::Highlight));
  for (const Point& p : points_) painter.drawEllipse(place(p), 3, 3);
}
