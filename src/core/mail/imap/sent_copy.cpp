/*
 * Files a sent message in the Sent folder over IMAP and reduces whatever happens to one outcome.
 * copy_to_sent first rules out accounts whose provider does the filing, then hands the attempt of
 * append_sent_copy to sent_copy_outcome, which races it against the clock. append_sent_copy opens
 * and closes the session around append_sent_copy_on, which does the folder work. Errors travel up
 * as results and become Failed only in sent_copy_outcome, where they are logged.
 */
#include "core/mail/imap/sent_copy.h"

#include <variant>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/log_targets.h"
#include "core/mail/imap/collections.h"
#include "core/mail/imap/folder_roles.h"
#include "core/mail/mime/contents.h"
#include "shim/clock.h"
#include "shim/log.h"

namespace kelv::core::mail::imap {

namespace {

using namespace std::chrono_literals;
using records::SentCopyOutcome;
// Applies to each command on its own. It is longer than kSentCopyLimit, so under copy_to_sent the
// overall limit strikes first.
constexpr auto kCommand = 30s;
constexpr auto kLogout = 5s;

CoreError mapped(const ImapError& e) { return imap_error_text(e); }

}  // namespace

boost::asio::awaitable<Result<SentCopyOutcome>> append_sent_copy_on(ImapClient& s, std::string message_id,
                                                                    std::string message) {
  auto listed = co_await s.list("", "*", kCommand);
  if (!listed) co_return fail(mapped(listed.error()));
  auto entries = collect_name_stream(std::move(*listed));
  if (!entries) co_return fail(entries.error());
  std::vector<std::pair<std::string, records::FolderRole>> folders;
  for (const auto& [name, is_sent] : sent_candidates(*entries))
    folders.emplace_back(name, is_sent ? records::FolderRole::Sent : records::FolderRole::Other);
  auto sent = find_sent_folder(folders);
  if (!sent) co_return SentCopyOutcome::NoSentFolder;
  // A UID search looks only in the selected folder, so SELECT must come first. Without a usable
  // key both are skipped and the message is appended with no check for a duplicate; APPEND names
  // its folder itself and needs no selection.
  if (auto key = message_id_search_key(message_id)) {
    auto selected = co_await s.select(*sent, kCommand);
    if (!selected) co_return fail(mapped(selected.error()));
    auto found = co_await s.uid_search(*key, kCommand);
    if (!found) co_return fail(mapped(found.error()));
    if (!found->empty()) co_return SentCopyOutcome::AlreadyPresent;
  }
  auto appended = co_await s.append(*sent, "(\\Seen)", std::nullopt, message, kCommand);
  if (!appended) co_return fail(mapped(appended.error()));
  co_return SentCopyOutcome::Saved;
}

boost::asio::awaitable<Result<SentCopyOutcome>> append_sent_copy(ImapTarget target, SessionCredential credential,
                                                                 std::string message_id, std::string message) {
  auto s = co_await connect_imap(std::move(target), credential);
  if (!s) co_return fail(std::move(s.error()));
  auto r = co_await append_sent_copy_on(*s, std::move(message_id), std::move(message));
  // The result is dropped: a failed LOGOUT must not turn a saved copy into an error. After a
  // failed attempt no LOGOUT is sent, so the error is not held up by it.
  if (r) (void)co_await s->logout(kLogout);
  co_return r;
}

boost::asio::awaitable<SentCopyOutcome> sent_copy_outcome(std::string email,
                                                          boost::asio::awaitable<Result<SentCopyOutcome>> attempt) {
  using namespace boost::asio::experimental::awaitable_operators;
  auto log = log::get(log_targets::kImap);
  // The loser of the race is cancelled: a late APPEND loses its connection.
  auto raced = co_await (std::move(attempt) || shim::clock().sleep_for(kSentCopyLimit));
  // Index 1 is the timer, the second operand of the race; index 0 holds the attempt's result.
  if (raced.index() == 1) {
    log->warn("copie dans Envoyés — délai dépassé ({})", email);
    co_return SentCopyOutcome::Failed;
  }
  auto& r = std::get<0>(raced);
  if (!r) {
    log->warn("copie dans Envoyés impossible ({}): {}", email, r.error().text());
    co_return SentCopyOutcome::Failed;
  }
  co_return *r;
}

boost::asio::awaitable<SentCopyOutcome> copy_to_sent(records::Account account, ImapTarget target,
                                                     SessionCredential credential, std::string message_id,
                                                     std::string message) {
  if (server_keeps_sent(account)) co_return SentCopyOutcome::ProviderSaves;
  // An awaitable starts only when awaited, so connecting and signing in also count against the
  // limit.
  co_return co_await sent_copy_outcome(
      account.email, append_sent_copy(std::move(target), std::move(credential), std::move(message_id),
                                      std::move(message)));
}

}  // namespace kelv::core::mail::imap
