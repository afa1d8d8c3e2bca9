// The contacts commands and the lists client first: they name the network
// layer in a way a later core::net declaration would shadow.
#include "core/commands/contacts/contact_commands.h"
#include "core/lists/lists_service.h"

#include "app/composer/composer_core.h"

#include <cmath>
#include "core/commands/send/dsn_check.h"
#include "core/commands/messages/message_open.h"
#include "app/newsletter/newsletter_start.h"
#include "core/lists/app_tasks.h"
#include "core/lists/domain_check.h"
#include "core/mail/mime/encode.h"
#include "core/state/app_state.h"
#include "core/storage/features/newsletter_jobs.h"
#include "shim/clock.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/settings.h"
#include "core/storage/features/local_prefs.h"
#include "core/storage/features/reply_drafts.h"
#include "core/storage/features/signatures.h"
#include "base/text/unicode.h"
#include "shim/async_mutex.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::composer {

namespace asio = boost::asio;
namespace cmd = core::commands;

namespace {

// One lock for the drafts of all accounts, created at first use. Saving and discarding both take
// it, so a discard asked for during a save waits and then removes what was stored; without it, the
// save could put back a draft just discarded.
shim::AsyncMutex& draft_lock() {
  static shim::AsyncMutex lock;
  return lock;
}

// The state is looked up through the handle at each call; nothing is cached here.
core::state::AppState& app_of(const ComposerCore& c) { return core::state::app_state(c.handle); }

}  // namespace

// The parameters are taken by value, as in the other tasks here: a coroutine keeps its own copies
// across suspensions, while a reference could outlive the caller's object.
asio::awaitable<core::Result<SendOutcome>> send_message_task(ComposerCore c, std::string account_id,
                                                             core::records::NewEmail message,
                                                             std::optional<core::records::ForwardRef> forward,
                                                             std::optional<core::records::Scheme> scheme) {
  // The options hook may be unset, hence the test before calling it; default options are used
  // then.
  auto options = c.send_options ? c.send_options() : cmd::send::SendOptions{};
  co_return co_await cmd::send::send_email(c.handle, app_of(c), std::move(account_id), std::move(message),
                                           std::move(forward), scheme, std::move(options));
}

asio::awaitable<core::Result<core::records::MailDetail>> fetch_message(ComposerCore c, std::string account_id,
                                                                      std::string folder, std::uint32_t uid) {
  co_return co_await cmd::messages::get_email(c.handle, app_of(c), std::move(account_id), std::move(folder), uid);
}

asio::awaitable<core::Result<bool>> server_offers_dsn(ComposerCore c, std::string account_id) {
  // The server is reached as a send reaches it: same secret, pin and session options.
  auto send = c.send_options ? c.send_options() : cmd::send::SendOptions{};
  // Only the three fields that decide how the server is reached are carried over. A new option of
  // that sort must be copied here too, or the check and the send would connect differently.
  cmd::send::DsnCheckOptions options;
  options.credentials = std::move(send.credentials);
  options.smtp_pinned_cert_sha256 = std::move(send.smtp_pinned_cert_sha256);
  options.smtp = std::move(send.smtp);
  co_return co_await cmd::send::smtp_dsn_supported(app_of(c), std::move(account_id), std::move(options));
}

asio::awaitable<core::Result<DraftSaveStatus>> save_draft_task(ComposerCore c, std::string account_id,
                                                               core::records::ReplyDraft draft) {
  // The guard is a named local so that the lock is held across the awaited save, until the
  // coroutine ends.
  auto guard = co_await draft_lock().lock();
  co_return co_await cmd::messages::save_reply_draft(app_of(c), std::move(account_id), std::move(draft));
}

// Takes draft_lock itself, so it must not be called by code that already holds it. The three
// discard tasks below go through it and differ only in what they do with a failure.
asio::awaitable<core::Result<void>> discard_draft_locked(ComposerCore c, std::string account_id, std::string key,
                                                         std::string message_id) {
  auto guard = co_await draft_lock().lock();
  // An empty ID is passed on as none, so the command can tell a missing Message-ID from a given
  // one.
  std::optional<std::string> id;
  if (!message_id.empty()) id = std::move(message_id);
  co_return co_await cmd::messages::discard_draft(app_of(c), std::move(account_id), std::move(key), std::move(id));
}

// A failure is logged and ends here: the task returns nothing, so its caller cannot learn that the
// copy is still stored.
asio::awaitable<void> discard_sent_draft_task(ComposerCore c, std::string account_id, std::string key,
                                              std::string message_id) {
  auto r = co_await discard_draft_locked(std::move(c), std::move(account_id), std::move(key), std::move(message_id));
  if (!r) log::get(kLogTarget)->warn("brouillon non retiré : {}", r.error().text());
}

// The result is dropped on purpose, neither logged nor returned, unlike in
// discard_sent_draft_task.
asio::awaitable<void> discard_previous_account_draft_task(ComposerCore c, std::string account_id, std::string key,
                                                          std::string message_id) {
  (void)co_await discard_draft_locked(std::move(c), std::move(account_id), std::move(key), std::move(message_id));
}

// As quiet as the discard for a previous account: a copy that could not be removed leaves no trace
// in the log.
asio::awaitable<void> discard_emptied_draft_task(ComposerCore c, std::string account_id, std::string key,
                                                 std::string message_id) {
  (void)co_await discard_draft_locked(std::move(c), std::move(account_id), std::move(key), std::move(message_id));
}

// Runs apart from the send's own result: a mark that could not be set gives a warning in the log
// and no error to the caller.
asio::awaitable<void> mark_replied_task(ComposerCore c, std::string account_id, std::string folder, std::uint32_t uid,
                                        cmd::messages::ReplyMark mark) {
  auto r = co_await cmd::messages::mark_answered_or_forwarded(app_of(c), std::move(account_id), std::move(folder),
                                                              uid, mark);
  if (!r) log::get(kLogTarget)->warn("marque répondu : {}", r.error().text());
}

asio::awaitable<core::Result<std::vector<core::storage::Contact>>> suggest_recipients(ComposerCore c,
                                                                                      std::string text) {
  co_return co_await cmd::contacts::suggest_contacts(app_of(c), std::move(text), std::nullopt);
}

// Adds nothing to recipient_readiness; errors and answers pass through unchanged.
asio::awaitable<core::Result<cmd::secure::SecurityReadiness>> check_recipient_keys_task(
    ComposerCore c, std::string account_id, std::vector<std::string> addresses) {
  co_return co_await recipient_readiness(std::move(c), std::move(account_id), std::move(addresses));
}

asio::awaitable<core::Result<cmd::secure::SecurityReadiness>> recipient_readiness(ComposerCore c,
                                                                                  std::string account_id,
                                                                                  std::vector<std::string> addresses) {
  co_return co_await cmd::secure::security_readiness(app_of(c), std::move(account_id), std::move(addresses));
}

namespace {

// A session hook, when set, takes precedence and the database is not looked at, so it also works
// with none open. Otherwise each call opens a session from the cache database, and a database that
// is not open becomes an error the callers pass on.
core::Result<core::lists::ListsSession> lists_session_of(const ComposerCore& c) {
  if (c.lists_session) return c.lists_session();
  auto db = app_of(c).db->cache_db();
  if (!db) return std::unexpected(core::CoreError::message("database not open"));
  return core::lists::open_lists_session(*db);
}

}  // namespace

asio::awaitable<core::Result<nlohmann::json>> mailing_lists(ComposerCore c) {
  auto session = lists_session_of(c);
  if (!session) co_return std::unexpected(std::move(session.error()));
  // The session is a local of this coroutine, so it stays alive until the awaited request has
  // finished.
  co_return co_await core::lists::list_user_lists(*session);
}

asio::awaitable<core::Result<nlohmann::json>> sending_domain_check(ComposerCore c, std::string address) {
  auto session = lists_session_of(c);
  // Without a session no check is made, and the caller gets the session's error instead of a
  // verdict on the domain.
  if (!session) co_return std::unexpected(std::move(session.error()));
  co_return co_await core::lists::check_sender_domain(*session, std::move(address));
}

asio::awaitable<std::expected<core::records::NewsletterJob, std::string>> start_newsletter_job(
    ComposerCore c, std::string account_id, std::string list_id, std::string subject, std::string text,
    std::uint8_t lang) {
  newsletter::NewsletterStartEnv env;
  env.db = app_of(c).db->cache_db();
  // Captures its own copy of the core, so a session can still be opened after this function's
  // parameter is gone. Each call of the hook asks for a session anew.
  env.lists = [c] { return lists_session_of(c); };
  // The handle alone is copied, which is all the start needs; the job is named by its id.
  env.start_sending = [handle = c.handle](const std::string& job_id) { core::lists::start_newsletter(handle, job_id); };
  env.lang = lang;
  co_return co_await newsletter::start_newsletter(std::move(env), std::move(account_id), std::move(list_id),
                                                  std::move(subject), std::move(text));
}

// Reads the stored account and contacts no server. A closed database or a failed lookup answers
// false, the same as another kind of account, so false does not prove that the account exists.
bool signs_in_with_google(const ComposerCore& c, const std::string& account_id) {
  auto db = app_of(c).db->cache_db();
  if (!db) return false;
  auto account = core::storage::account_get(*db, account_id);
  // Both conditions are needed: an account with provider "google" that does not use OAuth gives
  // false.
  return account && account->authMethod == core::records::AuthMethod::Oauth && account->provider == "google";
}

std::optional<std::string> default_signature(const ComposerCore& c, const std::string& account_id) {
  auto db = app_of(c).db->cache_db();
  if (!db) return std::nullopt;
  // Two layers come back: the outer tells whether the read worked, the inner whether a default
  // signature exists. Either one missing gives none.
  auto found = core::storage::signature_default_get(*db, account_id);
  if (!found) return std::nullopt;
  const auto& signature = *found;
  // A signature of white space alone counts as none; any other is returned as stored, untrimmed,
  // and is put in its delimiter form only when used.
  if (!signature || base::text::trim_unicode_space(signature->body).empty()) return std::nullopt;
  return signature->body;
}

std::optional<core::records::ReplyDraft> saved_reply_draft(const ComposerCore& c, const std::string& account_id,
                                                           const std::string& key) {
  auto db = app_of(c).db->cache_db();
  // An empty key identifies no draft, so the storage is not asked.
  if (!db || key.empty()) return std::nullopt;
  return core::storage::reply_draft_get(*db, account_id, key);
}

std::optional<nlohmann::json> stored_prefs(const ComposerCore& c) {
  auto db = app_of(c).db->cache_db();
  if (!db) return std::nullopt;
  auto prefs = core::storage::load_local_prefs(*db);
  // The outer test is for a failed read, the inner optional for preferences never stored. Both end
  // as none, so a caller cannot tell them apart.
  return prefs ? *prefs : std::nullopt;
}

std::optional<std::string> stored_composer_size(const ComposerCore& c) {
  auto db = app_of(c).db->cache_db();
  if (!db) return std::nullopt;
  auto value = core::storage::kv_setting_get(*db, kComposerSizeSetting);
  // Flattened in the same way: a read error looks like a size never saved, and the value is handed
  // over as raw text, unparsed.
  return value ? *value : std::nullopt;
}

// Returns before the value is written, so a read straight afterwards may still give the old size.
// The background work holds its own copies of the database pointer and the text and does not touch
// `c`, which may be gone by then.
void save_composer_size_task(const ComposerCore& c, float width, float height) {
  auto db = app_of(c).db->cache_db();
  if (!db) return;
  // Rounded to whole numbers, halves away from zero: 640.4 by 480.5 is stored as "640,481".
  auto value = std::to_string(std::lround(width)) + "," + std::to_string(std::lround(height));
  (void)shim::spawn_blocking([db, value = std::move(value)] {
    // A failed write costs only the remembered size, so it is logged and not reported.
    if (auto r = core::storage::kv_setting_set(*db, kComposerSizeSetting, value); !r) {
      log::get(kLogTarget)->warn("taille de la rédaction non enregistrée : {}", r.error().text());
    }
  });
}

}  // namespace kelv::app::composer
