/*
 * Asks the desktop portal over D-Bus where to save, then writes the bytes there. A portal call is
 * answered twice: its reply only reports whether the request was accepted, and the user's choice
 * comes later as a Response signal, so a small self-deleting object listens for each request.
 * save_bytes_to_file links the two threads: it posts the dialog to the interface thread, waits for
 * the answer through a promise and future on the blocking pool, and writes once a path was chosen.
 * save_bytes_task runs the same path detached.
 */
#include "app/attachments/file_saving.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>

#include "app/helpers/file_names.h"
#include "app/runtime/ui_post.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::attachments {
namespace portal {

// The dialog's filter as the portal reads it: (name, [(kind, pattern)]),
// kind 0 being a glob pattern.
struct FilterPattern {
  // The streaming operators send the fields in this order, as the D-Bus structure (us); an
  // enclosing filter becomes (sa(us)). Changing a field's type or place changes the signature the
  // portal checks.
  uint kind = 0;
  QString pattern;
};
struct Filter {
  QString name;
  QList<FilterPattern> patterns;
};
using Filters = QList<Filter>;

QDBusArgument& operator<<(QDBusArgument& out, const FilterPattern& p) {
  out.beginStructure();
  out << p.kind << p.pattern;
  out.endStructure();
  return out;
}
// Must read the fields in the order the writing operator sends them; registering the type with Qt
// D-Bus needs both directions.
const QDBusArgument& operator>>(const QDBusArgument& in, FilterPattern& p) {
  in.beginStructure();
  in >> p.kind >> p.pattern;
  in.endStructure();
  return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const Filter& f) {
  out.beginStructure();
  out << f.name << f.patterns;
  out.endStructure();
  return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, Filter& f) {
  in.beginStructure();
  in >> f.name >> f.patterns;
  in.endStructure();
  return in;
}

}  // namespace portal
}  // namespace kelv::app::attachments

// The macro specialises a Qt template and has to stand at global scope, which is why the namespace
// closes and opens again around it. QVariant::fromValue on a filter depends on it.
Q_DECLARE_METATYPE(kelv::app::attachments::portal::FilterPattern)
Q_DECLARE_METATYPE(kelv::app::attachments::portal::Filter)

namespace kelv::app::attachments {

namespace {

// Has to run before a filter is sent, since Qt D-Bus cannot marshal a custom type inside a variant
// until it is registered. The lists are registered as well as their elements.
void register_filter_types() {
  static std::once_flag once;
  std::call_once(once, [] {
    qDBusRegisterMetaType<portal::FilterPattern>();
    qDBusRegisterMetaType<QList<portal::FilterPattern>>();
    qDBusRegisterMetaType<portal::Filter>();
    qDBusRegisterMetaType<portal::Filters>();
  });
}

portal::Filter portal_filter(const FileFilter& filter) {
  portal::Filter f;
  f.name = QString::fromStdString(filter.name);
  // The extension comes without its dot: "ics" becomes the glob "*.ics".
  for (const auto& ext : filter.extensions) f.patterns.push_back({0, QStringLiteral("*.") + QString::fromStdString(ext)});
  return f;
}

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Waits for the Response signal of one request object, then goes.
class PendingRequest : public QObject {
  Q_OBJECT

 public:
  // Subscribes on construction, so it must be created before the call is sent. It has no parent:
  // finish is what frees it.
  PendingRequest(QDBusConnection bus, QString path, std::function<void(SaveChoice)> done)
      : bus_(std::move(bus)), path_(std::move(path)), done_(std::move(done)) {
    bus_.connect(QString(), path_, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), this,
                 SLOT(response(uint, QVariantMap)));
  }
  // Both the error reply and the Response signal end here. The first one wins; a later one finds
  // the callback empty and returns.
  void finish(SaveChoice choice) {
    if (!done_) return;
    auto done = std::move(done_);
    // A moved-from std::function is in an unspecified state, so it is emptied explicitly before
    // the callback runs, which keeps the test above reliable even if finish is entered again.
    done_ = nullptr;
    bus_.disconnect(QString(), path_, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                    this, SLOT(response(uint, QVariantMap)));
    done(std::move(choice));
    // Deferred because finish runs inside this object's own slot or a handler of its child
    // watcher; the watcher goes with it.
    deleteLater();
  }

 public Q_SLOTS:
  void response(uint code, const QVariantMap& results) {
    // Zero means the user confirmed; any other code, whether a dismissal or another ending, is
    // reported as cancelled.
    if (code != 0) {
      finish({SaveChoice::Kind::Cancelled, {}, {}});
      return;
    }
    const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
    const std::string path = uris.isEmpty() ? std::string() : local_path_of_uri(uris.front());
    // A choice that is not a local file counts as cancelled.
    if (path.empty()) finish({SaveChoice::Kind::Cancelled, {}, {}});
    else finish({SaveChoice::Kind::Chosen, path, {}});
  }

 private:
  QDBusConnection bus_;
  QString path_;
  std::function<void(SaveChoice)> done_;
};

}  // namespace

std::string local_path_of_uri(const QString& uri) {
  const QUrl url(uri);
  if (!url.isValid() || !url.isLocalFile()) return {};
  return url.toLocalFile().toStdString();
}

PortalSaveDialog::PortalSaveDialog(QDBusConnection bus, std::function<QString()> default_title, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), default_title_(std::move(default_title)) {}

void PortalSaveDialog::request(const QString& method, const QString& title, QVariantMap options,
                               std::function<void(SaveChoice)> done) {
  if (!bus_.isConnected()) {
    done({SaveChoice::Kind::Failed, {}, "bus de session indisponible"});
    return;
  }
  // The request's object path is known before the call, so that its answer
  // cannot arrive before we listen.
  const QString token = QStringLiteral("kelvaran_save_%1").arg(++counter_);
  // The portal derives the request path from the caller's unique bus name, without its colon and
  // with dots as underscores: ":1.42" becomes "1_42", so the first request ends in
  // "/request/1_42/kelvaran_save_1".
  QString sender = bus_.baseService();
  sender.remove(0, 1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  const QString request_path = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
  auto* pending = new PendingRequest(bus_, request_path, std::move(done));

  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.portal.FileChooser"), method);
  // Must be the same token as in the path listened on, or the Response would arrive on another
  // object.
  options.insert(QStringLiteral("handle_token"), token);
  options.insert(QStringLiteral("modal"), true);
  call << QString() << title << options;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), pending);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, pending, [pending](QDBusPendingCallWatcher* w) {
    const QDBusPendingReply<QDBusObjectPath> reply = *w;
    w->deleteLater();
    // Success needs nothing here, since the pending request keeps waiting for the signal. An error
    // means no dialog will answer, so it is finished at once.
    if (reply.isError()) pending->finish({SaveChoice::Kind::Failed, {}, reply.error().message().toStdString()});
  });
}

void PortalSaveDialog::ask(const std::string& proposed_name, const std::optional<FileFilter>& filter,
                           std::function<void(SaveChoice)> done) {
  QVariantMap options;
  options.insert(QStringLiteral("current_name"), QString::fromStdString(proposed_name));
  if (filter) {
    register_filter_types();
    const portal::Filter f = portal_filter(*filter);
    options.insert(QStringLiteral("filters"), QVariant::fromValue(portal::Filters{f}));
    // The portal expects the current filter to be one of those listed, so the same value is sent
    // in both.
    options.insert(QStringLiteral("current_filter"), QVariant::fromValue(f));
  }
  QString title = filter ? QString::fromStdString(filter->title) : QString();
  if (title.isEmpty() && default_title_) title = default_title_();
  request(QStringLiteral("SaveFile"), title, std::move(options), std::move(done));
}

void PortalSaveDialog::ask_folder(std::function<void(SaveChoice)> done) {
  QVariantMap options;
  options.insert(QStringLiteral("directory"), true);
  request(QStringLiteral("OpenFile"), QString(), std::move(options), std::move(done));
}

// The returned function captures this object, which must therefore outlive it; the same holds for
// as_dialog.
FolderDialog PortalSaveDialog::as_folder_dialog() {
  return [this](std::function<void(SaveChoice)> done) { ask_folder(std::move(done)); };
}

SaveDialog PortalSaveDialog::as_dialog() {
  return [this](const std::string& name, const std::optional<FileFilter>& filter, std::function<void(SaveChoice)> done) {
    ask(name, filter, std::move(done));
  };
}

std::optional<std::string> write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::string(std::strerror(errno));
  // One write may take only part of the data: if 4096 of 10000 bytes go through, the next starts
  // at offset 4096 with 5904 left. Empty input skips the loop and leaves an empty file.
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kept before closing, since close may overwrite errno.
      const int e = errno;
      ::close(fd);
      return std::string(std::strerror(e));
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a write error only on close, so its result decides success too.
  if (::close(fd) != 0) return std::string(std::strerror(errno));
  return std::nullopt;
}

// The arguments are taken by value because the coroutine's frame must own them across its
// suspension.
boost::asio::awaitable<SaveOutcome> save_bytes_to_file(std::string name, std::vector<std::uint8_t> bytes,
                                                      SaveDialog dialog, std::optional<FileFilter> filter) {
  const std::string safe = helpers::safe_attachment_file_name(name);
  // Shared because the dialog's callback is a std::function, which must be copyable, and a promise
  // is not.
  auto promise = std::make_shared<std::promise<SaveChoice>>();
  auto answer = promise->get_future();
  const bool queued = runtime::post_to_ui([dialog = std::move(dialog), safe, filter = std::move(filter), promise] {
    auto once = std::make_shared<bool>(false);
    dialog(safe, filter, [promise, once](SaveChoice c) {
      // Setting a promise twice throws, so a second answer from the dialog is ignored.
      if (*once) return;
      *once = true;
      promise->set_value(std::move(c));
    });
  });
  if (!queued) co_return SaveOutcome{SaveOutcome::Kind::Cancelled, {}, {}};
  // The dialog may stay open for long: wait on the blocking pool.
  auto waiting = shim::spawn_blocking([answer = std::move(answer)]() mutable {
    try {
      return answer.get();
    } catch (const std::future_error&) {
      // The closure was dropped unrun (the event loop went away).
      return SaveChoice{SaveChoice::Kind::Cancelled, {}, {}};
    }
  });
  auto joined = co_await waiting.join();
  if (!joined) co_return SaveOutcome{SaveOutcome::Kind::Cancelled, {}, {}};
  SaveChoice choice = std::move(*joined);
  if (choice.kind == SaveChoice::Kind::Cancelled) co_return SaveOutcome{SaveOutcome::Kind::Cancelled, {}, {}};
  if (choice.kind == SaveChoice::Kind::Failed) co_return SaveOutcome{SaveOutcome::Kind::Failed, {}, choice.error};
  // An engaged result is the error text; an empty one means the file was written.
  if (auto failed = write_file(choice.path, bytes)) co_return SaveOutcome{SaveOutcome::Kind::Failed, {}, *failed};
  log::get("attachments")->info("enregistré : {} ({})", choice.path, safe);
  co_return SaveOutcome{SaveOutcome::Kind::Saved, choice.path, {}};
}

void save_bytes_task(std::string name, std::vector<std::uint8_t> bytes, SaveDialog dialog,
                     std::optional<FileFilter> filter) {
  shim::spawn_detached([name = std::move(name), bytes = std::move(bytes), dialog = std::move(dialog),
                        filter = std::move(filter)]() mutable -> boost::asio::awaitable<void> {
    auto saving = save_bytes_to_file(std::move(name), std::move(bytes), std::move(dialog), std::move(filter));
    auto outcome = co_await std::move(saving);
    // Success is already logged by the coroutine, and a cancelled dialog leaves no trace.
    if (outcome.kind == SaveOutcome::Kind::Failed) log::get("attachments")->warn("enregistrement : {}", outcome.error);
  });
}

}  // namespace kelv::app::attachments

#include "file_saving.moc"
