/*
 * Fetches one draft from the IMAP server under a time limit and turns the flags computed from its
 * raw bytes into the kinds of content a plain reply would lose. Nothing is read from or written to
 * the message cache here.
 */
#include "core/commands/messages/draft_check.h"

#include "core/commands/messages/account_session.h"
#include "core/commands/messages/reply_drafts.h"
#include "core/commands/messages/time_limit.h"
#include "core/oauth/session_credentials.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/fetches.h"
#include "core/mail/mime/drafts.h"

namespace kelv::core::commands::messages {

namespace asio = boost::asio;
namespace imap = core::mail::imap;

asio::awaitable<Result<std::vector<records::DraftExtra>>> server_draft_losses(state::AppState& state, std::string account_id,
                                                                   std::string folder, std::uint32_t uid) {
  auto ctx = account_context(state, account_id);
  if (!ctx) co_return fail(std::move(ctx.error()));
  if (ctx->is_pop3()) co_return std::vector<records::DraftExtra>{records::DraftExtra::Unreadable};
  auto credential = co_await oauth::session_credentials(ctx->account);
  if (!credential) co_return fail(std::move(credential.error()));
  std::vector<std::uint32_t> uids{uid};
  auto fetch = imap::fetch_raw_bodies(imap::imap_target_of(ctx->account), std::move(*credential), std::move(folder),
                                      std::move(uids));
  // The answer has two layers: an empty outer value means the limit passed, an error inside it
  // means the fetch failed. The outer one must be tested first, since the next check dereferences
  // it.
  auto fetched = co_await within(std::move(fetch), kServerDraftLimit);
  if (!fetched) co_return fail(CoreError::message("délai dépassé"));
  if (!*fetched) co_return fail(std::move(fetched->error()));
  // A UID the server doesn't know gives an empty list, not an error; without this test front()
  // would read from an empty vector.
  if ((*fetched)->empty()) co_return fail(CoreError::message("brouillon introuvable"));
  std::vector<records::DraftExtra> out;
  // The codes are cast unchecked, so the numbers from draft_content_flags must stay equal to the
  // DraftExtra enumerators.
  for (int code : core::mail::mime::draft_content_flags((*fetched)->front()))
    out.push_back(static_cast<records::DraftExtra>(code));
  co_return out;
}

}  // namespace kelv::core::commands::messages
