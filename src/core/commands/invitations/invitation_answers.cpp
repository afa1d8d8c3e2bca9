/*
 * Sends the user's answer to an invitation by mail and gathers what is known about an event's
 * answers. Answering loads the message with its calendar data, builds and sends the reply, and
 * only then writes the answer and the version it was given to. The reading side first tries to
 * pull in replies still waiting in the mailbox, then assembles its result from the database. The
 * two meet in the stored answer and version, looked up by account and event UID.
 */
#include "core/commands/invitations/invitation_answers.h"

#include "core/commands/invitations/message_extras.h"
#include "core/commands/send/prepared_send.h"
#include "core/commands/send/sign_in.h"
#include "core/mail/calendar/reply.h"
#include "base/text/header_text.h"
#include "core/state/app_state.h"
#include "core/lang/ui_lang.h"
#include "core/storage/cache/message_reads.h"
#include "core/storage/db/accounts.h"
#include "core/storage/cache/mail_extras.h"
#include "shim/log.h"

namespace kelv::core::commands::invitations {

namespace asio = boost::asio;

asio::awaitable<Result<records::SentCopyOutcome>> answer_invitation(const state::AppState& app,
                                                                    std::string account_id, std::string folder,
                                                                    std::uint32_t uid, std::string answer,
                                                                    send::SendOptions options) {
  // The options are lent here, not moved, because the send below uses them again.
  auto loaded = co_await message_to_answer(app, std::move(account_id), std::move(folder), uid, options);
  if (!loaded) co_return fail(std::move(loaded.error()));
  // These names refer into loaded, which must therefore stay in place until the end. The invite
  // reference below likewise points into the message and is still read after the send.
  auto& [db, account, message, credential] = *loaded;
  const auto& invite = message.calendar;
  // Only a live request can be answered: mail without calendar data, another method such as REPLY
  // or CANCEL, and a cancelled event are refused before anything is built.
  if (!invite || invite->method != "REQUEST" || invite->cancelled)
    co_return fail(CoreError::invalid(base::texts::CoreText::CommandsInvitations_this_message_is_not_an_invitation));
  // One reading of the clock serves both the mail and the stored answer, so their times agree.
  const auto now = send::local_now();
  auto reply = mail::calendar::build_calendar_reply_mail(account.email, account.displayName, *invite, answer, now,
                                                         lang::ui_lang());
  // The builder gets the answer as the caller gave it, while the database gets the normalised
  // form: accepted is stored as ACCEPTED. Both conversions must succeed before anything is sent.
  auto partstat = mail::calendar::normalize_answer(answer);
  if (!reply || !partstat)
    co_return fail(CoreError::invalid(base::texts::CoreText::CommandsInvitations_cannot_reply_invalid_organizer_or_answer));
  const std::string event_uid = invite->uid;
  auto sent = co_await send::send_prepared_message_to(app, account, std::move(credential), std::move(reply->to),
                                                      std::move(reply->message_id), std::move(reply->message),
                                                      std::move(options));
  // A failed send returns before the writes, so no answer is recorded for a reply that did not
  // leave.
  if (!sent) co_return sent;
  // The reply has left: a failure to remember the answer must not invite
  // the user to send it again.
  if (auto r = storage::calendar_answer_save(*db, account.id, event_uid, *partstat, now.unix_seconds); !r)
    log::get("commands")->warn("réponse à l'invitation non retenue : {}", r.error().text());
  // The version answered, so that the card can tell a later change of time
  // from the one the user saw.
  if (auto r = storage::calendar_answered_version_save(*db, account.id, event_uid,
                                                       {invite->sequence, invite->start, invite->end});
      !r)
    log::get("commands")->warn("version de l'invitation répondue non retenue : {}", r.error().text());
  // The two writes above are independent: if the first fails, the second is still tried, and the
  // outcome of the send is returned either way.
  co_return sent;
}

asio::awaitable<Result<InvitationReplies>> invitation_replies(const state::AppState& app, std::string account_id,
                                                              std::string event_uid,
                                                              std::optional<ShownInvitation> shown,
                                                              send::SendOptions options) {
  auto db = state::database_handle(app);
  if (!db) co_return fail(std::move(db.error()));
  auto account = storage::account_get(**db, account_id);
  if (!account) co_return fail(std::move(account.error()));
  // Without target ids the scan is not narrowed to this event, so replies to other events of the
  // account may be read in the same batch.
  if (auto scanned = co_await scan_pending_extras(**db, *account, std::string(kCalendarReplyKind), std::nullopt,
                                                  options);
      !scanned)
    log::get("commands")->debug("réponses aux invitations non lues : {}", scanned.error().text());

  InvitationReplies out;
  if (shown) {
    // Looks only in the cache. If the shown message is not there, the previous version stays unset
    // and the remaining reads go on.
    auto cached = storage::message_get(**db, account->id, shown->folder, shown->uid);
    if (!cached) co_return fail(std::move(cached.error()));
    if (auto& message = *cached) {
      // The calendar is filled in from the extras row, so this has to come before the invitation
      // is examined.
      auto detail = storage::mail_extra_apply(**db, account->id, shown->folder, std::move(*message));
      if (!detail) co_return fail(std::move(detail.error()));
      const auto& invite = detail->calendar;
      // The UID test keeps a message about another event from supplying the history. Sequence
      // numbers start at 0, so a request with sequence 0 has no earlier version to look for, while
      // one with sequence 2 does.
      if (invite && invite->uid == event_uid && invite->method == "REQUEST" && invite->sequence > 0) {
        auto previous = storage::calendar_request_previous(**db, account->id, *invite);
        if (!previous) co_return fail(std::move(previous.error()));
        if (const auto& p = *previous) out.previous = PreviousVersion{p->sequence, p->start, p->end};
      }
    }
  }
  // From here a database failure fails the command, unlike the scan above, whose failure only
  // means that the stored replies may be incomplete.
  auto replies = storage::calendar_replies_for_event(**db, account->id, event_uid);
  if (!replies) co_return fail(std::move(replies.error()));
  out.replies = std::move(*replies);
  auto mine = storage::calendar_answer_get(**db, account->id, event_uid);
  if (!mine) co_return fail(std::move(mine.error()));
  out.mine = std::move(*mine);
  // Read apart from the answer because the two are written separately: an answer can exist without
  // its version, and answered then stays unset.
  auto answered = storage::calendar_answered_version_get(**db, account->id, event_uid);
  if (!answered) co_return fail(std::move(answered.error()));
  if (const auto& a = *answered) out.answered = PreviousVersion{a->sequence, a->start, a->end};
  co_return out;
}

}  // namespace kelv::core::commands::invitations
