// The lists client first: it names the network layer in a way a later
// core::net declaration would shadow.
#include "core/lists/domain_check.h"

#include "app/composer/send_handlers.h"

#include <chrono>

#include "app/composer/draft_handlers.h"
#include "app/composer/encryption_plan.h"
#include "app/composer/recipient_handlers.h"
#include "app/composer/recipient_texts.h"
#include "app/composer/send_delay.h"
#include "app/helpers/recipients.h"
#include "app/texts/failure_cause.h"
#include "app/texts/language.h"
#include "core/commands/send/bcc_notice.h"
#include "base/text/unicode.h"
#include "app/composer/view_helpers.h"
#include "app/runtime/ui_guard.h"
#include "app/runtime/ui_post.h"
#include "app/runtime/ui_timer.h"
#include "app/ui/globals.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::composer {

using namespace std::chrono_literals;
using namespace view;

namespace {

constexpr auto kKeyLookupDelay = 250ms;

}  // namespace

void SendHandlers::install_callbacks() {
  // Each handler runs on the interface's thread only, and only while the
  // composer's handlers (and so the window they serve) exist.
  const auto guarded = [this](auto handler) { return runtime::ui_guarded(s_.alive, std::move(handler)); };
  auto& c = s_.view;
  c.on_hide_composer_requested(guarded([this] {
    s_.view.set_composer_confirmation(0);
    s_.view.set_composer_window_visible(false);
    // A send waiting on its key check or its confirmation is given up with
    // the confirmation: the check's late answer sends nothing, and the send
    // button works again.
    send_requested_ = false;
    s_.view.set_send_in_progress(false);
  }));
  c.on_send_clicked(guarded([this] { on_send_clicked(); }));
  c.on_send_confirmed(guarded([this] { confirm_and_send(); }));
  c.on_confirmation_dismissed(guarded([this] {
    // The message stays in the composer, unsent, as the user left it.
    s_.view.set_composer_confirmation(0);
    send_requested_ = false;
    s_.view.set_send_in_progress(false);
  }));
  c.on_undo_send_clicked(guarded([this] { undo_send(); }));
}

void SendHandlers::close_sent() {
  const std::string account = s_.draft ? s_.draft->account_id : std::string();
  draft_.discard_open_draft();
  if (sent_hook_ && !account.empty()) sent_hook_(account, false);
}

void SendHandlers::update_compose_flags() {
  if (s_.draft && send_readiness_ && s_.view.get_event_mode()) {
    s_.view.set_can_send(send_readiness_(s_.field_recipients(0)));
    return;
  }
  if (s_.draft && recipients_.newsletter().selected()) {
    s_.view.set_can_send(newsletter_ready(*s_.draft));
    return;
  }
  const bool has_entry = s_.draft && !s_.draft->to.empty();
  s_.view.set_can_send(s_.draft.has_value() && (has_entry || !blank(u(s_.view.get_to_text()))));
}

void SendHandlers::refresh_composer_view() {
  recipients_.update_reply_notice();
  const std::uint8_t need = s_.draft && s_.draft->source ? s_.draft->source->source_encryption : kNotEncrypted;
  const bool quote = s_.draft && ((s_.draft->source && s_.draft->source->protected_quote) ||
                                (s_.draft->forward && !s_.draft->forward->as_attachment));
  s_.view.set_reply_quotes_encrypted(quote && need != kNotEncrypted);
  s_.view.set_quote_removed(s_.draft && s_.draft->quote_removed);
  update_compose_flags();

  // The keys matter only for a reply to encrypted mail: the recipients are
  // read for them alone, and the view is refreshed at every change of the
  // draft.
  std::vector<std::string> all;
  for (int f = 0; f < 3 && need <= 1; ++f) {
    auto r = s_.field_recipients(f);
    all.insert(all.end(), r.begin(), r.end());
  }
  const auto key = need <= 1 ? recipients_key(all) : std::string();
  const bool known = key_lookup_ && key_lookup_->key == key;
  const auto plan = encryption_plan(need, all, known, known ? key_lookup_->readiness : std::nullopt);
  s_.view.set_reply_encryption_state(plan.state_number());
  s_.view.set_encryption_scheme(plan.state == PlanState::Protected ? (plan.scheme == 0 ? "S/MIME" : "OpenPGP")
                                                                     : QString());
  s_.view.set_encryption_key_flag(plan.flag);
  s_.view.set_draft_local_only(s_.draft && draft_stays_local(*s_.draft));
  // Keys missing for no one in particular: no scheme can be used here.
  s_.view.set_encryption_unsupported_here(plan.state == PlanState::MissingKeys && plan.flag);
  std::string missing;
  for (const auto& m : plan.missing) missing += (missing.empty() ? "" : ", ") + m;
  s_.view.set_missing_key_recipients(q(missing));

  if (plan.state != PlanState::Pending || !s_.draft) return;
  const auto generation = ++key_lookup_generation_;
  runtime::ui_call_after(kKeyLookupDelay, [this, alive = s_.alive, generation, key,
                                           account = s_.draft->account_id] {
    if (!*alive || generation != key_lookup_generation_) return;
    std::vector<std::string> addresses;
    for (std::size_t start = 0; !key.empty() && start <= key.size();) {
      const auto comma = key.find(',', start);
      addresses.push_back(key.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    s_.run_core([core = s_.env.core, account, addresses] { return recipient_readiness(core, account, addresses); },
             [this, generation, key](core::Result<core::commands::secure::SecurityReadiness> r) {
               if (generation != key_lookup_generation_) return;
               key_lookup_ = KeyLookup{key, r ? std::optional(*r) : std::nullopt};
               refresh_composer_view();
             });
  });
}

void SendHandlers::on_send_clicked() {
  if (send_requested_ || !s_.draft) return;
  draft_.sync_from_view();
  // An invitation has its own checks (title, dates, guests) and its own
  // words for them: the message's recipient checks do not speak for it. Its
  // guests are the To field's recipients, the only field the form shows.
  if (send_override_ && send_override_(*s_.draft, s_.field_recipients(0))) return;
  if (recipients_.newsletter().selected()) {
    send_newsletter_checked();
    return;
  }
  const auto to = s_.field_recipients(0);
  if (to.empty()) {
    s_.view.set_composer_notice(notice_of(NoticeKind::NoRecipient));
    return;
  }
  for (int f = 0; f < 3; ++f) {
    for (const auto& r : s_.field_recipients(f)) {
      if (!parse_recipient(r).valid) {
        s_.view.set_composer_notice(notice_of(NoticeKind::InvalidAddress, r));
        return;
      }
    }
  }
  s_.view.set_composer_notice({});
  send_requested_ = true;
  s_.view.set_send_in_progress(true);
  // Only a reply or forward of encrypted mail has a scheme.
  if (!s_.draft->source || !source_scheme(*s_.draft)) {
    send_composed_message(std::nullopt);
    return;
  }
  // A reply to encrypted mail: the keys decide, now, for these recipients.
  std::vector<std::string> all;
  for (int f = 0; f < 3; ++f) {
    auto r = s_.field_recipients(f);
    all.insert(all.end(), r.begin(), r.end());
  }
  const auto need = s_.draft->source->source_encryption;
  s_.run_core([core = s_.env.core, account = s_.draft->account_id, addresses = plan_addresses(all)] {
    return check_recipient_keys_task(core, account, addresses);
  },
           [this, need, all](core::Result<core::commands::secure::SecurityReadiness> r) {
             if (!send_requested_ || !s_.draft) return;
             const auto plan = encryption_plan(need, all, true, r ? std::optional(*r) : std::nullopt);
             key_lookup_ = KeyLookup{recipients_key(all), r ? std::optional(*r) : std::nullopt};
             refresh_composer_view();
             if (plan.state == PlanState::Protected) {
               send_composed_message(plan.scheme == 0 ? core::records::Scheme::Smime : core::records::Scheme::Openpgp);
               return;
             }
             // Nothing leaves in clear before the user says so.
             s_.view.set_composer_confirmation(kConfirmUnencrypted);
           });
}

void SendHandlers::confirm_and_send() {
  const int kind = s_.view.get_composer_confirmation();
  const bool unencrypted = kind == kConfirmUnencrypted;
  s_.view.set_composer_confirmation(0);
  if (kind == kConfirmNewsletterDomain) {
    send_newsletter();
    return;
  }
  if (!send_requested_ || !s_.draft || !unencrypted) return;
  // The decrypted text of the answered message never goes out in clear.
  if (s_.draft->source && s_.draft->source->protected_quote) {
    const auto quote = *s_.draft->source->protected_quote;
    auto body = u(s_.view.get_composer_body());
    if (const auto at = body.find(quote); at != std::string::npos && !quote.empty()) {
      body.erase(at, quote.size());
      s_.view.set_composer_body(q(body));
    } else if (!s_.draft->quote_removed && !quote.empty()) {
      // The quote was edited: it cannot be told apart from the user's own
      // words, so nothing is sent until it is removed by hand.
      send_requested_ = false;
      s_.view.set_send_in_progress(false);
      s_.show_notice(NoticeKind::QuoteAltered, {}, 7000);
      return;
    }
    s_.draft->source->protected_quote.reset();
    s_.draft->quote_removed = true;
  }
  send_composed_message(std::nullopt);
}

void SendHandlers::send_composed_message(std::optional<core::records::Scheme> scheme) {
  if (!s_.draft) return;
  draft_.sync_from_view();
  draft_.save_open_draft();
  draft_.cancel_autosave();
  SendRequest pending{new_email_of(*s_.draft), forward_ref_of(*s_.draft), scheme, *s_.draft};
  const auto preview = sending_preview(s_.draft->body, s_.draft->subject);
  const auto generation = ++send_generation_;
  send_requested_ = false;
  pending_send_ = std::move(pending);
  s_.draft.reset();
  draft_.clear_composer_view();
  s_.view.set_composer_window_visible(false);
  s_.view.set_inline_reply_mode(false);
  if (s_.env.focus_main_view) s_.env.focus_main_view();
  const int delay = send_delay_seconds(stored_prefs(s_.env.core));
  if (delay <= 0) {
    dispatch_pending_send(generation);
    return;
  }
  s_.show_notice(NoticeKind::Sending, preview, 0, true);
  count_down(generation, delay);
  runtime::ui_call_after(std::chrono::seconds(delay), [this, alive = s_.alive, generation] {
    if (*alive) dispatch_pending_send(generation);
  });
}

void SendHandlers::count_down(std::uint64_t generation, int remaining) {
  if (generation != send_generation_ || !pending_send_) return;
  s_.view.set_send_countdown(remaining);
  if (remaining <= 1) return;
  runtime::ui_call_after(std::chrono::seconds(1), [this, alive = s_.alive, generation, remaining] {
    if (*alive) count_down(generation, remaining - 1);
  });
}

void SendHandlers::dispatch_pending_send(std::uint64_t generation) {
  if (generation != send_generation_ || !pending_send_) return;
  auto sending = std::move(*pending_send_);
  pending_send_.reset();
  s_.hide_transient_notice();
  s_.view.set_send_countdown(0);
  auto request = sending;
  s_.run_core([core = s_.env.core, request = std::move(request)] {
    return send_message_task(core, request.draft.account_id, request.message, request.forward, request.scheme);
  },
           [this, sent = std::move(sending)](core::Result<SendOutcome> r) mutable {
             on_message_sent(std::move(sent), std::move(r));
           });
}

void SendHandlers::undo_send() {
  ++send_generation_;
  if (!pending_send_) return;
  auto cancelled = std::move(*pending_send_);
  pending_send_.reset();
  s_.hide_transient_notice();
  s_.view.set_send_countdown(0);
  // Another draft opened meanwhile keeps its place; the cancelled one was
  // saved before it was queued.
  if (!s_.draft) {
    s_.draft = std::move(cancelled.draft);
    // A reply written in place comes back in the composer window: the
    // reader may show another message by now.
    s_.draft->inline_reply = false;
    reopen_composer_with_notice(static_cast<int>(s_.draft->body.size()), notice_of(kNoComposerNotice));
  }
  s_.show_notice(NoticeKind::SendCancelled, {}, 5000);
}

std::optional<ComposeDraft> SendHandlers::call_off_send_of(const std::string& account_id) {
  if (!pending_send_ || pending_send_->draft.account_id != account_id) return std::nullopt;
  ++send_generation_;
  auto draft = std::move(pending_send_->draft);
  pending_send_.reset();
  s_.hide_transient_notice();
  s_.view.set_send_countdown(0);
  return draft;
}

void SendHandlers::reopen_composer_with_notice(int focus_position, const ui::ComposerNotice& notice) {
  draft_.load_composer_view();
  if (notice.kind != kNoComposerNotice) s_.view.set_composer_notice(notice);
  // A reply written under the message goes back there, the caret at the
  // end of its text.
  if (s_.draft && s_.draft->inline_reply && s_.view.get_inline_reply_mode()) {
    s_.request_focus(ui::FocusTarget::InlineReply, static_cast<int>(s_.view.get_inline_reply_text().toUtf8().size()));
    return;
  }
  s_.view.set_composer_minimised(false);
  s_.view.set_composer_window_visible(true);
  s_.request_focus(ui::FocusTarget::Body, focus_position);
}

void SendHandlers::on_message_sent(SendRequest sent, core::Result<SendOutcome> outcome) {
  // "Reply sent" / "Reply not sent" belong to the reply written under the
  // message; a reply sent from the composer window reads as any message.
  const bool reply = sent.draft.inline_reply;
  if (!outcome) {
    // Whatever the server's words, a failure is a failure: the message goes
    // back to the user, never counted as sent.
    log::get(kLogTarget)->warn("envoi : {}", outcome.error().text());
    // The notice tells the cause; the server's words stay in the log.
    const auto error = texts::failure_notice_text(outcome.error());
    if (s_.draft) {
      keep_failed_draft(std::move(sent.draft), error);
      return;
    }
    s_.draft = std::move(sent.draft);
    // A reply written in place comes back in the composer window: the
    // reader may show another message by now.
    s_.draft->inline_reply = false;
    reopen_composer_with_notice(static_cast<int>(s_.draft->body.size()),
                                notice_of(reply ? NoticeKind::ReplyNotSent : NoticeKind::MessageNotSent, error));
    s_.show_notice(reply ? NoticeKind::ReplyNotSent : NoticeKind::MessageNotSent, error, 8000);
    return;
  }
  if (sent.draft.source) {
    const auto& s = *sent.draft.source;
    if (!s.folder.empty() && s.uid != 0) {
      const auto mark = s.kind == 0 ? core::commands::messages::ReplyMark::Answered
                                    : core::commands::messages::ReplyMark::Forwarded;
      shim::spawn_detached([core = s_.env.core, account = s.account_id, folder = s.folder, uid = s.uid, mark] {
        return mark_replied_task(core, account, folder, uid, mark);
      });
    }
  }
  if (sent.draft.saved_copy) {
    shim::spawn_detached([core = s_.env.core, account = sent.draft.account_id, ref = *sent.draft.saved_copy] {
      return discard_sent_draft_task(core, account, ref.key, ref.copy_id);
    });
  }
  if (sent_hook_) {
    std::vector<std::string> own;
    if (s_.env.identities) {
      for (const auto& who : s_.env.identities()) own.push_back(who.address);
    }
    sent_hook_(sent.draft.account_id,
               helpers::addressed_to_self({sent.message.to, sent.message.cc, sent.message.bcc}, own));
  }
  if (outcome->partial()) {
    s_.show_notice(NoticeKind::Text, core::commands::send::partial_bcc_text(outcome->bcc_failures).render(s_.lang()), 12000);
    return;
  }
  using core::records::SentCopyOutcome;
  if (outcome->sent_copy == SentCopyOutcome::Failed) s_.show_notice(NoticeKind::SentCopyFailed, {}, 10000);
  else if (outcome->sent_copy == SentCopyOutcome::NoSentFolder) s_.show_notice(NoticeKind::NoSentFolder, {}, 10000);
  else s_.show_notice(reply ? NoticeKind::ReplySent : NoticeKind::Sent, {}, 5000);
}

void SendHandlers::keep_failed_draft(ComposeDraft draft, const std::string& error) {
  // Another draft is open: the failed one must not replace it, nor be lost.
  ensure_message_id(draft);
  s_.note_draft_window(draft);
  s_.run_core([core = s_.env.core, account = draft.account_id, record = reply_draft_of(draft)] {
    return save_draft_task(core, account, record);
  },
           [](core::Result<DraftSaveStatus> r) {
             if (!r) log::get(kLogTarget)->warn("brouillon : {}", r.error().text());
           });
  s_.show_notice(draft.inline_reply ? NoticeKind::ReplyNotSent : NoticeKind::MessageNotSent, error, 8000);
}

void SendHandlers::send_newsletter_checked() {
  if (!s_.draft || !recipients_.newsletter().selected()) return;
  // The panel already says what stands in the way (other recipients,
  // attachments); a missing subject keeps Send disabled.
  if (!newsletter_ready(*s_.draft)) return;
  // Decrypted mail never goes out in clear to a whole list.
  if (source_scheme(*s_.draft)) {
    s_.view.set_composer_notice(notice_of(NoticeKind::MailingFromEncrypted));
    return;
  }
  s_.view.set_composer_notice({});
  // Only a domain known to be ready lets the newsletter go at once; one
  // with problems, a check still running, or one that gave no readable
  // answer asks first.
  const auto& check = recipients_.newsletter().check();
  if (recipients_.newsletter().check_pending() || !check || !check->ok) {
    const bool known = check && !recipients_.newsletter().check_pending();
    s_.view.set_newsletter_domain_unchecked(!known);
    s_.view.set_dns_problem_domain(
        q(known ? check->domain : core::lists::sender_domain(s_.draft->from_address)));
    s_.view.set_dns_problems(q(known ? domain_problems(*check) : std::string()));
    s_.view.set_composer_confirmation(kConfirmNewsletterDomain);
    return;
  }
  send_newsletter();
}

void SendHandlers::send_newsletter() {
  const auto& selected = recipients_.newsletter().selected();
  if (send_requested_ || !s_.draft || !selected) return;
  const auto list = *selected;
  draft_.sync_from_view();
  const auto subject = std::string(base::text::trim_unicode_space(s_.draft->subject));
  send_requested_ = true;
  s_.view.set_send_in_progress(true);
  s_.run_core([core = s_.env.core, account = s_.draft->account_id, id = list.id, subject, text = body_with_signature(*s_.draft),
            lang = s_.lang()] { return start_newsletter_job(core, account, id, subject, text, lang); },
           [this, list, subject](std::expected<core::records::NewsletterJob, std::string> job) {
             send_requested_ = false;
             s_.view.set_send_in_progress(false);
             if (!job) {
               // Nothing left: the draft stays open as it was.
               log::get(kLogTarget)->warn("newsletter : {}", job.error());
               if (s_.draft) s_.view.set_composer_notice(notice_of(NoticeKind::MessageNotSent, job.error()));
               return;
             }
             log::get(kLogTarget)->info("newsletter {} démarrée pour la liste {}", job->id, list.id);
             if (s_.draft && s_.draft->saved_copy) draft_.discard_saved_draft_task(s_.draft->account_id, *s_.draft->saved_copy, false);
             draft_.cancel_autosave();
             s_.draft.reset();
             s_.view.set_composer_window_visible(false);
             s_.view.set_inline_reply_mode(false);
             draft_.clear_composer_view();
             s_.show_notice(NoticeKind::MailingStarted, subject, 6000);
             s_.view.set_notice(notice_of(NoticeKind::MailingStarted, subject, list.name,
                                            static_cast<int>(std::min<std::int64_t>(list.active, INT32_MAX))));
           });
}

}  // namespace kelv::app::composer
