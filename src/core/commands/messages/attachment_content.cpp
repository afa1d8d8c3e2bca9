/*
 * Gets the contents of one attachment by loading the whole message again and picking the
 * attachment from it. get_attachment_content drives the steps: get_message_with_contents reads the
 * raw local copy for POP3 or fetches from the server for IMAP, then pick_attachment finds the
 * entry by position and name.
 */
#include "core/commands/messages/attachment_content.h"

#include "core/commands/messages/account_session.h"
#include "core/oauth/session_credentials.h"
#include "core/mail/imap/detail.h"
#include "core/mail/imap/fetches.h"
#include "core/commands/mailbox/local_folders.h"
#include "base/texts/coded_text.h"

namespace kelv::core::commands::messages {

namespace asio = boost::asio;
namespace imap = core::mail::imap;

// The position counts only if the name agrees or none is given; otherwise the first entry of that
// name is taken. For [a.pdf, b.pdf], index 0 with "b.pdf" gives the second entry, and index 5
// without a name gives null. The pointer refers into `attachments` and is valid only as long as
// that vector.
const records::Attachment* pick_attachment(const std::vector<records::Attachment>& attachments, std::size_t index,
                                           const std::optional<std::string>& name) {
  if (index < attachments.size() && (!name || attachments[index].name == *name)) return &attachments[index];
  if (!name) return nullptr;
  for (const auto& a : attachments)
    if (a.name == *name) return &a;
  return nullptr;
}

asio::awaitable<Result<records::MailDetail>> get_message_with_contents(state::AppState& state, std::string account_id,
                                                                     std::string folder, std::uint32_t uid) {
  auto ctx = account_context(state, account_id);
  if (!ctx) co_return fail(std::move(ctx.error()));
  // Answered before any credential is asked for, since local mail needs no session.
  if (ctx->is_pop3()) co_return mailbox::local_message_detail(*ctx->db, ctx->account.id, folder, uid);
  auto credential = co_await oauth::session_credentials(ctx->account);
  if (!credential) co_return fail(std::move(credential.error()));
  co_return co_await imap::fetch_rfc822(imap::imap_target_of(ctx->account), std::move(*credential), folder, uid);
}

asio::awaitable<Result<std::string>> get_attachment_content(state::AppState& state, std::string account_id,
                                                            std::string folder, std::uint32_t uid, std::size_t index,
                                                            std::optional<std::string> name) {
  auto message = co_await get_message_with_contents(state, std::move(account_id), std::move(folder), uid);
  if (!message) co_return fail(std::move(message.error()));
  const auto* picked = pick_attachment(message->attachments, index, name);
  if (!picked) co_return fail(CoreError::invalid(base::texts::CoreText::CommandsMessages_attachment_not_found));
  // An attachment can be listed without its contents, which gets an error of its own, apart from
  // not found.
  if (!picked->contentBase64)
    co_return fail(CoreError::invalid(base::texts::CoreText::CommandsMessages_attachment_content_unavailable));
  // Returned as the base64 text, not decoded, and copied out because `picked` points into the
  // local `message`.
  co_return *picked->contentBase64;
}

}  // namespace kelv::core::commands::messages
