#include "core/sync/watch_session.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/log_targets.h"
#include "core/collections/watcher_lists.h"
#include "core/commands/mailbox/archive_folder.h"
#include "core/commands/mailbox/folder_rows.h"
#include "core/commands/mailbox/notified_uid.h"
#include "core/commands/shared/mail_routines.h"
#include "core/mail/imap/archive.h"
#include "core/oauth/session_credentials.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/fetches.h"
#include "core/mail/imap/flags.h"
#include "core/mail/imap/notify_snippets.h"
#include "core/mail/imap/protocol/sequence_set.h"
#include "core/commands/rules/blocked_senders.h"
#include "core/commands/rules/blocked_sweep.h"
#include "core/state/app_state.h"
#include "core/storage/cache/row_marks.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/cache/messages_batch.h"
#include "core/sync/folder_sightings.h"
#include "core/sync/folder_state.h"
#include "core/sync/handoffs.h"
#include "core/sync/new_mail_notify.h"
#include "shim/log.h"

namespace kelv::core::sync {

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using mail::imap::ImapClient;
using Rows = std::vector<records::MailListItem>;

constexpr auto kCommand = 30s;
constexpr auto kLogout = 5s;
constexpr auto kSnippets = 30s;

CoreError prefixed(std::string_view what, const mail::imap::ImapError& e) {
  return CoreError::imap(std::string(what) + e.text());
}

struct Session {
  WatchContext& ctx;
  const WatchSessionOptions& opts;
  mail::imap::ImapTarget target;
  ImapClient& client;
  std::uint64_t last_uid_next = 1;
  // The next UID as last handed to the list mail-command task (or as the
  // catch-up left it).
  std::uint64_t handed_mark = 1;
  std::shared_ptr<spdlog::logger> log = log::get(log_targets::kWatcher);

  storage::CacheDb* db() {
    auto* app = ctx.handle.state_lookup<state::AppState>();
    return app ? app->db->cache_db().get() : nullptr;
  }

  asio::awaitable<void> move_blocked(Rows& rows) {
    auto* cache = db();
    if (!cache || rows.empty()) co_return;
    auto blocked = commands::rules::load_blocked_senders(*cache);
    auto spam = commands::rules::spam_folder_name(*cache, ctx.account.id);
    auto picked = commands::rules::select_blocked(rows, blocked);
    if (!spam || picked.empty()) co_return;
    std::vector<std::uint32_t> uids;
    for (const auto& r : picked) uids.push_back(r.uid);
    auto moved = co_await mail::imap::move_blocked_uids(client, uids, *spam);
    for (auto uid : moved) (void)storage::messages_delete(*cache, ctx.account.id, "INBOX", uid);
    rows = collections::drop_blocked_moved(std::move(rows), moved);
  }

  asio::awaitable<void> archive_muted(Rows& rows) {
    auto* cache = db();
    if (!cache || rows.empty() || !muted_archive_enabled(*cache)) co_return;
    auto muted = mail::mime::muted_unread_uids(rows, muted_thread_ids(*cache));
    if (muted.empty()) co_return;
    auto mute_log = log::get(log_targets::kMute);
    // Found on the server or created when not known yet; a refused creation
    // is tried again by the watcher only a day later.
    auto archive = co_await commands::mailbox::ensure_archive_folder(client, *cache, ctx.account, false);
    (void)co_await client.capability(kCommand);
    const bool has_move = client.has_capability("MOVE");
    std::vector<std::uint32_t> marked;
    std::vector<std::uint32_t> archived;
    for (auto uid : muted) {
      auto stored = co_await client.uid_store(std::to_string(uid), "+FLAGS", "(\\Seen)", kCommand);
      if (!stored) {
        mute_log->warn("sourdine : UID {} non marqué lu : {}", uid, stored.error().text());
        continue;
      }
      (void)storage::message_flag_set(*cache, ctx.account.id, "INBOX", uid, "seen", true);
      marked.push_back(uid);
      if (!archive) continue;
      auto moved = co_await mail::imap::move_uids(client, *archive, uid, has_move);
      if (moved) {
        (void)storage::messages_delete(*cache, ctx.account.id, "INBOX", uid);
        archived.push_back(uid);
      } else {
        mute_log->warn("sourdine : UID {} non archivé : {}", uid, moved.error().text());
      }
    }
    rows = collections::drop_moved_mark_read(std::move(rows), archived, marked);
  }

  asio::awaitable<void> fill_snippets(Rows& rows) {
    auto* app = ctx.handle.state_lookup<state::AppState>();
    if (!app || app->in_foreground.load()) co_return;
    if (mail::mime::uids_needing_snippet(rows).empty()) co_return;
    // On this session, which is signed in and open on INBOX already: no
    // sign-in (and so no secret) of its own. Its commands share the time
    // limit; one that runs out leaves the session broken, and the watcher
    // signs in again as after any lost connection instead of reading on in
    // the middle of an answer.
    mail::imap::InboxSessionSlot slot{target, mail::imap::SessionCredential{}, std::nullopt, &client,
                                      shim::clock().now() + kSnippets};
    Rows filled = rows;
    co_await mail::imap::fill_notification_snippets(slot, filled);
    if (shim::clock().now() >= slot.deadline) {
      log::get(log_targets::kNoticeSnippets)->debug("extraits des nouveaux messages : délai dépassé");
      co_return;
    }
    mail::mime::copy_snippets_by_uid(rows, filled);
  }

  // Flags another client changed while we waited (unsolicited FETCH by
  // sequence number): their UIDs asked for, the cached rows updated. False
  // when they are all the echo of this device's own marks: rows that
  // already held them, or marks whose command has not written the cache
  // yet (it writes it after the server's answer). True when a row changed
  // otherwise, a message is not cached, or the change could not be
  // followed.
  asio::awaitable<bool> follow_flag_changes(std::vector<std::uint32_t> seqs) {
    auto* cache = db();
    if (!cache) co_return true;
    if (seqs.empty()) co_return false;
    std::sort(seqs.begin(), seqs.end());
    seqs.erase(std::unique(seqs.begin(), seqs.end()), seqs.end());
    std::vector<commands::mailbox::ServerFlags> flags;
    for (const auto& set : mail::imap::uid_set_chunks(seqs, mail::imap::uid_set_budget("FETCH ", " (UID FLAGS)"))) {
      auto r = co_await client.fetch_each(
          set, "(UID FLAGS)", false,
          [&](mail::imap::FetchOutcome&& o) {
            if (!o || !o->uid || !o->has_flags) return;
            const auto [answered, forwarded] = mail::imap::answered_forwarded_flags(*o);
            flags.push_back({*o->uid, o->has_flag("\\Seen"), o->has_flag("\\Flagged"), answered, forwarded,
                             mail::imap::has_mdn_sent_flag(*o)});
          },
          kCommand);
      if (!r) {
        log->warn("drapeaux changés ailleurs non relevés pour {} : {}", ctx.account.email, r.error().text());
        co_return true;
      }
    }
    // This device's own marks, whose cache write may still be on its way,
    // apart from the others.
    std::vector<commands::mailbox::ServerFlags> own;
    std::erase_if(flags, [&](const commands::mailbox::ServerFlags& f) {
      if (!commands::mailbox::own_flag_change_under_way(ctx.account.id, "INBOX", f.uid)) return false;
      own.push_back(f);
      return true;
    });
    bool failed = false;
    for (const auto* part : {&own, &flags}) {
      auto n = commands::mailbox::folder_flags_apply(*cache, ctx.account.id, "INBOX", *part);
      if (!n) {
        log->warn("drapeaux changés ailleurs non mémorisés pour {} : {}", ctx.account.email, n.error().text());
        failed = true;
      } else if (part == &flags && *n > 0) {
        co_return true;
      }
    }
    if (failed) co_return true;
    // A message the cache does not hold still counts in the folder's
    // figures, which only the server's can tell.
    std::vector<std::uint32_t> uids;
    uids.reserve(flags.size());
    for (const auto& f : flags) uids.push_back(f.uid);
    auto cached = commands::mailbox::cached_uid_count(*cache, ctx.account.id, "INBOX", uids);
    co_return !cached || *cached < uids.size();
  }

  // `confirmed_only`: the wake-up's news were only flags the cache already
  // held (the echo of this device's own marks). With no new message either,
  // the inbox is not announced as changed: the lists and the folder
  // figures, which show those marks already, are not read again; the marks
  // are announced as confirmed instead.
  asio::awaitable<void> wake_up(bool confirmed_only = false) {
    // The server spoke: what the last select saw of the inbox no longer
    // tells what the lists must show.
    folder_changed(ctx.account.id, "INBOX");
    Rows rows;
    auto fresh = co_await mail::imap::fetch_new_since(client, "INBOX", last_uid_next);
    if (fresh) {
      rows = std::move(fresh->rows);
      last_uid_next = std::max(last_uid_next, fresh->next);
    } else {
      log->warn("nouveaux messages illisibles pour {} : {}", ctx.account.email, fresh.error().text());
    }
    co_await move_blocked(rows);
    co_await archive_muted(rows);
    // Every message learnt of is stored, not only what the list's first
    // page would show: a burst of mail between two reloads leaves no gap.
    message_ids_as_stored(rows);
    if (auto* cache = db(); cache && !rows.empty())
      if (auto stored = storage::envelopes_upsert_batch(*cache, ctx.account.id, "INBOX", rows); !stored)
        log->warn("nouveaux messages non mémorisés pour {} : {}", ctx.account.email, stored.error().text());
    co_await fill_snippets(rows);
    log->debug("IDLE {} : {} nouveau(x) message(s)", ctx.account.email, rows.size());
    if (!rows.empty()) co_await report_scans(ctx.handle, ctx.account, client, last_uid_next);
    if (!fresh || !rows.empty() || !confirmed_only)
      commands::emit_inbox_changed(ctx.handle, ctx.account.id);
    else
      (void)ctx.handle.emit("mail:flags_confirmed",
                            nlohmann::ordered_json{{"accountId", ctx.account.id}, {"folder", "INBOX"}});
    {
      // A delivery notice is announced as one only when it reports on a
      // message of ours that the cache holds.
      Rows notified = rows;
      if (auto* cache = db()) storage::delivery_notice_check(*cache, ctx.account.id, notified);
      notify_new_unread(ctx.handle, ctx.account, notified);
    }
    hand_over_bounces(ctx.handle, ctx.account, rows);
    if (!rows.empty()) {
      std::uint32_t highest = 0;
      for (const auto& r : rows) highest = std::max(highest, r.uid);
      if (auto* cache = db()) commands::mailbox::advance_notified_uid(*cache, ctx.account.id, highest);
    }
    // Mail this wake-up moved to spam or archived leaves no new message but
    // moves the mark past it, so the next catch-up does not fetch it again;
    // a wake-up that brought nothing (flags, expunges) costs the lists
    // service nothing.
    if (!rows.empty() || last_uid_next > handed_mark) {
      hand_over_mail_commands(ctx.handle, ctx.account, rows, last_uid_next);
      handed_mark = last_uid_next;
    }
  }

  // Success once the token fired; otherwise the error that ended it.
  asio::awaitable<Result<void>> run() {
    const std::uint64_t change_mark = folder_change_mark(ctx.account.id, "INBOX");
    auto selected = co_await client.select("INBOX", kCommand);
    if (!selected) co_return fail(mail::imap::imap_error_text(selected.error()));
    folder_seen(ctx.account.id, "INBOX", change_mark,
                FolderSighting{selected->uid_validity, selected->uid_next, selected->exists});
    // Rows the watcher stores must not join rows of another UIDVALIDITY.
    if (auto* cache = db())
      if (auto v = folder_validity_check(*cache, ctx.account.id, "INBOX", selected->uid_validity, false); !v)
        log->warn("UIDVALIDITY de INBOX non vérifiée pour {} : {}", ctx.account.email, v.error().text());
    if (const auto& uid_next = selected->uid_next) {
      last_uid_next = *uid_next;
    } else {
      auto all = co_await client.uid_search("ALL", kCommand);
      if (!all) co_return fail(mail::imap::imap_error_text(all.error()));
      std::uint32_t highest = 0;
      for (auto u : *all) highest = std::max(highest, u);
      last_uid_next = std::uint64_t{highest} + 1;
    }
    co_await session_start_handoffs(ctx.handle, ctx.account, client, last_uid_next);
    handed_mark = last_uid_next;
    if (auto* cache = db()) {
      auto moved = co_await commands::rules::sweep_blocked_senders(client, *cache, ctx.account,
                                                              commands::rules::load_blocked_senders(*cache));
      if (moved > 0) {
        folder_changed(ctx.account.id, "INBOX");
        commands::emit_inbox_changed(ctx.handle, ctx.account.id);
      }
    }
    commands::emit_inbox_changed(ctx.handle, ctx.account.id);
    for (;;) {
      auto started = co_await client.idle_start(kCommand);
      if (!started) co_return fail(prefixed("IDLE init: ", started.error()));
      // Keep-alives ("* OK Still here", sent every second by some servers)
      // change nothing: they are dropped and the wait goes on until the
      // renewal is due.
      //
      // Mail the server announced before the wait (on the answers to the
      // last wake-up's commands, or ahead of IDLE's go-ahead) is not waited
      // for again: that announcement may be the last the server makes for
      // a long time. The echoes of the wake-up's own moves and marks stay in
      // the sink for the next wake-up.
      const auto renew_at = shim::clock().now() + opts.idle_renew;
      auto& sink = client.unsolicited();
      const bool announced = std::any_of(sink.begin(), sink.end(), [](const auto& u) {
        const auto* n = std::get_if<mail::imap::NumberData>(&u);
        return n && n->kind == mail::imap::NumberData::Kind::Exists;
      });
      mail::imap::ImapResult<ImapClient::IdleEvent> ev = ImapClient::IdleEvent::Data;
      if (!announced) {
        for (;;) {
          const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(renew_at - shim::clock().now());
          ev = co_await client.idle_wait_event(std::max(left, std::chrono::milliseconds(0)), ctx.cancel);
          if (!ev || *ev != ImapClient::IdleEvent::Data) break;
          if (std::any_of(sink.begin(), sink.end(), [](const auto& u) { return mail::imap::changes_mailbox(u); }))
            break;
          sink.clear();
        }
      }
      if (ev && *ev == ImapClient::IdleEvent::Stopped) {
        (void)co_await client.idle_done(kCommand);
        (void)co_await client.logout(kLogout);
        co_return Result<void>{};
      }
      // A failed wait leaves nothing to end politely.
      if (!ev) co_return fail(prefixed("IDLE wait: ", ev.error()));
      auto done = co_await client.idle_done(kCommand);
      if (!done) co_return fail(prefixed("IDLE done: ", done.error()));
      if (*ev == ImapClient::IdleEvent::Quiet) continue;
      std::vector<std::uint32_t> flag_changes;
      // Anything but flags (new mail, expunges) is news whatever the cache holds.
      bool other_news = false;
      for (const auto& u : client.unsolicited()) {
        if (const auto* f = std::get_if<mail::imap::FetchResponse>(&u); f && f->item.has_flags)
          flag_changes.push_back(f->item.seq);
        else if (mail::imap::changes_mailbox(u))
          other_news = true;
      }
      client.unsolicited().clear();
      const bool only_flags = !other_news && !flag_changes.empty();
      const bool flags_changed = co_await follow_flag_changes(flag_changes);
      co_await wake_up(only_flags && !flags_changed);
      if (ctx.cancel.fired()) {
        (void)co_await client.logout(kLogout);
        co_return Result<void>{};
      }
    }
  }
};

asio::awaitable<Result<void>> watch_imap(WatchContext& ctx, const WatchSessionOptions& opts) {
  Result<mail::imap::SessionCredential> credential = fail(CoreError::message(""));
  if (opts.credentials) {
    credential = co_await opts.credentials(ctx.account);
  } else {
    auto* app = ctx.handle.state_lookup<state::AppState>();
    if (!app) co_return fail(CoreError::message("état de l'application absent"));
    auto db = state::database_handle(*app);
    if (!db) co_return fail(std::move(db.error()));
    credential = co_await oauth::session_credentials(ctx.account);
  }
  if (!credential) co_return fail(std::move(credential.error()));
  const auto target = opts.target ? *opts.target : mail::imap::imap_target_of(ctx.account);
  auto opened = co_await mail::imap::connect_imap(target, *credential);
  if (!opened) co_return fail(std::move(opened.error()));
  mark_watcher_connected(ctx);
  Session s{ctx, opts, target, *opened};
  co_return co_await s.run();
}

}  // namespace

WatchSession imap_watch_session(WatchSessionOptions options) {
  auto opts = std::make_shared<WatchSessionOptions>(std::move(options));
  return [opts](WatchContext& ctx) -> asio::awaitable<Result<void>> { return watch_imap(ctx, *opts); };
}

}  // namespace kelv::core::sync
