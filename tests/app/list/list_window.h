// The main window as the list tests use it: one stored account is enough
// for the window to show its list pane.
#pragma once

#include <QQmlComponent>
#include <QQmlEngine>

#include "app/shell/main_window.h"

namespace kelv::app::list {

inline void give_one_account(shell::MainWindow& w) {
  QQmlComponent c(&w.engine());
  c.setData("import QtQml.Models\nListModel { ListElement { n: 0 } }", QUrl(QStringLiteral("qrc:/test/Accounts.qml")));
  QObject* model = c.create();
  model->setParent(w.window());
  w.set_accounts(model);
}

}  // namespace kelv::app::list
