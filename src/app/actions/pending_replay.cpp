// The core's headers use names that Qt defines as macros: they go first.
#include "core/commands/send/send_email.h"
#include "core/state/app_state.h"
#include "shim/app_handle.h"
#include "shim/log.h"
#include "shim/runtime.h"

#include "app/actions/pending_replay.h"

#include <QChar>
#include <QString>

#include <chrono>

#include "app/list/list_controller.h"
#include "app/runtime/ui_post.h"
#include "app/runtime/ui_timer.h"
#include "app/shell/event_dispatcher.h"
#include "app/shell/main_window.h"
#include "app/shell/toast.h"
#include "app/sidebar/sidebar_handlers.h"
#include "app/texts/status_texts.h"
#include "app/ui/globals_record.h"
#include "app/ui/records.h"

namespace kelv::app::actions {

namespace {

using namespace std::chrono_literals;

// A server still out of reach is asked again after this long.
constexpr auto kRetry = 20s;

// The longest subject a notice quotes, in UTF-16 units: the sentence around
// it must stay readable in the banner.
constexpr qsizetype kSubjectShown = 200;

// The subject on one line (a composer's subject may hold line breaks),
// shortened with an ellipsis past kSubjectShown, never inside a surrogate
// pair.
QString notice_subject(const std::string& subject) {
  QString s = QString::fromStdString(subject).simplified();
  if (s.size() <= kSubjectShown) return s;
  qsizetype keep = kSubjectShown - 1;
  if (s.at(keep - 1).isHighSurrogate()) --keep;
  return s.left(keep) + QChar(0x2026);
}

std::string account_of(const shim::EventPayload& p) {
  if (!p.is_object()) return {};
  auto it = p.find("accountId");
  return it != p.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

PendingReplay::PendingReplay(shell::MainWindow& window, std::shared_ptr<list::ListController> list)
    : window_(&window), list_(std::move(list)) {}

std::shared_ptr<PendingReplay> PendingReplay::install(shell::MainWindow& window,
                                                      std::shared_ptr<list::ListController> list) {
  std::shared_ptr<PendingReplay> r(new PendingReplay(window, std::move(list)));
  std::weak_ptr<PendingReplay> weak = r;
  window.globals().mail_list().on_maybe_sent_seen([weak] {
    if (auto s = weak.lock()) s->maybe_sent_seen();
  });
  // The watcher reports the inbox when its session starts: the server is
  // back for that account.
  shell::add_event_handler("mail:inbox_changed", [weak](const shim::EventPayload& p) {
    auto s = weak.lock();
    const std::string account = account_of(p);
    if (s && !account.empty()) s->replay(account);
  });
  // An action joined the queue (from the list, the reader or the sidebar):
  // the server is asked again after a while, in case no watcher reports it
  // back first.
  shell::add_event_handler("mail:pending_changed", [weak](const shim::EventPayload& p) {
    auto s = weak.lock();
    const std::string account = account_of(p);
    if (s && !account.empty()) s->replay_later(account);
  });
  shell::add_event_handler("mail:reachability", [weak](const shim::EventPayload& p) {
    auto s = weak.lock();
    const std::string account = account_of(p);
    if (!s || account.empty() || !p.is_object()) return;
    auto reachable = p.find("reachable");
    if (reachable == p.end() || !reachable->is_boolean() || reachable->get<bool>()) s->replay(account);
  });
  return r;
}

void PendingReplay::replay(const std::string& account_id) {
  if (!shim::app_handle_is_set()) return;
  std::weak_ptr<PendingReplay> weak = weak_from_this();
  shim::spawn_detached([weak, account_id]() -> boost::asio::awaitable<void> {
    auto handle = shim::app_handle();
    // Sends an earlier run left unfinished: their Sent copies now, and the
    // ones that may have gone out told.
    auto interrupted =
        co_await core::commands::send::resume_interrupted_sends(handle, core::state::app_state(handle), account_id);
    if (!interrupted) {
      log::get("list")->warn("envois interrompus de {} : {}", account_id, interrupted.error().text());
    } else if (!interrupted->empty()) {
      runtime::post_to_ui([weak, sends = std::move(*interrupted)]() {
        if (auto s = weak.lock()) s->tell_maybe_sent(sends);
      });
    }
    auto report = co_await core::commands::messages::replay_pending_actions(handle, core::state::app_state(handle),
                                                                            account_id);
    // Nothing waited: nothing to tell.
    if (report && report->done == 0 && report->refused.empty() && report->left == 0) co_return;
    runtime::post_to_ui([weak, account_id, report = std::move(report)]() mutable {
      if (auto s = weak.lock()) s->receive(account_id, std::move(report));
    });
  });
}

void PendingReplay::tell_maybe_sent(const std::vector<core::storage::SendRecord>& sends) {
  for (const auto& r : sends) {
    if (!maybe_sent_known_.insert(r.id).second) continue;
    log::get("list")->warn("envoi peut-être remis : {}", r.message_id);
    maybe_sent_waiting_.push_back({r.id, r.subject});
  }
  if (!maybe_sent_shown_) show_next_maybe_sent();
}

void PendingReplay::maybe_sent_seen() {
  if (!maybe_sent_shown_) return;
  const std::int64_t id = maybe_sent_shown_->record_id;
  maybe_sent_shown_.reset();
  if (shim::app_handle_is_set()) {
    shim::spawn_detached([id]() -> boost::asio::awaitable<void> {
      auto handle = shim::app_handle();
      if (auto r = core::commands::send::mark_send_told(core::state::app_state(handle), id); !r)
        log::get("list")->warn("envoi {} non marqué comme signalé : {}", id, r.error().text());
      co_return;
    });
  }
  show_next_maybe_sent();
}

void PendingReplay::show_next_maybe_sent() {
  auto& g = window_->globals().mail_list();
  if (maybe_sent_waiting_.empty()) {
    g.set_maybe_sent_notice(ui::Notice{});
    return;
  }
  maybe_sent_shown_ = std::move(maybe_sent_waiting_.front());
  maybe_sent_waiting_.pop_front();
  g.set_maybe_sent_notice(ui::Notice{notice_subject(maybe_sent_shown_->subject), QString(),
                                     static_cast<int>(texts::NoticeKind::MaybeSent)});
}

void PendingReplay::replay_later(const std::string& account_id) {
  if (!retry_scheduled_.insert(account_id).second) return;
  std::weak_ptr<PendingReplay> weak = weak_from_this();
  runtime::ui_call_after(std::chrono::duration_cast<std::chrono::milliseconds>(kRetry), [weak, account_id] {
    auto s = weak.lock();
    if (!s) return;
    s->retry_scheduled_.erase(account_id);
    s->replay(account_id);
  });
}

void PendingReplay::receive(const std::string& account_id,
                            core::Result<core::commands::messages::ReplayReport> report) {
  if (!report) {
    log::get("list")->warn("actions en attente de {} : {}", account_id, report.error().text());
    return;
  }
  if (report->left > 0) replay_later(account_id);
  if (report->done == 0 && report->refused.empty()) return;
  log::get("list")->info("actions en attente de {} : {} faite(s), {} refusée(s), {} restante(s)", account_id,
                         report->done, report->refused.size(), report->left);
  if (!report->refused.empty()) {
    auto& g = window_->globals().mail_list();
    g.set_toast_count(static_cast<int>(report->refused.size()));
    g.set_toast_target(QString());
    shell::show_toast(*window_,
                      ui::Notice{QStringLiteral("pending-refused"),
                                 QString::fromStdString(report->refused.front().second.text()),
                                 static_cast<int>(texts::NoticeKind::BatchResult)});
  }
  sidebar::refresh_account_folders(account_id);
  list_->refresh_pending();
  // Moves and deletions done (or refused) change the rows: the list reads
  // what the server holds now.
  list_->on_inbox_changed(account_id);
}

}  // namespace kelv::app::actions
