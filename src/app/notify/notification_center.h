// New-mail notifications on the desktop through the session bus's
// org.freedesktop.Notifications service. One object on a thread of its own
// sends every notification (asynchronously) and listens to the service's
// ActionInvoked and NotificationClosed signals, with a map from the
// service's notification id to the job shown: no thread waits for the user.
//
// Jobs carry a slot: a newer job of the same slot makes older ones obsolete
// (they are not shown, and a click on one does nothing) and replaces the
// slot's notification on the desktop. Clicking runs the job's open action
// on the user-interface thread; closing only forgets the slot.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QThread>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace kelv::app::notify {

struct NotificationJob {
  QString summary;
  QString body;  // plain text; escaped when the service reads markup
  std::uint32_t slot = 0;
  std::uint64_t slot_token = 0;
  std::function<void()> open_action;
};

class NotificationCenter : public QObject {
  Q_OBJECT

 public:
  // Runs `fn` on the user-interface thread.
  using UiPost = std::function<void(std::function<void()>)>;

  // The "Open" action's label follows the core's interface language as it
  // is when each notification is shown, so a language chosen in the settings
  // applies to the next notification.
  explicit NotificationCenter(QDBusConnection bus, UiPost post_to_ui = {});
  ~NotificationCenter() override;

  // Any thread. Returns at once.
  void submit(QString summary, QString body, std::uint32_t slot, std::function<void()> open_action);

  // Whether the slot's notification is still up (or on its way): not yet
  // clicked or closed. Any thread.
  bool slot_open(std::uint32_t slot) const;

  // For tests: slots with an entry, and notifications awaiting an answer.
  std::size_t slot_count() const;
  std::size_t shown_count() const;

 private Q_SLOTS:
  void on_action_invoked(uint id, const QString& key);
  void on_closed(uint id, uint reason);

 private:
  struct SlotEntry {
    std::uint64_t generation = 0;
    std::optional<std::uint32_t> id;
  };

  void show_desktop_notification(NotificationJob job);
  void notification_answer(const NotificationJob& job, const QString& key);
  // Takes the job the service's notification `id` shows out of the shown
  // ones (none when it is not ours or already answered) and answers it.
  void answer_shown(uint id, const QString& key);
  bool service_reads_markup();

  QDBusConnection bus_;
  UiPost post_to_ui_;
  QThread thread_;
  std::optional<bool> markup_;  // the service's "body-markup" capability, asked once

  mutable std::mutex mutex_;
  std::unordered_map<std::uint32_t, SlotEntry> slots_;
  std::map<std::uint32_t, NotificationJob> shown_;  // service id to job
};

// The open action's label in the language `lang` (1 English, 2 German, any
// other value French).
QString open_label(int lang);

}  // namespace kelv::app::notify
