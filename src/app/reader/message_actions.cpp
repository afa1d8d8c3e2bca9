#include "app/reader/message_actions.h"

#include <QString>

#include <algorithm>
#include <utility>

#include "app/texts/catalogue.h"
#include "app/texts/failure_cause.h"
#include "app/texts/language.h"
#include "app/texts/status_texts.h"
#include "app/reader/message_source.h"
#include "app/runtime/ui_guard.h"
#include "app/runtime/ui_post.h"
#include "app/ui/globals.h"
#include "shim/log.h"
#include "mailview/links/open_external.h"
#include "shim/clock.h"
#include "shim/runtime.h"
#include "app/reader/reader_rows.h"
#include "app/reader/message_loading.h"
#include "app/reader/body_painting.h"

namespace kelv::app::reader {

namespace {

// The notice kind of a message change the server refused.
constexpr std::uint8_t kUpdateFailedNotice = 9;

// Clears the reason a refused change left on a card; true when there was one.
bool clear_change_alert(ReaderEntry& e) {
  if (!e.alert_from_change) return false;
  e.alert_text.clear();
  e.alert_from_change = false;
  return true;
}

}  // namespace

RemovalNotices removal_notices(const std::string& how) {
  using K = texts::NoticeKind;
  auto n = [](K k) { return static_cast<std::uint8_t>(k); };
  // An archived message is said by the list it leaves; a refused archive
  // says that it could not be archived.
  if (how == "archive") return {0, n(K::ArchiveFailed)};
  if (how == "destroy") return {n(K::Destroyed), n(K::DestroyFailed)};
  return {n(K::MovedTrash), n(K::MoveFailed)};
}

namespace {

// Whether the entry is the message at `folder`/`uid`, in its own folder or in
// one of the other folders that hold a copy of it.
template <class Entry>
bool is_copy_of(const Entry& e, const std::string& folder, std::uint32_t uid) {
  return (e.folder == folder && e.uid == uid) ||
         std::ranges::any_of(e.locations, [&](const auto& l) { return l.folder == folder && l.uid == uid; });
}

}  // namespace

void MessageActions::install_callbacks() {
  // Every callback acts only on the interface's thread and only while
  // the reader's handlers live (a task still running keeps the flag after
  // they went).
  const auto guarded = [this](auto handler) { return runtime::ui_guarded(c_.alive, std::move(handler)); };
  c_.view.on_message_action(guarded([this](int index, const QString& action) {
    if (index < 0 || static_cast<std::size_t>(index) >= c_.entries.entries().size()) return;
    message_action(static_cast<std::size_t>(index), action.toStdString());
  }));
  c_.view.on_reader_action(guarded([this](const QString& action) {
    const auto& all = c_.entries.entries();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (!all[i].is_primary) continue;
      const auto a = action.toStdString();
      if ((a == "archive" || a == "delete") && c_.env.open_action && c_.env.open_action(a == "delete" ? "trash" : a)) return;
      if (a == "star") {
        // The list stars the whole conversation of the open row; alone,
        // the reader stars the open message.
        if (!(c_.env.open_action && c_.env.open_action(a))) toggle_starred();
      } else if (a == "similar") {
        if (c_.env.similar) c_.env.similar();
      } else if (a == "delete") take_away(i, "delete-copy");
      else message_action(i, a);
      return;
    }
  }));
  c_.view.on_open_header_link(guarded([this](const QString& url) { open_header_link(url.toStdString()); }));
  c_.view.on_expired_offers_action(guarded([this](const QString& action) {
    const auto a = action.toStdString();
    if (a != "archive" && a != "trash") {
      log::get("reader")->warn("geste d'offre expirée inconnu : {}", a);
      return;
    }
    if (c_.env.offer_action) {
      c_.env.offer_action(a);
      return;
    }
    for (std::size_t i = 0; i < c_.entries.entries().size(); ++i)
      if (c_.entries.entries()[i].is_primary) take_away(i, a == "archive" ? "archive" : "delete-copy");
  }));
}

void MessageActions::set_change_alert(ReaderEntry& e, const core::CoreError& failure) const {
  e.alert_text = texts::failure_text(texts::language_of(c_.lang()), failure);
  e.alert_from_change = true;
}

void MessageActions::message_action(std::size_t index, const std::string& action) {
  if (action == "unread") {
    toggle_seen(index);
  } else if (action == "archive" || action == "delete-copy") {
    take_away(index, action);
  } else if (action == "reply" || action == "forward") {
    auto& entry = c_.entries.entry(index);
    if (entry.detail) {
      if (c_.env.compose) c_.env.compose(*entry.detail, c_.entries.account_id(), action, entry.quote_text);
      return;
    }
    // A card not read yet (a collapsed one of a conversation, one still
    // loading or one whose read failed): an open draft is brought forward
    // as for any reply; otherwise the message is read for the composer
    // alone.
    if (c_.env.bring_draft_forward && c_.env.bring_draft_forward()) return;
    if (action == "reply") reply_load_task(c_.entries.account_id(), entry.folder, entry.uid, c_.entries.view_token());
    else forward_load_task(c_.entries.account_id(), entry.folder, entry.uid, c_.entries.view_token());
  } else {
    log::get("reader")->warn("action du menu d'un message inconnue : {}", action);
  }
}

void MessageActions::reply_load_task(std::string account_id, std::string folder, std::uint32_t uid,
                                     std::uint64_t view_token) {
  compose_load_task("reply", std::move(account_id), std::move(folder), uid, view_token);
}

void MessageActions::forward_load_task(std::string account_id, std::string folder, std::uint32_t uid,
                                       std::uint64_t view_token) {
  compose_load_task("forward", std::move(account_id), std::move(folder), uid, view_token);
}

void MessageActions::compose_load_task(std::string mode, std::string account_id, std::string folder, std::uint32_t uid,
                                       std::uint64_t view_token) {
  // The message goes to the composer only: the card keeps what it showed
  // (its body, its load state) and its read mark.
  shim::spawn_detached([this, alive = c_.alive, handle = c_.env.handle, mode = std::move(mode),
                        account = std::move(account_id), folder = std::move(folder), uid,
                        view_token]() -> boost::asio::awaitable<void> {
    auto detail = co_await open_message(handle, account, folder, uid);
    if (!detail)
      log::get("reader")->warn("{} {}/{} : {}", mode == "reply" ? "réponse" : "transfert", folder, uid,
                               detail.error().text());
    runtime::post_to_ui([this, alive, mode, account, view_token,
                         detail = std::move(detail)]() mutable {
      // Another message opened meanwhile: the answer belongs to one no
      // longer shown.
      if (!*alive || c_.entries.view_token() != view_token) return;
      if (!detail) {
        if (c_.env.toast)
          c_.env.toast(static_cast<std::uint8_t>(texts::NoticeKind::ReadFailed), texts::failure_notice_text(detail.error()));
        return;
      }
      // The composer quotes the message's own text.
      if (c_.env.compose) c_.env.compose(*detail, account, mode, {});
    });
  });
}

void MessageActions::toggle_seen(std::size_t index) { flip_mark(index, Mark::Seen); }

void MessageActions::show_star(const std::string& account_id, const std::string& folder, std::uint32_t uid,
                               bool flagged) {
  if (account_id != c_.entries.account_id()) return;
  for (std::size_t i = 0; i < c_.entries.entries().size(); ++i) {
    auto& e = c_.entries.entry(i);
    const bool same = is_copy_of(e, folder, uid);
    if (!same || e.summary.flagged == flagged) continue;
    e.summary.flagged = flagged;
    rows_.publish_row(i);
  }
  rows_.refresh_open_flags();
}

void MessageActions::show_seen(const std::string& account_id, const std::string& folder, std::uint32_t uid,
                               bool seen) {
  if (account_id != c_.entries.account_id()) return;
  for (std::size_t i = 0; i < c_.entries.entries().size(); ++i) {
    auto& e = c_.entries.entry(i);
    const bool same = is_copy_of(e, folder, uid);
    if (!same) continue;
    if (e.is_primary) loading_.cancel_read_mark();
    if (e.summary.seen == seen) continue;
    e.summary.seen = seen;
    rows_.publish_row(i);
  }
  rows_.refresh_open_flags();
}

void MessageActions::toggle_starred() {
  for (std::size_t i = 0; i < c_.entries.entries().size(); ++i)
    if (c_.entries.entries()[i].is_primary) flip_mark(i, Mark::Flagged);
}

void MessageActions::flip_mark(std::size_t index, Mark mark) {
  auto& e = c_.entries.entry(index);
  auto field = [mark](ReaderEntry& entry) -> bool& {
    return mark == Mark::Seen ? entry.summary.seen : entry.summary.flagged;
  };
  const bool value = !field(e);
  // The delayed mark of the opened message must not undo this choice.
  if (mark == Mark::Seen && e.is_primary) loading_.cancel_read_mark();
  field(e) = value;
  clear_change_alert(e);
  rows_.publish_row(index);
  rows_.refresh_open_flags();
  const std::string mark_name = mark == Mark::Seen ? "seen" : "flagged";
  if (c_.env.mark_changed) c_.env.mark_changed(c_.entries.account_id(), e.folder, e.uid, mark_name, value);
  shim::spawn_detached([this, alive = c_.alive, handle = c_.env.handle, generation = c_.entries.view_token(),
                        account = c_.entries.account_id(), folder = e.folder, uid = e.uid, value, mark, mark_name,
                        field]() -> boost::asio::awaitable<void> {
    // Each call named first: g++ 12 mishandles a co_await inside a
    // conditional expression (the result's string was freed early).
    core::Result<void> done;
    if (mark == Mark::Seen) {
      auto task = mark_message_seen(handle, account, folder, uid, value);
      done = co_await std::move(task);
    } else {
      auto task = set_message_flagged(handle, account, folder, uid, value);
      done = co_await std::move(task);
    }
    if (done) co_return;
    log::get("reader")->warn("{} : {}", mark == Mark::Seen ? "marquer lu" : "suivi", done.error().text());
    // The server kept the old state: so does the card, and the user is told.
    runtime::post_to_ui([this, alive, generation, account, folder, uid, value, mark_name, field, failure = done.error()] {
      if (!*alive) return;
      if (c_.env.mark_changed) c_.env.mark_changed(account, folder, uid, mark_name, !value);
      if (c_.env.toast) c_.env.toast(kUpdateFailedNotice, texts::failure_notice_text(failure));
      if (auto i = c_.entries.find_entry_for_result(generation, folder, uid)) {
        auto& entry = c_.entries.entry(*i);
        field(entry) = !value;
        set_change_alert(entry, failure);
        rows_.publish_row(*i);
        rows_.refresh_open_flags();
      }
    });
  });
}

void MessageActions::take_away(std::size_t index, const std::string& how) {
  auto& e = c_.entries.entry(index);
  if (clear_change_alert(e)) rows_.publish_row(index);
  shim::spawn_detached([this, alive = c_.alive, handle = c_.env.handle, generation = c_.entries.view_token(),
                        account = c_.entries.account_id(), folder = e.folder, uid = e.uid,
                        how]() -> boost::asio::awaitable<void> {
    core::Result<void> done;
    if (how == "archive") {
      auto archived = co_await archive_message(handle, account, folder, uid);
      if (!archived) done = std::unexpected(std::move(archived.error()));
      // Nowhere to archive it: the message stays where it is, and the user
      // is told that it could not be archived.
      else if (!*archived) {
        runtime::post_to_ui([this, alive] {
          if (*alive && c_.env.toast) c_.env.toast(removal_notices("archive").failed, {});
        });
        co_return;
      }
    } else if (how == "destroy") {
      done = co_await destroy_message(handle, account, folder, uid);
    } else {
      auto moved = co_await move_to_trash(handle, account, folder, uid);
      if (!moved) {
        done = std::unexpected(std::move(moved.error()));
      } else if (!*moved) {
        // The trash cannot take it: deleted for good, or nothing, as the
        // user answers.
        runtime::post_to_ui([this, alive, generation, folder, uid] {
          if (*alive) ask_destroy(generation, folder, uid);
        });
        co_return;
      }
    }
    if (!done) {
      log::get("reader")->warn("{} : {}", how, done.error().text());
      // The handlers are read on their own thread only.
      runtime::post_to_ui([this, alive, generation, folder, uid, how, failure = done.error()] {
        if (!*alive) return;
        if (c_.env.toast) c_.env.toast(removal_notices(how).failed, texts::failure_notice_text(failure));
        // The message stays: its card says why.
        if (auto i = c_.entries.find_entry_for_result(generation, folder, uid)) {
          set_change_alert(c_.entries.entry(*i), failure);
          rows_.publish_row(*i);
        }
      });
      co_return;
    }
    runtime::post_to_ui([this, alive, generation, account, folder, uid, how] {
      if (!*alive) return;
      if (const auto kind = removal_notices(how).done; kind != 0 && c_.env.toast) c_.env.toast(kind, {});
      taken_away(generation, account, folder, uid);
    });
  });
}

void MessageActions::ask_destroy(std::uint64_t generation, const std::string& folder, std::uint32_t uid) {
  if (!c_.env.confirm) return;
  c_.env.confirm(2, [this, alive = c_.alive, generation, folder, uid] {
    if (!*alive) return;
    if (auto i = c_.entries.find_entry_for_result(generation, folder, uid)) take_away(*i, "destroy");
  });
}

void MessageActions::taken_away(std::uint64_t generation, const std::string& account, const std::string& folder,
                                std::uint32_t uid) {
  if (auto i = c_.entries.find_entry_for_result(generation, folder, uid)) {
    // The opened message gone, the reader has nothing left to show; what
    // opens next is the list's to say, told below.
    if (c_.entries.entries()[*i].is_primary) {
      loading_.close();
    } else {
      c_.entries.remove(*i);
      body_.resend_render_options();
      rows_.publish();
    }
  }
  if (c_.env.removed) c_.env.removed(account, folder, uid);
}

void MessageActions::open_header_link(const std::string& url) {
  // Only web pages, the scheme written in lower case.
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    log::get("reader")->warn("lien refusé (ni http ni https) : {}", url);
    return;
  }
  if (c_.env.open_link) c_.env.open_link(url);
  else mailview::links::open_link_externally(url);
}

}  // namespace kelv::app::reader
