#pragma once

#include <QFont>
#include <QStyledItemDelegate>
#include <optional>
#include <vector>

class QListView;

// Draws each line of the result list as a table row: the count right-aligned
// in a column as wide as the widest count in the list, the two blanks of a
// result line, and the name, so that '4340000000  coffee.com' and
// '0042  b.com' line up. Only the drawing changes: each line's text, which
// copying, saving, screen readers and tooltips read, stays the whole result
// line.
class ResultColumns : public QStyledItemDelegate {
 public:
  // Draws the lines of `list`, whose model gives ResultModel's count and
  // name roles, as its delegate from now on.
  explicit ResultColumns(QListView& list);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

  // Where the count and the name of the line at `index` go within `line`,
  // the line's rectangle in the list.
  struct Places {
    QRect count;
    QRect name;
  };
  Places PlacesIn(const QRect& line, const QModelIndex& index) const;
  // How wide the line at `index` is drawn whole, margins included.
  int LineWidth(const QModelIndex& index) const;

 private:
  // Whether the line at `index` has a count and a name to draw apart.
  static bool HasColumns(const QModelIndex& index);
  // The count column's width in pixels for the list's font now.
  int CountColumn() const;
  void NoteCounts(int first, int last) const;

  QListView& list_;
  // The widest count's width in `widestFont_`; none until measured again.
  mutable std::optional<int> widest_;
  mutable QFont widestFont_;
  // Most fonts draw every digit one width, and a count is digits: its width
  // then hangs on its length alone, measured once a length. Index: the
  // length; -1 not measured yet. Empty when the font's digits differ.
  mutable std::vector<int> digitsWide_;
  // The width of `count` in widestFont_, measured by `metrics` (of it).
  int CountWidth(const QString& count, const QFontMetrics& metrics) const;
};
