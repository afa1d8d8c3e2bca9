#include "app/reader/reader_rows.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <utility>

#include "app/texts/date_texts.h"
#include "app/helpers/names.h"
#include "app/helpers/recipients.h"
#include "app/helpers/trim.h"
#include "app/list/row_builder.h"
#include "app/reader/absence_date.h"
#include "app/texts/catalogue.h"
#include "app/texts/language.h"
#include "app/texts/reader_labels.h"
#include "app/texts/receipt_texts.h"
#include "app/helpers/file_names.h"
#include "app/reader/body_choice.h"
#include "app/reader/security_notices.h"
#include "app/runtime/ui_guard.h"
#include "app/state/ui_state.h"
#include "app/ui/globals.h"
#include "app/ui/row_model.h"
#include "shim/clock.h"

namespace kelv::app::reader {

void ReaderRows::install_callbacks() {
  // Every callback acts only on the interface's thread and only while
  // the reader's handlers live (a task still running keeps the flag after
  // they went).
  const auto guarded = [this](auto handler) { return runtime::ui_guarded(c_.alive, std::move(handler)); };
  c_.view.on_toggle_message_details(guarded([this](int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= c_.entries.entries().size()) return;
    auto& e = c_.entries.entry(static_cast<std::size_t>(index));
    e.details_open = !e.details_open;
    publish_row(static_cast<std::size_t>(index));
  }));
  c_.view.on_show_whole_conversation(guarded([this] {
    c_.entries.set_show_whole_conversation(true);
    publish();
  }));
}

namespace {

// A row carries the whole text up to this size; past it, the pieces only
// (and the beginning, for assistive technology).
constexpr std::size_t kWholeTextLimit = 64 * 1024;

}  // namespace

namespace {

// The longest automatic-reply text shown under its line, in characters.
// The text is laid out as one wrapped block of the conversation: a reply
// that carries a whole document would hold the window up while it is laid
// out, and the beginning says all an automatic reply has to say.
constexpr std::size_t kAutoReplyTextLimit = 4000;

int signature_state_of(const core::records::MailDetail& d) {
  if (!d.security.signature) return -1;
  return static_cast<int>(d.security.signature->status);
}

// "Name: away until 12/03" for an automatic reply, from its preview, else
// from its text once loaded; empty without a sender to name.
std::string auto_reply_summary(const ReaderEntry& e, int lang) {
  const std::string name = e.summary.fromName.value_or("");
  const std::string address = e.summary.fromAddr.value_or("");
  auto sender = helpers::trim_whitespace(name);
  if (sender.empty()) sender = helpers::trim_whitespace(address);
  if (sender.empty()) return {};
  auto date = find_absence_date(e.summary.snippet);
  if (!date && e.detail && e.detail->bodyText) date = find_absence_date(*e.detail->bodyText);
  return texts::auto_reply_label(texts::language_of(lang), sender, date.value_or(""));
}

// The card's preview: the list's, or the looked-up text of the message
// when the list has none.
std::string card_preview(const ReaderEntry& e) {
  const auto& snippet = e.summary.snippet;
  if (snippet && !helpers::trim_whitespace(*snippet).empty()) return *snippet;
  return e.message_text.value_or(snippet.value_or(""));
}

// The reply's list preview until its text has been loaded; then its plain
// text, or nothing when it has none or could not be loaded.
std::string auto_reply_body(const ReaderEntry& e) {
  if (e.load_state == ui::MessageLoadState::NotRequested || e.load_state == ui::MessageLoadState::Requested) return card_preview(e);
  if (!e.detail || !e.detail->bodyText) return {};
  auto body = std::string(helpers::trim_whitespace(*e.detail->bodyText));
  if (auto cut = helpers::first_chars(body, kAutoReplyTextLimit); cut.size() < body.size()) body = std::string(cut) + "…";
  return body;
}

QString tx(texts::TextKey key, int lang) { return q(std::string(texts::text(key, texts::language_of(lang)))); }

// The recipients a header shows: a list may hold a hundred thousand, and
// each row of the reader is made again at every change of its card. The
// first ones, as a header line lists them, up to this many and this many
// bytes, then the count of the others ("+99950 others").
constexpr std::size_t kShownRecipients = 50;
constexpr std::size_t kShownRecipientBytes = 4096;

std::string shown_address_labels(const std::vector<core::records::EmailAddress>& addresses, int lang) {
  std::string out;
  std::size_t shown = 0;
  for (; shown < addresses.size() && shown < kShownRecipients && out.size() < kShownRecipientBytes; ++shown) {
    const auto& a = addresses[shown];
    if (!out.empty()) out += ", ";
    const std::string_view name = a.name ? helpers::trim_whitespace(*a.name) : std::string_view();
    // One long name or address is cut as well: the text stays within its
    // bound whatever a sender wrote.
    std::string label = name.empty() ? a.addr : std::string(name) + " <" + a.addr + ">";
    out += helpers::first_chars(label, kShownRecipientBytes);
  }
  if (shown < addresses.size()) {
    const auto rest = std::min<std::size_t>(addresses.size() - shown, INT32_MAX);
    out += " " + texts::others_count_text(texts::language_of(lang), static_cast<int>(rest));
  }
  return out;
}

QVariantMap detail_row(int kind, const std::string& text, const std::string& link = {}) {
  return {{QStringLiteral("row_kind"), kind}, {QStringLiteral("row_text"), q(text)}, {QStringLiteral("row_link"), q(link)}};
}

// "9 h 05 chez l'expéditeur (UTC+2)": the time it was where the message
// was written.
std::string sender_time_text(std::int64_t date, std::int32_t offset_minutes, int lang) {
  const std::time_t shifted = static_cast<std::time_t>(date + static_cast<std::int64_t>(offset_minutes) * 60);
  std::tm tm{};
  if (::gmtime_r(&shifted, &tm) == nullptr) return {};
  char minutes[8];
  std::snprintf(minutes, sizeof minutes, "%02d", tm.tm_min);
  return texts::sender_local_time_text(texts::language_of(lang), std::to_string(tm.tm_hour), minutes,
                                       texts::sender_zone_text(offset_minutes));
}

std::int32_t local_offset_minutes(std::int64_t date) {
  const std::time_t t = static_cast<std::time_t>(date);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr) return 0;
  return static_cast<std::int32_t>(tm.tm_gmtoff / 60);
}

// Whether the message's inbox category is bulk mail, whose importance
// mark is the sender's marketing rather than news for the user.
bool bulk_category(const std::optional<std::string>& category) {
  return category && (*category == "notifications" || *category == "newsletters" || *category == "promotions");
}

// The facts of the details panel: the author's address when the header
// shows a name for it, the recipients ("—" when none is listed), who sent
// on the author's behalf, the list, the importance (not for bulk mail) and
// the sender's time when it is not ours. A list whose archive is a web page
// links to it.
QVariantList detail_rows_of(const core::records::MailDetail& d, const std::optional<std::string>& category, int lang) {
  using helpers::trim_whitespace;
  // A display name when it says something, else the address.
  QVariantList rows;
  if (d.from && d.from->name && !trim_whitespace(*d.from->name).empty()) rows.push_back(detail_row(2, d.from->addr));
  rows.push_back(detail_row(0, d.to.empty() ? std::string("\u2014") : shown_address_labels(d.to, lang)));
  if (!d.cc.empty()) rows.push_back(detail_row(1, shown_address_labels(d.cc, lang)));
  const auto l = texts::language_of(lang);
  // A Sender header naming the author itself tells nothing more. Both are
  // shown by address: the names are the sender's to choose, and a name
  // could pass the relay off as someone else.
  if (d.from && d.meta.sender && d.meta.sender->addr != d.from->addr)
    rows.push_back(detail_row(3, texts::sent_on_behalf_text(l, d.meta.sender->addr, d.from->addr)));
  if (const auto& list = d.meta.list) {
    std::string name;
    for (const auto* part : {&list->name, &list->id, &list->post}) {
      if (*part && !trim_whitespace(**part).empty()) {
        name = std::string(trim_whitespace(**part));
        break;
      }
    }
    std::string link(list->archive ? trim_whitespace(*list->archive) : std::string_view());
    if (!link.starts_with("http://") && !link.starts_with("https://")) link.clear();
    if (!name.empty()) rows.push_back(detail_row(4, texts::mailing_list_label(l, name, !link.empty()), link));
  }
  if (!bulk_category(category) && (d.meta.priority == "high" || d.meta.priority == "low"))
    rows.push_back(detail_row(5, texts::importance_label(l, d.meta.priority == "high")));
  if (d.date && d.meta.tzOffset && *d.meta.tzOffset != local_offset_minutes(*d.date)) {
    if (auto text = sender_time_text(*d.date, *d.meta.tzOffset, lang); !text.empty())
      rows.push_back(detail_row(6, text));
  }
  return rows;
}

ui::ReaderEntry row_of(const ReaderEntry& e, int index, int lang, std::size_t count) {
  const bool single = count < 2;
  ui::ReaderEntry r;
  r.index = index;
  r.status_index = index;
  r.single = single;
  r.collapsed = !e.shown_expanded() && !e.collapsed_auto_reply;
  r.unframed = single && !e.collapsed_auto_reply;
  r.full_view = e.is_primary;
  r.accented = e.from_me;
  const auto color = helpers::palette_color(list::avatar_key(e.summary));
  r.avatar_color = QColor(color.red, color.green, color.blue);
  // The listed message's own flag; the attachment handlers add the files
  // a loaded message lists (not its inline pictures, packages or
  // invitation file).
  r.has_attachments = e.summary.hasAttachments;
  if (e.detail) {
    r.shield_code = signature_state_of(*e.detail);
    r.lock_code = e.detail->security.encryption ? 3 : -1;
    r.decrypting = e.decrypt_state == 1;
    r.decrypted = e.decrypt_state == 2;
    // OpenPGP waits for the user (it may ask for a passphrase) and stays
    // offered while it runs and after a failure; S/MIME decrypts by itself
    // and shows its own line meanwhile.
    const auto& enc = e.detail->security.encryption;
    r.decrypt_offered = enc && enc->scheme == core::records::Scheme::Openpgp && enc->canDecrypt && !r.decrypted;
    r.show_decrypting_line = r.decrypting && !r.decrypt_offered;
    r.certificate_import_offered = e.certificate_import_offered;
    const auto l = texts::language_of(lang);
    const auto notices = build_security_chips(*e.detail, e.decrypted_unprotected, l);
    r.warning_title = q(notices.security_summary);
    r.warning_danger = notices.has_security_warning;
    QVariantList reasons;
    for (const auto& c : notices.chips)
      reasons.push_back(QVariantMap{{QStringLiteral("title"), q(c.title)}, {QStringLiteral("detail"), q(c.detail)}});
    r.warning_reasons = reasons;
    if (const auto& enc = e.detail->security.encryption) {
      const std::string scheme = enc->scheme == core::records::Scheme::Openpgp ? "OpenPGP" : "S/MIME";
      r.encryption_level = e.decrypted_unprotected ? 1 : 3;
      r.encryption_text = q(e.decrypted_unprotected ? texts::encryption_description(l, scheme)
                                                    : texts::encryption_label(l, scheme));
    }
    if (e.detail->security.signature) {
      const auto line = signature_line(*e.detail->security.signature, l);
      r.signature_kind = line.kind;
      r.signature_text = q(line.text);
    }
  }
  // The header: badges that say what the checks found (the words of the
  // pills), the details, an offer whose date passed.
  r.shield_title = r.signature_text;
  r.lock_title = r.encryption_text;
  r.details_shown = e.details_open;
  // The details belong to the message opened, alone or in its
  // conversation; the other messages of a conversation show their header
  // without them.
  if (e.detail && (single || e.is_primary)) {
    QVariantList details = detail_rows_of(*e.detail, e.summary.category, lang);
    // A message filed in several folders (a label server keeps one copy
    // per label) names them all after its other details.
    if (const auto folders = copy_folder_names(e.locations); folders.size() > 1) {
      std::string text;
      for (const auto& f : folders) text += (text.empty() ? "" : ", ") + f;
      details.push_back(detail_row(7, text));
    }
    r.detail_rows = details;
  }
  const std::int64_t now = shim::clock().unix_millis() / 1000;
  // The offer's end is the loaded message's own (its Expires header); a
  // value of 0 or before 1970 names no end.
  const auto expires = e.detail ? e.detail->meta.expires : std::nullopt;
  if (e.is_primary && expires && *expires > 0 && now >= *expires) {
    r.expiry_text = q(texts::offer_expired_text(texts::language_of(lang),
                                                texts::format_long_datetime(expires, static_cast<std::uint8_t>(lang))));
    r.offer_archive = true;
    r.offer_trash = true;
  }
  if (e.collapsed_auto_reply) {
    r.auto_reply_summary = q(auto_reply_summary(e, lang));
    r.auto_reply_text = q(auto_reply_body(e));
  }
  r.entry_id = QString::number(e.entry_id);
  r.seen = e.summary.seen;
  r.primary = e.is_primary;
  r.expanded = e.shown_expanded();
  r.collapsed_auto_reply = e.collapsed_auto_reply;
  r.from_me = e.from_me;
  const auto address = e.summary.fromAddr.value_or("");
  const auto name = e.summary.fromName.value_or("");
  // A name of blanks names no one: the address stands for the sender.
  const bool named = !helpers::trim_whitespace(name).empty();
  r.from_name = q(named ? name : address);
  r.from_detail = q(address);
  r.avatar_text = q(helpers::avatar_initials(name.empty() ? std::nullopt : std::optional<std::string_view>(name),
                                             std::optional<std::string_view>(address)));
  r.subject = q(e.detail && e.detail->subject ? *e.detail->subject : e.summary.subject.value_or(""));
  r.snippet = q(card_preview(e));
  // The card is dated as the list dated the message; a listed message
  // without a date takes the loaded message's own.
  const auto when = e.summary.receivedAt ? e.summary.receivedAt : e.detail ? e.detail->date : std::nullopt;
  r.aside_text = q(texts::format_long_datetime(when, static_cast<std::uint8_t>(lang)));
  r.short_date_text = q(texts::format_day_time(when, static_cast<std::uint8_t>(lang)));
  // A collapsed message sums itself up: who wrote it and when on its line,
  // the start of its text in the box it unfolds.
  r.card_title = e.from_me ? q(texts::me_label(texts::language_of(lang)))
                 : !r.from_name.isEmpty() ? r.from_name
                                          : tx(texts::TextKey::SharedTexts_unknown_sender_text, lang);
  r.card_meta = r.aside_text;
  r.card_detail = r.snippet;
  if (e.detail) {
    r.to_text = q(shown_address_labels(e.detail->to, lang));
    r.cc_text = q(shown_address_labels(e.detail->cc, lang));
  }
  r.load_state = e.load_state;
  r.notice_text = q(e.notice_text);
  r.alert_text = q(e.alert_text);
  if (!e.page.isNull())
    r.body_source = QStringLiteral("image://%1/%2/%3").arg(QLatin1String(kBodyImageProvider)).arg(e.entry_id).arg(e.render_counter);
  r.band_top = e.band_top;
  r.band_height = e.band_height;
  r.page_height = e.page_height;
  r.page_content_width = e.content_width;
  r.dark_adaptable = e.dark_adaptable;
  r.dark_applied = e.dark_applied;
  // A long text reaches the view in pieces only; the whole of it would be
  // converted again at every change of the row.
  r.plain_text = e.plain_text.size() <= kWholeTextLimit ? q(e.plain_text)
                                                         : q(std::string(helpers::first_chars(e.plain_text, kWholeTextLimit)));
  r.text_whole = e.shown_as_text ? e.text_whole : QString();
  r.text_fixed_width = e.text_fixed_width;
  r.text_shown = e.shown_as_text;
  r.text_notice = q(e.text_notice);
  const bool painted = !e.shown_as_text && !e.page.isNull();
  r.has_quoted_text = painted && e.has_quotes;
  r.has_signature = painted && e.has_signature;
  r.quoted_text_shown = e.quotes_shown;
  r.signature_shown = e.signature_shown;
  r.body_cursor = e.body_cursor;
  r.remote_content = common::remote_content_map(e.remote);
  // Every message is announced by its place among those shown, the one
  // opened alone as well ("Message 1 of 1"), by the word for the user when
  // it is the user's own, and by its day.
  {
    const auto l = texts::language_of(lang);
    const auto from = e.from_me ? texts::me_label(l) : (named ? name : address);
    r.accessible_label = q(texts::conversation_position_text(l, std::to_string(index + 1), std::to_string(count), from,
                                                             texts::format_long_date(when, static_cast<std::uint8_t>(lang))));
  }
  return r;
}

}  // namespace

namespace {

// An expired offer can be archived only where archiving means something:
// not on an account that receives by POP3 (no server folders), not from the
// archive itself.
bool offer_archivable(const std::string& account_id, const std::string& folder) {
  bool archivable = true;
  state::ui_state().with([&](const state::UiState& u) {
    for (const auto& a : u.accounts)
      if (a.account_id == account_id && a.pop3) archivable = false;
    if (auto it = u.folders_by_account.find(account_id); it != u.folders_by_account.end()) {
      for (const auto& f : it->second)
        if (f.name == folder && f.role == core::records::FolderRole::Archive) archivable = false;
    }
  });
  return archivable;
}

}  // namespace

void ReaderRows::refresh_open_flags() {
  // A message of the drafts folder is taken up again rather than answered.
  const auto set_draft_open = [this](bool draft) {
    if (c_.env.composer != nullptr && c_.env.composer->get_has_draft_to_resume() != draft)
      c_.env.composer->set_has_draft_to_resume(draft);
  };
  for (std::size_t i = 0; i < c_.entries.entries().size(); ++i) {
    const auto& e = c_.entries.entries()[i];
    if (!e.is_primary) continue;
    const bool draft = !c_.drafts_folder.empty() && e.folder == c_.drafts_folder;
    set_draft_open(draft);
    if (c_.env.open_message_marks) c_.env.open_message_marks(!e.summary.seen, e.summary.flagged);
    // The open message's place and marks, kept with the header for the
    // handlers: read, starred, a draft.
    c_.view.set_reader_item_index(static_cast<int>(i));
    c_.view.set_header_flag_a(e.summary.seen);
    c_.view.set_header_flag_b(e.summary.flagged);
    c_.view.set_header_flag_c(draft);
    const auto& subject = e.detail && e.detail->subject ? *e.detail->subject : e.summary.subject.value_or("");
    const auto shown = shown_subject(subject);
    c_.view.set_open_subject(q(shown.text));
    c_.view.set_open_message_reply_kind(static_cast<ui::SubjectReplyKind>(shown.reply_kind));
    c_.view.set_delete_is_permanent(c_.env.delete_is_permanent && c_.env.delete_is_permanent());
    return;
  }
  if (c_.env.open_message_marks) c_.env.open_message_marks(false, false);
  c_.view.set_reader_item_index(-1);
  c_.view.set_header_flag_a(false);
  c_.view.set_header_flag_b(false);
  c_.view.set_header_flag_c(false);
  c_.view.set_open_subject({});
  c_.view.set_open_message_reply_kind(ui::SubjectReplyKind::None);
  c_.view.set_delete_is_permanent(false);
  set_draft_open(false);
}

void ReaderRows::publish() {
  c_.entries.refresh_display_list();
  const int lang = c_.lang();
  std::vector<ui::ReaderEntry> rows;
  for (const auto& d : c_.entries.display_list()) {
    if (d.entry) {
      rows.push_back(decorated(
          *d.entry, row_of(c_.entries.entries()[*d.entry], static_cast<int>(*d.entry), lang, c_.entries.entries().size()),
          lang));
    } else {
      ui::ReaderEntry fold;
      fold.hidden_count = static_cast<int>(d.folded.size());
      rows.push_back(fold);
    }
  }
  // The facts about the whole list come before the rows, so that a view
  // laying the new rows out already reads them: the number of messages,
  // whether a delete of the opened one is for good (it lies in the trash,
  // or its account has none), and the window's scale, before any page is
  // sent (a message shown as text paints nothing and still reports it).
  c_.view.set_conversation_size(static_cast<int>(c_.entries.entries().size()));
  c_.view.set_delete_is_permanent(c_.entries.primary() != nullptr && c_.env.delete_is_permanent &&
                                  c_.env.delete_is_permanent());
  c_.view.set_scale_factor(c_.env.scale ? c_.env.scale() : 1.0F);
  if (auto* model = dynamic_cast<ui::RowModel<ui::ReaderEntry>*>(c_.view.get_reader_rows())) {
    // The same entries in the same places (a message opened or closed in
    // place, say): only the rows that changed are replaced, so the others
    // keep their parts and what those hold (a hover, an unfolded line).
    // Anything else is a new list.
    const auto& old_rows = model->rows();
    bool same_places = old_rows.size() == rows.size();
    for (std::size_t pos = 0; same_places && pos < rows.size(); ++pos)
      same_places = old_rows[pos].index == rows[pos].index && old_rows[pos].entry_id == rows[pos].entry_id;
    if (same_places) {
      for (std::size_t pos = 0; pos < rows.size(); ++pos) model->set_row(static_cast<int>(pos), std::move(rows[pos]));
    } else {
      model->set_rows(std::move(rows));
    }
  }
  // The entry the reader is on is the opened message; none while closed.
  int current = -1;
  for (std::size_t i = 0; i < c_.entries.entries().size(); ++i)
    if (c_.entries.entries()[i].is_primary) current = static_cast<int>(i);
  c_.view.set_current_entry_key(current);
}

void ReaderRows::publish_row(std::size_t index) {
  auto* model = dynamic_cast<ui::RowModel<ui::ReaderEntry>*>(c_.view.get_reader_rows());
  if (model == nullptr) return;
  const int lang = c_.lang();
  const auto& display = c_.entries.display_list();
  for (std::size_t pos = 0; pos < display.size(); ++pos) {
    if (display[pos].entry == index) {
      auto row = decorated(index, row_of(c_.entries.entries()[index], static_cast<int>(index), lang,
                                         c_.entries.entries().size()),
                           lang);
      model->set_row(static_cast<int>(pos), std::move(row));
      return;
    }
  }
}

ui::ReaderEntry ReaderRows::decorated(std::size_t index, ui::ReaderEntry row, int language) const {
  if (row.offer_archive) row.offer_archive = offer_archivable(c_.entries.account_id(), c_.entries.entries()[index].folder);
  // Where a delete would be for good (the message already in the trash, an
  // account without one) the offer row does not put it one click away.
  if (row.offer_trash) row.offer_trash = !(c_.env.delete_is_permanent && c_.env.delete_is_permanent());
  for (const auto& [key, decorate] : decorators_) decorate(index, c_.entries.entries()[index], row, language);
  return row;
}

}  // namespace kelv::app::reader
