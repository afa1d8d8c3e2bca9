/*
 * Maintains the user's emoji list on a message and reads the reactions to a set of messages.
 * Reacting takes the list already stored, adds the new emoji, mails the resulting list and records
 * it once the mail has left. Reading first scans for reactions that arrived as mail and were not
 * yet examined. Both end with the same database query, so callers receive reactions in one form
 * whichever way they came.
 */
#include "core/commands/invitations/reactions.h"

#include <algorithm>

#include "core/collections/command_lists.h"
#include "core/commands/invitations/message_extras.h"
#include "core/commands/send/prepared_send.h"
#include "core/commands/send/sign_in.h"
#include "core/mail/compose/reaction_mail.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"
#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "core/storage/db/accounts.h"
#include "core/storage/features/reaction_views.h"
#include "shim/log.h"

namespace kelv::core::commands::invitations {

namespace asio = boost::asio;

std::vector<std::string> with_reaction(std::vector<std::string> list, std::string_view emoji) {
  std::string e(base::text::trim_unicode_space(emoji));
  // An emoji already in the list keeps its place and does not become the newest, so repeating it
  // does not protect it from being dropped later.
  if (std::find(list.begin(), list.end(), e) == list.end()) list.push_back(std::move(e));
  // New entries go to the end, so the oldest stand at the front. Five emoji plus a new one make 6,
  // and 6 - 5 = 1 is erased from the front; the size test keeps the unsigned subtraction from
  // wrapping.
  if (list.size() > kMaxOwnReactions)
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - kMaxOwnReactions));
  return list;
}

asio::awaitable<Result<std::vector<storage::ReactionEntry>>> react_to_message(const state::AppState& app,
                                                                             std::string account_id,
                                                                             std::string folder, std::uint32_t uid,
                                                                             std::string emoji,
                                                                             send::SendOptions options) {
  auto loaded = co_await message_to_answer(app, std::move(account_id), std::move(folder), uid, options);
  if (!loaded) co_return fail(std::move(loaded.error()));
  auto& [db, account, message, credential] = *loaded;

  const std::string target = message.messageId.value_or("");
  // The result mixes the user's own reactions with those received, hence the account's address,
  // used here and again below to pick out the user's entry.
  auto known = storage::reactions_for_targets(*db, account.id, account.email, {target});
  if (!known) co_return fail(std::move(known.error()));
  // Stays empty when the user has not reacted to this message yet; the list sent then holds just
  // the new emoji.
  std::vector<std::string> mine;
  if (auto own = collections::reaction_by_sender(*known, account.email)) mine = std::move(own->emoji);
  mine = with_reaction(std::move(mine), emoji);

  // The same moment goes into the mail and into the stored row.
  const auto now = send::local_now();
  auto built = mail::compose::build_reaction_mail(account.email, account.displayName, message, mine, now,
                                                  lang::ui_lang());
  if (!built) co_return fail(std::move(built.error()));
  auto sent = co_await send::send_prepared_message_to(app, account, std::move(credential), std::move(built->to),
                                                      std::move(built->message_id), std::move(built->text),
                                                      std::move(options));
  // Stops before the save, so a list that was not sent is not recorded as the user's reaction.
  if (!sent) co_return fail(std::move(sent.error()));
  // The reaction has left: a failure to remember it must not invite the
  // user to send it again.
  if (auto r = storage::reaction_sent_save(*db, account.id, base::text::strip_angle_brackets(target), mine,
                                           now.unix_seconds);
      !r)
    log::get("commands")->warn("réaction non retenue : {}", r.error().text());
  // Read afresh instead of patching the earlier result, so the caller sees what is really stored:
  // if the save failed, the new emoji is not shown.
  co_return storage::reactions_for_targets(*db, account.id, account.email, {target});
}

asio::awaitable<Result<std::vector<storage::ReactionEntry>>> message_reactions(const state::AppState& app,
                                                                              std::string account_id,
                                                                              std::vector<std::string> message_ids,
                                                                              send::SendOptions options) {
  auto db = state::database_handle(app);
  if (!db) co_return fail(std::move(db.error()));
  auto account = storage::account_get(**db, account_id);
  if (!account) co_return fail(std::move(account.error()));
  // The ids narrow the scan to reactions answering these messages. They are passed without a move
  // because the final query needs the same list.
  if (auto scanned = co_await scan_pending_extras(**db, *account, std::string(kReactionKind), message_ids, options);
      !scanned)
    log::get("commands")->debug("réactions non lues : {}", scanned.error().text());
  co_return storage::reactions_for_targets(**db, account->id, account->email, message_ids);
}

}  // namespace kelv::core::commands::invitations
