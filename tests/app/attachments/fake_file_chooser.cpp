#include "fake_file_chooser.h"

#include <QDBusMessage>
#include <QTimer>
#include <QUrl>

namespace kelv::test::attachments {

FakeFileChooser::FakeFileChooser(QDBusConnection bus) : bus_(std::move(bus)) {
  bus_.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this, QDBusConnection::ExportAllSlots);
  bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

QDBusObjectPath FakeFileChooser::SaveFile(const QString& /*parent_window*/, const QString& /*title*/,
                                          const QVariantMap& options) {
  proposed_names.push_back(options.value(QStringLiteral("current_name")).toString());
  QString sender = message().service();
  sender.remove(0, 1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') +
                       options.value(QStringLiteral("handle_token")).toString();
  const QString answer = answer_;
  // The portal answers later, once the user chose.
  QTimer::singleShot(0, this, [this, path, answer] {
    QDBusMessage signal =
        QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    QVariantMap results;
    if (!answer.isEmpty()) results.insert(QStringLiteral("uris"), QStringList{QUrl::fromLocalFile(answer).toString()});
    signal << static_cast<uint>(answer.isEmpty() ? 1 : 0) << results;
    bus_.send(signal);
  });
  return QDBusObjectPath(path);
}

}  // namespace kelv::test::attachments
