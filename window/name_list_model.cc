#include "window/name_list_model.h"

int NameListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(ends_.size());
}

QVariant NameListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() ||
      (role != Qt::DisplayRole && role != Qt::EditRole))
    return {};
  const std::string_view name = NameAt(static_cast<std::size_t>(index.row()));
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

void NameListModel::Append(const std::vector<std::string>& names) {
  if (names.empty()) return;
  const int first = rowCount();
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(names.size()) - 1);
  ends_.reserve(ends_.size() + names.size());
  for (const std::string& name : names) {
    text_ += name;
    ends_.push_back(text_.size());
  }
  endInsertRows();
}

void NameListModel::Clear() {
  beginResetModel();
  std::string().swap(text_);
  std::vector<std::size_t>().swap(ends_);
  endResetModel();
}

std::string_view NameListModel::NameAt(std::size_t row) const {
  const std::size_t begin = row == 0 ? 0 : ends_.at(row - 1);
  return std::string_view(text_).substr(begin, ends_.at(row) - begin);
}
