/*
 * Both halves of a paste, the offer and the insertion, pass one test for formats before
 * QPlainTextEdit sees the data.
 */
#include "window/paste_box.h"

#include <QMimeData>

namespace {

bool HoldsData(const QMimeData* source) {
  return source && !source->formats().isEmpty();
}

}  // namespace

bool PasteBox::canInsertFromMimeData(const QMimeData* source) const {
  return HoldsData(source) && QPlainTextEdit::canInsertFromMimeData(source);
}

void PasteBox::insertFromMimeData(const QMimeData* source) {
  if (HoldsData(source)) QPlainTextEdit::insertFromMimeData(source);
}
