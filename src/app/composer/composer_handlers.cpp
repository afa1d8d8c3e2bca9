// The lists client first: it names the network layer in a way a later
// core::net declaration would shadow.
#include "core/lists/domain_check.h"

#include "app/composer/composer_handlers.h"

#include <QString>

#include <charconv>
#include <cmath>

#include "app/composer/attachments.h"
#include "app/composer/body_texts.h"
#include "app/composer/encryption_plan.h"
#include "app/composer/recipient_input.h"
#include "app/composer/recipient_texts.h"
#include "app/composer/reply_language.h"
#include "app/composer/reply_text.h"
#include "app/composer/send_delay.h"
#include "app/texts/date_texts.h"
#include "app/helpers/recipients.h"
#include "app/helpers/trim.h"
#include "app/runtime/ui_guard.h"
#include "app/runtime/ui_post.h"
#include "app/runtime/ui_timer.h"
#include "app/texts/failure_cause.h"
#include "app/texts/builders.h"
#include "app/texts/composer_status.h"
#include "app/texts/catalogue.h"
#include "app/texts/language.h"
#include "app/ui/globals.h"
#include "app/ui/row_model.h"
#include "core/commands/send/bcc_notice.h"
#include "core/mail/text/header_text.h"
#include "core/mail/text/neighbour_helpers.h"
#include "core/mail/text/unicode.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::composer {

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

constexpr auto kFocusDelay = 80ms;
constexpr auto kSuggestionDelay = 120ms;
constexpr auto kKeyLookupDelay = 250ms;
constexpr auto kAutosaveDelay = 1500ms;
constexpr auto kSizeSettle = 500ms;
constexpr std::string_view kListPrefix = "\x01list:";

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string u(const QString& s) { return s.toStdString(); }

bool blank(std::string_view s) { return core::mail::text::trim_unicode_space(s).empty(); }

bool valid_field(int field) { return field >= 0 && field <= 2; }

using NoticeKind = ui::ComposerNoticeKind;

// Reopening the composer without a notice of its own.
constexpr auto kNoComposerNotice = static_cast<NoticeKind>(255);

ui::ComposerNotice notice_of(NoticeKind kind, std::string text = {}, std::string detail = {}, int count = 0) {
  ui::ComposerNotice n;
  n.kind = kind;
  n.text = q(text);
  n.detail = q(detail);
  n.count = count;
  n.visible = true;
  return n;
}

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

template <class Row>
ui::RowModel<Row>* typed(ui::RowModelBase* m) {
  return static_cast<ui::RowModel<Row>*>(m);
}

}  // namespace

ComposerHandlers::ComposerHandlers(ui::Composer& composer, ComposerEnvironment env)
    : composer_(composer), env_(std::move(env)) {}

ComposerHandlers::~ComposerHandlers() { *alive_ = false; }

std::uint8_t ComposerHandlers::lang() const {
  return static_cast<std::uint8_t>(env_.language ? env_.language() : 0);
}

// Runs `work` (an awaitable maker) on the core runtime and `apply` with its
// result on this thread, while these handlers exist.
template <class Work, class Apply>
void ComposerHandlers::run_core(Work work, Apply apply) {
  shim::spawn_detached([alive = alive_, work = std::move(work), apply = std::move(apply)]() mutable
                           -> asio::awaitable<void> {
    auto result = co_await work();
    runtime::post_to_ui([alive, apply = std::move(apply), result = std::move(result)]() mutable {
      if (*alive) apply(std::move(result));
    });
  });
}

void ComposerHandlers::install_composer_callbacks(ui::CreateActions* create_actions) {
  // Each handler runs on the interface's thread only, and only while these
  // handlers (and so the window they serve) exist.
  const auto guarded = [this](auto handler) { return runtime::ui_guarded(alive_, std::move(handler)); };
  if (create_actions != nullptr) {
    create_actions->on_new_mail(guarded([this] { open_new_message(); }));
    // The list button offers its chooser once both kinds can be created.
    create_actions->set_actions_ready(create_actions->callbacks_without_handler().isEmpty());
  }
  auto& c = composer_;
  c.on_reply_clicked(guarded([this] { start_reply(false); }));
  c.on_reply_all_clicked(guarded([this] { start_reply(true); }));
  // 0 the sender, 1 everyone, 2 the mailing list the message came through.
  c.on_reply_mode_chosen(guarded([this](int mode) {
    if (mode == 2) open_reply_to_list_of_shown();
    else start_reply(mode == 1);
  }));
  c.on_forward_clicked(guarded([this] { start_forward(); }));
  // The reader's edit button: the draft in progress comes forward (the
  // reply layer, installed over these handlers, also takes up an open draft
  // message).
  c.on_resume_draft_clicked(guarded([this] { (void)composer_is_open(); }));
  // Without the reply handlers, which take a message up as a draft, an open
  // draft only comes forward.
  c.on_edit_as_draft_clicked(guarded([this] { (void)composer_is_open(); }));
  c.on_recipient_text_edited(guarded([this](int f, const QString& t) { recipient_text_edited(f, u(t)); }));
  c.on_recipient_text_accepted(guarded([this](int f, const QString& t) { recipient_text_accepted(f, u(t)); }));
  c.on_suggestion_chosen(guarded([this](int f, int i) { suggestion_chosen(f, i); }));
  c.on_recipient_removed(guarded([this](int f, int i) { recipient_removed(f, i); }));
  c.on_recipient_backspace(guarded([this](int f) {
    if (!window_.draft || !valid_field(f)) return;
    if (!window_.draft->field(f).empty()) recipient_removed(f, static_cast<int>(window_.draft->field(f).size()) - 1);
    // The list chip follows the address chips: it goes once they are gone.
    else if (f == 0 && lists_.selected()) drop_list();
  }));
  c.on_recipient_chip_edited(guarded([this](int f, int index) { recipient_chip_edited(f, index); }));
  c.on_show_copy_field(guarded([this](int which) {
    if (which == 1) composer_.set_cc_visible(true);
    else composer_.set_bcc_visible(true);
    if (window_.draft) (which == 1 ? window_.draft->cc_shown : window_.draft->bcc_shown) = true;
  }));
  c.on_attach_files_clicked(guarded([this] { attach_files_clicked(); }));
  c.on_attachment_removed(guarded([this](int index) {
    if (!window_.draft || index < 0 || static_cast<std::size_t>(index) >= window_.draft->attachments.size()) return;
    window_.draft->attachments.erase(window_.draft->attachments.begin() + index);
    refresh_attachments();
    refresh_newsletter();
    schedule_draft_autosave();
  }));
  c.on_file_dropped(guarded([this](const QString& url) {
    const auto path = local_path_of_drop(u(url));
    drop_hovering_ = false;
    composer_.set_drop_highlight(false);
    if (path.empty()) return;
    // A file joins the draft only where the drop zone shows: a composer
    // hidden, minimised, asking to confirm or written under the message
    // (which lists no attachments) would take it out of sight, to be saved
    // on the server and sent unseen, and a draft already leaving would not
    // carry it.
    if (composer_accepts_drop()) {
      add_attachment_paths(path);
      return;
    }
    log::get(kLogTarget)->info("dépôt ignoré (aucune rédaction ouverte) : {}", path);
  }));
  c.on_drop_hover_changed(guarded([this](bool hovering) { drop_hover_changed(hovering); }));
  // A drag held over the window follows the composer taking drops or not:
  // minimised, confirming or sending it hides the zone, restored it shows
  // it again, without the pointer having to move.
  for (auto changed : {&ui::Composer::composer_minimisedChanged, &ui::Composer::composer_window_visibleChanged,
                       &ui::Composer::composer_confirmationChanged, &ui::Composer::send_in_progressChanged})
    QObject::connect(&composer_, changed, &composer_, guarded([this] { refresh_drop_highlight(); }));
  // The Delivery notice button only flips its flag: the draft learns of it
  // here, and a flip by the user is an edit like any other option's.
  QObject::connect(&composer_, &ui::Composer::request_delivery_notificationChanged, &composer_, guarded([this] {
    const bool requested = composer_.get_request_delivery_notification();
    if (!window_.draft || window_.draft->request_delivery_notification == requested) return;
    window_.draft->request_delivery_notification = requested;
    schedule_draft_autosave();
  }));
  c.on_signature_toggled(guarded([this](bool enabled) {
    composer_.set_signature_enabled(enabled);
    if (window_.draft) window_.draft->signature_enabled = enabled;
    schedule_draft_autosave();
  }));
  c.on_draft_edited(guarded([this] {
    // A newsletter may leave only with a subject.
    if (window_.draft && lists_.selected()) {
      sync_from_view();
      update_compose_flags();
    }
    schedule_draft_autosave();
  }));
  c.on_forward_mode_chosen(guarded([this](ui::ForwardMode mode) { forward_mode_chosen(mode); }));
  c.on_forwarded_message_removed(guarded([this] {
    if (!window_.draft) return;
    window_.draft->forward.reset();
    refresh_forward_card();
    schedule_draft_autosave();
  }));
  c.on_remove_quote_clicked(guarded([this] { remove_quote(); }));
  c.on_close_requested(guarded([this] { close_requested(); }));
  c.on_discard_confirmed(guarded([this] { discard_open_draft(); }));
  c.on_hide_composer_requested(guarded([this] {
    composer_.set_composer_confirmation(0);
    composer_.set_composer_window_visible(false);
    // A send waiting on its key check or its confirmation is given up with
    // the confirmation: the check's late answer sends nothing, and the send
    // button works again.
    send_requested_ = false;
    composer_.set_send_in_progress(false);
  }));
  c.on_escape_pressed(guarded([this] { escape_pressed(); }));
  c.on_send_clicked(guarded([this] { on_send_clicked(); }));
  c.on_save_draft_requested(guarded([this] { save_draft_requested(); }));
  c.on_send_confirmed(guarded([this] { confirm_and_send(); }));
  c.on_confirmation_dismissed(guarded([this] {
    // The message stays in the composer, unsent, as the user left it.
    composer_.set_composer_confirmation(0);
    send_requested_ = false;
    composer_.set_send_in_progress(false);
  }));
  c.on_undo_send_clicked(guarded([this] { undo_send(); }));
  c.on_identity_chosen(guarded([this](int index) { switch_sending_identity(index); }));
  c.on_window_size_changed(guarded([this](float w, float h) {
    if (w < 200 || h < 200) return;
    // A drag reports every step: only the size it ends on is written.
    const auto generation = ++size_generation_;
    runtime::ui_call_after(kSizeSettle, [this, alive = alive_, generation, w, h] {
      if (*alive && generation == size_generation_) save_composer_size_task(env_.core, w, h);
    });
  }));
}

// ---- Opening ----

bool ComposerHandlers::composer_is_open() {
  if (!window_.draft) return false;
  // A reply written under the message takes the focus there, at the end of
  // its text; the composer window stays closed.
  if (window_.draft->inline_reply && composer_.get_inline_reply_mode()) {
    request_focus(ui::FocusTarget::InlineReply, static_cast<int>(composer_.get_inline_reply_text().toUtf8().size()));
    return true;
  }
  composer_.set_composer_minimised(false);
  composer_.set_composer_window_visible(true);
  request_focus(ui::FocusTarget::Body, static_cast<int>(composer_.get_composer_body().toUtf8().size()));
  return true;
}

void ComposerHandlers::open_new_message() {
  if (composer_is_open()) return;
  // The new message is written from the selected account; with none
  // selected nothing opens.
  const std::optional<Identity> who = env_.current_identity ? env_.current_identity() : std::nullopt;
  if (!who) return;
  open_composer_with_draft(new_draft(who->account_id, who->address), 0, 0);
}

void ComposerHandlers::open_composer_with_draft(ComposeDraft draft, int focus_kind, int cursor) {
  // The database is open by the time anyone writes: the first composer
  // takes the remembered size.
  if (!std::exchange(size_restored_, true)) restore_composer_size();
  draft.signature_enabled = true;
  window_.draft = std::move(draft);
  // A send of the draft this one replaces is over: its key check's late
  // answer must not send this one.
  send_requested_ = false;
  for (int f = 0; f < 3; ++f) {
    suggestions_[static_cast<std::size_t>(f)].clear();
    ++window_.chip_generations[static_cast<std::size_t>(f)];
  }
  window_.key_lookup.reset();
  load_composer_view();
  // A draft opens in the normal panel, whatever state the last one was left in.
  composer_.set_composer_minimised(false);
  composer_.set_composer_maximised(false);
  composer_.set_composer_window_visible(true);
  request_focus(focus_kind == 0 ? ui::FocusTarget::To : ui::FocusTarget::Body, focus_kind == 0 ? 0 : cursor);
  composer_account_defaults_task();
}

void ComposerHandlers::composer_account_defaults_task() {
  if (!window_.draft) return;
  load_dsn_offer();
  load_default_signature();
}

void ComposerHandlers::default_signature_changed(const std::string& account_id) {
  if (window_.draft && window_.draft->account_id == account_id) load_default_signature();
}

void ComposerHandlers::load_default_signature() {
  // A reply or a forward goes out without the signature: the thread
  // already says who writes.
  if (!window_.draft) return;
  auto& draft = *window_.draft;
  if (draft.source) {
    draft.signature.reset();
    refresh_signature_view();
    return;
  }
  (void)shim::spawn_blocking([this, alive = alive_, core = env_.core, account = draft.account_id,
                              from = draft.from_address] {
    auto signature = default_signature(core, account);
    runtime::post_to_ui([this, alive, account, from, signature = std::move(signature)] {
      // A later change of identity owns the draft's signature now.
      if (!*alive || !window_.draft || window_.draft->account_id != account || window_.draft->from_address != from) return;
      window_.draft->signature = signature;
      refresh_signature_view();
    });
  });
}

void ComposerHandlers::refresh_signature_view() {
  QString text;
  if (window_.draft && window_.draft->signature) text = q(signature_body(*window_.draft->signature));
  composer_.set_signature_text(text);
  composer_.set_signature_enabled(window_.draft && window_.draft->signature_enabled);
}

void ComposerHandlers::load_dsn_offer() {
  if (!window_.draft) return;
  auto& draft = *window_.draft;
  draft.dsn_available = false;
  composer_.set_identity_option(false);
  if (!env_.core.dsn_supported) return;
  const auto account = draft.account_id;
  const auto from = draft.from_address;
  run_core([check = env_.core.dsn_supported, account] { return check(account); },
           [this, account, from](core::Result<bool> offered) {
             // A later change of identity asked again; a failed check offers nothing.
             if (!window_.draft || window_.draft->account_id != account || window_.draft->from_address != from) return;
             window_.draft->dsn_available = offered.value_or(false);
             composer_.set_identity_option(window_.draft->dsn_available);
           });
}

void ComposerHandlers::resume_saved_draft(const Identity& identity, const core::records::ReplyDraft& saved) {
  if (composer_is_open()) return;
  open_composer_with_draft(draft_from_saved(identity.account_id, identity.address, saved), 1, 0);
}

void ComposerHandlers::request_focus(ui::FocusTarget kind, int offset) {
  const auto serial = ++window_.focus_request;
  runtime::ui_call_after(kFocusDelay, [this, alive = alive_, serial, kind, offset] {
    if (!*alive || serial != window_.focus_request) return;
    composer_.set_focus_target(kind);
    composer_.set_focus_target_index(offset);
    composer_.set_focus_request_serial(static_cast<int>(serial));
  });
}

namespace {

std::uint8_t encryption_of(const core::records::MailDetail& m) {
  if (!m.security.encryption) return kNotEncrypted;
  return m.security.encryption->scheme == core::records::Scheme::Smime ? 0 : 1;
}

std::string_view language_code(int lang) { return lang == 1 ? "en" : lang == 2 ? "de" : "fr"; }

// The language the correspondent writes in, else the interface's.
std::string reply_language(const core::records::MailDetail& m, const std::string& body, int lang) {
  return detect_reply_language(m.meta.language, body, language_code(lang));
}

}  // namespace

void ComposerHandlers::open_reply(const ShownMessage& shown, bool reply_all) {
  if (composer_is_open()) return;
  // A reply saved earlier to the same message is taken up again.
  const auto key = core::mail::text::lower_full(helpers::trim_angle_brackets(shown.message.messageId.value_or("")));
  (void)shim::spawn_blocking([this, alive = alive_, core = env_.core, shown, reply_all, key] {
    auto saved = saved_reply_draft(core, shown.account_id, key);
    runtime::post_to_ui([this, alive, shown, reply_all, saved = std::move(saved)] {
      if (!*alive || composer_is_open()) return;
      std::size_t cursor = 0;
      auto d = build_reply_compose_state(shown, reply_all, cursor);
      if (saved) {
        auto resumed = draft_from_saved(d.account_id, d.from_address, *saved);
        resumed.source = std::move(d.source);
        resumed.reply_sets = std::move(d.reply_sets);
        // Whatever button answered, a reply kept for everyone stays one.
        resumed.reply_all = resumed.reply_sets && restored_reply_all(resumed.to, resumed.reply_sets->first,
                                                                     resumed.reply_sets->second);
        // What was generated is what an untouched body is compared with.
        resumed.initial_body = std::move(d.initial_body);
        open_composer_with_draft(std::move(resumed), 1, 0);
        return;
      }
      open_composer_with_draft(std::move(d), 1, static_cast<int>(cursor));
    });
  });
}

ComposeDraft ComposerHandlers::build_reply_compose_state(const ShownMessage& shown, bool reply_all, std::size_t& cursor) const {
  const auto& m = shown.message;
  const int ui_lang = static_cast<int>(lang());
  auto d = new_draft(shown.account_id, shown.own_address);
  const std::vector<std::string> own{shown.own_address};
  auto to_sender = reply_recipients(m, own);
  auto to_all = reply_all_recipients(m, own);
  d.to = reply_all ? to_all : to_sender;
  d.reply_sets = std::pair(std::move(to_sender), std::move(to_all));
  d.reply_all = reply_all;
  d.subject = reply_subject(m.subject, false);
  const auto notice = reply_redirect_notice(m, d.to);
  const auto body = shown.quote_text.empty() ? message_body_text(m) : shown.quote_text;
  const auto language = reply_language(m, body, ui_lang);
  const auto date = m.date ? attribution_date_text(*m.date, language) : std::string();
  const auto sender = sender_display_text(m, sender_fallback_label());
  const bool above = !env_.reply_above_quote || env_.reply_above_quote();
  const auto quoted = quoted_reply_text(attribution_line(language, date, sender), body, above);
  d.body = quoted.text;
  d.initial_body = quoted.text;
  DraftSource s;
  s.references = m.references;
  s.in_reply_to = m.messageId;
  s.account_id = shown.account_id;
  s.folder = m.folder;
  s.uid = m.uid;
  s.kind = 0;
  s.source_encryption = encryption_of(m);
  // The decrypted words of an encrypted message are marked so that they
  // never leave in clear unnoticed.
  if (s.source_encryption != kNotEncrypted) s.protected_quote = quoted.text;
  if (notice) s.reply_notice = std::pair(notice->recipient, notice->sender);
  d.source = std::move(s);
  cursor = quoted.cursor;
  return d;
}

void ComposerHandlers::open_digest_reply(const ShownMessage& shown, const std::string& date_text,
                                         const std::string& author) {
  if (composer_is_open()) return;
  const auto& m = shown.message;
  auto d = new_draft(shown.account_id, shown.own_address);
  if (m.from && !m.from->addr.empty()) d.to = {m.from->addr};
  d.subject = reply_subject(m.subject, false);
  const bool above = !env_.reply_above_quote || env_.reply_above_quote();
  const auto quoted = quoted_reply_text(attribution_line(language_code(lang()), date_text, author),
                                        m.bodyText.value_or(""), above);
  d.body = quoted.text;
  d.initial_body = quoted.text;
  // The item lives inside the digest, in no folder of its own: the reply
  // carries its threading headers and marks no stored message answered.
  DraftSource s;
  s.references = m.references;
  s.in_reply_to = m.messageId;
  s.account_id = shown.account_id;
  s.kind = 0;
  d.source = std::move(s);
  open_composer_with_draft(std::move(d), 1, static_cast<int>(quoted.cursor));
}

ForwardLabels ComposerHandlers::forward_labels() const {
  if (env_.forward_labels) return env_.forward_labels();
  const auto l = texts::language_of(lang());
  return ForwardLabels{std::string(texts::text(texts::TextKey::WindowTexts_forward_separator, l)),
                       std::string(texts::text(texts::TextKey::SharedTexts_from_field_label, l)),
                       std::string(texts::text(texts::TextKey::SharedTexts_date_field_label, l)),
                       std::string(texts::text(texts::TextKey::SharedTexts_subject_field_label, l)),
                       std::string(texts::text(texts::TextKey::SharedTexts_to_field_label, l)),
                       std::string(texts::text(texts::TextKey::SharedTexts_cc_field_label, l))};
}

std::string ComposerHandlers::sender_fallback_label() const {
  if (env_.sender_fallback_label) return env_.sender_fallback_label();
  return std::string(texts::text(texts::TextKey::WindowTexts_sender_fallback_label, texts::language_of(lang())));
}

void ComposerHandlers::complete_forward(const ShownMessage& shown) {
  if (composer_is_open()) return;
  open_composer_with_draft(build_forward_draft(shown), 0, 0);
}

ComposeDraft ComposerHandlers::build_forward_draft(const ShownMessage& shown) const {
  const auto& m = shown.message;
  const auto block = forward_text(m, sender_fallback_label(), texts::format_long_datetime(m.date, lang()),
                                  forward_labels());
  auto d = new_draft(shown.account_id, shown.own_address);
  d.subject = reply_subject(m.subject, true);
  d.body = block;
  d.initial_body = block;
  DraftSource s;
  s.account_id = shown.account_id;
  s.folder = m.folder;
  s.uid = m.uid;
  s.kind = 1;
  s.source_encryption = encryption_of(m);
  d.source = std::move(s);
  d.forward = ForwardSource{shown.account_id, m.folder, block,
                            core::mail::text::eml_file_name(m.subject), m.attachments.size(), m.uid,
                            false};
  return d;
}

void ComposerHandlers::compose_from_open_message(std::function<void(const ShownMessage&)> then) {
  // The account selected in the window writes; without one (no account
  // row selected) there is nobody to answer from, as without a message.
  const auto identity = env_.current_identity ? env_.current_identity() : std::nullopt;
  auto shown = env_.shown_message ? env_.shown_message() : std::nullopt;
  const auto open = shown ? std::nullopt : (env_.open_message ? env_.open_message() : std::nullopt);
  if ((!shown && !open) || !identity) {
    log::get(kLogTarget)->warn("rédaction : aucun mail ouvert");
    return;
  }
  // A message of another of the user's accounts (a combined inbox) is
  // answered from the account that received it.
  const auto own_address = [this, identity = *identity](const std::string& account_id) {
    if (account_id == identity.account_id) return identity.address;
    if (env_.identities) {
      for (const auto& who : env_.identities())
        if (who.account_id == account_id) return who.address;
    }
    return std::string();
  };
  if (shown) {
    if (shown->own_address.empty()) shown->own_address = own_address(shown->account_id);
    then(*shown);
    return;
  }
  run_core([core = env_.core, open = *open] { return fetch_message(core, open.account_id, open.folder, open.uid); },
           [this, open = *open, own_address, then = std::move(then)](core::Result<core::records::MailDetail> m) {
             if (!m) {
               complete_compose_load_failed(m.error());
               return;
             }
             // Something else opened meanwhile: it comes forward instead.
             if (composer_is_open()) return;
             ShownMessage shown{open.account_id, own_address(open.account_id), std::move(*m)};
             shown.message.folder = open.folder;
             shown.message.uid = open.uid;
             then(shown);
           });
}

void ComposerHandlers::start_reply(bool reply_all) {
  if (composer_is_open()) return;
  compose_from_open_message([this, reply_all](const ShownMessage& shown) { open_reply(shown, reply_all); });
}

void ComposerHandlers::complete_compose_load_failed(const core::CoreError& error) {
  log::get(kLogTarget)->warn("rédaction : {}", error.text());
  show_notice(NoticeKind::DraftReopenFailed, error.text(), 7000);
}

void ComposerHandlers::open_reply_to_list_of_shown() {
  if (composer_is_open()) return;
  compose_from_open_message([this](const ShownMessage& shown) { complete_reply_list(shown); });
}

void ComposerHandlers::complete_reply_list(const ShownMessage& shown) {
  if (composer_is_open()) return;
  if (!shown.message.meta.list || !shown.message.meta.list->post) return;
  const auto post = std::string(core::mail::text::trim_unicode_space(*shown.message.meta.list->post));
  if (post.empty()) return;
  std::size_t cursor = 0;
  auto d = build_reply_compose_state(shown, false, cursor);
  // The list alone: neither the sender's private address nor a switch to
  // everyone.
  d.to = {post};
  d.reply_sets.reset();
  d.reply_all = false;
  if (d.source) d.source->reply_notice.reset();
  open_composer_with_draft(std::move(d), 1, static_cast<int>(cursor));
}

void ComposerHandlers::start_forward() {
  if (composer_is_open()) return;
  compose_from_open_message([this](const ShownMessage& shown) { complete_forward(shown); });
}

// ---- Publishing ----

void ComposerHandlers::sync_from_view() {
  if (!window_.draft) return;
  window_.draft->subject = u(composer_.get_subject());
  window_.draft->body = u(composer_.get_composer_body());
  window_.draft->to_text = u(composer_.get_to_text());
  window_.draft->cc_text = u(composer_.get_cc_text());
  window_.draft->bcc_text = u(composer_.get_bcc_text());
  window_.draft->signature_enabled = composer_.get_signature_enabled();
  window_.draft->request_read_receipt = composer_.get_request_read_receipt();
  window_.draft->request_delivery_notification = composer_.get_request_delivery_notification();
}

void ComposerHandlers::load_composer_view() {
  if (!window_.draft) return;
  // A copy: the refresh steps borrow the held draft themselves, and a change
  // one of them makes stays in it.
  const ComposeDraft d = *window_.draft;
  // A full composer starts outside the mailing-list mode, before its
  // recipients are drawn: a list the last draft was written to is no chip
  // of this one.
  if (!d.inline_reply) lists_.reset_newsletter_compose();
  publish_draft_view(d, true);
  if (!d.inline_reply) {
    // It reads the lists it may write to again.
    refresh_newsletter();
    load_mailing_lists();
  }
  // The reply box and whether quick replies are offered follow the draft
  // loaded.
  if (inline_view_changed_) inline_view_changed_();
}

void ComposerHandlers::clear_composer_view() {
  publish_draft_view(ComposeDraft{}, false);
  lists_.reset_newsletter_compose();
  refresh_newsletter();
  if (inline_view_changed_) inline_view_changed_();
}

void ComposerHandlers::publish_draft_view(const ComposeDraft& d, bool present) {
  composer_.set_draft_flag(present);
  composer_.set_draft_resumed(d.saved_copy.has_value());
  publish_identities();
  // Each field's chips, no suggestions, and the text still being typed.
  for (int f = 0; f < 3; ++f) {
    refresh_chips(f);
    set_suggestions(f, {});
    if (f == 0) composer_.set_to_text(q(d.to_text));
    else if (f == 1) composer_.set_cc_text(q(d.cc_text));
    else composer_.set_bcc_text(q(d.bcc_text));
  }
  composer_.set_cc_visible(d.cc_shown || !d.cc.empty() || !d.cc_text.empty());
  composer_.set_bcc_visible(d.bcc_shown || !d.bcc.empty() || !d.bcc_text.empty());
  composer_.set_subject(q(d.subject));
  composer_.set_composer_body(q(d.body));
  // What the loaded draft is: 0 a new message, 1 a reply, 2 a forward.
  composer_.set_compose_mode(d.source ? (d.source->kind == 1 ? 2 : 1) : 0);
  // A reply in place shows its body without the quote kept out of view;
  // the note is the loaded draft's: one left by an earlier reply goes.
  composer_.set_inline_reply_mode(present && d.inline_reply);
  if (d.inline_reply) {
    composer_.set_inline_reply_text(q(inline_reply_text(d.body, d.inline_quote)));
    composer_.set_inline_reply_note(q(d.inline_note));
  }
  composer_.set_reply_all(d.reply_all);
  composer_.set_recipients_edited(recipients_edited(d));
  refresh_attachments();
  refresh_signature_view();
  refresh_forward_card();
  reset_event_state_for_draft(d, present);
  composer_.set_request_read_receipt(d.request_read_receipt);
  composer_.set_request_delivery_notification(d.request_delivery_notification);
  composer_.set_identity_option(d.dsn_available);
  // Every notice of the composer belongs to what was shown before: the
  // message's own, the attachments', the draft save's and the warning over
  // a draft taken up again (its opener sets it after this).
  composer_.set_composer_notice({});
  composer_.set_attachments_notice({});
  composer_.set_editor_notice({});
  composer_.set_composer_warning_notice({});
  composer_.set_send_in_progress(false);
  composer_.set_composer_confirmation(0);
  composer_.set_quote_removed(d.quote_removed);
  // The reply notice and whether the draft is ready to send.
  refresh_composer_view();
}

void ComposerHandlers::reset_event_state_for_draft(const ComposeDraft& d, bool present) {
  // A draft loaded is a message: an event form, and the event it was
  // updating, stay with the draft they were made for (the invitation
  // handlers forget that event when the mode goes off).
  composer_.set_event_mode(false);
  composer_.set_event_problem(0);
  composer_.set_event_is_update(false);
  // A forward, or a reply to encrypted mail, never becomes an invitation.
  composer_.set_event_allowed(!present || may_become_invitation(d));
}

void ComposerHandlers::refresh_chips(int field) {
  std::vector<ui::RecipientChip> rows;
  if (window_.draft) {
    for (const auto& entry : window_.draft->field(field)) {
      const auto p = parse_recipient(entry);
      ui::RecipientChip chip;
      chip.label = q(p.name.value_or(p.address));
      chip.address = q(p.address);
      chip.invalid = !p.valid;
      rows.push_back(std::move(chip));
    }
    if (const auto& chosen = lists_.selected(); field == 0 && chosen) {
      ui::RecipientChip chip;
      chip.label = q(chosen->name);
      chip.count = static_cast<int>(std::min<std::int64_t>(chosen->active, INT32_MAX));
      chip.kind = ui::RecipientKind::List;
      rows.push_back(std::move(chip));
    }
  }
  auto* model = field == 0 ? composer_.get_to_recipients()
                : field == 1 ? composer_.get_cc_recipients()
                             : composer_.get_bcc_recipients();
  if (model != nullptr) typed<ui::RecipientChip>(model)->set_rows(std::move(rows));
}

void ComposerHandlers::refresh_attachments() {
  std::vector<ui::AttachmentRow> rows;
  if (window_.draft) {
    for (const auto& a : window_.draft->attachments) {
      ui::AttachmentRow row;
      row.name = q(a.name);
      // Every chip shows its size, an empty file's "0 B" too. The view adds
      // the unit, so that it follows a change of the interface language.
      const auto [unit, number] = texts::format_size_short(a.size, lang());
      row.size_number = q(number);
      row.size_unit = unit;
      row.kind = file_kind_of_name(a.name);
      rows.push_back(std::move(row));
    }
  }
  if (auto* model = composer_.get_attachments()) typed<ui::AttachmentRow>(model)->set_rows(std::move(rows));
  if (inline_view_changed_) inline_view_changed_();
  // A newsletter leaves without attachments: Send follows them.
  if (lists_.selected()) update_compose_flags();
}

void ComposerHandlers::refresh_forward_card() {
  if (window_.draft && window_.draft->forward) {
    const auto& f = *window_.draft->forward;
    composer_.set_forward_mode(f.as_attachment ? ui::ForwardMode::Attachment : ui::ForwardMode::Inline);
    composer_.set_forward_choice_visible(true);
    composer_.set_forward_has_original(!f.forward_text.empty());
    composer_.set_forwarded_message_name(q(f.eml_name));
    composer_.set_forwarded_attachment_count(static_cast<int>(f.attachment_count));
  } else {
    composer_.set_forward_mode(ui::ForwardMode::None);
    composer_.set_forward_choice_visible(false);
    composer_.set_forward_has_original(false);
    composer_.set_forwarded_message_name({});
    composer_.set_forwarded_attachment_count(0);
  }
}

void ComposerHandlers::update_compose_flags() {
  if (window_.draft && send_readiness_ && composer_.get_event_mode()) {
    composer_.set_can_send(send_readiness_(field_recipients(0)));
    return;
  }
  if (window_.draft && lists_.selected()) {
    composer_.set_can_send(newsletter_ready(*window_.draft));
    return;
  }
  const bool has_entry = window_.draft && !window_.draft->to.empty();
  composer_.set_can_send(window_.draft.has_value() && (has_entry || !blank(u(composer_.get_to_text()))));
}

void ComposerHandlers::update_reply_notice() {
  // Shown while the redirected address is still among the To recipients.
  const auto* notice = window_.draft && window_.draft->source && window_.draft->source->reply_notice ? &*window_.draft->source->reply_notice
                                                                                : nullptr;
  const bool shown = notice != nullptr && recipients_contain_address(notice->first, field_recipients(0));
  composer_.set_reply_goes_to(shown ? q(notice->first) : QString());
  composer_.set_reply_not_to(shown ? q(notice->second) : QString());
}

void ComposerHandlers::refresh_composer_view() {
  update_reply_notice();
  const std::uint8_t need = window_.draft && window_.draft->source ? window_.draft->source->source_encryption : kNotEncrypted;
  const bool quote = window_.draft && ((window_.draft->source && window_.draft->source->protected_quote) ||
                                (window_.draft->forward && !window_.draft->forward->as_attachment));
  composer_.set_reply_quotes_encrypted(quote && need != kNotEncrypted);
  composer_.set_quote_removed(window_.draft && window_.draft->quote_removed);
  update_compose_flags();

  std::vector<std::string> all;
  for (int f = 0; f < 3; ++f) {
    auto r = field_recipients(f);
    all.insert(all.end(), r.begin(), r.end());
  }
  const auto key = recipients_key(all);
  const bool known = window_.key_lookup && window_.key_lookup->key == key;
  const auto plan = encryption_plan(need, all, known, known ? window_.key_lookup->readiness : std::nullopt);
  composer_.set_reply_encryption_state(plan.state_number());
  composer_.set_encryption_scheme(plan.state == PlanState::Protected ? (plan.scheme == 0 ? "S/MIME" : "OpenPGP")
                                                                     : QString());
  composer_.set_encryption_key_flag(plan.flag);
  composer_.set_draft_local_only(window_.draft && draft_stays_local(*window_.draft));
  // Keys missing for no one in particular: no scheme can be used here.
  composer_.set_encryption_unsupported_here(plan.state == PlanState::MissingKeys && plan.flag);
  std::string missing;
  for (const auto& m : plan.missing) missing += (missing.empty() ? "" : ", ") + m;
  composer_.set_missing_key_recipients(q(missing));

  if (plan.state != PlanState::Pending || !window_.draft) return;
  const auto generation = ++window_.key_lookup_generation;
  runtime::ui_call_after(kKeyLookupDelay, [this, alive = alive_, generation, key,
                                           account = window_.draft->account_id] {
    if (!*alive || generation != window_.key_lookup_generation) return;
    std::vector<std::string> addresses;
    for (std::size_t start = 0; !key.empty() && start <= key.size();) {
      const auto comma = key.find(',', start);
      addresses.push_back(key.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    run_core([core = env_.core, account, addresses] { return recipient_readiness(core, account, addresses); },
             [this, generation, key](core::Result<core::commands::secure::SecurityReadiness> r) {
               if (generation != window_.key_lookup_generation) return;
               window_.key_lookup = KeyLookup{key, r ? std::optional(*r) : std::nullopt};
               refresh_composer_view();
             });
  });
}

void ComposerHandlers::show_notice(NoticeKind kind, const std::string& text, int duration_ms, bool cancellable,
                                   int count) {
  const auto generation = ++window_.notice_generation;
  composer_.set_notice(notice_of(kind, text, {}, count));
  composer_.set_notice_cancellable(cancellable);
  composer_.set_notice_visible(true);
  if (duration_ms <= 0) return;
  runtime::ui_call_after(std::chrono::milliseconds(duration_ms), [this, alive = alive_, generation] {
    if (*alive) composer_notice_expiry(generation);
  });
}

void ComposerHandlers::composer_notice_expiry(std::uint64_t generation) {
  // A newer notice keeps its own time.
  if (generation == window_.notice_generation) composer_.set_notice_visible(false);
}

void ComposerHandlers::hide_transient_notice() {
  ++window_.notice_generation;
  composer_.set_notice_visible(false);
  composer_.set_notice_cancellable(false);
}

// ---- Recipient fields ----

std::string ComposerHandlers::read_composer_field_text(int field) const {
  return u(field == 0 ? composer_.get_to_text() : field == 1 ? composer_.get_cc_text() : composer_.get_bcc_text());
}

void ComposerHandlers::set_field_text(int field, const std::string& text) {
  if (field == 0) composer_.set_to_text(q(text));
  else if (field == 1) composer_.set_cc_text(q(text));
  else composer_.set_bcc_text(q(text));
  if (window_.draft) (field == 0 ? window_.draft->to_text : field == 1 ? window_.draft->cc_text : window_.draft->bcc_text) = text;
}

std::vector<std::string> ComposerHandlers::field_recipients(int field) const {
  std::vector<std::string> out;
  if (window_.draft) out = window_.draft->field(field);
  // The field's text is held here: the trimmed view points into it.
  const std::string text = read_composer_field_text(field);
  const auto typed = core::mail::text::trim_unicode_space(text);
  if (!typed.empty()) out.emplace_back(typed);
  return out;
}

void ComposerHandlers::recipient_text_edited(int field, const std::string& text) {
  if (!valid_field(field)) return;
  // The view may not have written its property yet: the text given wins.
  set_field_text(field, text);
  const auto typed = interpret_typed_text(text);
  if (typed.committed) {
    commit_recipients(field, typed.commits, typed.remainder);
    return;
  }
  update_compose_flags();
  refresh_composer_view();
  if (lists_.selected()) update_newsletter_recipients();
  schedule_draft_autosave();
  const auto trimmed = std::string(core::mail::text::trim_unicode_space(text));
  if (trimmed.empty()) {
    // An answer still on its way is for a text that is gone. An emptied To
    // field offers the user's mailing lists at once (up to three).
    ++window_.chip_generations[static_cast<std::size_t>(field)];
    set_suggestions(field, list_suggestions(field, ""));
    return;
  }
  request_suggestions(field, trimmed);
}

std::vector<Suggestion> ComposerHandlers::list_suggestions(int field, std::string_view query) const {
  std::vector<Suggestion> rows;
  // The user's mailing lists, in the To field only; the chosen one is not
  // offered again.
  if (field != 0) return rows;
  const auto& selected = lists_.selected();
  const auto chosen = selected ? std::optional(selected->id) : std::nullopt;
  for (const auto& l : search_lists(lists_.lists(), chosen, query))
    rows.push_back({std::string(kListPrefix) + l.id, l.name, l.active});
  return rows;
}

void ComposerHandlers::request_suggestions(int field, std::string text) {
  const auto generation = ++window_.chip_generations[static_cast<std::size_t>(field)];
  runtime::ui_call_after(kSuggestionDelay, [this, alive = alive_, field, generation, text = std::move(text)] {
    // Typing on within the delay leaves this request behind unasked.
    if (!*alive || generation != window_.chip_generations[static_cast<std::size_t>(field)]) return;
    run_core([core = env_.core, text] { return suggest_recipients(core, text); },
             [this, field, generation, text](core::Result<std::vector<core::storage::Contact>> found) {
               complete_recipient_suggestions(field, generation, text, found);
             });
  });
}

void ComposerHandlers::complete_recipient_suggestions(int field, std::uint64_t generation, const std::string& query,
                                                      const core::Result<std::vector<core::storage::Contact>>& found) {
  if (generation != window_.chip_generations[static_cast<std::size_t>(field)]) return;
  // A text changed without an edit reaching the handlers (a view writing
  // its property) makes the answer one for another text.
  if (core::mail::text::trim_unicode_space(read_composer_field_text(field)) != query) return;
  // Who is already in the field is not suggested again.
  std::vector<std::string> present;
  if (window_.draft) {
    for (const auto& e : window_.draft->field(field)) present.push_back(recipient_address(e));
  }
  // The user's mailing lists come first.
  std::vector<Suggestion> rows = list_suggestions(field, read_composer_field_text(0));
  if (found) {
    for (const auto& c : *found) {
      if (std::find(present.begin(), present.end(), recipient_address(c.email)) == present.end())
        rows.push_back({c.email, c.name, 0, std::find(c.books.begin(), c.books.end(), "phone") != c.books.end()});
    }
  }
  set_suggestions(field, std::move(rows));
}

void ComposerHandlers::set_suggestions(int field, std::vector<Suggestion> rows) {
  std::vector<ui::RecipientSuggestion> shown;
  for (const auto& s : rows) {
    ui::RecipientSuggestion r;
    r.list = std::string_view(s.address).starts_with(kListPrefix);
    r.address = q(s.address);
    r.name = q(s.name.value_or(""));
    r.phone = s.phone;
    // A list's row says how many copies would leave.
    r.label = r.list ? q(texts::newsletter_audience_text(texts::language_of(lang()),
                                                          static_cast<int>(std::min<std::int64_t>(s.subscribers, INT32_MAX))))
              : q(s.name && !s.name->empty() ? recipient_display_text(s.address, *s.name) : s.address);
    shown.push_back(std::move(r));
  }
  suggestions_[static_cast<std::size_t>(field)] = std::move(rows);
  auto* model = field == 0 ? composer_.get_to_suggestions()
                : field == 1 ? composer_.get_cc_suggestions()
                             : composer_.get_bcc_suggestions();
  if (model != nullptr) typed<ui::RecipientSuggestion>(model)->set_rows(std::move(shown));
}

void ComposerHandlers::dismiss_suggestions() {
  for (int f = 0; f < 3; ++f) {
    if (suggestions_[static_cast<std::size_t>(f)].empty()) continue;
    ++window_.chip_generations[static_cast<std::size_t>(f)];
    set_suggestions(f, {});
  }
}

void ComposerHandlers::recipient_text_accepted(int field, const std::string& text) {
  if (!valid_field(field)) return;
  const auto trimmed = std::string(core::mail::text::trim_unicode_space(text));
  if (trimmed.empty()) return;
  const auto parsed = parse_recipient(trimmed);
  // In To, a list's name (or a part of it) makes the draft a newsletter.
  if (!parsed.valid && field == 0) {
    if (auto list = lists_.match_mailing_list(trimmed)) {
      select_list_recipient(std::move(*list));
      return;
    }
  }
  // The first known contact not yet in the field: for a name (or a part of
  // one) the one meant, for an address its name when it is that contact's.
  std::vector<std::string> existing;
  if (window_.draft) {
    for (const auto& e : window_.draft->field(field)) existing.push_back(recipient_address(e));
  }
  // The view may not have written its property yet: the text given wins.
  set_field_text(field, text);
  run_core([core = env_.core, trimmed] { return suggest_recipients(core, trimmed); },
           [this, field, trimmed, existing, typed_address = parsed.valid ? std::optional(parsed.address)
                                                                                : std::nullopt](
               core::Result<std::vector<core::storage::Contact>> found) {
             complete_recipient_completion(field, trimmed, existing, typed_address, found);
           });
}

void ComposerHandlers::complete_recipient_completion(int field, const std::string& trimmed,
                                                     const std::vector<std::string>& existing,
                                                     const std::optional<std::string>& typed_address,
                                                     const core::Result<std::vector<core::storage::Contact>>& found) {
  // The user typed on meanwhile: the answer is for a text that is gone, and
  // committing it would wipe what was typed since. A blank added or taken
  // away at either end changes nothing of what is resolved.
  if (!window_.draft || core::mail::text::trim_unicode_space(read_composer_field_text(field)) != trimmed) return;
  std::optional<core::storage::Contact> pick;
  if (found) {
    for (const auto& c : *found) {
      if (std::find(existing.begin(), existing.end(), recipient_address(c.email)) == existing.end()) {
        pick = c;
        break;
      }
    }
  }
  if (pick && typed_address && core::mail::text::lower_full(pick->email) != core::mail::text::lower_full(*typed_address))
    pick.reset();
  // Otherwise the text goes as typed; without an address it becomes an
  // invalid chip, which the user sees marked instead of losing it. The entry
  // joins those already in the field: none of them is given up for it.
  commit_recipients(field, {pick ? recipient_display_text(pick->email, pick->name.value_or("")) : trimmed}, {});
}

void ComposerHandlers::suggestion_chosen(int field, int index) {
  if (!valid_field(field) || index < 0) return;
  const auto& rows = suggestions_[static_cast<std::size_t>(field)];
  if (static_cast<std::size_t>(index) >= rows.size()) return;
  const Suggestion chosen = rows[static_cast<std::size_t>(index)];
  if (std::string_view(chosen.address).starts_with(kListPrefix)) {
    if (auto list = lists_.mailing_list_by_id(std::string_view(chosen.address).substr(kListPrefix.size()));
        list && field == 0)
      select_list_recipient(std::move(*list));
    return;
  }
  const auto typed = parse_recipient(read_composer_field_text(field));
  if (typed.valid && core::mail::text::lower_full(typed.address) != core::mail::text::lower_full(chosen.address)) {
    commit_recipients(field, {typed.text}, {});
    return;
  }
  commit_recipients(field, {recipient_display_text(chosen.address, chosen.name.value_or(""))}, {});
}

void ComposerHandlers::recipient_removed(int field, int index) {
  if (!window_.draft || !valid_field(field) || index < 0) return;
  auto& list = window_.draft->field(field);
  if (static_cast<std::size_t>(index) >= list.size()) {
    // The list chip comes after the address chips.
    if (field == 0 && lists_.selected()) drop_list();
    return;
  }
  list.erase(list.begin() + index);
  after_recipients_changed(field);
}

void ComposerHandlers::recipient_chip_edited(int field, int index) {
  if (!window_.draft || !valid_field(field) || index < 0) return;
  auto& list = window_.draft->field(field);
  if (static_cast<std::size_t>(index) >= list.size()) {
    // The list chip comes after the address chips: it opens that list's
    // page, where its subscribers and mailings are; the draft stays as it is.
    if (const auto& chosen = lists_.selected(); field == 0 && chosen && open_list_hook_) open_list_hook_(chosen->id);
    return;
  }
  // The chip goes back into the input, where the user corrects it. Text
  // already typed there becomes a chip of its own first: the edited chip
  // takes the input's place and nothing typed is lost.
  const auto text = list[static_cast<std::size_t>(index)];
  const auto typed = std::string(core::mail::text::trim_unicode_space(read_composer_field_text(field)));
  list.erase(list.begin() + index);
  if (!typed.empty()) list.push_back(typed);
  ++window_.chip_generations[static_cast<std::size_t>(field)];
  set_suggestions(field, {});
  set_field_text(field, text);
  after_recipients_changed(field);
}

void ComposerHandlers::commit_recipients(int field, const std::vector<std::string>& texts,
                                         const std::string& remainder) {
  if (window_.draft) {
    for (const auto& t : texts) {
      const auto trimmed = core::mail::text::trim_unicode_space(t);
      if (!trimmed.empty()) window_.draft->field(field).emplace_back(trimmed);
    }
  }
  ++window_.chip_generations[static_cast<std::size_t>(field)];
  set_field_text(field, remainder);
  set_suggestions(field, {});
  after_recipients_changed(field);
}

void ComposerHandlers::after_recipients_changed(int field) {
  refresh_chips(field);
  if (inline_view_changed_) inline_view_changed_();
  refresh_composer_view();
  refresh_newsletter();
  schedule_draft_autosave();
}

// ---- Attachments ----

void ComposerHandlers::add_attachment_paths(const std::string& path) {
  std::uint64_t attached = 0;
  if (window_.draft) {
    for (const auto& a : window_.draft->attachments) attached += a.size;
  }
  auto checked = check_attachment(path, attached);
  if (!checked) {
    const auto& r = checked.error();
    std::string detail = r.detail;
    if (r.kind == NoticeKind::AttachmentLimit) {
      const auto [unit, number] = texts::format_size_short(r.total, 0);
      detail = number + (unit == 0 ? " o" : unit == 1 ? " Ko" : " Mo");
    }
    // Each refusal is a new notice, the same file refused twice too: its
    // count goes up from the one shown (an empty record counts 0).
    const auto shown = composer_.get_attachments_notice();
    composer_.set_attachments_notice(notice_of(r.kind, r.name, detail, shown.visible ? shown.count + 1 : 1));
    return;
  }
  if (!window_.draft) return;
  window_.draft->attachments.push_back(std::move(*checked));
  composer_.set_attachments_notice({});
  refresh_attachments();
  refresh_newsletter();
  schedule_draft_autosave();
}

void ComposerHandlers::attach_files_clicked() {
  if (!env_.choose_files) return;
  const auto title =
      texts::text(texts::TextKey::SharedTexts_attach_file_label, texts::language_of(static_cast<int>(lang())));
  env_.choose_files(std::string(title), [this, alive = alive_](std::vector<std::string> paths) {
    if (!*alive) return;
    // The chooser's list ends at its first empty entry.
    for (const auto& p : paths) {
      if (p.empty()) break;
      add_attachment_paths(p);
    }
  });
}

bool ComposerHandlers::composer_accepts_drop() const {
  return window_.draft.has_value() && composer_.get_composer_window_visible() && !composer_.get_composer_minimised() &&
         composer_.get_composer_confirmation() == 0 && !composer_.get_send_in_progress();
}

void ComposerHandlers::drop_hover_changed(bool hovering) {
  drop_hovering_ = hovering;
  refresh_drop_highlight();
}

void ComposerHandlers::refresh_drop_highlight() { composer_.set_drop_highlight(drop_hovering_ && composer_accepts_drop()); }

void ComposerHandlers::restore_composer_size() {
  const auto stored = stored_composer_size(env_.core);
  if (!stored) return;
  const auto comma = stored->find(',');
  if (comma == std::string::npos) return;
  const auto number = [](std::string_view s) -> std::optional<double> {
    s = core::mail::text::trim_unicode_space(s);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
  };
  const auto w = number(std::string_view(*stored).substr(0, comma));
  const auto h = number(std::string_view(*stored).substr(comma + 1));
  if (!w || !h || *w < 200 || *h < 200) return;
  composer_.set_window_width(static_cast<float>(*w));
  composer_.set_window_height(static_cast<float>(*h));
}

// ---- Composer actions ----

void ComposerHandlers::close_requested() {
  if (!window_.draft) return;
  sync_from_view();
  bool ask = !blank(window_.draft->subject) || !blank(window_.draft->body);
  for (int f = 0; f < 3 && !ask; ++f) ask = !field_recipients(f).empty();
  // An invitation being written keeps its title, place, link and notes in
  // the event form, not in the draft; its times are always filled in.
  ask = ask || (composer_.get_event_mode() &&
                (!blank(u(composer_.get_event_title())) || !blank(u(composer_.get_event_location())) ||
                 !blank(u(composer_.get_event_video_link())) || !blank(u(composer_.get_event_description()))));
  ask = ask || !window_.draft->attachments.empty() || window_.draft->forward.has_value();
  if (ask) {
    composer_.set_composer_confirmation(kConfirmDiscard);
    return;
  }
  discard_open_draft();
}

void ComposerHandlers::discard_open_draft() {
  if (!window_.draft) return;
  const auto account = window_.draft->account_id;
  const auto saved = window_.draft->saved_copy;
  ++window_.autosave_generation;
  send_requested_ = false;
  window_.draft.reset();
  composer_.set_composer_confirmation(0);
  composer_.set_composer_window_visible(false);
  composer_.set_inline_reply_mode(false);
  clear_composer_view();
  // The keyboard goes back to the main view, as when a message is sent.
  if (env_.focus_main_view) env_.focus_main_view();
  if (saved) discard_saved_draft_task(account, *saved, true);
}

void ComposerHandlers::escape_pressed() {
  for (const auto& s : suggestions_) {
    if (!s.empty()) {
      dismiss_suggestions();
      return;
    }
  }
  close_requested();
}

void ComposerHandlers::remove_quote() {
  if (!window_.draft) return;
  std::optional<std::string> quote;
  if (window_.draft->source && window_.draft->source->protected_quote) quote = window_.draft->source->protected_quote;
  else if (window_.draft->forward && !window_.draft->forward->as_attachment) quote = window_.draft->forward->forward_text;
  if (!quote || quote->empty()) return;
  const auto body = u(composer_.get_composer_body());
  // Edited so that words of the quote now stand outside it: the user
  // removes them by hand; the message stays protected.
  const auto removed = remove_quoted_text(body, quote);
  if (!removed) {
    show_notice(NoticeKind::QuoteAltered, {}, 7000);
    return;
  }
  std::string rest = *removed;
  // In place under the message the body is rebuilt at each edit from the
  // typed text and the kept quote: the whole result becomes the typed text
  // and nothing is kept beside it, so that the quote does not come back
  // with the next keystroke; the generated body is gone with it.
  if (window_.draft->inline_reply && composer_.get_inline_reply_mode()) {
    window_.draft->initial_body.clear();
    window_.draft->inline_quote.clear();
    composer_.set_inline_reply_text(q(rest));
  }
  composer_.set_composer_body(q(rest));
  window_.draft->body = rest;
  window_.draft->quote_removed = true;
  if (window_.draft->source) window_.draft->source->protected_quote.reset();
  window_.draft->forward.reset();
  refresh_forward_card();
  if (inline_view_changed_) inline_view_changed_();
  refresh_composer_view();
  schedule_draft_autosave();
  show_notice(NoticeKind::QuoteRemoved, {}, 7000);
}

void ComposerHandlers::forward_mode_chosen(ui::ForwardMode mode) {
  if (!window_.draft || !window_.draft->forward) return;
  const bool attach = mode == ui::ForwardMode::Attachment;
  auto& f = *window_.draft->forward;
  if (f.as_attachment == attach) return;
  const auto body = toggle_forward_block(u(composer_.get_composer_body()), f.forward_text, attach);
  f.as_attachment = attach;
  composer_.set_composer_body(q(body));
  window_.draft->body = body;
  refresh_forward_card();
  refresh_composer_view();
  schedule_draft_autosave();
}

void ComposerHandlers::publish_identities() {
  std::vector<ui::SenderIdentity> rows;
  // A draft whose address is no longer offered (its account removed since)
  // selects none: the first address must not pass for its sender.
  int selected = -1;
  if (env_.identities) {
    const auto all = env_.identities();
    for (std::size_t i = 0; i < all.size(); ++i) {
      ui::SenderIdentity row;
      row.text = q(all[i].address);
      rows.push_back(std::move(row));
      if (selected < 0 && window_.draft && all[i].account_id == window_.draft->account_id && all[i].address == window_.draft->from_address)
        selected = static_cast<int>(i);
    }
  }
  // How many identities the draft may be sent from; 0 without a draft.
  composer_.set_identity_count_state(window_.draft ? static_cast<int>(rows.size()) : 0);
  if (auto* model = composer_.get_sender_addresses()) typed<ui::SenderIdentity>(model)->set_rows(std::move(rows));
  composer_.set_selected_identity(selected);
}

void ComposerHandlers::switch_sending_identity(int index) {
  if (!window_.draft || !env_.identities || index < 0) return;
  const auto all = env_.identities();
  if (static_cast<std::size_t>(index) >= all.size()) return;
  const auto& chosen = all[static_cast<std::size_t>(index)];
  if (window_.draft->account_id == chosen.account_id && window_.draft->from_address == chosen.address) return;
  const auto previous_account = window_.draft->account_id;
  const auto previous_copy = std::exchange(window_.draft->saved_copy, std::nullopt);
  window_.draft->account_id = chosen.account_id;
  window_.draft->from_address = chosen.address;
  window_.draft->signature.reset();
  window_.draft->message_id.clear();
  if (previous_copy) {
    shim::spawn_detached([core = env_.core, previous_account, ref = *previous_copy] {
      return discard_previous_account_draft_task(core, previous_account, ref.key, ref.copy_id);
    });
  }
  window_.key_lookup.reset();
  refresh_signature_view();
  publish_identities();
  refresh_composer_view();
  // Another sending address: another domain to check.
  if (lists_.selected()) start_domain_check();
  refresh_newsletter();
  // A draft on its way is not saved again as a draft.
  if (!composer_.get_send_in_progress()) schedule_draft_autosave();
  composer_account_defaults_task();
}

// ---- Drafts ----

void ComposerHandlers::schedule_draft_autosave() {
  if (!window_.draft || composer_.get_event_mode()) return;
  const auto generation = ++window_.autosave_generation;
  runtime::ui_call_after(kAutosaveDelay, [this, alive = alive_, generation] {
    if (*alive && generation == window_.autosave_generation) save_open_draft();
  });
}

void ComposerHandlers::save_draft_requested() {
  if (!window_.draft || composer_.get_event_mode()) return;
  ++window_.autosave_generation;
  save_open_draft(true);
}

void ComposerHandlers::save_open_draft(bool tell) {
  if (!window_.draft) return;
  sync_from_view();
  const bool reply = window_.draft->source && window_.draft->source->kind == 0;
  const bool unchanged = core::mail::text::trim_unicode_space(window_.draft->body) ==
                         core::mail::text::trim_unicode_space(window_.draft->initial_body);
  // A reply whose body is the generated one holds nothing of the user's
  // (also once what he wrote was taken out again); anything else is kept
  // as long as it holds something.
  const bool empty = (reply && unchanged) || draft_is_empty(*window_.draft);
  if (!empty) {
    ensure_message_id(*window_.draft);
    window_.draft->saved_copy = SavedDraftRef{draft_key(*window_.draft), std::string(window_.draft->message_id)};
    start_save(*window_.draft, tell);
    return;
  }
  if (auto& copy = window_.draft->saved_copy) {
    auto ref = std::move(*copy);
    copy.reset();
    composer_.set_editor_notice({});
    shim::spawn_detached([core = env_.core, account = window_.draft->account_id, ref = std::move(ref)] {
      return discard_emptied_draft_task(core, account, ref.key, ref.copy_id);
    });
  }
}

void ComposerHandlers::start_save(const ComposeDraft& draft, bool tell) {
  composer_.set_editor_notice(notice_of(NoticeKind::SavingDraft));
  const auto generation = ++save_generation_;
  run_core([core = env_.core, account = draft.account_id, record = reply_draft_of(draft)] {
    return save_draft_task(core, account, record);
  },
           [this, generation, id = draft.message_id, addressed = has_recipient(draft),
            tell](core::Result<DraftSaveStatus> r) { on_draft_saved(generation, id, addressed, tell, r); });
}

void ComposerHandlers::on_draft_saved(std::uint64_t generation, const std::string& message_id, bool addressed,
                                      bool tell, const core::Result<DraftSaveStatus>& saved) {
  if (!saved) log::get(kLogTarget)->warn("brouillon : {}", saved.error().text());
  if (tell) complete_draft_save(saved.has_value());
  if (!window_.draft || window_.draft->message_id != message_id || generation != save_generation_) return;
  composer_.set_editor_notice(
      notice_of(saved ? saved_notice_kind(*saved, addressed) : NoticeKind::DraftKeptServerUnreachable));
}

void ComposerHandlers::complete_draft_save(bool saved) {
  show_notice(NoticeKind::Text, texts::draft_save_text(texts::language_of(lang()), saved), 12000);
}

void ComposerHandlers::discard_saved_draft_task(std::string account_id, SavedDraftRef ref, bool tell) {
  run_core([core = env_.core, account_id, ref] {
    return discard_draft_locked(core, account_id, ref.key, ref.copy_id);
  },
           [this, tell](core::Result<void> r) {
             if (tell) show_notice(r ? NoticeKind::DraftDeleted : NoticeKind::DraftDeletedHereOnly, {}, 5000);
           });
}

// ---- Sending ----

void ComposerHandlers::on_send_clicked() {
  if (send_requested_ || !window_.draft) return;
  sync_from_view();
  // An invitation has its own checks (title, dates, guests) and its own
  // words for them: the message's recipient checks do not speak for it. Its
  // guests are the To field's recipients, the only field the form shows.
  if (send_override_ && send_override_(*window_.draft, field_recipients(0))) return;
  if (lists_.selected()) {
    send_newsletter_checked();
    return;
  }
  const auto to = field_recipients(0);
  if (to.empty()) {
    composer_.set_composer_notice(notice_of(NoticeKind::NoRecipient));
    return;
  }
  for (int f = 0; f < 3; ++f) {
    for (const auto& r : field_recipients(f)) {
      if (!parse_recipient(r).valid) {
        composer_.set_composer_notice(notice_of(NoticeKind::InvalidAddress, r));
        return;
      }
    }
  }
  composer_.set_composer_notice({});
  send_requested_ = true;
  composer_.set_send_in_progress(true);
  // Only a reply or forward of encrypted mail has a scheme.
  if (!window_.draft->source || !source_scheme(*window_.draft)) {
    send_composed_message(std::nullopt);
    return;
  }
  // A reply to encrypted mail: the keys decide, now, for these recipients.
  std::vector<std::string> all;
  for (int f = 0; f < 3; ++f) {
    auto r = field_recipients(f);
    all.insert(all.end(), r.begin(), r.end());
  }
  const auto need = window_.draft->source->source_encryption;
  run_core([core = env_.core, account = window_.draft->account_id, addresses = plan_addresses(all)] {
    return check_recipient_keys_task(core, account, addresses);
  },
           [this, need, all](core::Result<core::commands::secure::SecurityReadiness> r) {
             if (!send_requested_ || !window_.draft) return;
             const auto plan = encryption_plan(need, all, true, r ? std::optional(*r) : std::nullopt);
             window_.key_lookup = KeyLookup{recipients_key(all), r ? std::optional(*r) : std::nullopt};
             refresh_composer_view();
             if (plan.state == PlanState::Protected) {
               send_composed_message(plan.scheme == 0 ? core::records::Scheme::Smime : core::records::Scheme::Openpgp);
               return;
             }
             // Nothing leaves in clear before the user says so.
             composer_.set_composer_confirmation(kConfirmUnencrypted);
           });
}

void ComposerHandlers::confirm_and_send() {
  const int kind = composer_.get_composer_confirmation();
  const bool unencrypted = kind == kConfirmUnencrypted;
  composer_.set_composer_confirmation(0);
  if (kind == kConfirmNewsletterDomain) {
    send_newsletter();
    return;
  }
  if (!send_requested_ || !window_.draft || !unencrypted) return;
  // The decrypted text of the answered message never goes out in clear.
  if (window_.draft->source && window_.draft->source->protected_quote) {
    const auto quote = *window_.draft->source->protected_quote;
    auto body = u(composer_.get_composer_body());
    if (const auto at = body.find(quote); at != std::string::npos && !quote.empty()) {
      body.erase(at, quote.size());
      composer_.set_composer_body(q(body));
    } else if (!window_.draft->quote_removed && !quote.empty()) {
      // The quote was edited: it cannot be told apart from the user's own
      // words, so nothing is sent until it is removed by hand.
      send_requested_ = false;
      composer_.set_send_in_progress(false);
      show_notice(NoticeKind::QuoteAltered, {}, 7000);
      return;
    }
    window_.draft->source->protected_quote.reset();
    window_.draft->quote_removed = true;
  }
  send_composed_message(std::nullopt);
}

void ComposerHandlers::send_composed_message(std::optional<core::records::Scheme> scheme) {
  if (!window_.draft) return;
  sync_from_view();
  save_open_draft();
  ++window_.autosave_generation;
  SendRequest pending{new_email_of(*window_.draft), forward_ref_of(*window_.draft), scheme, *window_.draft};
  const auto preview = sending_preview(window_.draft->body, window_.draft->subject);
  const auto generation = ++window_.send_generation;
  send_requested_ = false;
  window_.pending_send = std::move(pending);
  window_.draft.reset();
  clear_composer_view();
  composer_.set_composer_window_visible(false);
  composer_.set_inline_reply_mode(false);
  if (env_.focus_main_view) env_.focus_main_view();
  const int delay = send_delay_seconds(stored_prefs(env_.core));
  if (delay <= 0) {
    dispatch_pending_send(generation);
    return;
  }
  show_notice(NoticeKind::Sending, preview, 0, true);
  count_down(generation, delay);
  runtime::ui_call_after(std::chrono::seconds(delay), [this, alive = alive_, generation] {
    if (*alive) dispatch_pending_send(generation);
  });
}

void ComposerHandlers::count_down(std::uint64_t generation, int remaining) {
  if (generation != window_.send_generation || !window_.pending_send) return;
  composer_.set_send_countdown(remaining);
  if (remaining <= 1) return;
  runtime::ui_call_after(std::chrono::seconds(1), [this, alive = alive_, generation, remaining] {
    if (*alive) count_down(generation, remaining - 1);
  });
}

void ComposerHandlers::dispatch_pending_send(std::uint64_t generation) {
  if (generation != window_.send_generation || !window_.pending_send) return;
  auto sending = std::move(*window_.pending_send);
  window_.pending_send.reset();
  hide_transient_notice();
  composer_.set_send_countdown(0);
  auto request = sending;
  run_core([core = env_.core, request = std::move(request)] {
    return send_message_task(core, request.draft.account_id, request.message, request.forward, request.scheme);
  },
           [this, sent = std::move(sending)](core::Result<SendOutcome> r) mutable {
             on_message_sent(std::move(sent), std::move(r));
           });
}

void ComposerHandlers::undo_send() {
  ++window_.send_generation;
  if (!window_.pending_send) return;
  auto cancelled = std::move(*window_.pending_send);
  window_.pending_send.reset();
  hide_transient_notice();
  composer_.set_send_countdown(0);
  // Another draft opened meanwhile keeps its place; the cancelled one was
  // saved before it was queued.
  if (!window_.draft) {
    window_.draft = std::move(cancelled.draft);
    // A reply written in place comes back in the composer window: the
    // reader may show another message by now.
    window_.draft->inline_reply = false;
    reopen_composer_with_notice(static_cast<int>(window_.draft->body.size()), notice_of(kNoComposerNotice));
  }
  show_notice(NoticeKind::SendCancelled, {}, 5000);
}

void ComposerHandlers::reopen_composer_with_notice(int focus_position, const ui::ComposerNotice& notice) {
  load_composer_view();
  if (notice.kind != kNoComposerNotice) composer_.set_composer_notice(notice);
  // A reply written under the message goes back there, the caret at the
  // end of its text.
  if (window_.draft && window_.draft->inline_reply && composer_.get_inline_reply_mode()) {
    request_focus(ui::FocusTarget::InlineReply, static_cast<int>(composer_.get_inline_reply_text().toUtf8().size()));
    return;
  }
  composer_.set_composer_minimised(false);
  composer_.set_composer_window_visible(true);
  request_focus(ui::FocusTarget::Body, focus_position);
}

void ComposerHandlers::on_message_sent(SendRequest sent, core::Result<SendOutcome> outcome) {
  // "Reply sent" / "Reply not sent" belong to the reply written under the
  // message; a reply sent from the composer window reads as any message.
  const bool reply = sent.draft.inline_reply;
  if (!outcome) {
    // Whatever the server's words, a failure is a failure: the message goes
    // back to the user, never counted as sent.
    log::get(kLogTarget)->warn("envoi : {}", outcome.error().text());
    // The notice tells the cause; the server's words stay in the log.
    const auto error = texts::failure_notice_text(outcome.error());
    if (window_.draft) {
      keep_failed_draft(std::move(sent.draft), error);
      return;
    }
    window_.draft = std::move(sent.draft);
    // A reply written in place comes back in the composer window: the
    // reader may show another message by now.
    window_.draft->inline_reply = false;
    reopen_composer_with_notice(static_cast<int>(window_.draft->body.size()),
                                notice_of(reply ? NoticeKind::ReplyNotSent : NoticeKind::MessageNotSent, error));
    show_notice(reply ? NoticeKind::ReplyNotSent : NoticeKind::MessageNotSent, error, 8000);
    return;
  }
  if (sent.draft.source) {
    const auto& s = *sent.draft.source;
    if (!s.folder.empty() && s.uid != 0) {
      const auto mark = s.kind == 0 ? core::commands::messages::ReplyMark::Answered
                                    : core::commands::messages::ReplyMark::Forwarded;
      shim::spawn_detached([core = env_.core, account = s.account_id, folder = s.folder, uid = s.uid, mark] {
        return mark_replied_task(core, account, folder, uid, mark);
      });
    }
  }
  if (sent.draft.saved_copy) {
    shim::spawn_detached([core = env_.core, account = sent.draft.account_id, ref = *sent.draft.saved_copy] {
      return discard_sent_draft_task(core, account, ref.key, ref.copy_id);
    });
  }
  if (sent_hook_) {
    std::vector<std::string> own;
    if (env_.identities) {
      for (const auto& who : env_.identities()) own.push_back(who.address);
    }
    sent_hook_(sent.draft.account_id,
               helpers::addressed_to_self({sent.message.to, sent.message.cc, sent.message.bcc}, own));
  }
  if (outcome->partial()) {
    show_notice(NoticeKind::Text, core::commands::send::partial_bcc_text(outcome->bcc_failures).render(lang()), 12000);
    return;
  }
  using core::records::SentCopyOutcome;
  if (outcome->sent_copy == SentCopyOutcome::Failed) show_notice(NoticeKind::SentCopyFailed, {}, 10000);
  else if (outcome->sent_copy == SentCopyOutcome::NoSentFolder) show_notice(NoticeKind::NoSentFolder, {}, 10000);
  else show_notice(reply ? NoticeKind::ReplySent : NoticeKind::Sent, {}, 5000);
}

void ComposerHandlers::keep_failed_draft(ComposeDraft draft, const std::string& error) {
  // Another draft is open: the failed one must not replace it, nor be lost.
  ensure_message_id(draft);
  run_core([core = env_.core, account = draft.account_id, record = reply_draft_of(draft)] {
    return save_draft_task(core, account, record);
  },
           [](core::Result<DraftSaveStatus> r) {
             if (!r) log::get(kLogTarget)->warn("brouillon : {}", r.error().text());
           });
  show_notice(draft.inline_reply ? NoticeKind::ReplyNotSent : NoticeKind::MessageNotSent, error, 8000);
}

// ---- Mailing lists ----

void ComposerHandlers::load_mailing_lists() {
  const auto stamp = lists_.next_request();
  run_core([core = env_.core] { return mailing_lists(core); },
           [this, stamp](core::Result<nlohmann::json> r) {
             // No lists service (not signed in, unreachable): ordinary
             // recipients only, as without lists; the lists of an earlier
             // load are not offered any more.
             if (!r) {
               log::get(kLogTarget)->debug("listes de diffusion : {}", r.error().text());
               lists_.set_mailing_lists({}, stamp);
               return;
             }
             lists_.set_mailing_lists(active_newsletter_lists(*r), stamp);
           });
}

void ComposerHandlers::select_list_recipient(MailingListEntry list) {
  if (!window_.draft) return;
  lists_.select_mailing_list(std::move(list));
  // The list stands for the To recipients from now on.
  window_.draft->to.clear();
  set_field_text(0, {});
  ++window_.chip_generations[0];
  set_suggestions(0, {});
  refresh_chips(0);
  refresh_composer_view();
  start_domain_check();
  refresh_newsletter();
  schedule_draft_autosave();
}

void ComposerHandlers::drop_list() {
  lists_.reset_newsletter_compose();
  refresh_chips(0);
  if (inline_view_changed_) inline_view_changed_();
  refresh_composer_view();
  refresh_newsletter();
  schedule_draft_autosave();
}

void ComposerHandlers::start_domain_check() {
  std::string sender = window_.draft ? window_.draft->from_address : std::string();
  const auto stamp = lists_.begin_check();
  // A check under way has no verdict missing yet.
  composer_.set_newsletter_list_info_pending(false);
  // The reply box follows the check's busy state too.
  if (inline_view_changed_) inline_view_changed_();
  if (!stamp) return;
  run_core([core = env_.core, address = std::move(sender)] { return sending_domain_check(core, address); },
           [this, stamp = *stamp](core::Result<nlohmann::json> r) {
             if (!r) log::get(kLogTarget)->warn("vérification du domaine d'envoi : {}", r.error().text());
             // An answer of another form counts as no result: the
             // newsletter then leaves without the question.
             if (!lists_.apply_list_check(r ? parse_domain_check(*r) : std::nullopt, stamp)) return;
             const auto& check = lists_.check();
             composer_.set_domain_checks_expanded(check && !check->ok);
             // The panel says when the chosen list's domain went unchecked.
             composer_.set_newsletter_list_info_pending(static_cast<bool>(lists_.selected()) && !check);
             refresh_newsletter();
           });
}

void ComposerHandlers::refresh_newsletter() {
  const auto& list = lists_.selected();
  if (!window_.draft || !list) {
    composer_.set_newsletter_mode(false);
    composer_.set_newsletter_list_info_pending(false);
    return;
  }
  composer_.set_newsletter_list_name(q(list->name));
  composer_.set_newsletter_subscriber_count(static_cast<int>(std::min<std::int64_t>(list->active, INT32_MAX)));
  composer_.set_newsletter_sender_name(q(list->sender_name));
  composer_.set_newsletter_sender_address(q(window_.draft->from_address));
  composer_.set_newsletter_list_address(
      core::mail::text::ascii_lower(list->sender_address) == core::mail::text::ascii_lower(window_.draft->from_address)
          ? QString()
          : q(list->sender_address));
  composer_.set_newsletter_gmail_sender(signs_in_with_google(env_.core, window_.draft->account_id));
  update_newsletter_recipients();
  composer_.set_newsletter_has_attachments(!window_.draft->attachments.empty());
  const auto& check = lists_.check();
  composer_.set_newsletter_domain_check(lists_.check_pending() ? 1 : check ? 2 : 0);
  composer_.set_newsletter_domain_name(q(check ? check->domain : std::string()));
  composer_.set_newsletter_domain_ok(check && check->ok);
  std::vector<ui::DomainCheckRow> rows;
  if (check) {
    for (const auto& c : check->checks) {
      ui::DomainCheckRow row;
      row.label = q(c.label);
      row.status = c.status;
      row.detail = q(c.detail);
      rows.push_back(std::move(row));
    }
  }
  if (domain_rows_ == nullptr) domain_rows_ = new ui::RowModel<ui::DomainCheckRow>(&composer_);
  typed<ui::DomainCheckRow>(domain_rows_)->set_rows(std::move(rows));
  // One model holds the three parallel lists: its label, status and
  // detail roles.
  composer_.set_newsletter_dns_labels(domain_rows_);
  composer_.set_newsletter_dns_states(domain_rows_);
  composer_.set_newsletter_dns_details(domain_rows_);
  composer_.set_newsletter_mode(true);
}

void ComposerHandlers::update_newsletter_recipients() {
  if (!window_.draft) return;
  // Text still being typed counts, as it does for the send: the card then
  // says why Send stays unavailable.
  bool others = false;
  for (int f = 0; f < 3; ++f) others = others || !window_.draft->field(f).empty() || !blank(read_composer_field_text(f));
  composer_.set_newsletter_other_recipients(others);
}

void ComposerHandlers::send_newsletter_checked() {
  if (!window_.draft || !lists_.selected()) return;
  // The panel already says what stands in the way (other recipients,
  // attachments); a missing subject keeps Send disabled.
  if (!newsletter_ready(*window_.draft)) return;
  // Decrypted mail never goes out in clear to a whole list.
  if (source_scheme(*window_.draft)) {
    composer_.set_composer_notice(notice_of(NoticeKind::MailingFromEncrypted));
    return;
  }
  composer_.set_composer_notice({});
  // Only a domain known to be ready lets the newsletter go at once; one
  // with problems, a check still running, or one that gave no readable
  // answer asks first.
  const auto& check = lists_.check();
  if (lists_.check_pending() || !check || !check->ok) {
    const bool known = check && !lists_.check_pending();
    composer_.set_newsletter_domain_unchecked(!known);
    composer_.set_dns_problem_domain(
        q(known ? check->domain : core::lists::sender_domain(window_.draft->from_address)));
    composer_.set_dns_problems(q(known ? domain_problems(*check) : std::string()));
    composer_.set_composer_confirmation(kConfirmNewsletterDomain);
    return;
  }
  send_newsletter();
}

void ComposerHandlers::send_newsletter() {
  const auto& selected = lists_.selected();
  if (send_requested_ || !window_.draft || !selected) return;
  const auto list = *selected;
  sync_from_view();
  const auto subject = std::string(core::mail::text::trim_unicode_space(window_.draft->subject));
  send_requested_ = true;
  composer_.set_send_in_progress(true);
  run_core([core = env_.core, account = window_.draft->account_id, id = list.id, subject, text = body_with_signature(*window_.draft),
            lang = lang()] { return start_newsletter_job(core, account, id, subject, text, lang); },
           [this, list, subject](std::expected<core::records::NewsletterJob, std::string> job) {
             send_requested_ = false;
             composer_.set_send_in_progress(false);
             if (!job) {
               // Nothing left: the draft stays open as it was.
               log::get(kLogTarget)->warn("newsletter : {}", job.error());
               if (window_.draft) composer_.set_composer_notice(notice_of(NoticeKind::MessageNotSent, job.error()));
               return;
             }
             log::get(kLogTarget)->info("newsletter {} démarrée pour la liste {}", job->id, list.id);
             if (window_.draft && window_.draft->saved_copy) discard_saved_draft_task(window_.draft->account_id, *window_.draft->saved_copy, false);
             ++window_.autosave_generation;
             window_.draft.reset();
             composer_.set_composer_window_visible(false);
             composer_.set_inline_reply_mode(false);
             clear_composer_view();
             show_notice(NoticeKind::MailingStarted, subject, 6000);
             composer_.set_notice(notice_of(NoticeKind::MailingStarted, subject, list.name,
                                            static_cast<int>(std::min<std::int64_t>(list.active, INT32_MAX))));
           });
}

}  // namespace kelv::app::composer
