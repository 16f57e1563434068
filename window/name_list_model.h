#pragma once

#include <QAbstractListModel>

#include "run/name_list.h"

// The hidden names list shows the names of the window's runs: a view over
// the list the runs read their names into, told when it has grown or been
// emptied.
class NameListModel : public QAbstractListModel {
 public:
  NameListModel(const NameList& names, QObject* parent = nullptr)
      : QAbstractListModel(parent), names_(names) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // The names list changed under the view.
  void Refresh();

 private:
  const NameList& names_;
};
