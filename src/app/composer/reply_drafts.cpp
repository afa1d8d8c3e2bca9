/*
 * Builds reply and forward drafts from the message the reader shows and hands them to the draft
 * piece to open. A button handler goes through compose_from_open_message, which supplies the
 * message at once or after a fetch, and then to the function that completes the action. A plain
 * reply takes one more detour: the saved draft and the recipients are worked out on a blocking
 * thread, and the draft is built back on the interface's thread. Since another composer may open
 * during any such wait, the check for an open one is repeated after each.
 */
#include "app/composer/reply_drafts.h"

#include <chrono>

#include "app/composer/draft_handlers.h"
#include "app/composer/reply_language.h"
#include "app/composer/reply_text.h"
#include "app/helpers/trim.h"
#include "app/texts/catalogue.h"
#include "app/texts/date_texts.h"
#include "app/texts/language.h"
#include "base/text/header_text.h"
#include "base/text/neighbour_helpers.h"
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

// Gives the code kept in DraftSource::source_encryption: 0 for S/MIME, 1 for any other scheme,
// kNotEncrypted when the message has no encryption record. 0 therefore means encrypted, so callers
// must compare with kNotEncrypted and not test for zero.
std::uint8_t encryption_of(const core::records::MailDetail& m) {
  if (!m.security.encryption) return kNotEncrypted;
  return m.security.encryption->scheme == core::records::Scheme::Smime ? 0 : 1;
}

// Every index other than 1 and 2 gives French, so a language added to the interface needs its own
// case here.
std::string_view language_code(int lang) { return lang == 1 ? "en" : lang == 2 ? "de" : "fr"; }

// The language the correspondent writes in, else the interface's.
std::string reply_language(const core::records::MailDetail& m, const std::string& body, int lang) {
  return detect_reply_language(m.meta.language, body, language_code(lang));
}

}  // namespace

void ReplyDrafts::install_callbacks() {
  // Each handler runs on the interface's thread only, and only while the
  // composer's handlers (and so the window they serve) exist.
  const auto guarded = [this](auto handler) { return runtime::ui_guarded(s_.alive, std::move(handler)); };
  auto& c = s_.view;
  c.on_reply_clicked(guarded([this] { start_reply(false); }));
  c.on_reply_all_clicked(guarded([this] { start_reply(true); }));
  // 0 the sender, 1 everyone, 2 the mailing list the message came through.
  c.on_reply_mode_chosen(guarded([this](int mode) {
    // Any mode other than 1 and 2 is a reply to the sender.
    if (mode == 2) open_reply_to_list_of_shown();
    else start_reply(mode == 1);
  }));
  c.on_forward_clicked(guarded([this] { start_forward(); }));
}

// Works in two hops. The blocking thread uses only its captured copies, free functions and the
// static reply_addressing, and touches no member through `this`; the posted step then tests
// `alive` before it reads draft_. Keep that order, since the object may be gone by the time either
// step runs.
void ReplyDrafts::open_reply(const ShownMessage& shown, bool reply_all) {
  if (draft_.composer_is_open()) return;
  // A reply saved earlier to the same message is taken up again.
  const auto key = base::text::lower_full(helpers::trim_angle_brackets(shown.message.messageId.value_or("")));
  (void)shim::spawn_blocking([this, alive = s_.alive, core = s_.env.core, shown = ShownMessage(shown), reply_all,
                              key]() mutable {
    auto saved = saved_reply_draft(core, shown.account_id, key);
    auto addressing = reply_addressing(shown, reply_all);
    // The addressing holds what the recipient lists were read for: they go
    // here rather than with the draft's making on the window's thread.
    std::vector<core::records::EmailAddress>().swap(shown.message.to);
    // Swapping with an empty temporary gives the memory back here, while clear() would keep the
    // capacity and carry it along to the interface's thread.
    std::vector<core::records::EmailAddress>().swap(shown.message.cc);
    runtime::post_to_ui([this, alive, shown = std::move(shown), reply_all, saved = std::move(saved),
                         addressing = std::move(addressing)]() mutable {
      if (!*alive || draft_.composer_is_open()) return;
      std::size_t cursor = 0;
      // The addressing has to be passed in: the message's To and Cc lists were emptied above, so
      // working the recipients out again here would lose everyone they named.
      auto d = build_reply_compose_state(shown, reply_all, cursor, std::move(addressing));
      // The fresh draft is built even when a saved one exists, because it supplies what is taken
      // over below: the source, both recipient sets and the generated body.
      if (saved) {
        auto resumed = draft_from_saved(d.account_id, d.from_address, *saved);
        resumed.source = std::move(d.source);
        resumed.reply_sets = std::move(d.reply_sets);
        // Whatever button answered, a reply kept for everyone stays one.
        resumed.reply_all = resumed.reply_sets && restored_reply_all(resumed.to, resumed.reply_sets->first,
                                                                     resumed.reply_sets->second);
        // What was generated is what an untouched body is compared with.
        resumed.initial_body = std::move(d.initial_body);
        // The cursor worked out above belongs to the fresh body, not to the saved one, so a
        // resumed draft starts at 0.
        draft_.open_composer_with_draft(std::move(resumed), 1, 0);
        return;
      }
      draft_.open_composer_with_draft(std::move(d), 1, static_cast<int>(cursor));
    });
  });
}

// Both recipient sets are worked out whichever button was used, so that the draft can carry the
// two in reply_sets. The redirect notice is made for the set the reply opens with. Only the
// address of the account that received the message counts as the user's own.
ReplyDrafts::ReplyAddressing ReplyDrafts::reply_addressing(const ShownMessage& shown, bool reply_all) {
  const std::vector<std::string> own{shown.own_address};
  ReplyAddressing a;
  a.to_sender = reply_recipients(shown.message, own);
  a.to_all = reply_all_recipients(shown.message, own);
  a.notice = reply_redirect_notice(shown.message, reply_all ? a.to_all : a.to_sender);
  return a;
}

// Fills `cursor` with the place in the body that quoted_reply_text chose; the caller passes it on
// when it opens the draft. Nothing is opened or changed here, so a caller may still alter the
// result, as complete_reply_list does.
ComposeDraft ReplyDrafts::build_reply_compose_state(const ShownMessage& shown, bool reply_all, std::size_t& cursor,
                                                    std::optional<ReplyAddressing> addressing) const {
  const auto& m = shown.message;
  const int ui_lang = static_cast<int>(s_.lang());
  auto d = new_draft(shown.account_id, shown.own_address);
  if (!addressing) addressing = reply_addressing(shown, reply_all);
  d.to = reply_all ? addressing->to_all : addressing->to_sender;
  // The sets are moved only after d.to has copied one of them; in the other order the draft would
  // open without recipients. The notice is not moved and stays readable below.
  d.reply_sets = std::pair(std::move(addressing->to_sender), std::move(addressing->to_all));
  d.reply_all = reply_all;
  d.subject = reply_subject(m.subject, false);
  const auto& notice = addressing->notice;
  // When quote_text is set it stands in for the whole body, both as the text quoted and as the
  // text the language is detected from.
  const auto body = shown.quote_text.empty() ? message_body_text(m) : shown.quote_text;
  const auto language = reply_language(m, body, ui_lang);
  // The language comes first because the date is written in it, and the attribution line then uses
  // both. A message without a date gives an empty date text.
  const auto date = m.date ? attribution_date_text(*m.date, language) : std::string();
  const auto sender = sender_display_text(m, sender_fallback_label());
  // When the environment does not provide this setting, the reply goes above the quote.
  const bool above = !s_.env.reply_above_quote || s_.env.reply_above_quote();
  const auto quoted = quoted_reply_text(attribution_line(language, date, sender), body, above);
  d.body = quoted.text;
  d.initial_body = quoted.text;
  DraftSource s;
  s.references = m.references;
  s.in_reply_to = m.messageId;
  s.account_id = shown.account_id;
  s.folder = m.folder;
  s.uid = m.uid;
  // 0 marks a reply; build_forward_draft sets 1.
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

void ReplyDrafts::open_digest_reply(const ShownMessage& shown, const std::string& date_text,
                                         const std::string& author) {
  if (draft_.composer_is_open()) return;
  const auto& m = shown.message;
  auto d = new_draft(shown.account_id, shown.own_address);
  // Without a usable From address the draft still opens, with no recipient filled in.
  if (m.from && !m.from->addr.empty()) d.to = {m.from->addr};
  d.subject = reply_subject(m.subject, false);
  const bool above = !s_.env.reply_above_quote || s_.env.reply_above_quote();
  // No language detection takes place here, unlike in build_reply_compose_state: the interface's
  // language is used directly.
  const auto quoted = quoted_reply_text(attribution_line(language_code(s_.lang()), date_text, author),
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
  draft_.open_composer_with_draft(std::move(d), 1, static_cast<int>(quoted.cursor));
}

// Labels given by the environment win as a whole set; otherwise all six come from the catalogue in
// the interface's language.
ForwardLabels ReplyDrafts::forward_labels() const {
  if (s_.env.forward_labels) return s_.env.forward_labels();
  const auto l = texts::language_of(s_.lang());
  return ForwardLabels{std::string(texts::text(texts::TextKey::WindowTexts_forward_separator, l)),
                       std::string(texts::text(texts::TextKey::SharedTexts_from_field_label, l)),
                       std::string(texts::text(texts::TextKey::SharedTexts_date_field_label, l)),
                       std::string(texts::text(texts::TextKey::SharedTexts_subject_field_label, l)),
                       std::string(texts::text(texts::TextKey::SharedTexts_to_field_label, l)),
                       std::string(texts::text(texts::TextKey::SharedTexts_cc_field_label, l))};
}

std::string ReplyDrafts::sender_fallback_label() const {
  if (s_.env.sender_fallback_label) return s_.env.sender_fallback_label();
  return std::string(texts::text(texts::TextKey::WindowTexts_sender_fallback_label, texts::language_of(s_.lang())));
}

void ReplyDrafts::complete_forward(const ShownMessage& shown) {
  if (draft_.composer_is_open()) return;
  draft_.open_composer_with_draft(build_forward_draft(shown), 0, 0);
}

// One block of text serves three times: as the body, as the initial body and inside the
// ForwardSource. They have to start out identical, so a change to the block belongs before the
// first use. Unlike a reply's, the source here gets no references and no in_reply_to.
ComposeDraft ReplyDrafts::build_forward_draft(const ShownMessage& shown) const {
  const auto& m = shown.message;
  const auto block = forward_text(m, sender_fallback_label(), texts::format_long_datetime(m.date, s_.lang()),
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
                            base::text::eml_file_name(m.subject), m.attachments.size(), m.uid,
                            false};
  return d;
}

// `then` runs before this function returns when the reader already has the message, and later,
// from the completion of run_core, when it must be fetched. Callers must therefore not rely on
// either timing, and `then` must own what it captures.
void ReplyDrafts::compose_from_open_message(std::function<void(const ShownMessage&)> then) {
  // The account selected in the window writes; without one (no account
  // row selected) there is nobody to answer from, as without a message.
  const auto identity = s_.env.current_identity ? s_.env.current_identity() : std::nullopt;
  auto shown = s_.env.shown_message ? s_.env.shown_message() : std::nullopt;
  // The open message is asked for only when no loaded one is at hand, so at most one of the two is
  // set.
  const auto open = shown ? std::nullopt : (s_.env.open_message ? s_.env.open_message() : std::nullopt);
  if ((!shown && !open) || !identity) {
    log::get(kLogTarget)->warn("rédaction : aucun mail ouvert");
    return;
  }
  // A message of another of the user's accounts (a combined inbox) is
  // answered from the account that received it.
  const auto own_address = [this, identity = *identity](const std::string& account_id) {
    if (account_id == identity.account_id) return identity.address;
    if (s_.env.identities) {
      for (const auto& who : s_.env.identities())
        if (who.account_id == account_id) return who.address;
    }
    return std::string();
  };
  if (shown) {
    // An address the reader has already filled in is kept.
    if (shown->own_address.empty()) shown->own_address = own_address(shown->account_id);
    then(*shown);
    return;
  }
  // The fetch gets its own copies of the core handle and of the message's place, so the background
  // part does not reach into this object.
  s_.run_core([core = s_.env.core, open = *open] { return fetch_message(core, open.account_id, open.folder, open.uid); },
           [this, open = *open, own_address, then = std::move(then)](core::Result<core::records::MailDetail> m) {
             if (!m) {
               complete_compose_load_failed(m.error());
               return;
             }
             // Something else opened meanwhile: it comes forward instead.
             if (draft_.composer_is_open()) return;
             ShownMessage shown{open.account_id, own_address(open.account_id), std::move(*m)};
             // Folder and uid are set from the place the message was asked for, since
             // build_reply_compose_state and build_forward_draft copy them into the draft's
             // source.
             shown.message.folder = open.folder;
             shown.message.uid = open.uid;
             then(shown);
           });
}

// This first check spares a fetch when a composer is open already; open_reply checks again,
// because the message may have taken time to arrive.
void ReplyDrafts::start_reply(bool reply_all) {
  if (draft_.composer_is_open()) return;
  compose_from_open_message([this, reply_all](const ShownMessage& shown) { open_reply(shown, reply_all); });
}

void ReplyDrafts::complete_compose_load_failed(const core::CoreError& error) {
  log::get(kLogTarget)->warn("rédaction : {}", error.text());
  s_.show_notice(NoticeKind::DraftReopenFailed, error.text(), 7000);
}

void ReplyDrafts::open_reply_to_list_of_shown() {
  if (draft_.composer_is_open()) return;
  compose_from_open_message([this](const ShownMessage& shown) { complete_reply_list(shown); });
}

// Starts from an ordinary reply to the sender, which gives the subject, quote, cursor and source,
// and then replaces its addressing. A message without a list record, without a posting address or
// with a blank one ends here quietly.
void ReplyDrafts::complete_reply_list(const ShownMessage& shown) {
  if (draft_.composer_is_open()) return;
  if (!shown.message.meta.list || !shown.message.meta.list->post) return;
  const auto post = std::string(base::text::trim_unicode_space(*shown.message.meta.list->post));
  if (post.empty()) return;
  std::size_t cursor = 0;
  auto d = build_reply_compose_state(shown, false, cursor);
  // The list alone: neither the sender's private address nor a switch to
  // everyone.
  d.to = {post};
  // reply_sets must go along with the recipient: it holds the sender and everyone sets. The
  // redirect notice goes too, because it was made for the sender's set that `to` no longer uses.
  d.reply_sets.reset();
  d.reply_all = false;
  if (d.source) d.source->reply_notice.reset();
  draft_.open_composer_with_draft(std::move(d), 1, static_cast<int>(cursor));
}

void ReplyDrafts::start_forward() {
  if (draft_.composer_is_open()) return;
  compose_from_open_message([this](const ShownMessage& shown) { complete_forward(shown); });
}

}  // namespace kelv::app::composer
