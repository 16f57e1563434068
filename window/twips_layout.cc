/*
 * Turns twips into whole pixels for placing and resizing the window, and picks font sizes by
 * measuring captions and label texts against their widgets. The widgets need their final sizes
 * before the fonts are fitted, since those sizes are the limits.
 */
#include "window/twips_layout.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <functional>

namespace twips {

namespace {

constexpr int kLargestFontPixels = 12;
constexpr int kSmallestFontPixels = 8;

// Tries 12 pixels down to 9 and stops at the first that fits; 8 is the fallback, returned without
// asking `fits`.
QFont LargestFitting(QFont f, const std::function<bool(const QFontMetrics&)>& fits) {
  for (int px = kLargestFontPixels; px > kSmallestFontPixels; --px) {
    f.setPixelSize(px);
    if (fits(QFontMetrics(f))) return f;
  }
  f.setPixelSize(kSmallestFontPixels);
  return f;
}

}  // namespace

// Rounds to the nearest pixel: 4590 twips give 306, and 100 give 7.
int Px(int twips) { return static_cast<int>(std::lround(twips / double(kPerPixel))); }

QRect Rect(int left, int top, int width, int height) {
  return QRect(Px(left), Px(top), Px(width), Px(height));
}

Growth GrowthOf(QSize client) {
  // The hints end at 3555 twips; a margin below them as wide as the one
  // above the paste box.
  constexpr int kHintsBottom = 3600;
  // A client 320 by 250 pixels grows by 14 and 10, against 306 by 240; smaller ones give zero,
  // never a negative.
  return {std::max(0, client.width() - Px(kClientWidth)),
          std::max(0, client.height() - Px(kHintsBottom))};
}

int ToggledOuterHeight(int outerTwips) {
  // Any height but exactly the short one, such as one the user dragged to, goes to short first.
  return outerTwips != kShortOuterHeight ? kShortOuterHeight : kTallOuterHeight;
}

int ClientHeightForOuter(const QWidget& window, int outerTwips) {
  const int frame = window.frameGeometry().height() - window.height();
  return Px(outerTwips) - frame;
}

void FitFonts(QWidget& window, const std::vector<QPushButton*>& buttons,
              const QPushButton* iconButton, const std::vector<QLabel*>& labels) {
  const QStyle* style = window.style();
  const int buttonMargin = style->pixelMetric(QStyle::PM_ButtonMargin) +
                           2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth);
  window.setFont(LargestFitting(window.font(), [&](const QFontMetrics& fm) {
    for (const QPushButton* b : buttons)
      if (fm.horizontalAdvance(b->text()) + (b == iconButton ? 0 : buttonMargin) >
          b->width())
        return false;
    return true;
  }));
  const QFont labelFont = LargestFitting(window.font(), [&](const QFontMetrics& fm) {
    for (const QLabel* l : labels)
      if (fm.boundingRect(QRect(0, 0, l->width(), 10000),
                          Qt::AlignCenter | Qt::TextWordWrap, l->text())
              .height() > l->height())
        return false;
    return true;
  });
  for (QLabel* l : labels) l->setFont(labelFont);
}

}  // namespace twips
