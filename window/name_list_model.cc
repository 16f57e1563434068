/*
 * Hands the view its names straight from the shared list, converting one to a QString only when
 * asked for it.
 */
#include "window/name_list_model.h"

int NameListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

QVariant NameListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() ||
      (role != Qt::DisplayRole && role != Qt::EditRole))
    return {};
  const std::string_view name = names_.At(static_cast<std::size_t>(index.row()));
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

void NameListModel::Refresh() {
  // The names have already changed by now; the reset makes views drop what they knew of the rows.
  beginResetModel();
  endResetModel();
}
