// Saving bytes to a file the user chooses through the desktop portal's save
// dialog (org.freedesktop.portal.FileChooser.SaveFile), with a safe file
// name proposed and, when the caller gives one, a file-type filter; and the
// portal's folder dialog (OpenFile choosing a directory) for what goes
// into a folder. The dialog is asked on the user-interface thread; the
// waiting and the writing happen on the background runtime.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

namespace kelv::app::attachments {

struct SaveChoice {
  enum class Kind : std::uint8_t { Chosen, Cancelled, Failed };
  Kind kind = Kind::Cancelled;
  std::string path;   // Chosen: a local path
  std::string error;  // Failed
};

// One file-type filter of the dialog: the name it shows and the extensions
// (without the dot) of the files it lists, "ics" for calendar files; and
// the title the dialog is opened with when the file is of that one kind
// (empty: the desktop's own title).
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
  std::string title;
  bool operator==(const FileFilter&) const = default;
};

// Asks where to save, on the user-interface thread; `done` runs there once.
using SaveDialog = std::function<void(const std::string& proposed_name, const std::optional<FileFilter>& filter,
                                      std::function<void(SaveChoice)> done)>;

// Asks for a folder, on the user-interface thread; `done` runs there once,
// with the folder's path when one was chosen.
using FolderDialog = std::function<void(std::function<void(SaveChoice)> done)>;

struct SaveOutcome {
  enum class Kind : std::uint8_t { Saved, Cancelled, Failed };
  Kind kind = Kind::Cancelled;
  std::string path;
  std::string error;
};

// The portal's save dialog on a session bus connection.
class PortalSaveDialog : public QObject {
  Q_OBJECT

 public:
  // `default_title` gives the title of a dialog whose filter brings none,
  // read at each ask so that it follows the window's language; without it
  // the desktop's own title is shown.
  explicit PortalSaveDialog(QDBusConnection bus, std::function<QString()> default_title = {},
                            QObject* parent = nullptr);
  // The filter, when given, is offered alone and chosen.
  void ask(const std::string& proposed_name, const std::optional<FileFilter>& filter,
           std::function<void(SaveChoice)> done);
  // The function form for SaveDialog.
  SaveDialog as_dialog();
  // The portal's folder dialog, under the desktop's own title.
  void ask_folder(std::function<void(SaveChoice)> done);
  FolderDialog as_folder_dialog();

 private:
  // Calls `method` of the portal's file chooser and waits for its answer.
  void request(const QString& method, const QString& title, QVariantMap options, std::function<void(SaveChoice)> done);

  QDBusConnection bus_;
  std::function<QString()> default_title_;
  std::uint64_t counter_ = 0;
};

// The local path of a "file://" URI of the portal's answer; empty when the
// URI is not a local file.
std::string local_path_of_uri(const QString& uri);

// Proposes the safe form of `name`, then writes the bytes to the chosen
// file (created or replaced). A dialog that cannot be shown (no event loop
// any more) counts as cancelled.
boost::asio::awaitable<SaveOutcome> save_bytes_to_file(std::string name, std::vector<std::uint8_t> bytes,
                                                      SaveDialog dialog,
                                                      std::optional<FileFilter> filter = std::nullopt);

// Saves in the background where nobody waits for the outcome (a calendar
// file of an invitation, with the "ics" filter): a failure is logged as
// "enregistrement : " and its text, nothing is shown.
void save_bytes_task(std::string name, std::vector<std::uint8_t> bytes, SaveDialog dialog,
                     std::optional<FileFilter> filter = std::nullopt);

// Writes the bytes to `path`, replacing its content; the error's text.
std::optional<std::string> write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace kelv::app::attachments
