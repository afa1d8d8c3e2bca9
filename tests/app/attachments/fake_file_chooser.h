// A stand-in of the desktop portal's file chooser on a private session bus:
// SaveFile records the proposed name and the file-type filters, OpenFile
// whether it was asked for a folder, and both answer on the request object
// with the path the test chose, or as cancelled.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace kelv::test::attachments {

class FakeFileChooser : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")

 public:
  // Registers as org.freedesktop.portal.Desktop on the connection.
  explicit FakeFileChooser(QDBusConnection bus);
  // The next answers: a path to save to, or an empty text for a cancel.
  void answer_with(const QString& path) { answer_ = path; }

  QStringList proposed_names;
  QStringList titles;
  // Per call: each filter as "name: *.a *.b" joined with "; " (empty
  // without filters), and the chosen one in the same form.
  QStringList filters;
  QStringList current_filters;
  // Per OpenFile call: its title and whether it asked for a folder.
  QStringList open_titles;
  QList<bool> open_directory;

 public Q_SLOTS:
  QDBusObjectPath SaveFile(const QString& parent_window, const QString& title, const QVariantMap& options);
  QDBusObjectPath OpenFile(const QString& parent_window, const QString& title, const QVariantMap& options);

 private:
  // Answers the request of `options` later, as the user would.
  QDBusObjectPath answer_later(const QVariantMap& options);

  QDBusConnection bus_;
  QString answer_;
};

}  // namespace kelv::test::attachments
