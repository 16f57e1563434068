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

void CountChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), palette().base());
  if (points_.size() < 2) return;

  const auto [least, most] = std::minmax_element(
      points_.begin(), points_.end(),
      [](const Point& a, const Point& b) { return a.count < b.count; });
  const QString top =
      QString::fromStdString(Thousands(static_cast<long long>(most->count)));
  const QString bottom =
      QString::fromStdString(Thousands(static_cast<long long>(least->count)));
  const QFontMetrics metrics = fontMetrics();
  const int left =
      std::max(metrics.horizontalAdvance(top), metrics.horizontalAdvance(bottom)) + 10;
  const int line = metrics.height();
  const QRect plot(left, line / 2 + 4, width() - left - 12, height() - 2 * line - 10);
  if (plot.width() < 10 || plot.height() < 10) return;

  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(plot.bottomLeft(), plot.bottomRight());
  painter.drawLine(plot.bottomLeft(), plot.topLeft());
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(QRect(0, plot.top() - line / 2, left - 6, line),
                   Qt::AlignRight | Qt::AlignVCenter, top);
  painter.drawText(QRect(0, plot.bottom() - line / 2, left - 6, line),
                   Qt::AlignRight | Qt::AlignVCenter, bottom);
  const auto date = [](std::chrono::sys_seconds at) {
    return QDateTime::fromSecsSinceEpoch(at.time_since_epoch().count())
        .toString("yyyy-MM-dd");
  };
  const QRect dates(plot.left(), plot.bottom() + 4, plot.width(), line);
  painter.drawText(dates, Qt::AlignLeft, date(points_.front().at));
  painter.drawText(dates, Qt::AlignRight, date(points_.back().at));

  // All counts alike, or all at one time: the line lies in the middle.
  const double span = most->count - least->count;
  const double time =
      static_cast<double>((points_.back().at - points_.front().at).count());
  const auto place = [&](const Point& p) {
    const double x =
        time > 0 ? static_cast<double>((p.at - points_.front().at).count()) / time : 0.5;
    const double y = span > 0 ? (p.count - least->count) / span : 0.5;
    return QPointF(plot.left() + x * plot.width(), plot.bottom() - y * plot.height());
  };
  QPainterPath path(place(points_.front()));
  for (std::size_t i = 1; i < points_.size(); ++i) path.lineTo(place(points_[i]));
  painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
  painter.drawPath(path);
  painter.setBrush(palette().color(QPalette::Highlight));
  for (const Point& p : points_) painter.drawEllipse(place(p), 3, 3);
}
