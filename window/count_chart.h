#pragma once

#include <QString>
#include <QWidget>
#include <chrono>
#include <vector>

// A small line chart of one name's kept counts over time, drawn with
// QPainter: time runs left to right from the first count to the last, the
// count bottom to top from 0 to the most, each count a dot on the line, with
// 0 and the most count and the first and last dates (or times, within one
// day) as labels.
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

  // What the axes say: the counts at the bottom and the top, the times at
  // the left and the right end.
  struct Labels {
    QString bottom, top, first, last;
  };
  Labels labels() const;
  // Where `count` stands on the count axis: 0 at the bottom, 1 at the top.
  double Level(double count) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double Most() const;         // the highest count; 0 with none
  std::vector<Point> points_;  // oldest first
};
