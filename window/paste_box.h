#pragma once

#include <QPlainTextEdit>

// The box the list is pasted into: a plain text box that takes a paste only
// when the clipboard holds something. On X11 a clipboard whose owner has gone
// (the program the text was copied from has closed, and no clipboard manager
// kept it) hands Qt 6.4's text box data with no formats at all, and its paste
// crashes on that empty list. Every way in ends
// here: Ctrl+V and Shift+Insert, the middle button, the menu's Paste (shown
// disabled then) and a drop.
class PasteBox : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
};
