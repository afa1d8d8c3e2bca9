#include "core/commands/messages/message_moves.h"

#include <algorithm>
#include <chrono>

#include "core/commands/messages/account_session.h"
#include "core/commands/shared/mail_routines.h"
#include "core/commands/mailbox/archive_folder.h"
#include "core/commands/mailbox/message_changes.h"
#include "core/mail/imap/archive.h"
#include "core/mail/imap/protocol/client.h"
#include "core/mail/imap/flags.h"
#include "core/mail/imap/folder_roles.h"
#include "core/mail/imap/protocol/token.h"
#include "core/lang/ui_lang.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/db/pending_actions.h"
#include "shim/log.h"

namespace kelv::core::commands::messages {

namespace asio = boost::asio;
namespace imap = core::mail::imap;
using namespace std::chrono_literals;

namespace {
constexpr auto kCommand = 60s;
constexpr auto kLogout = 5s;

enum class Already { No, InTarget, SourceGone };

// How much of a message's own bytes tells its copy from another message of
// the same size, arrival date and Message-ID: all of them up to this size,
// the first this many beyond it (with the size equal). A copy holds the
// source's bytes exactly.
constexpr std::uint64_t kCompareBytes = 256 * 1024;
// The candidates a replayed move looks at: more messages of the same size
// and date than this arriving since one attempt are not told apart, and
// none of them is taken for the copy.
constexpr std::size_t kMaxCandidates = 16;

std::string compared_part() { return "BODY.PEEK[]<0." + std::to_string(kCompareBytes) + ">"; }

// What the source message is, as the server keeps it: a copy carries the
// same size, arrival date, Message-ID and bytes (COPY and MOVE keep them).
struct Identity {
  std::optional<std::uint64_t> size;
  std::optional<std::string> internal_date;
  std::optional<std::string> message_id;
  std::optional<std::string> bytes;  // the first kCompareBytes
  bool deleted = false;
};

// The copy a move tried before may have made in the selected `target`: a
// message that arrived after the move's attempt (UID at or above the
// UIDNEXT read before it, while the folder keeps its UIDVALIDITY; anywhere
// in the folder otherwise) with the source's size, arrival date, Message-ID
// when it has one, and bytes. Another message of the target, an older draft,
// a second delivery or one another client moved in, never counts however
// alike its size, date and Message-ID: its bytes differ. Without the size,
// the date and the bytes nothing identifies the copy: none is found, and
// the move copies again rather than remove a source whose copy it has not
// seen (a double is better than a loss).
asio::awaitable<Result<std::optional<std::uint32_t>>> attempt_copy(imap::ImapClient& session,
                                                                   const storage::MoveAttempt& attempt,
                                                                   std::uint32_t target_validity,
                                                                   const Identity& source) {
  using Found = std::optional<std::uint32_t>;
  if (!source.size || !source.internal_date || !source.bytes) co_return Found{};
  const bool same_folder = attempt.uidvalidity == target_validity && attempt.uid_next > 0;
  std::string criteria;
  if (same_folder) criteria = "UID " + std::to_string(attempt.uid_next) + ":* ";
  if (*source.size > 0) criteria += "LARGER " + std::to_string(*source.size - 1) + " ";
  criteria += "SMALLER " + std::to_string(*source.size + 1);
  if (source.message_id)
    if (auto key = imap::message_id_search_key(*source.message_id)) criteria += " " + *key;
  auto searched = co_await session.uid_search(criteria, kCommand);
  if (!searched) co_return fail(imap::imap_error_text(searched.error()));
  std::vector<std::uint32_t> candidates;
  // "n:*" names the folder's last message even below n.
  for (auto u : *searched)
    if (!same_folder || u >= attempt.uid_next) candidates.push_back(u);
  if (candidates.empty() || candidates.size() > kMaxCandidates) co_return Found{};
  auto items = co_await session.uid_fetch(candidates, "(UID RFC822.SIZE INTERNALDATE " + compared_part() + ")", kCommand);
  if (!items) co_return fail(imap::imap_error_text(items.error()));
  for (const auto& item : *items) {
    if (!item) continue;
    const std::uint32_t copy_uid = item->uid.value_or(0);
    const std::string* bytes = item->whole_message();
    if (copy_uid != 0 && item->rfc822_size == source.size && item->internal_date == source.internal_date && bytes &&
        *bytes == *source.bytes)
      co_return Found{copy_uid};
  }
  co_return Found{};
}

// Whether a move tried before, whose end was never read, went through:
// the message is gone from `folder` (a MOVE the server ran), or the target
// holds its copy already (a COPY the server ran before the link was lost).
// The copy is known by the UID the server gave it (COPYUID), while the
// target folder keeps its UIDVALIDITY; else by what `attempt_copy` finds.
// Without MOVE the try marks its source deleted only once its COPY
// succeeded: a source it marked had its copy made, even when that copy (or
// the whole target) has gone since, by another client's hand; the copy is
// not made again. A move that never reached the point of sending its COPY
// or MOVE left no attempt behind and counts as not moved. A copy found is
// remembered like a COPYUID, so that the cached row follows it. Leaves
// `folder` selected.
asio::awaitable<Result<Already>> moved_before(imap::ImapClient& session, storage::CacheDb& db,
                                              const std::string& account_id, const std::string& folder,
                                              std::uint32_t uid, const std::string& target, bool has_move) {
  if (auto selected = co_await select_folder(session, folder); !selected) co_return fail(std::move(selected.error()));
  const std::uint32_t uids[] = {uid};
  auto items = co_await session.uid_fetch(uids, "(UID FLAGS RFC822.SIZE INTERNALDATE ENVELOPE)", kCommand);
  if (!items) co_return fail(imap::imap_error_text(items.error()));
  Identity source;
  bool present = false;
  for (const auto& item : *items)
    if (item && item->uid == uid) {
      present = true;
      source.size = item->rfc822_size;
      source.internal_date = item->internal_date;
      source.deleted = item->has_flag("\\Deleted");
      if (const auto& envelope = item->envelope) source.message_id = envelope->message_id;
    }
  if (!present) co_return Already::SourceGone;
  auto copy = storage::move_copy_find(db, account_id, folder, uid, target);
  if (!copy) co_return fail(std::move(copy.error()));
  auto attempt = storage::move_attempt_find(db, account_id, folder, uid, target);
  if (!attempt) co_return fail(std::move(attempt.error()));
  if (!*copy && !*attempt) co_return Already::No;
  const bool marked_by_try = !has_move && source.deleted;
  if (attempt->has_value()) {
    auto start = co_await session.uid_fetch(uids, "(UID " + compared_part() + ")", kCommand);
    if (!start) co_return fail(imap::imap_error_text(start.error()));
    for (const auto& item : *start)
      if (item && item->uid == uid)
        if (const std::string* bytes = item->whole_message()) source.bytes = *bytes;
  }
  bool found = false;
  auto examined = co_await session.examine(target, kCommand);
  if (!examined && (session.broken() || !marked_by_try)) co_return fail(imap::imap_error_text(examined.error()));
  if (examined) {
    const std::uint32_t validity = examined->uid_validity.value_or(0);
    if (const auto& known = *copy; known && validity == known->uidvalidity) {
      const std::uint32_t copies[] = {known->uid};
      auto there = co_await session.uid_fetch(copies, "(UID)", kCommand);
      if (!there) co_return fail(imap::imap_error_text(there.error()));
      for (const auto& item : *there) found = found || (item && item->uid == known->uid);
    }
    if (!found && attempt->has_value()) {
      const storage::MoveAttempt tried = attempt->value_or(storage::MoveAttempt{});
      auto made = co_await attempt_copy(session, tried, validity, source);
      if (!made) co_return fail(std::move(made.error()));
      if (const auto& copy_uid = *made) {
        found = true;
        if (auto r = storage::move_copy_remember(db, account_id, folder, uid, target, {validity, *copy_uid}); !r)
          log::get("commands")->warn("copie retrouvée du déplacement non retenue : {}", r.error().text());
      }
    }
  }
  if (auto selected = co_await select_folder(session, folder); !selected) co_return fail(std::move(selected.error()));
  co_return found || marked_by_try ? Already::InTarget : Already::No;
}

// Keeps the target's UIDVALIDITY and UIDNEXT before the COPY or MOVE goes
// out (see `moved_before`). A STATUS the server refuses leaves no attempt:
// the move itself then says what the server thinks of the target.
asio::awaitable<Result<void>> remember_attempt(imap::ImapClient& session, storage::CacheDb& db,
                                               const std::string& account_id, const std::string& folder,
                                               std::uint32_t uid, const std::string& target) {
  auto st = co_await session.status(target, "(UIDNEXT UIDVALIDITY)", kCommand);
  if (!st) {
    if (session.broken()) co_return fail(imap::imap_error_text(st.error()));
    co_return Result<void>{};
  }
  storage::MoveAttempt attempt;
  for (const auto& [name, value] : st->items) {
    const auto v = static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xffffffffu));
    if (name == "UIDNEXT") attempt.uid_next = v;
    else if (name == "UIDVALIDITY") attempt.uidvalidity = v;
  }
  co_return storage::move_attempt_remember(db, account_id, folder, uid, target, attempt);
}

}  // namespace

asio::awaitable<Result<void>> move_emails(shim::AppHandle handle, state::AppState& state, std::string account_id,
                                          std::string folder, std::uint32_t uid, std::string target) {
  return move_emails_again(std::move(handle), state, std::move(account_id), std::move(folder), uid, std::move(target),
                           false);
}

asio::awaitable<Result<void>> move_emails_again(shim::AppHandle handle, state::AppState& state, std::string account_id,
                                                std::string folder, std::uint32_t uid, std::string target,
                                                bool tried_before) {
  auto ctx = account_context(state, account_id);
  if (!ctx) co_return fail(std::move(ctx.error()));
  if (ctx->is_pop3()) {
    auto moved = mailbox::move_local_message(*ctx->db, ctx->account.id, folder, uid, target);
    if (!moved) co_return moved;
    emit_inbox_changed(handle, ctx->account.id);
    co_return Result<void>{};
  }
  auto session = co_await open_account_session(ctx->account);
  if (!session) co_return fail(std::move(session.error()));
  const bool has_move = co_await server_offers(*session, "MOVE");
  Already already = Already::No;
  if (tried_before) {
    auto seen = co_await moved_before(*session, *ctx->db, ctx->account.id, folder, uid, target, has_move);
    if (!seen) co_return fail(std::move(seen.error()));
    already = *seen;
  } else if (auto selected = co_await select_folder(*session, folder); !selected) {
    co_return selected;
  }
  // The copy the server names is kept before the source's removal is
  // asked for: should the link drop then, the move tried again finds it.
  auto& db = *ctx->db;
  auto on_copied = [&](const imap::CopyUid& answer) {
    const auto copy_uid = answer.copy_of(uid);
    if (copy_uid == 0) return;
    if (auto r = storage::move_copy_remember(db, ctx->account.id, folder, uid, target, {answer.uidvalidity, copy_uid});
        !r)
      log::get("commands")->warn("copie du déplacement non retenue : {}", r.error().text());
  };
  // The copy made before is the moved message: only the source is left to
  // remove. Nothing is left to do when the source is gone.
  Result<void> moved;
  if (already == Already::InTarget) {
    moved = co_await imap::expunge_uid(*session, uid);
  } else if (already == Already::No) {
    moved = co_await remember_attempt(*session, db, ctx->account.id, folder, uid, target);
    if (moved) moved = co_await imap::move_uids(*session, target, uid, has_move, on_copied);
  }
  if (!moved) co_return moved;
  (void)co_await session->logout(kLogout);
  // With its UID in the target known, the cached message follows it there;
  // otherwise it leaves the folder and the target's next refresh lists it.
  auto copy = storage::move_copy_find(db, ctx->account.id, folder, uid, target);
  std::optional<std::uint32_t> new_uid;
  if (copy)
    if (const auto& known = *copy) new_uid = known->uid;
  const bool followed =
      new_uid && storage::message_row_move(db, ctx->account.id, folder, uid, target, *new_uid).has_value();
  if (!followed) (void)storage::messages_delete(db, ctx->account.id, folder, uid);
  (void)storage::move_copy_forget(db, ctx->account.id, folder, uid, target);
  co_return Result<void>{};
}

asio::awaitable<Result<std::optional<std::string>>> archive_emails(state::AppState& state, std::string account_id,
                                                                   std::string folder) {
  auto ctx = account_context(state, account_id);
  if (!ctx) co_return fail(std::move(ctx.error()));
  if (ctx->is_pop3()) co_return std::optional<std::string>{};
  auto session = co_await open_account_session(ctx->account);
  if (!session) co_return fail(std::move(session.error()));
  const bool gmail = co_await server_offers(*session, "X-GM-EXT-1");
  auto archive = co_await mailbox::ensure_archive_folder(*session, *ctx->db, ctx->account, true);
  (void)co_await session->logout(kLogout);
  if (!archive || *archive == folder) co_return std::optional<std::string>{};
  if (gmail && !imap::ascii_iequals(folder, "INBOX")) co_return std::optional<std::string>{};
  co_return archive;
}

asio::awaitable<Result<std::optional<std::uint32_t>>> find_by_message_id(state::AppState& state,
                                                                         std::string account_id, std::string folder,
                                                                         std::string message_id) {
  using Found = std::optional<std::uint32_t>;
  auto ctx = account_context(state, account_id);
  if (!ctx) co_return fail(std::move(ctx.error()));
  if (ctx->is_pop3()) co_return Found{};
  const auto key = imap::message_id_search_key(message_id);
  if (!key) co_return Found{};
  auto session = co_await open_account_session(ctx->account);
  if (!session) co_return fail(std::move(session.error()));
  auto selected = co_await select_folder(*session, folder);
  if (!selected) co_return fail(std::move(selected.error()));
  auto found = co_await session->uid_search(*key, kCommand);
  if (!found) co_return fail(imap::imap_error_text(found.error()));
  (void)co_await session->logout(kLogout);
  if (found->empty()) co_return Found{};
  co_return Found{*std::max_element(found->begin(), found->end())};
}

}  // namespace kelv::core::commands::messages
