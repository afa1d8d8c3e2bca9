#include "app/composer/draft_handlers.h"

#include <charconv>
#include <chrono>

#include "app/composer/attachment_handlers.h"
#include "app/composer/body_texts.h"
#include "app/composer/recipient_handlers.h"
#include "app/composer/send_handlers.h"
#include "app/texts/catalogue.h"
#include "app/texts/composer_status.h"
#include "app/texts/language.h"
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

constexpr auto kAutosaveDelay = 1500ms;
constexpr auto kSizeSettle = 500ms;
// Long enough to be read on coming back from the accounts page.
constexpr int kSenderRemovedNoticeMs = 15000;

// The draft-save notice kinds by the core's outcome. A draft the core
// could not build into a message says "no recipient" only when it has
// none (a Bcc alone or an address still being typed is one).
NoticeKind saved_notice_kind(DraftSaveStatus s, bool has_recipient) {
  switch (s) {
    case DraftSaveStatus::OnServer: return NoticeKind::DraftSavedOnServer;
    case DraftSaveStatus::Pop3Account: return NoticeKind::DraftKeptHere;
    case DraftSaveStatus::NoDraftsFolder: return NoticeKind::DraftKeptNoDraftsFolder;
    case DraftSaveStatus::MessageNotBuilt:
      return has_recipient ? NoticeKind::DraftKeptHere : NoticeKind::DraftKeptNoRecipient;
    case DraftSaveStatus::UploadFailed: return NoticeKind::DraftKeptServerUnreachable;
    case DraftSaveStatus::KeptLocal: return NoticeKind::DraftKeptEncryptedReply;
  }
  return NoticeKind::DraftKeptServerUnreachable;
}

}  // namespace

void DraftHandlers::install_callbacks() {
  // Each handler runs on the interface's thread only, and only while the
  // composer's handlers (and so the window they serve) exist.
  const auto guarded = [this](auto handler) { return runtime::ui_guarded(s_.alive, std::move(handler)); };
  auto& c = s_.view;
  // The reader's edit button: the draft in progress comes forward (the
  // reply layer, installed over these handlers, also takes up an open draft
  // message).
  c.on_resume_draft_clicked(guarded([this] { (void)composer_is_open(); }));
  // Without the reply handlers, which take a message up as a draft, an open
  // draft only comes forward.
  c.on_edit_as_draft_clicked(guarded([this] { (void)composer_is_open(); }));
  // The Delivery notice button only flips its flag: the draft learns of it
  // here, and a flip by the user is an edit like any other option's.
  QObject::connect(&s_.view, &ui::Composer::request_delivery_notificationChanged, &slot_context_, guarded([this] {
    const bool requested = s_.view.get_request_delivery_notification();
    if (!s_.draft || s_.draft->request_delivery_notification == requested) return;
    s_.draft->request_delivery_notification = requested;
    schedule_draft_autosave();
  }));
  c.on_signature_toggled(guarded([this](bool enabled) {
    s_.view.set_signature_enabled(enabled);
    if (s_.draft) s_.draft->signature_enabled = enabled;
    schedule_draft_autosave();
  }));
  c.on_draft_edited(guarded([this] {
    // A newsletter may leave only with a subject.
    if (s_.draft && recipients_.newsletter().selected()) {
      sync_from_view();
      sending_.update_compose_flags();
    }
    schedule_draft_autosave();
  }));
  c.on_forward_mode_chosen(guarded([this](ui::ForwardMode mode) { forward_mode_chosen(mode); }));
  c.on_forwarded_message_removed(guarded([this] {
    if (!s_.draft) return;
    s_.draft->forward.reset();
    refresh_forward_card();
    schedule_draft_autosave();
  }));
  c.on_remove_quote_clicked(guarded([this] { remove_quote(); }));
  c.on_close_requested(guarded([this] { close_requested(); }));
  c.on_discard_confirmed(guarded([this] { discard_open_draft(); }));
  c.on_escape_pressed(guarded([this] { escape_pressed(); }));
  c.on_save_draft_requested(guarded([this] { save_draft_requested(); }));
  c.on_identity_chosen(guarded([this](int index) { switch_sending_identity(index); }));
  c.on_window_size_changed(guarded([this](float w, float h) {
    if (w < 200 || h < 200) return;
    // A drag reports every step: only the size it ends on is written.
    const auto generation = ++size_generation_;
    runtime::ui_call_after(kSizeSettle, [this, alive = s_.alive, generation, w, h] {
      if (*alive && generation == size_generation_) save_composer_size_task(s_.env.core, w, h);
    });
  }));
}

bool DraftHandlers::composer_is_open() {
  if (!s_.draft) return false;
  // A reply written under the message takes the focus there, at the end of
  // its text; the composer window stays closed.
  if (s_.draft->inline_reply && s_.view.get_inline_reply_mode()) {
    s_.request_focus(ui::FocusTarget::InlineReply, static_cast<int>(s_.view.get_inline_reply_text().toUtf8().size()));
    return true;
  }
  s_.view.set_composer_minimised(false);
  s_.view.set_composer_window_visible(true);
  s_.request_focus(ui::FocusTarget::Body, static_cast<int>(s_.view.get_composer_body().toUtf8().size()));
  return true;
}

void DraftHandlers::open_new_message() {
  if (composer_is_open()) return;
  // The new message is written from the selected account; with none
  // selected nothing opens, and with no address at all the setup opens in
  // its place, so that Compose never does nothing without a word.
  const std::optional<Identity> who = s_.env.current_identity ? s_.env.current_identity() : std::nullopt;
  if (!who) {
    if (s_.env.open_setup_without_address) (void)s_.env.open_setup_without_address();
    return;
  }
  open_composer_with_draft(new_draft(who->account_id, who->address), 0, 0);
}

void DraftHandlers::open_composer_with_draft(ComposeDraft draft, int focus_kind, int cursor) {
  // The database is open by the time anyone writes: the first composer
  // takes the remembered size.
  if (!std::exchange(size_restored_, true)) restore_composer_size();
  draft.signature_enabled = true;
  s_.draft = std::move(draft);
  // A send of the draft this one replaces is over: its key check's late
  // answer must not send this one.
  sending_.abandon_send_request();
  recipients_.forget_suggestions();
  sending_.forget_key_lookup();
  load_composer_view();
  // A draft opens in the normal panel, whatever state the last one was left in.
  s_.view.set_composer_minimised(false);
  s_.view.set_composer_maximised(false);
  s_.view.set_composer_window_visible(true);
  s_.request_focus(focus_kind == 0 ? ui::FocusTarget::To : ui::FocusTarget::Body, focus_kind == 0 ? 0 : cursor);
  composer_account_defaults_task();
}

void DraftHandlers::composer_account_defaults_task() {
  if (!s_.draft) return;
  load_dsn_offer();
  load_default_signature();
}

void DraftHandlers::default_signature_changed(const std::string& account_id) {
  if (s_.draft && s_.draft->account_id == account_id) load_default_signature();
}

void DraftHandlers::load_default_signature() {
  // A reply or a forward goes out without the signature: the thread
  // already says who writes.
  if (!s_.draft) return;
  auto& draft = *s_.draft;
  if (draft.source) {
    draft.signature.reset();
    refresh_signature_view();
    return;
  }
  (void)shim::spawn_blocking([this, alive = s_.alive, core = s_.env.core, account = draft.account_id,
                              from = draft.from_address] {
    auto signature = default_signature(core, account);
    runtime::post_to_ui([this, alive, account, from, signature = std::move(signature)] {
      // A later change of identity owns the draft's signature now.
      if (!*alive || !s_.draft || s_.draft->account_id != account || s_.draft->from_address != from) return;
      s_.draft->signature = signature;
      refresh_signature_view();
    });
  });
}

void DraftHandlers::refresh_signature_view() {
  QString text;
  if (s_.draft && s_.draft->signature) text = q(signature_body(*s_.draft->signature));
  s_.view.set_signature_text(text);
  s_.view.set_signature_enabled(s_.draft && s_.draft->signature_enabled);
}

void DraftHandlers::load_dsn_offer() {
  if (!s_.draft) return;
  auto& draft = *s_.draft;
  draft.dsn_available = false;
  s_.view.set_identity_option(false);
  if (!s_.env.core.dsn_supported) return;
  const auto account = draft.account_id;
  const auto from = draft.from_address;
  s_.run_core([check = s_.env.core.dsn_supported, account] { return check(account); },
           [this, account, from](core::Result<bool> offered) {
             // A later change of identity asked again; a failed check offers nothing.
             if (!s_.draft || s_.draft->account_id != account || s_.draft->from_address != from) return;
             s_.draft->dsn_available = offered.value_or(false);
             s_.view.set_identity_option(s_.draft->dsn_available);
           });
}

void DraftHandlers::resume_saved_draft(const Identity& identity, const core::records::ReplyDraft& saved) {
  if (composer_is_open()) return;
  open_composer_with_draft(draft_from_saved(identity.account_id, identity.address, saved), 1, 0);
}

void DraftHandlers::sync_from_view() {
  if (!s_.draft) return;
  s_.draft->subject = u(s_.view.get_subject());
  s_.draft->body = u(s_.view.get_composer_body());
  s_.draft->to_text = u(s_.view.get_to_text());
  s_.draft->cc_text = u(s_.view.get_cc_text());
  s_.draft->bcc_text = u(s_.view.get_bcc_text());
  s_.draft->signature_enabled = s_.view.get_signature_enabled();
  s_.draft->request_read_receipt = s_.view.get_request_read_receipt();
  s_.draft->request_delivery_notification = s_.view.get_request_delivery_notification();
}

void DraftHandlers::load_composer_view() {
  if (!s_.draft) return;
  // A copy: the refresh steps borrow the held draft themselves, and a change
  // one of them makes stays in it. The To list and the reply's sets are
  // left out of it (a reply to all may name a hundred thousand, copied
  // here on the window's thread): the view reads them from the held draft,
  // whether they were edited before anything else.
  const bool edited = recipients_edited(*s_.draft);
  ComposeDraft d;
  {
    auto& held = *s_.draft;
    auto to = std::move(held.to);
    auto sets = std::move(held.reply_sets);
    d = held;
    held.to = std::move(to);
    held.reply_sets = std::move(sets);
  }
  // A full composer starts outside the mailing-list mode, before its
  // recipients are drawn: a list the last draft was written to is no chip
  // of this one.
  if (!d.inline_reply) recipients_.forget_list();
  publish_draft_view(d, true, edited);
  if (!d.inline_reply) {
    // It reads the lists it may write to again.
    recipients_.refresh_newsletter();
    recipients_.load_mailing_lists();
  }
  // The reply box and whether quick replies are offered follow the draft
  // loaded.
  s_.inline_changed();
}

void DraftHandlers::clear_composer_view() {
  publish_draft_view(ComposeDraft{}, false);
  recipients_.forget_list();
  recipients_.refresh_newsletter();
  s_.inline_changed();
}

void DraftHandlers::publish_draft_view(const ComposeDraft& d, bool present, std::optional<bool> edited) {
  s_.view.set_draft_flag(present);
  s_.view.set_draft_resumed(d.saved_copy.has_value());
  publish_identities();
  // Each field's chips, no suggestions, and the text still being typed.
  for (int f = 0; f < 3; ++f) {
    recipients_.refresh_chips(f);
    recipients_.set_suggestions(f, {});
    if (f == 0) s_.view.set_to_text(q(d.to_text));
    else if (f == 1) s_.view.set_cc_text(q(d.cc_text));
    else s_.view.set_bcc_text(q(d.bcc_text));
  }
  s_.view.set_cc_visible(d.cc_shown || !d.cc.empty() || !d.cc_text.empty());
  s_.view.set_bcc_visible(d.bcc_shown || !d.bcc.empty() || !d.bcc_text.empty());
  s_.view.set_subject(q(d.subject));
  s_.view.set_composer_body(q(d.body));
  // What the loaded draft is: 0 a new message, 1 a reply, 2 a forward.
  s_.view.set_compose_mode(d.source ? (d.source->kind == 1 ? 2 : 1) : 0);
  // A reply in place shows its body without the quote kept out of view;
  // the note is the loaded draft's: one left by an earlier reply goes.
  s_.view.set_inline_reply_mode(present && d.inline_reply);
  if (d.inline_reply) {
    s_.view.set_inline_reply_text(q(inline_reply_text(d.body, d.inline_quote)));
    s_.view.set_inline_reply_note(q(d.inline_note));
  }
  s_.view.set_reply_all(d.reply_all);
  s_.view.set_recipients_edited(edited ? *edited : recipients_edited(d));
  attachments_.refresh_attachments();
  refresh_signature_view();
  refresh_forward_card();
  reset_event_state_for_draft(d, present);
  s_.view.set_request_read_receipt(d.request_read_receipt);
  s_.view.set_request_delivery_notification(d.request_delivery_notification);
  s_.view.set_identity_option(d.dsn_available);
  // Every notice of the composer belongs to what was shown before: the
  // message's own, the attachments', the draft save's and the warning over
  // a draft taken up again (its opener sets it after this).
  s_.view.set_composer_notice({});
  s_.view.set_attachments_notice({});
  s_.view.set_editor_notice({});
  s_.view.set_composer_warning_notice({});
  s_.view.set_send_in_progress(false);
  s_.view.set_composer_confirmation(0);
  s_.view.set_quote_removed(d.quote_removed);
  // The reply notice and whether the draft is ready to send.
  sending_.refresh_composer_view();
}

void DraftHandlers::reset_event_state_for_draft(const ComposeDraft& d, bool present) {
  // A draft loaded is a message: an event form, and the event it was
  // updating, stay with the draft they were made for (the invitation
  // handlers forget that event when the mode goes off).
  s_.view.set_event_mode(false);
  s_.view.set_event_problem(0);
  s_.view.set_event_is_update(false);
  // A forward, or a reply to encrypted mail, never becomes an invitation.
  s_.view.set_event_allowed(!present || may_become_invitation(d));
}

void DraftHandlers::refresh_forward_card() {
  if (s_.draft && s_.draft->forward) {
    const auto& f = *s_.draft->forward;
    s_.view.set_forward_mode(f.as_attachment ? ui::ForwardMode::Attachment : ui::ForwardMode::Inline);
    s_.view.set_forward_choice_visible(true);
    s_.view.set_forward_has_original(!f.forward_text.empty());
    // The chip names what the message carries: the original as a file, or
    // in the text the original's own attachments; a forward in the text of
    // a message without any attaches nothing.
    const bool attaches = f.as_attachment || f.attachment_count > 0;
    s_.view.set_forwarded_message_name(attaches ? q(f.eml_name) : QString());
    s_.view.set_forwarded_attachment_count(static_cast<int>(f.attachment_count));
  } else {
    s_.view.set_forward_mode(ui::ForwardMode::None);
    s_.view.set_forward_choice_visible(false);
    s_.view.set_forward_has_original(false);
    s_.view.set_forwarded_message_name({});
    s_.view.set_forwarded_attachment_count(0);
  }
}

void DraftHandlers::restore_composer_size() {
  const auto stored = stored_composer_size(s_.env.core);
  if (!stored) return;
  const auto comma = stored->find(',');
  if (comma == std::string::npos) return;
  const auto number = [](std::string_view s) -> std::optional<double> {
    s = base::text::trim_unicode_space(s);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
  };
  const auto w = number(std::string_view(*stored).substr(0, comma));
  const auto h = number(std::string_view(*stored).substr(comma + 1));
  if (!w || !h || *w < 200 || *h < 200) return;
  s_.view.set_window_width(static_cast<float>(*w));
  s_.view.set_window_height(static_cast<float>(*h));
}

void DraftHandlers::close_requested() {
  if (!s_.draft) return;
  sync_from_view();
  bool ask = !blank(s_.draft->subject) || !blank(s_.draft->body);
  for (int f = 0; f < 3 && !ask; ++f) ask = !s_.field_recipients(f).empty();
  // An invitation being written keeps its title, place, link and notes in
  // the event form, not in the draft; its times are always filled in.
  ask = ask || (s_.view.get_event_mode() &&
                (!blank(u(s_.view.get_event_title())) || !blank(u(s_.view.get_event_location())) ||
                 !blank(u(s_.view.get_event_video_link())) || !blank(u(s_.view.get_event_description()))));
  ask = ask || !s_.draft->attachments.empty() || s_.draft->forward.has_value();
  if (ask) {
    s_.view.set_composer_confirmation(kConfirmDiscard);
    return;
  }
  discard_open_draft();
}

void DraftHandlers::discard_open_draft() {
  if (!s_.draft) return;
  const auto account = s_.draft->account_id;
  const auto saved = s_.draft->saved_copy;
  close_composer();
  if (saved) discard_saved_draft_task(account, *saved, true);
}

void DraftHandlers::sender_removed(const std::string& account_id, std::optional<ComposeDraft> called_off) {
  const auto lang = texts::language_of(s_.lang());
  bool reopen = false;
  if (s_.draft && s_.draft->account_id == account_id) {
    sync_from_view();
  } else if (called_off && !s_.draft) {
    s_.draft = std::move(*called_off);
    called_off.reset();
    // It comes back in the composer window: the reader may show another
    // message by now.
    s_.draft->inline_reply = false;
    reopen = true;
  } else {
    // The address leaves the From choice of a draft written from another.
    publish_identities();
  }
  // Another draft is open: the message whose send was called off cannot
  // come back beside it.
  if (called_off) {
    s_.show_notice(NoticeKind::Text,
                   texts::format(texts::TextKey::ComposerStatus_closed_sender_removed, lang, called_off->from_address),
                   kSenderRemovedNoticeMs);
  }
  if (!s_.draft || s_.draft->account_id != account_id) return;
  const std::string removed = s_.draft->from_address;
  // A reply written under a message of that address has no message left
  // to stand under: it goes with it.
  std::optional<Identity> next;
  if (!s_.draft->inline_reply && s_.env.identities) {
    for (const auto& who : s_.env.identities()) {
      if (who.account_id == account_id) continue;
      next = who;
      break;
    }
  }
  if (!next) {
    close_for_removed_sender(removed);
    return;
  }
  // The copy saved under the removed address went with its store: the
  // draft is saved anew under the address it now goes from.
  s_.draft->account_id = next->account_id;
  s_.draft->from_address = next->address;
  s_.draft->saved_copy.reset();
  s_.draft->signature.reset();
  s_.draft->message_id.clear();
  sending_.abandon_send_request();
  sending_.forget_key_lookup();
  if (reopen) {
    load_composer_view();
    s_.view.set_composer_minimised(false);
    s_.view.set_composer_window_visible(true);
    s_.request_focus(ui::FocusTarget::Body, static_cast<int>(s_.draft->body.size()));
  } else {
    refresh_signature_view();
    publish_identities();
    s_.view.set_send_in_progress(false);
    sending_.refresh_composer_view();
    if (recipients_.newsletter().selected()) recipients_.start_domain_check();
    recipients_.refresh_newsletter();
  }
  s_.view.set_composer_warning_notice(notice_of(
      NoticeKind::Text, texts::format(texts::TextKey::ComposerStatus_sender_removed, lang, removed, next->address)));
  schedule_draft_autosave();
  composer_account_defaults_task();
}

void DraftHandlers::close_composer() {
  ++autosave_generation_;
  sending_.abandon_send_request();
  s_.draft.reset();
  s_.view.set_composer_confirmation(0);
  s_.view.set_composer_window_visible(false);
  s_.view.set_inline_reply_mode(false);
  clear_composer_view();
  // The keyboard goes back to the main view, as when a message is sent.
  if (s_.env.focus_main_view) s_.env.focus_main_view();
}

void DraftHandlers::close_for_removed_sender(const std::string& address) {
  close_composer();
  s_.show_notice(NoticeKind::Text,
                 texts::format(texts::TextKey::ComposerStatus_closed_sender_removed, texts::language_of(s_.lang()),
                               address),
                 kSenderRemovedNoticeMs);
}

void DraftHandlers::escape_pressed() {
  if (recipients_.has_suggestions()) {
    recipients_.dismiss_suggestions();
    return;
  }
  close_requested();
}

void DraftHandlers::remove_quote() {
  if (!s_.draft) return;
  std::optional<std::string> quote;
  if (s_.draft->source && s_.draft->source->protected_quote) quote = s_.draft->source->protected_quote;
  else if (s_.draft->forward && !s_.draft->forward->as_attachment) quote = s_.draft->forward->forward_text;
  if (!quote || quote->empty()) return;
  const auto body = u(s_.view.get_composer_body());
  // Edited so that words of the quote now stand outside it: the user
  // removes them by hand; the message stays protected.
  const auto removed = remove_quoted_text(body, quote);
  if (!removed) {
    s_.show_notice(NoticeKind::QuoteAltered, {}, 7000);
    return;
  }
  std::string rest = *removed;
  // In place under the message the body is rebuilt at each edit from the
  // typed text and the kept quote: the whole result becomes the typed text
  // and nothing is kept beside it, so that the quote does not come back
  // with the next keystroke; the generated body is gone with it.
  if (s_.draft->inline_reply && s_.view.get_inline_reply_mode()) {
    s_.draft->initial_body.clear();
    s_.draft->inline_quote.clear();
    s_.view.set_inline_reply_text(q(rest));
  }
  s_.view.set_composer_body(q(rest));
  s_.draft->body = rest;
  s_.draft->quote_removed = true;
  if (s_.draft->source) s_.draft->source->protected_quote.reset();
  s_.draft->forward.reset();
  refresh_forward_card();
  s_.inline_changed();
  sending_.refresh_composer_view();
  schedule_draft_autosave();
  s_.show_notice(NoticeKind::QuoteRemoved, {}, 7000);
}

void DraftHandlers::forward_mode_chosen(ui::ForwardMode mode) {
  if (!s_.draft || !s_.draft->forward) return;
  const bool attach = mode == ui::ForwardMode::Attachment;
  auto& f = *s_.draft->forward;
  if (f.as_attachment == attach) return;
  const auto body = toggle_forward_block(u(s_.view.get_composer_body()), f.forward_text, attach);
  f.as_attachment = attach;
  s_.view.set_composer_body(q(body));
  s_.draft->body = body;
  refresh_forward_card();
  sending_.refresh_composer_view();
  schedule_draft_autosave();
}

void DraftHandlers::publish_identities() {
  std::vector<ui::SenderIdentity> rows;
  // A draft whose address is no longer offered (its account removed since)
  // selects none: the first address must not pass for its sender.
  int selected = -1;
  if (s_.env.identities) {
    const auto all = s_.env.identities();
    for (std::size_t i = 0; i < all.size(); ++i) {
      ui::SenderIdentity row;
      row.text = q(all[i].address);
      rows.push_back(std::move(row));
      if (selected < 0 && s_.draft && all[i].account_id == s_.draft->account_id && all[i].address == s_.draft->from_address)
        selected = static_cast<int>(i);
    }
  }
  // How many identities the draft may be sent from; 0 without a draft.
  s_.view.set_identity_count_state(s_.draft ? static_cast<int>(rows.size()) : 0);
  if (auto* model = s_.view.get_sender_addresses()) typed<ui::SenderIdentity>(model)->set_rows(std::move(rows));
  s_.view.set_selected_identity(selected);
}

void DraftHandlers::switch_sending_identity(int index) {
  if (!s_.draft || !s_.env.identities || index < 0) return;
  const auto all = s_.env.identities();
  if (static_cast<std::size_t>(index) >= all.size()) return;
  const auto& chosen = all[static_cast<std::size_t>(index)];
  if (s_.draft->account_id == chosen.account_id && s_.draft->from_address == chosen.address) return;
  const auto previous_account = s_.draft->account_id;
  const auto previous_copy = std::exchange(s_.draft->saved_copy, std::nullopt);
  s_.draft->account_id = chosen.account_id;
  s_.draft->from_address = chosen.address;
  s_.draft->signature.reset();
  s_.draft->message_id.clear();
  if (previous_copy) {
    shim::spawn_detached([core = s_.env.core, previous_account, ref = *previous_copy] {
      return discard_previous_account_draft_task(core, previous_account, ref.key, ref.copy_id);
    });
  }
  sending_.forget_key_lookup();
  refresh_signature_view();
  publish_identities();
  sending_.refresh_composer_view();
  // Another sending address: another domain to check.
  if (recipients_.newsletter().selected()) recipients_.start_domain_check();
  recipients_.refresh_newsletter();
  // A draft on its way is not saved again as a draft.
  if (!s_.view.get_send_in_progress()) schedule_draft_autosave();
  composer_account_defaults_task();
}

void DraftHandlers::schedule_draft_autosave() {
  if (!s_.draft || s_.view.get_event_mode()) return;
  const auto generation = ++autosave_generation_;
  runtime::ui_call_after(kAutosaveDelay, [this, alive = s_.alive, generation] {
    if (*alive && generation == autosave_generation_) save_open_draft();
  });
}

void DraftHandlers::save_draft_requested() {
  if (!s_.draft || s_.view.get_event_mode()) return;
  ++autosave_generation_;
  save_open_draft(true);
}

void DraftHandlers::save_open_draft(bool tell) {
  if (!s_.draft) return;
  sync_from_view();
  const bool reply = s_.draft->source && s_.draft->source->kind == 0;
  const bool unchanged = base::text::trim_unicode_space(s_.draft->body) ==
                         base::text::trim_unicode_space(s_.draft->initial_body);
  // A reply whose body is the generated one holds nothing of the user's
  // (also once what he wrote was taken out again); anything else is kept
  // as long as it holds something.
  const bool empty = (reply && unchanged) || draft_is_empty(*s_.draft);
  if (!empty) {
    ensure_message_id(*s_.draft);
    s_.draft->saved_copy = SavedDraftRef{draft_key(*s_.draft), std::string(s_.draft->message_id)};
    start_save(*s_.draft, tell);
    return;
  }
  if (auto& copy = s_.draft->saved_copy) {
    auto ref = std::move(*copy);
    copy.reset();
    s_.view.set_editor_notice({});
    shim::spawn_detached([core = s_.env.core, account = s_.draft->account_id, ref = std::move(ref)] {
      return discard_emptied_draft_task(core, account, ref.key, ref.copy_id);
    });
  }
}

void DraftHandlers::start_save(const ComposeDraft& draft, bool tell) {
  s_.view.set_editor_notice(notice_of(NoticeKind::SavingDraft));
  const auto generation = ++save_generation_;
  s_.note_draft_window(draft);
  s_.run_core([core = s_.env.core, account = draft.account_id, record = reply_draft_of(draft)] {
    return save_draft_task(core, account, record);
  },
           [this, generation, id = draft.message_id, addressed = has_recipient(draft),
            tell](core::Result<DraftSaveStatus> r) { on_draft_saved(generation, id, addressed, tell, r); });
}

void DraftHandlers::on_draft_saved(std::uint64_t generation, const std::string& message_id, bool addressed,
                                      bool tell, const core::Result<DraftSaveStatus>& saved) {
  if (!saved) log::get(kLogTarget)->warn("brouillon : {}", saved.error().text());
  if (tell) complete_draft_save(saved.has_value());
  if (!s_.draft || s_.draft->message_id != message_id || generation != save_generation_) return;
  s_.view.set_editor_notice(
      notice_of(saved ? saved_notice_kind(*saved, addressed) : NoticeKind::DraftKeptServerUnreachable));
}

void DraftHandlers::complete_draft_save(bool saved) {
  s_.show_notice(NoticeKind::Text, texts::draft_save_text(texts::language_of(s_.lang()), saved), 12000);
}

void DraftHandlers::discard_saved_draft_task(std::string account_id, SavedDraftRef ref, bool tell) {
  s_.run_core([core = s_.env.core, account_id, ref] {
    return discard_draft_locked(core, account_id, ref.key, ref.copy_id);
  },
           [this, tell](core::Result<void> r) {
             if (tell) s_.show_notice(r ? NoticeKind::DraftDeleted : NoticeKind::DraftDeletedHereOnly, {}, 5000);
           });
}

}  // namespace kelv::app::composer
