#pragma once

#include <QAbstractListModel>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The names of the hidden names list, in order, as one block of UTF-8 text:
// a pasted list of ten thousand names costs about twenty bytes a name here,
// where a list of Qt strings costs nearly ninety.
class NameListModel : public QAbstractListModel {
 public:
  explicit NameListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  void Append(const std::vector<std::string>& names);
  void Clear();
  std::string_view NameAt(std::size_t row) const;

 private:
  std::string text_;               // the names one after the other
  std::vector<std::size_t> ends_;  // where each name ends in text_
};
