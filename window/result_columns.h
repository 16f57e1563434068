#pragma once

#include <QFont>
#include <QStyledItemDelegate>
#include <optional>

class QListWidget;
class ResultItem;

// Draws each line of the result list as a table row: the count right-aligned
// in a column as wide as the widest count in the list, the two blanks of a
// result line, and the name, so that '4340000000  coffee.com' and
// '0042  b.com' line up. Only the drawing changes: each line's text, which
// copying, saving, screen readers and tooltips read, stays the whole result
// line.
class ResultColumns : public QStyledItemDelegate {
 public:
  // Draws the lines of `list`, whose items are ResultItems, as its delegate
  // from now on.
  explicit ResultColumns(QListWidget& list);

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
  const ResultItem* ItemAt(const QModelIndex& index) const;
  // The count column's width in pixels for the list's font now.
  int CountColumn() const;
  void NoteCounts(int first, int last) const;

  QListWidget& list_;
  // The widest count's width in `widestFont_`; none until measured again.
  mutable std::optional<int> widest_;
  mutable QFont widestFont_;
};
