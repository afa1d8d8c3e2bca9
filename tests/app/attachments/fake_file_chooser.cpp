/*
 * Stands in for the desktop portal's file chooser on the bus connection it is given. Both slots
 * record what the caller asked for, then hand over to answer_later, which returns a request path
 * at once and sends the Response signal on that path from the event loop. No dialog opens: the
 * outcome comes from answer_ as it stands during the call, so the event loop must run before a
 * caller hears back.
 */
#include "fake_file_chooser.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QTimer>
#include <QUrl>

namespace kelv::test::attachments {

namespace {

// One (sa(us)) filter read from the bus.
QString read_filter(const QDBusArgument& in) {
  QString name;
  QStringList patterns;
  // Extraction moves a cursor through the argument, so the begin and end calls must mirror the
  // signature exactly.
  in.beginStructure();
  in >> name;
  in.beginArray();
  while (!in.atEnd()) {
    uint kind = 0;
    QString pattern;
    in.beginStructure();
    in >> kind >> pattern;
    in.endStructure();
    // Kind 0 is a glob pattern and stays bare: "PDF" with (0, "*.pdf") and (1, "application/pdf")
    // reads "PDF: *.pdf mime:application/pdf".
    patterns.push_back(kind == 0 ? pattern : QStringLiteral("mime:") + pattern);
  }
  in.endArray();
  in.endStructure();
  return name + QStringLiteral(": ") + patterns.join(QLatin1Char(' '));
}

}  // namespace

FakeFileChooser::FakeFileChooser(QDBusConnection bus) : bus_(std::move(bus)) {
  bus_.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this, QDBusConnection::ExportAllSlots);
  bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
}

QDBusObjectPath FakeFileChooser::SaveFile(const QString& /*parent_window*/, const QString& title,
                                          const QVariantMap& options) {
  proposed_names.push_back(options.value(QStringLiteral("current_name")).toString());
  titles.push_back(title);
  QStringList shown;
  if (options.contains(QStringLiteral("filters"))) {
    const auto in = options.value(QStringLiteral("filters")).value<QDBusArgument>();
    in.beginArray();
    while (!in.atEnd()) shown.push_back(read_filter(in));
    in.endArray();
  }
  // A call without filters still adds an empty string, which keeps the indexes in step with
  // titles.
  filters.push_back(shown.join(QStringLiteral("; ")));
  current_filters.push_back(options.contains(QStringLiteral("current_filter"))
                                ? read_filter(options.value(QStringLiteral("current_filter")).value<QDBusArgument>())
                                : QString());
  return answer_later(options);
}

QDBusObjectPath FakeFileChooser::OpenFile(const QString& /*parent_window*/, const QString& title,
                                          const QVariantMap& options) {
  open_titles.push_back(title);
  open_directory.push_back(options.value(QStringLiteral("directory")).toBool());
  return answer_later(options);
}

QDBusObjectPath FakeFileChooser::answer_later(const QVariantMap& options) {
  // The caller's unique name ":1.42" becomes "1_42", so the caller can work out the path from its
  // own name and token and subscribe beforehand.
  QString sender = message().service();
  sender.remove(0, 1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') +
                       options.value(QStringLiteral("handle_token")).toString();
  // Copied now, so a later change of answer_ leaves this pending reply alone.
  const QString answer = answer_;
  // The portal answers later, once the user chose.
  QTimer::singleShot(0, this, [this, path, answer] {
    QDBusMessage signal =
        QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    QVariantMap results;
    if (!answer.isEmpty()) results.insert(QStringLiteral("uris"), QStringList{QUrl::fromLocalFile(answer).toString()});
    // Code 0 carries the chosen file; 1 means the user cancelled, and the results stay empty.
    signal << static_cast<uint>(answer.isEmpty() ? 1 : 0) << results;
    bus_.send(signal);
  });
  return QDBusObjectPath(path);
}

}  // namespace kelv::test::attachments
