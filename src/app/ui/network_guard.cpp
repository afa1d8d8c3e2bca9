/*
 * Gives a QML engine a network manager whose every request ends in an access-denied reply. The
 * engine asks the factory for a manager, and the manager's createRequest builds the reply without
 * calling the base class, which would start the transfer.
 */
#include "app/ui/network_guard.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QTimer>

namespace kelv::app::ui {

namespace {

class RefusedReply : public QNetworkReply {
 public:
  RefusedReply(const QNetworkRequest& request, QNetworkAccessManager::Operation op, QObject* parent)
      : QNetworkReply(parent) {
    setRequest(request);
    setUrl(request.url());
    setOperation(op);
    setError(QNetworkReply::ContentAccessDenied, QStringLiteral("network access is refused"));
    open(QIODevice::ReadOnly);
    setFinished(true);
    // The signals wait for the next event loop turn, so the caller can connect to the reply first.
    // With this as context, deleting the reply earlier cancels them.
    QTimer::singleShot(0, this, [this] {
      Q_EMIT errorOccurred(QNetworkReply::ContentAccessDenied);
      Q_EMIT finished();
    });
  }
  void abort() override {}
  qint64 bytesAvailable() const override { return 0; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
};

class RefusingManager : public QNetworkAccessManager {
 public:
  using QNetworkAccessManager::QNetworkAccessManager;

 protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice*) override {
    return new RefusedReply(request, op, this);
  }
};

}  // namespace

QNetworkAccessManager* RefusingNetworkFactory::create(QObject* parent) { return new RefusingManager(parent); }

void refuse_network(QQmlEngine& engine) {
  // The engine does not own its factory, so the factory must outlive it.
  static RefusingNetworkFactory factory;  // stateless, shared by every engine
  engine.setNetworkAccessManagerFactory(&factory);
}

}  // namespace kelv::app::ui
