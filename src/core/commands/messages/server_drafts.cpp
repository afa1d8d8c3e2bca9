/*
 * Keeps a single server copy of a draft, recognised by its Message-ID, and reads a draft's raw
 * source back. `replace_server_draft` opens a connection and leaves the work to
 * `replace_draft_in_session`, which can also run on a session the caller already has. There the
 * order matters: find the folder, select it, search for earlier copies, upload, and only then
 * delete what the search found. `fetch_draft_source` is independent of both.
 */
#include "core/commands/messages/server_drafts.h"

#include <chrono>

#include "core/commands/messages/account_session.h"
#include "core/commands/messages/time_limit.h"
#include "core/oauth/session_credentials.h"
#include "core/mail/imap/fetches.h"
#include "core/mail/imap/collections.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/folder_roles.h"
#include "core/mail/imap/folders.h"
#include "core/mail/mime/drafts.h"
#include "core/mail/mime/encode.h"
#include "core/net/mail_error.h"
#include "core/lang/ui_lang.h"

namespace kelv::core::commands::messages {

namespace asio = boost::asio;
namespace imap = core::mail::imap;
namespace mime = core::mail::mime;
using namespace std::chrono_literals;

namespace {
// Applies to each command separately. `save_reply_draft` and `discard_draft` put 20 s around the
// whole exchange, so for them that shorter limit is reached first.
constexpr auto kCommand = 60s;
constexpr auto kLogout = 5s;

CoreError mapped(const imap::ImapError& e) { return imap::imap_error_text(e); }
CoreError invalid_message_id() { return CoreError::invalid("Message-ID de brouillon invalide"); }

// A refused LIST, UID STORE or UID EXPUNGE keeps the server's words; an
// answer to one of them that cannot be read says so in the interface
// language rather than with the parser's offsets.
CoreError answer_failure(const imap::ImapError& e) {
  auto error = mapped(e);
  // Two tests, because an unreadable answer may show in the error's kind or only once it is
  // mapped.
  if (e.kind == imap::ImapError::Kind::Parse || net::is_unreadable(error)) return imap::unreadable_response();
  return error;
}
}  // namespace

asio::awaitable<Result<bool>> replace_server_draft(records::Account account, imap::SessionCredential credential,
                                                   std::string message_id, std::optional<std::string> message) {
  // Checked before connecting, so that a malformed ID costs no sign-in; the session function
  // checks again for callers that reach it directly.
  if (!mime::normalize_message_id(message_id)) co_return fail(invalid_message_id());
  auto session = co_await imap::connect_imap(imap::imap_target_of(account), credential);
  if (!session) co_return fail(std::move(session.error()));
  auto replaced = co_await replace_draft_in_session(*session, std::move(message_id), std::move(message));
  // LOGOUT is sent only after success, and its own failure is ignored since the draft is already
  // in place.
  if (!replaced) co_return replaced;
  (void)co_await session->logout(kLogout);
  co_return replaced;
}

asio::awaitable<Result<bool>> replace_draft_in_session(imap::ImapClient& session, std::string message_id,
                                                       std::optional<std::string> message) {
  const auto normalised = mime::normalize_message_id(message_id);
  const auto key = normalised ? imap::message_id_search_key(*normalised) : std::nullopt;
  if (!key) co_return fail(invalid_message_id());
  // IMAP joins search keys with AND, so a message with the same Message-ID but no \Draft flag is
  // not matched and therefore not deleted.
  const std::string criteria = *key + " DRAFT";
  auto listed = co_await session.list("", "*", kCommand);
  if (!listed) co_return fail(answer_failure(listed.error()));
  auto entries = imap::collect_name_stream(std::move(*listed));
  if (!entries) co_return fail(std::move(entries.error()));
  std::vector<mime::FolderEntry> candidates;
  for (auto& [name, marked] : imap::drafts_candidates(*entries)) candidates.push_back({std::move(name), marked});
  const auto drafts = mime::drafts_folder_name(candidates);
  // Nothing has been changed yet at this point. The `false` becomes `NoDraftsFolder` for a save
  // and counts as success for a discard.
  if (!drafts) co_return false;
  const bool uidplus = co_await server_offers(session, "UIDPLUS");
  // UID SEARCH, UID STORE and UID EXPUNGE act on the selected folder, so this must come before
  // them.
  auto selected = co_await select_folder(session, *drafts);
  if (!selected) co_return fail(std::move(selected.error()));
  // Searched before the upload, so the new copy is never among those removed.
  auto earlier = co_await session.uid_search(criteria, kCommand);
  if (!earlier) co_return fail(mapped(earlier.error()));
  if (message) {
    // Uploading before deleting means a refused APPEND leaves the earlier copies untouched. The
    // \Draft flag is what lets the next search find this copy, and \Seen keeps it from counting as
    // unread.
    auto appended = co_await session.append(*drafts, "(\\Draft \\Seen)", std::nullopt, *message, kCommand);
    if (!appended) co_return fail(mapped(appended.error()));
  }
  // With no earlier copy there is nothing to remove: a first save ends after the upload, and a
  // discard still returns true.
  if (!earlier->empty()) {
    const auto set = mime::uid_set_text(*earlier);
    auto marked = co_await session.uid_store(set, "+FLAGS.SILENT", "(\\Deleted)", kCommand);
    if (!marked) co_return fail(answer_failure(marked.error()));
    // Without UIDPLUS the copies stay marked: a plain EXPUNGE would take
    // every deleted message of the folder with them.
    if (uidplus) {
      auto removed = co_await session.uid_expunge(set, kCommand);
      if (!removed) co_return fail(answer_failure(removed.error()));
    }
  }
  co_return true;
}

asio::awaitable<Result<std::string>> fetch_draft_source(const state::AppState& state, std::string account_id,
                                                      std::string folder, std::uint32_t uid) {
  auto ctx = account_context(state, account_id);
  if (!ctx) co_return std::unexpected(std::move(ctx.error()));
  if (ctx->is_pop3()) co_return std::unexpected(CoreError::not_found("brouillon introuvable"));
  auto credential = co_await oauth::session_credentials(ctx->account);
  if (!credential) co_return std::unexpected(std::move(credential.error()));
  std::vector<std::uint32_t> uids{uid};
  auto work = core::mail::imap::fetch_raw_bodies(core::mail::imap::imap_target_of(ctx->account), std::move(*credential),
                                                 std::move(folder), std::move(uids));
  auto fetched = co_await within(std::move(work), kDraftSourceLimit);
  // The limit covers the fetch alone; the credential was obtained before it started.
  if (!fetched) co_return std::unexpected(CoreError::message("délai dépassé"));
  if (!*fetched) co_return std::unexpected(std::move(fetched->error()));
  // One UID was asked for, so an empty list means the folder gave no such message, and `front()`
  // below needs at least one entry.
  if ((*fetched)->empty()) co_return std::unexpected(CoreError::not_found("brouillon introuvable"));
  co_return std::move((*fetched)->front());
}

}  // namespace kelv::core::commands::messages
