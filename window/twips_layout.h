#pragma once

#include <QRect>
#include <QSize>
#include <vector>

class QLabel;
class QPushButton;
class QWidget;

// The window's measures are given in twips, 15 to a pixel at 96 dots per
// inch; this file turns them into pixels and fits the fonts to them.
namespace twips {

constexpr int kPerPixel = 15;
int Px(int twips);
QRect Rect(int left, int top, int width, int height);

constexpr int kClientWidth = 4590;
constexpr int kClientHeight = 2580;
// Outer heights the "?" button toggles between: about the starting height,
// which hides the hint labels, and a taller one that shows them.
constexpr int kShortOuterHeight = 2985;
constexpr int kTallOuterHeight = 4000;

// How much a window of client size `client` (pixels) has beyond its
// described width, and beyond the height at which the hints below the paste
// box show whole; zero each at the described sizes and at both heights of
// the "?" button.
struct Growth {
  int dx = 0;
  int dy = 0;
};
Growth GrowthOf(QSize client);

// The outer height (title bar and borders included, in twips) that the "?"
// button sets, given the one the window has now.
int ToggledOuterHeight(int outerTwips);

// The client height, in pixels, that gives `window` the outer height
// `outerTwips` with its frame as it is now.
int ClientHeightForOuter(const QWidget& window, int outerTwips);

// The measures come from a small, narrow dialog font. Desktop fonts differ
// in width, so `window` takes the largest size (8 to 12 pixels) at which
// every button caption still shows whole, and the labels the largest at
// which their text still fits their boxes.
void FitFonts(QWidget& window, const std::vector<QPushButton*>& buttons,
              const QPushButton* iconButton, const std::vector<QLabel*>& labels);

}  // namespace twips
