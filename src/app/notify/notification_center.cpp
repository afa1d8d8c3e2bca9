/*
 * Sends each notification from the object's own thread and matches the service's later signals to
 * the job they concern. A submitted job gets its slot's next generation and is queued to that
 * thread, which calls Notify and files the job under the id the service returns. A click or a
 * closing takes the job out again and, if it is still its slot's newest, frees the slot. The slot
 * and shown maps are shared between threads and guarded by one mutex, which is released before bus
 * calls and before the open action is posted.
 */
#include "app/notify/notification_center.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "app/texts/catalogue.h"
#include "core/lang/ui_lang.h"
#include "shim/log.h"

namespace kelv::app::notify {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCapabilitiesTimeoutMs = 2000;
// Notifications whose answer never came (a service that does not report
// closing): the oldest are forgotten beyond this many.
constexpr std::size_t kShownLimit = 256;

// The default way to the user-interface thread: the function is queued on the application object,
// and dropped when no application exists.
void post_to_application(std::function<void()> fn) {
  if (auto* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

}  // namespace

QString open_label(int lang) {
  namespace t = kelv::app::texts;
  return QString::fromUtf8(t::text(t::TextKey::NotifyTexts_open, t::language_of(lang)));
}

NotificationCenter::NotificationCenter(QDBusConnection bus, UiPost post_to_ui)
    : bus_(std::move(bus)), post_to_ui_(post_to_ui ? std::move(post_to_ui) : UiPost(post_to_application)) {
  thread_.setObjectName(QStringLiteral("notifications"));
  // Moved before the signals are connected and before any job is queued, so slots and queued calls
  // run on this thread and not on the creator's.
  moveToThread(&thread_);
  thread_.start();
  // Signals are delivered to this object's thread.
  bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(on_action_invoked(uint, QString)));
  bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(on_closed(uint, uint)));
}

// The signals are cut first, then the event loop is ended and waited for: destroying a QThread
// that still runs aborts the program.
NotificationCenter::~NotificationCenter() {
  bus_.disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(on_action_invoked(uint, QString)));
  bus_.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(on_closed(uint, uint)));
  thread_.quit();
  thread_.wait();
}

void NotificationCenter::submit(QString summary, QString body, std::uint32_t slot, std::function<void()> open_action) {
  NotificationJob job{std::move(summary), std::move(body), slot, 0, std::move(open_action)};
  {
    std::lock_guard lock(mutex_);
    // The generation rises at submission, not at display. If two jobs of slot 7 are queued with
    // tokens 1 and 2, the first finds 2 in the map when its turn comes and returns without being
    // shown.
    job.slot_token = ++slots_[slot].generation;
  }
  QMetaObject::invokeMethod(
      this, [this, job = std::move(job)]() mutable { show_desktop_notification(std::move(job)); },
      Qt::QueuedConnection);
}

bool NotificationCenter::slot_open(std::uint32_t slot) const {
  std::lock_guard lock(mutex_);
  return slots_.contains(slot);
}

std::size_t NotificationCenter::slot_count() const {
  std::lock_guard lock(mutex_);
  return slots_.size();
}

std::size_t NotificationCenter::shown_count() const {
  std::lock_guard lock(mutex_);
  return shown_.size();
}

// Runs only on the notification thread, so `markup_` needs no lock. The first call may block that
// thread for up to two seconds; its outcome is then kept, even when the service gave no usable
// answer.
bool NotificationCenter::service_reads_markup() {
  if (markup_) return *markup_;
  auto msg = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
  auto reply = bus_.call(msg, QDBus::Block, kCapabilitiesTimeoutMs);
  // Unknown capabilities: escape anyway, so that markup in a subject is
  // never interpreted.
  bool markup = true;
  if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
    markup = reply.arguments().front().toStringList().contains(QStringLiteral("body-markup"));
  markup_ = markup;
  return markup;
}

void NotificationCenter::show_desktop_notification(NotificationJob job) {
  std::uint32_t replaces = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = slots_.find(job.slot);
    if (it == slots_.end() || it->second.generation != job.slot_token) return;  // a newer job took the slot
    // Zero asks the service for a new notification; an id recorded earlier for the slot makes it
    // replace that one in place.
    replaces = it->second.id.value_or(0);
  }
  // With markup read, "a < b" is sent as "a &lt; b"; otherwise the entity itself would be
  // displayed, so the text goes as it is.
  const QString body = service_reads_markup() ? job.body.toHtmlEscaped() : job.body;
  auto msg = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  // The "default" key sent here is the one notification_answer compares with. The final -1 leaves
  // the display time to the service.
  msg << QStringLiteral("Kelvaran") << static_cast<uint>(replaces) << QStringLiteral("kelvaran") << job.summary << body
      << QStringList{QStringLiteral("default"), open_label(core::lang::ui_lang())} << QVariantMap{} << -1;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(msg), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, job = std::move(job)](QDBusPendingCallWatcher* w) mutable {
            w->deleteLater();
            QDBusPendingReply<uint> reply = *w;
            if (reply.isError()) {
              log::get("notify")->warn("notification non affichée : {}", reply.error().message().toStdString());
              return;
            }
            const std::uint32_t id = reply.value();
            std::lock_guard lock(mutex_);
            auto it = slots_.find(job.slot);
            // The slot is checked again because a newer job or an answer may have come while the
            // call was pending.
            if (it == slots_.end() || it->second.generation != job.slot_token) return;
            it->second.id = id;
            shown_[id] = std::move(job);
            while (shown_.size() > kShownLimit) shown_.erase(shown_.begin());
          });
}

void NotificationCenter::notification_answer(const NotificationJob& job, const QString& key) {
  bool removed = false;
  {
    std::lock_guard lock(mutex_);
    auto it = slots_.find(job.slot);
    if (it != slots_.end() && it->second.generation == job.slot_token) {
      slots_.erase(it);
      removed = true;
    }
  }
  // Posted outside the lock, because the mutex is not recursive and the action may call back into
  // this object.
  if (removed && key == QStringLiteral("default") && job.open_action) post_to_ui_(job.open_action);
}

void NotificationCenter::answer_shown(uint id, const QString& key) {
  std::optional<NotificationJob> job;
  {
    std::lock_guard lock(mutex_);
    auto it = shown_.find(id);
    if (it == shown_.end()) return;
    job = std::move(it->second);
    // Removing the entry makes the first signal for an id the only one that counts: a closing
    // reported after a click finds nothing.
    shown_.erase(it);
  }
  notification_answer(*job, key);
}

void NotificationCenter::on_action_invoked(uint id, const QString& key) { answer_shown(id, key); }

// A closing carries no action key, so the slot is freed and no open action is posted.
void NotificationCenter::on_closed(uint id, uint) { answer_shown(id, QString()); }

}  // namespace kelv::app::notify
