/*
 * Draws a result line that has a name in two columns: the count, right-aligned in a column as wide
 * as the widest count, then the name. Painting and size hints both take that width from
 * CountColumn(), which measures every row once and keeps the result in widest_. Inserted rows can
 * only widen it; removals, resets and changed data drop it, and a changed list font makes it
 * stale, so the next use measures afresh. The list needs its model before this delegate is made,
 * since the constructor connects to that model's signals.
 */
#include "window/result_columns.h"

#include <QApplication>
#include <QListView>
#include <QPainter>
#include <algorithm>

#include "window/result_model.h"

namespace {

QString CountOf(const QModelIndex& index) {
  return index.data(ResultModel::kCountRole).toString();
}

QString NameOf(const QModelIndex& index) {
  return index.data(ResultModel::kNameRole).toString();
}

// The gap between a line's count and its name: the line's two blanks.
constexpr char kGap[] = "  ";

}  // namespace

ResultColumns::ResultColumns(QListView& list) : QStyledItemDelegate(&list), list_(list) {
  // A line that comes may widen the column; one that goes may narrow it,
  // which a new measure of every line tells.
  QAbstractItemModel* model = list_.model();
  connect(model, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { NoteCounts(first, last); });
  connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { widest_.reset(); });
  connect(model, &QAbstractItemModel::modelReset, this, [this] { widest_.reset(); });
  connect(model, &QAbstractItemModel::dataChanged, this, [this] { widest_.reset(); });
  list_.setItemDelegate(this);
}

// A line for which the model gives no name is left to the base delegate, for painting and for
// size.
bool ResultColumns::HasColumns(const QModelIndex& index) {
  return index.data(ResultModel::kNameRole).isValid();
}

// Where the font's digits are equally wide, a count's width depends on its length alone: 120 and
// 987 share entry 3 of digitsWide_, measured once and -1 until then. An empty digitsWide_ turns
// this off, and each text is measured for itself, as is one holding anything but digits.
int ResultColumns::CountWidth(const QString& count, const QFontMetrics& metrics) const {
  const bool digits = !digitsWide_.empty() && std::all_of(count.begin(), count.end(), [](QChar c) {
    return c >= u'0' && c <= u'9';
  });
  if (!digits) return metrics.horizontalAdvance(count);
  const auto length = static_cast<std::size_t>(count.size());
  if (length >= digitsWide_.size()) digitsWide_.resize(length + 1, -1);
  if (digitsWide_[length] < 0) digitsWide_[length] = metrics.horizontalAdvance(count);
  return digitsWide_[length];
}

void ResultColumns::NoteCounts(int first, int last) const {
  if (!widest_ || widestFont_ != list_.font()) return;  // measured whole when needed
  const QFontMetrics metrics(widestFont_);
  const QAbstractItemModel& model = *list_.model();
  for (int row = first; row <= last; ++row)
    widest_ = std::max(*widest_, CountWidth(CountOf(model.index(row, 0)), metrics));
}

int ResultColumns::CountColumn() const {
  if (!widest_ || widestFont_ != list_.font()) {
    widestFont_ = list_.font();
    // The font and a width of 0 must be in place before NoteCounts(), which otherwise returns at
    // once. With no rows it gets the range 0 to -1, and the width stays 0.
    widest_ = 0;
    digitsWide_.clear();
    const QFontMetricsF digit(widestFont_);
    bool oneWidth = true;
    for (char16_t c = u'1'; c <= u'9'; ++c)
      oneWidth = oneWidth && digit.horizontalAdvance(QChar(c)) == digit.horizontalAdvance(u'0');
    // A single unmeasured entry is enough to make the vector non-empty, which switches the
    // per-length widths on.
    if (oneWidth) digitsWide_.assign(1, -1);
    NoteCounts(0, list_.model()->rowCount() - 1);
  }
  return *widest_;
}

ResultColumns::Places ResultColumns::PlacesIn(const QRect& line,
                                              const QModelIndex& index) const {
  if (!HasColumns(index)) return {};
  // The margins the style gives the text of a line.
  const int margin =
      list_.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list_) + 1;
  const QRect text = line.adjusted(margin, 0, -margin, 0);
  const int column = CountColumn();
  const int nameLeft = text.left() + column + list_.fontMetrics().horizontalAdvance(kGap);
  // QRect::right() is the last pixel inside, hence the 1: text from 3 to 102 with the name
  // starting at 51 leaves 52 pixels. A line too narrow for its count leaves the name 0, not a
  // negative width.
  return {QRect(text.left(), text.top(), column, text.height()),
          QRect(nameLeft, text.top(), std::max(0, text.right() + 1 - nameLeft),
                text.height())};
}

int ResultColumns::LineWidth(const QModelIndex& index) const {
  if (!HasColumns(index)) return 0;
  const int margin =
      list_.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list_) + 1;
  const QFontMetrics& metrics = list_.fontMetrics();
  // Adds up the same parts that PlacesIn() lays out; the two must change together, or names are
  // cut short in lines of the hinted width.
  return 2 * margin + CountColumn() + metrics.horizontalAdvance(kGap) +
         metrics.horizontalAdvance(NameOf(index));
}

void ResultColumns::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
  if (!HasColumns(index)) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  // The style draws the line's background, selection and focus; the text
  // is drawn here, in its two columns.
  opt.text.clear();
  const QWidget* widget = opt.widget;
  const QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

  QPalette::ColorGroup group =
      opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
  // An enabled list in a window that is not active takes the inactive colours, so the text suits
  // the selection the style has drawn.
  if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
    group = QPalette::Inactive;
  const Places places = PlacesIn(opt.rect, index);
  painter->save();
  painter->setFont(opt.font);
  painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected
                                               ? QPalette::HighlightedText
                                               : QPalette::Text));
  painter->drawText(places.count, Qt::AlignRight | Qt::AlignVCenter, CountOf(index));
  painter->drawText(
      places.name, Qt::AlignLeft | Qt::AlignVCenter,
      opt.fontMetrics.elidedText(NameOf(index), opt.textElideMode, places.name.width()));
  painter->restore();
}

QSize ResultColumns::sizeHint(const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  const QSize plain = QStyledItemDelegate::sizeHint(option, index);
  if (!HasColumns(index)) return plain;
  return {LineWidth(index), plain.height()};
}
