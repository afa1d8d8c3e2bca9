// The core commands the composer reaches, in one place: sending, saving and
// discarding drafts (one at a time, in the order asked), marking the
// answered message, contact suggestions, key readiness and the stored
// preferences. Each runs as a task of the core runtime.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/commands/messages/message_flags.h"
#include "core/commands/messages/reply_drafts.h"
#include "core/commands/secure/readiness.h"
#include "core/commands/send/send_email.h"
#include "core/records/events.h"
#include "base/error.h"
#include "core/records/reply_draft.h"
#include "core/storage/features/contacts.h"
#include "shim/app_handle.h"

namespace kelv::core::lists {
struct ListsSession;
}

namespace kelv::app::composer {

// The log target of the composer's lines, so that KELV_LOG can name them
// alone ("info,composer=debug").
inline constexpr std::string_view kLogTarget = "composer";

struct ComposerCore {
  shim::AppHandle handle;
  // How the servers are reached for sending; the account's own settings
  // and stored secret when not set.
  std::function<core::commands::send::SendOptions()> send_options;
  // The maker's lists service; the one the stored settings name when not
  // set.
  std::function<core::Result<core::lists::ListsSession>()> lists_session;
  // Whether the account's outgoing server can return delivery reports; the
  // composer offers the request only on a true answer. Not set: never
  // offered (the program sets it to the server check).
  std::function<boost::asio::awaitable<core::Result<bool>>(std::string account_id)> dsn_supported;
};

using core::commands::messages::DraftSaveStatus;
using core::commands::send::SendOutcome;

// Sending one queued message: the core's send command, awaited without a
// lock of its own; the outcome goes back to the composer.
boost::asio::awaitable<core::Result<SendOutcome>> send_message_task(ComposerCore core, std::string account_id,
                                                                    core::records::NewEmail message,
                                                                    std::optional<core::records::ForwardRef> forward,
                                                                    std::optional<core::records::Scheme> scheme);
// Before a protected message is queued: which recipients its protection
// reaches (the core's key lookup for those addresses).
boost::asio::awaitable<core::Result<core::commands::secure::SecurityReadiness>> check_recipient_keys_task(
    ComposerCore core, std::string account_id, std::vector<std::string> addresses);

// Whether the account's outgoing server announces delivery reports, asked
// the way a send reaches it; what `dsn_supported` is set to in the program.
boost::asio::awaitable<core::Result<bool>> server_offers_dsn(ComposerCore core, std::string account_id);
// Saves and discards of composer drafts hold one process-wide lock for the
// whole core call, so the Drafts folder never sees two of them at once.
boost::asio::awaitable<core::Result<DraftSaveStatus>> save_draft_task(ComposerCore core, std::string account_id,
                                                                      core::records::ReplyDraft draft);
boost::asio::awaitable<core::Result<void>> discard_draft_locked(ComposerCore core, std::string account_id,
                                                                std::string key, std::string message_id);
// The three discards of a saved copy, each under the draft lock: after the
// message was sent (a failure is logged "brouillon non retiré : "), under
// the account the composer was moved away from, and of a draft emptied by
// the user (failures of these two are dropped).
boost::asio::awaitable<void> discard_sent_draft_task(ComposerCore core, std::string account_id, std::string key,
                                                     std::string message_id);
boost::asio::awaitable<void> discard_previous_account_draft_task(ComposerCore core, std::string account_id,
                                                                 std::string key, std::string message_id);
boost::asio::awaitable<void> discard_emptied_draft_task(ComposerCore core, std::string account_id, std::string key,
                                                        std::string message_id);

// One message whole, as the reader opens it: from the cache when its body
// is there, else fetched from the server and stored.
boost::asio::awaitable<core::Result<core::records::MailDetail>> fetch_message(ComposerCore core, std::string account_id,
                                                                             std::string folder, std::uint32_t uid);

// After a reply or forward was sent: the answered message marked
// \Answered, a forwarded one $Forwarded; a failure is logged
// "marque répondu : " and nothing is shown.
boost::asio::awaitable<void> mark_replied_task(ComposerCore core, std::string account_id, std::string folder,
                                               std::uint32_t uid, core::commands::messages::ReplyMark mark);

boost::asio::awaitable<core::Result<std::vector<core::storage::Contact>>> suggest_recipients(ComposerCore core,
                                                                                             std::string text);

boost::asio::awaitable<core::Result<core::commands::secure::SecurityReadiness>> recipient_readiness(
    ComposerCore core, std::string account_id, std::vector<std::string> addresses);

// The user's mailing lists (the service's list array).
boost::asio::awaitable<core::Result<nlohmann::json>> mailing_lists(ComposerCore core);
// The lists service's verdict on the domain of the sending address.
boost::asio::awaitable<core::Result<nlohmann::json>> sending_domain_check(ComposerCore core, std::string address);
// Checks the newsletter (subject, account, the list and its subscribers),
// records its job ("running") and starts sending it: one copy to every
// active subscriber, paced by the newsletter sender. A refusal is the
// user's sentence in `lang` (0 French, 1 English, 2 German).
boost::asio::awaitable<std::expected<core::records::NewsletterJob, std::string>> start_newsletter_job(
    ComposerCore core, std::string account_id, std::string list_id, std::string subject, std::string text,
    std::uint8_t lang);

// Whether the account signs in through Google (OAuth with the provider
// "google"). Blocks.
bool signs_in_with_google(const ComposerCore& core, const std::string& account_id);

// The default signature of the account, none when it has none or it is
// blank. Blocks: run it off the user-interface thread.
std::optional<std::string> default_signature(const ComposerCore& core, const std::string& account_id);

// The reply to the message of that key (its Message-ID without brackets,
// lower-case) saved earlier on this device, if any. Blocks.
std::optional<core::records::ReplyDraft> saved_reply_draft(const ComposerCore& core, const std::string& account_id,
                                                           const std::string& key);

// The stored preferences (none when the database is not open or holds none).
std::optional<nlohmann::json> stored_prefs(const ComposerCore& core);
// The composer size setting, read back; and written in the background as
// "W,H", each side taken to the nearest whole number (halves away from
// zero). Nothing is written, and nothing logged, while the database is not
// open; a failed write is logged "taille de la rédaction non enregistrée : ".
std::optional<std::string> stored_composer_size(const ComposerCore& core);
void save_composer_size_task(const ComposerCore& core, float width, float height);

inline constexpr std::string_view kComposerSizeSetting = "composer_size";

}  // namespace kelv::app::composer
