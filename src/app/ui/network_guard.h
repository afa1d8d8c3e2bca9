// The QML engine of a window never fetches anything from the network: a
// Text that renders markup after all, or an Image given an outside URL,
// gets a refused reply instead of a request leaving the machine.
#pragma once

#include <QQmlNetworkAccessManagerFactory>

class QQmlEngine;

namespace kelv::app::ui {

class RefusingNetworkFactory : public QQmlNetworkAccessManagerFactory {
 public:
  QNetworkAccessManager* create(QObject* parent) override;
};

// Installs the refusing factory on the engine (the engine keeps it).
void refuse_network(QQmlEngine& engine);

}  // namespace kelv::app::ui
