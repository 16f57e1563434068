#pragma once

#include <QWidget>
#include <chrono>
#include <vector>

// A small line chart of one name's kept counts over time, drawn with
// QPainter: time runs left to right from the first count to the last, the
// count bottom to top from the least to the most, each count a dot on the
// line, with the least and most counts and the first and last dates as
// labels.
class CountChart : public QWidget {
 public:
  struct Point {
    std::chrono::sys_seconds at;
    double count = 0;
  };
  // `points` in any order; two or more make a line.
  explicit CountChart(std::vector<Point> points, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {380, 170}; }
  QSize minimumSizeHint() const override { return {200, 110}; }
  const std::vector<Point>& points() const { return points_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<Point> points_;  // oldest first
};
