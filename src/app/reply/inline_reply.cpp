#include "app/reply/inline_reply.h"

#include <QString>

#include <utility>

#include "app/composer/body_texts.h"
#include "app/composer/compose_draft.h"
#include "app/composer/recipient_texts.h"
#include "app/helpers/recipients.h"
#include "app/composer/reply_text.h"
#include "app/helpers/list_filters.h"
#include "app/helpers/small_texts.h"
#include "app/helpers/trim.h"
#include "app/common/quick_replies.h"
#include "app/reply/remote_drafts.h"
#include "app/reader/message_source.h"
#include "app/runtime/ui_guard.h"
#include "app/runtime/ui_post.h"
#include "app/runtime/ui_timer.h"
#include "app/ui/globals.h"
#include "app/ui/globals/reader_banner.h"
#include "app/ui/qt_text.h"
#include "app/ui/row_model.h"
#include "core/commands/messages/draft_check.h"
#include "core/commands/messages/server_drafts.h"
#include "base/text/unicode.h"
#include "core/state/app_state.h"
#include "core/storage/features/reply_drafts.h"
#include "shim/app_handle.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::reply {

using namespace std::chrono_literals;

namespace {

constexpr auto kSyncPeriod = 200ms;

bool blank(std::string_view s) { return base::text::trim_unicode_space(s).empty(); }

std::string without_final_line_feeds(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// The name a reply to this message is addressed to: the sender's name, else
// the address.
std::string sender_name(const core::records::MailDetail& m) {
  if (!m.from) return {};
  if (m.from->name) {
    const auto name = base::text::trim_unicode_space(*m.from->name);
    if (!name.empty()) return std::string(name);
  }
  return std::string(base::text::trim_unicode_space(m.from->addr));
}

// Whom a reply goes to, as the reply bar and the reply in place name it:
// the author when it goes back to him (or to nobody), else the addresses it
// goes to: one, two joined by ", ", or the first and " +" the number of the
// others.
std::string reply_target_label(const core::records::MailDetail& m, const std::vector<std::string>& recipients) {
  const std::string author = sender_name(m);
  if (recipients.empty()) return author;
  if (recipients.size() == 1) {
    const auto one = base::text::trim_unicode_space(recipients.front());
    if (m.from && base::text::lower_full(one) ==
                      base::text::lower_full(base::text::trim_unicode_space(m.from->addr)))
      return author;
    return std::string(one);
  }
  if (recipients.size() == 2) return recipients[0] + ", " + recipients[1];
  return recipients[0] + " +" + std::to_string(recipients.size() - 1);
}

std::tuple<std::string, std::string, std::uint32_t> message_place(const composer::ShownMessage& shown) {
  return {shown.account_id, shown.message.folder, shown.message.uid};
}

// The key reply drafts are stored under: the Message-ID without brackets,
// lower-case.
std::string reply_key(const composer::ShownMessage& shown) {
  return base::text::lower_full(helpers::trim_angle_brackets(shown.message.messageId.value_or("")));
}

}  // namespace

std::string inline_quote_of(const std::string& reply_body) {
  if (reply_body.starts_with("\n\n")) return reply_body;
  return "\n\n" + without_final_line_feeds(reply_body) + "\n";
}

std::string with_closing_text(std::string_view body, std::string_view closing) {
  const auto right_trimmed = [](std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
      s.remove_suffix(1);
    return s;
  };
  const auto end = right_trimmed(closing);
  if (end.empty()) return std::string(body);
  const auto text = right_trimmed(body);
  if (text.ends_with(end)) return std::string(text.substr(0, text.size() - end.size())) + std::string(closing);
  return std::string(body) + std::string(closing);
}

ReplyRecipientRows reply_recipient_rows(const std::vector<std::string>& recipients) {
  const auto ascii_lower = [](std::string_view t) {
    std::string out(t);
    for (auto& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  ReplyRecipientRows rows;
  for (const auto& text : recipients) {
    const auto p = composer::parse_recipient(text);
    std::string name(base::text::trim_unicode_space(p.name.value_or("")));
    if (ascii_lower(name) == ascii_lower(p.address)) name.clear();
    rows.addresses.push_back(p.address);
    rows.names.push_back(std::move(name));
  }
  return rows;
}

std::optional<core::records::ReplyDraft> find_inline_reply_draft_task(const shim::AppHandle& handle,
                                                                      const std::string& account_id,
                                                                      const std::string& key) {
  auto db = core::state::database_handle(core::state::app_state(handle));
  if (!db || !*db) return std::nullopt;
  auto stored = core::storage::reply_drafts_list(**db, account_id);
  if (!stored) return std::nullopt;
  // Newest first: the first one saved under the key is the one to take up.
  for (auto& d : *stored)
    if (d.key == key) return std::move(d);
  return std::nullopt;
}

std::string recipient_names_line(const std::vector<std::string>& recipients) {
  std::string out;
  bool first = true;
  for (const auto& shown : helpers::recipient_labels(recipients)) {
    if (!first) out += ", ";
    first = false;
    out += shown;
  }
  return out;
}

InlineReply::InlineReply(ui::Composer& composer, composer::ComposerHandlers& handlers, InlineReplyEnvironment env,
                         ui::Reader* reader)
    : composer_(composer), reader_(reader), handlers_(handlers), env_(std::move(env)) {}

InlineReply::~InlineReply() {
  *alive_ = false;
  common::on_quick_reply_texts_changed(nullptr);
}

int InlineReply::lang() const { return env_.language ? env_.language() : 0; }

bool InlineReply::inline_mode() const { return handlers_.state().draft.has_value() && composer_.get_inline_reply_mode(); }

bool InlineReply::inline_reply_focus() {
  if (!inline_mode()) return false;
  focus_editor();
  return true;
}

void InlineReply::install() {
  // The list may be set from any thread: the reply's model follows on this one.
  common::on_quick_reply_texts_changed([this, alive = alive_] {
    runtime::post_to_ui([this, alive] {
      if (*alive) refresh_quick_reply_list();
    });
  });
  // The composer's handlers may outlive this layer when the window goes.
  handlers_.state().inline_view_changed = [this, alive = alive_] {
    if (!*alive) return;
    if (handlers_.state().draft) refresh_inline_reply_view();
    else refresh_quick_reply_list();
  };
  // Every callback acts only on the interface's thread and only while
  // these handlers live (a task still running keeps the flag after they
  // went).
  const auto guarded = [this](auto handler) { return runtime::ui_guarded(alive_, std::move(handler)); };
  auto& c = composer_;
  c.on_inline_reply_requested(guarded([this] { inline_reply_key(); }));
  c.on_inline_reply_edited(guarded([this](const QString& text) { edited(u(text)); }));
  c.on_open_full_editor(guarded([this] { expand_inline_reply(); }));
  c.on_delete_draft_requested(guarded([this] { delete_draft(); }));
  c.on_toggle_reply_all(guarded([this] { toggle_reply_all(); }));
  c.on_quick_reply_chosen(guarded([this](int index) { insert_quick_reply(index); }));
  c.on_escape_pressed(guarded([this] { escape(); }));
  c.on_resume_draft_clicked(guarded([this] { resume_open_draft(); }));
  c.on_edit_as_draft_clicked(guarded([this] { edit_open_message_as_draft(); }));
  if (reader_ != nullptr) {
    reader_->on_discard_reply_draft_clicked(guarded([this] { discard_reply_draft(); }));
    reader_->on_resume_remote_draft(guarded([this](int index) { resume_remote_draft(index); }));
    reader_->on_prepare_quick_replies(guarded([this] { refresh_quick_reply_bar(); }));
    reader_->on_quick_reply_chosen(guarded([this](int index) { use_quick_reply(index); }));
  }
  // The notice over a draft taken up from another device goes with it.
  QObject::connect(&composer_, &ui::Composer::composer_window_visibleChanged, &connections_, [this] {
    if (!composer_.get_composer_window_visible()) composer_.set_composer_warning_notice({});
  });
  // Written to in the window, the reply stops offering them; emptied, it
  // offers them again.
  QObject::connect(&composer_, &ui::Composer::composer_bodyChanged, &connections_, [this] {
    if (!composer_.get_inline_reply_mode()) refresh_quick_reply_list();
  });
  refresh_quick_reply_list();
  schedule_sync();
}

void InlineReply::schedule_sync() {
  runtime::ui_call_after(kSyncPeriod, [this, alive = alive_] {
    if (!*alive) return;
    sync_composer_with_open_message();
    schedule_sync();
  });
}

void InlineReply::load_stored_quick_replies() {
  if (quick_replies_loading_) return;
  quick_replies_loading_ = true;
  (void)shim::spawn_blocking([this, alive = alive_, handle = env_.core.handle] {
    // Before the database opens there is nothing to read yet: the next
    // tick asks again.
    const bool open = core::state::app_state(handle).db->cache_db() != nullptr;
    auto texts = open ? common::stored_quick_replies(handle) : std::nullopt;
    runtime::post_to_ui([this, alive, open, texts = std::move(texts)]() mutable {
      if (!*alive) return;
      quick_replies_loading_ = false;
      quick_replies_loaded_ = open;
      if (!texts) return;
      common::set_quick_reply_texts(std::move(texts));
      refresh_quick_reply_list();
    });
  });
}

// ---- Opening ----

void InlineReply::inline_reply_key() {
  if (handlers_.state().draft) {
    if (inline_mode()) focus_editor();
    else (void)handlers_.composer_is_open();
    return;
  }
  auto shown = env_.shown_message ? env_.shown_message() : std::nullopt;
  if (!shown) {
    // The open message's body is still on its way: it is fetched, and the
    // reply opens under it once it is there.
    handlers_.replies().compose_from_open_message([this](const composer::ShownMessage& fetched) { open_inline(fetched); });
    return;
  }
  open_inline(*shown);
}

void InlineReply::open_inline(const composer::ShownMessage& shown) {
  if (handlers_.state().draft) {
    inline_reply_key();
    return;
  }
  const auto key = reply_key(shown);
  (void)shim::spawn_blocking([this, alive = alive_, handle = env_.core.handle, shown, key] {
    // A failed lookup counts as no reply saved earlier.
    auto saved = key.empty() ? std::nullopt : find_inline_reply_draft_task(handle, shown.account_id, key);
    runtime::post_to_ui([this, alive, shown, saved = std::move(saved)] {
      if (!*alive || handlers_.state().draft) return;
      // The kept reply is the open draft from now on: no card offers it.
      show_kept_reply({});
      std::size_t cursor = 0;
      auto d = handlers_.replies().build_reply_compose_state(shown, false, cursor);
      const auto quote = inline_quote_of(d.body);
      std::string typed;
      if (saved) {
        auto resumed = composer::draft_from_saved(d.account_id, d.from_address, *saved);
        resumed.source = std::move(d.source);
        resumed.reply_sets = std::move(d.reply_sets);
        resumed.reply_all = resumed.reply_sets && restored_reply_all(resumed.to, resumed.reply_sets->first,
                                                                     resumed.reply_sets->second);
        resumed.initial_body = d.initial_body;
        // Last edited in the composer window, it goes back there, as it was
        // left. So does one the reply box could not show whole: its quote
        // changed or went, or it has copy recipients.
        if (handlers_.state().last_edited_in_full_window(shown.account_id, saved->key) ||
            !resumed.body.ends_with(quote) || !resumed.cc.empty()) {
          handlers_.open_composer_with_draft(std::move(resumed), 1, 0);
          return;
        }
        typed = inline_reply_text(resumed.body, quote);
        d = std::move(resumed);
      }
      d.inline_quote = quote;
      d.body = typed + quote;
      if (!saved) d.initial_body = d.body;
      show_in_place(std::move(d), shown);
    });
  });
}

void InlineReply::show_in_place(composer::ComposeDraft d, const composer::ShownMessage& shown) {
  d.inline_reply = true;
  replied_ = message_place(shown);
  handlers_.state().draft = std::move(d);
  handlers_.recipients().forget_suggestions();
  handlers_.sending().forget_key_lookup();
  handlers_.drafts().load_composer_view();
  // Whether the account's server takes a delivery-report request, as for
  // a draft opened in the composer window.
  handlers_.drafts().load_dsn_offer();
  // The reply sits under the conversation: the pane shows its end.
  composer_.set_scroll_to_reply(true);
  refresh_inline_reply_view();
  refresh_reply_in_progress(shown);
  focus_editor();
  apply_pending_quick_reply();
}

void InlineReply::refresh_inline_reply_view() {
  const auto& d = handlers_.state().draft;
  if (!d) return;
  composer_.set_inline_recipients_text(q(recipient_names_line(d->to)));
  // The line shows names; the two lists keep each recipient's address
  // beside it, which the line's accessible description reads out.
  const auto lists = reply_recipient_rows(d->to);
  const auto fill = [](ui::RowModelBase* model, const std::vector<std::string>& texts) {
    if (model == nullptr) return;
    std::vector<ui::TextLine> rows;
    for (const auto& t : texts) rows.push_back(ui::TextLine{q(t)});
    static_cast<ui::RowModel<ui::TextLine>*>(model)->set_rows(std::move(rows));
  };
  fill(composer_.get_inline_recipient_addresses(), lists.addresses);
  fill(composer_.get_inline_recipient_names(), lists.names);
  composer_.set_reply_all(d->reply_all);
  composer_.set_reply_all_offered(d->reply_sets && d->reply_sets->first != d->reply_sets->second);
  composer_.set_recipients_edited(composer::recipients_edited(*d));
  const auto shown = shown_header();
  std::string name;
  if (shown) {
    name = reply_target_label(shown->message, d->reply_sets ? d->reply_sets->first : d->to);
  } else if (!d->to.empty()) {
    name = composer::parse_recipient(d->to.front()).address;
  }
  composer_.set_reply_to_name(q(name));
  refresh_quick_reply_list();
}

std::optional<composer::ShownMessage> InlineReply::shown_header() const {
  if (env_.shown_header) return env_.shown_header();
  return env_.shown_message ? env_.shown_message() : std::nullopt;
}

void InlineReply::focus_editor() {
  handlers_.state().request_focus(ui::FocusTarget::InlineReply, static_cast<int>(composer_.get_inline_reply_text().toUtf8().size()));
}

// ---- Editing ----

void InlineReply::rebuild_draft_body() {
  auto& d = handlers_.state().draft;
  if (!d) return;
  d->body = u(composer_.get_inline_reply_text()) + d->inline_quote;
  composer_.set_composer_body(q(d->body));
}

void InlineReply::edited(const std::string& text) {
  if (!inline_mode()) return;
  composer_.set_inline_reply_text(q(text));
  rebuild_draft_body();
  refresh_quick_reply_list();
  handlers_.drafts().schedule_draft_autosave();
}

void InlineReply::apply_inline_reply_text(const std::string& text) {
  composer_.set_inline_reply_text(q(text));
  rebuild_draft_body();
  refresh_quick_reply_list();
  handlers_.drafts().schedule_draft_autosave();
  focus_editor();
}

void InlineReply::refresh_quick_reply_list() {
  const auto& d = handlers_.state().draft;
  const bool reply = d && d->source && d->source->kind == 0;
  // Offered while nothing was written yet: an empty reply in place, or a
  // reply in the window whose body is still the generated one or was
  // emptied.
  const auto window_body = [&] {
    const std::string body = u(composer_.get_composer_body());
    return composer::body_unchanged(*d, body) || blank(body);
  };
  const bool untouched = reply && (composer_.get_inline_reply_mode() ? blank(u(composer_.get_inline_reply_text()))
                                                                      : window_body());
  // The same texts leave the model alone: one refresh per keystroke would
  // otherwise rebuild it each time.
  const auto texts = common::quick_reply_texts(lang());
  // The preferences' quick replies, mirrored for the reader's reply menu.
  if (composer_.get_pref_flag() == texts.empty()) composer_.set_pref_flag(!texts.empty());
  if (auto* model = composer_.get_quick_replies()) {
    auto* rows = static_cast<ui::RowModel<ui::QuickReply>*>(model);
    const auto& shown = rows->rows();
    bool same = shown.size() == texts.size();
    for (std::size_t i = 0; same && i < shown.size(); ++i) same = u(shown[i].text) == texts[i];
    if (!same) {
      std::vector<ui::QuickReply> fresh;
      for (const auto& t : texts) fresh.push_back(ui::QuickReply{q(t)});
      rows->set_rows(std::move(fresh));
    }
  }
  composer_.set_quick_replies_visible(untouched);
}

void InlineReply::insert_quick_reply(int index) {
  auto& d = handlers_.state().draft;
  auto* model = composer_.get_quick_replies();
  if (model == nullptr || index < 0 || index >= model->count()) return;
  if (!d) {
    // Chosen before any reply is open: the reply in place opens first and
    // takes the text, unless it comes too late to still be the user's wish.
    pending_quick_reply_ = PendingQuickReply{index, std::chrono::steady_clock::now()};
    inline_reply_key();
    return;
  }
  const auto text =
      u(static_cast<ui::RowModel<ui::QuickReply>*>(model)->rows()[static_cast<std::size_t>(index)].text);
  if (composer_.get_inline_reply_mode()) {
    apply_inline_reply_text(text);
    return;
  }
  const auto body = text + u(composer_.get_composer_body());
  composer_.set_composer_body(q(body));
  d->body = body;
  refresh_quick_reply_list();
  handlers_.state().request_focus(ui::FocusTarget::Body, static_cast<int>(text.size()));
  handlers_.drafts().schedule_draft_autosave();
}

void InlineReply::refresh_quick_reply_bar() {
  if (reader_ == nullptr) return;
  // Whom a reply goes to reads the message's Reply-To, To, Cc and list
  // headers, which the header copy does not carry; the menu opens rarely
  // enough for the whole copy.
  const auto shown = env_.shown_message ? env_.shown_message() : shown_header();
  std::string name;
  int all_count = 0;
  if (shown) {
    const std::vector<std::string> own{shown->own_address};
    const auto to_sender = composer::reply_recipients(shown->message, own);
    const auto to_all = composer::reply_all_recipients(shown->message, own);
    name = reply_target_label(shown->message, to_sender);
    // Offered only when replying to all reaches someone the plain reply
    // does not.
    if (to_all != to_sender) all_count = static_cast<int>(to_all.size());
  }
  reader_->set_reply_to_name(q(name));
  reader_->set_reply_all_count(all_count);
  // The reactions go to the open message, when it can take one (not the
  // user's own, not itself a reaction, its body loaded).
  int target = -1;
  if (shown)
    if (auto* model = reader_->get_reader_rows())
      if (auto* entries = dynamic_cast<ui::RowModel<ui::ReaderEntry>*>(model))
        for (const auto& row : entries->rows())
          if (row.primary && row.can_react) target = row.index;
  reader_->set_reaction_target(target);
  if (auto* model = reader_->get_quick_reply_list()) {
    std::vector<ui::QuickReply> rows;
    // Answers are offered only when the reply goes to someone.
    if (shown && !name.empty())
      for (const auto& t : common::quick_reply_texts(lang())) rows.push_back(ui::QuickReply{q(t)});
    static_cast<ui::RowModel<ui::QuickReply>*>(model)->set_rows(std::move(rows));
  }
}

void InlineReply::use_quick_reply(int index) {
  if (reader_ == nullptr) return;
  auto* offered = reader_->get_quick_reply_list();
  if (offered == nullptr || index < 0 || index >= offered->count()) return;
  const auto text =
      u(static_cast<ui::RowModel<ui::QuickReply>*>(offered)->rows()[static_cast<std::size_t>(index)].text);
  // The reply's own list may have changed since the menu was filled: the
  // text shown in the menu is the one the user chose.
  refresh_quick_reply_list();
  auto* model = composer_.get_quick_replies();
  if (model == nullptr) return;
  const auto& rows = static_cast<ui::RowModel<ui::QuickReply>*>(model)->rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (u(rows[i].text) == text) {
      insert_quick_reply(static_cast<int>(i));
      return;
    }
  }
}

void InlineReply::apply_pending_quick_reply() {
  const auto pending = std::exchange(pending_quick_reply_, std::nullopt);
  if (!pending || std::chrono::steady_clock::now() - pending->at >= std::chrono::seconds(8)) return;
  auto* model = composer_.get_quick_replies();
  if (model == nullptr || pending->index >= model->count()) return;
  apply_inline_reply_text(u(static_cast<ui::RowModel<ui::QuickReply>*>(model)->rows()[static_cast<std::size_t>(pending->index)].text));
}

void InlineReply::toggle_reply_all() {
  auto& d = handlers_.state().draft;
  // Recipients edited before stay as they are.
  if (!d || !d->reply_sets || composer::recipients_edited(*d)) return;
  d->reply_all = !d->reply_all;
  d->to = d->reply_all ? d->reply_sets->second : d->reply_sets->first;
  handlers_.recipients().refresh_chips(0);
  refresh_inline_reply_view();
  handlers_.sending().refresh_composer_view();
  handlers_.drafts().schedule_draft_autosave();
}

// ---- Leaving ----

void InlineReply::expand_inline_reply() {
  auto& d = handlers_.state().draft;
  if (!d || !inline_mode() || composer_.get_send_in_progress()) return;
  rebuild_draft_body();
  d->inline_reply = false;
  composer_.set_inline_reply_mode(false);
  composer_.set_composer_minimised(false);
  composer_.set_composer_window_visible(true);
  refresh_quick_reply_list();
  handlers_.state().request_focus(ui::FocusTarget::Body, static_cast<int>(composer_.get_inline_reply_text().toUtf8().size()));
}

void InlineReply::close_inline_reply(bool offer_here) {
  if (!inline_mode() || composer_.get_send_in_progress()) return;
  rebuild_draft_body();
  // Kept as the message's reply draft: replying again takes it up.
  handlers_.save_open_draft();
  handlers_.drafts().cancel_autosave();
  handlers_.state().draft.reset();
  replied_.reset();
  // What stays written under the message is offered again there; nothing
  // is offered for an empty reply, nor under another message now shown
  // (its own kept reply is being looked up).
  if (offer_here) show_kept_reply(composer::unify_line_ends(u(composer_.get_inline_reply_text())));
  composer_.set_inline_reply_mode(false);
  composer_.set_composer_confirmation(0);
  composer_.set_inline_reply_text({});
  handlers_.drafts().clear_composer_view();
  refresh_quick_reply_list();
  if (handlers_.state().env.focus_main_view) handlers_.state().env.focus_main_view();
}

void InlineReply::delete_draft() {
  if (!handlers_.state().draft) return;
  replied_.reset();
  show_kept_reply({});
  handlers_.drafts().discard_open_draft();
  composer_.set_inline_reply_text({});
  refresh_quick_reply_list();
}

void InlineReply::escape() {
  if (handlers_.recipients().has_suggestions()) {
    handlers_.recipients().dismiss_suggestions();
    return;
  }
  if (inline_mode()) {
    close_inline_reply();
    return;
  }
  handlers_.drafts().close_requested();
}

// ---- Following the reader ----

void InlineReply::sync_composer_with_open_message() {
  if (!quick_replies_loaded_) load_stored_quick_replies();
  refresh_quick_reply_list();
  const auto shown = shown_header();
  const auto key = shown ? helpers::pair_key(shown->account_id, reply_key(*shown)) : std::string();
  if (key != kept_key_) {
    kept_key_ = key;
    lookup_reply_draft(shown);
    load_conversation_drafts(shown);
  }
  composer_.set_reply_target_known(shown.has_value());
  composer_.set_inline_quote(q(shown ? sender_name(shown->message) : std::string()));
  if (inline_mode() && replied_ && (!shown || message_place(*shown) != *replied_)) close_inline_reply(false);
  refresh_reply_in_progress(shown);
}

void InlineReply::refresh_reply_in_progress(const std::optional<composer::ShownMessage>& shown) {
  bool in_progress = false;
  if (shown) {
    const auto& d = handlers_.state().draft;
    const bool answers_it = d && d->source && d->source->kind == 0 && d->source->account_id == shown->account_id &&
                            d->source->folder == shown->message.folder && d->source->uid == shown->message.uid;
    in_progress = answers_it || (reader_ != nullptr && reader_->get_has_reply_draft());
  }
  if (composer_.get_has_reply_draft() != in_progress) composer_.set_has_reply_draft(in_progress);
}

// ---- The reply kept for the message shown ----

void InlineReply::show_kept_reply(const std::string& body) {
  if (reader_ == nullptr) return;
  // A later lookup answer must not undo what is known now.
  ++kept_generation_;
  // No saved reply, or one whose preview is empty, offers nothing.
  const auto preview = helpers::draft_preview(body);
  ui::set_optional_banner_text(*reader_, preview.empty() ? std::nullopt : std::optional<QString>(q(preview)));
  refresh_reply_in_progress(shown_header());
}

void InlineReply::lookup_reply_draft(const std::optional<composer::ShownMessage>& shown) {
  if (reader_ == nullptr) return;
  show_kept_reply({});
  if (!shown || reply_key(*shown).empty()) return;
  const auto generation = kept_generation_;
  (void)shim::spawn_blocking([this, alive = alive_, core = env_.core, account = shown->account_id,
                              key = reply_key(*shown), generation] {
    auto saved = composer::saved_reply_draft(core, account, key);
    std::optional<std::string> text;
    if (saved) text = std::move(saved->body);
    runtime::post_to_ui([this, alive, generation, text = std::move(text)]() mutable {
      if (*alive) on_reply_draft_text(generation, std::move(text));
    });
  });
}

void InlineReply::on_reply_draft_text(std::uint64_t generation, std::optional<std::string> text) {
  if (generation != kept_generation_ || composer_.get_inline_reply_mode()) return;
  show_kept_reply(text.value_or(std::string()));
}

void InlineReply::discard_reply_draft() {
  const auto shown = shown_header();
  // Nothing named, nothing deleted: the offer stays.
  if (!shown || reply_key(*shown).empty()) return;
  show_kept_reply({});
  shim::spawn_detached([core = env_.core, account = shown->account_id,
                        key = reply_key(*shown)]() -> boost::asio::awaitable<void> {
    auto r = co_await composer::discard_draft_locked(core, account, key, {});
    if (!r) log::get("app")->warn("brouillon : {}", r.error().text());
  });
}

// ---- Drafts saved on other devices ----

void InlineReply::store_reply_drafts(std::vector<RemoteDraft> drafts) {
  remote_drafts_ = std::move(drafts);
  if (reader_ == nullptr) return;
  std::vector<ui::RemoteDraftRow> rows;
  for (const auto& d : remote_drafts_) rows.push_back(ui::RemoteDraftRow{q(d.preview)});
  if (auto* model = reader_->get_reader_parts())
    static_cast<ui::RowModel<ui::RemoteDraftRow>*>(model)->set_rows(std::move(rows));
}

void InlineReply::load_conversation_drafts(const std::optional<composer::ShownMessage>& shown) {
  const auto generation = ++remote_generation_;
  store_reply_drafts({});
  remote_account_.clear();
  if (!shown || !env_.shown_thread || !env_.drafts_folders) return;
  const auto thread = env_.shown_thread();
  auto folders = env_.drafts_folders(shown->account_id);
  if (!thread || thread->empty() || folders.empty()) return;
  remote_account_ = shown->account_id;
  shim::spawn_detached([this, alive = alive_, handle = env_.core.handle, account = shown->account_id,
                        folder = shown->message.folder, uid = shown->message.uid, thread = *thread,
                        folders = std::move(folders), generation]() -> boost::asio::awaitable<void> {
    auto conversation = co_await reader::conversation_messages(handle, account, thread);
    if (!conversation) {
      log::get("app")->warn("brouillons de la conversation : {}", conversation.error().text());
      co_return;
    }
    // The copies this device saved are its own reply drafts; a failure to
    // read them counts every draft as saved elsewhere.
    std::set<std::string> own;
    if (auto db = core::state::database_handle(core::state::app_state(handle))) {
      if (auto stored = core::storage::reply_drafts_list(**db, account)) {
        for (const auto& d : *stored)
          if (auto id = bare_message_id(d.messageId); !id.empty()) own.insert(id);
      }
    }
    auto drafts = remote_drafts(*conversation, folder, uid, folders, own);
    // A draft without a snippet takes its preview from its text.
    for (auto& d : drafts) {
      if (!d.preview.empty()) continue;
      auto message = co_await reader::open_message(handle, account, d.folder, d.uid);
      if (message) d.preview = helpers::draft_preview(message->bodyText.value_or(""));
    }
    runtime::post_to_ui([this, alive, generation, drafts = std::move(drafts)]() mutable {
      if (*alive) on_reply_drafts_loaded(generation, std::move(drafts));
    });
  });
}

void InlineReply::on_reply_drafts_loaded(std::uint64_t generation, std::vector<RemoteDraft> drafts) {
  if (generation != remote_generation_) return;
  store_reply_drafts(std::move(drafts));
}

void InlineReply::resume_remote_draft(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= remote_drafts_.size()) return;
  const auto draft = remote_drafts_[static_cast<std::size_t>(index)];
  const auto account = remote_account_;
  std::string from;
  if (auto shown = shown_header(); shown && shown->account_id == account) from = shown->own_address;
  resume_draft_message(account, from, draft, true);
}

void InlineReply::resume_open_draft() {
  // A draft already on screen only comes forward.
  if (inline_reply_focus() || handlers_.composer_is_open()) return;
  const auto shown = shown_header();
  const bool draft_message =
      shown && env_.drafts_folders && env_.drafts_folders(shown->account_id).contains(shown->message.folder);
  // The reply kept for the open message is taken up again, where it was
  // last written.
  if (!draft_message && reader_ != nullptr && reader_->get_has_reply_draft()) {
    if (auto whole = env_.shown_message ? env_.shown_message() : std::nullopt) open_inline(*whole);
    return;
  }
  if (!draft_message) {
    log::get("app")->info("brouillon : le mail ouvert n'est pas un brouillon");
    return;
  }
  RemoteDraft draft;
  draft.folder = shown->message.folder;
  draft.uid = shown->message.uid;
  resume_draft_message(shown->account_id, shown->own_address, draft, false);
}

void InlineReply::edit_open_message_as_draft() {
  // A draft already on screen only comes forward.
  if (inline_reply_focus() || handlers_.composer_is_open()) return;
  // The whole message: its recipients, subject and text make the draft.
  const auto shown = env_.shown_message ? env_.shown_message() : std::nullopt;
  if (!shown) {
    log::get("app")->info("rédaction : aucun mail ouvert");
    return;
  }
  const std::string id = bare_message_id(shown->message.messageId.value_or(""));
  (void)shim::spawn_blocking([this, alive = alive_, handle = env_.core.handle, shown = *shown, id] {
    // The draft this device saved under the message's Message-ID, if any.
    std::optional<core::records::ReplyDraft> stored;
    if (!id.empty()) {
      if (auto db = core::state::database_handle(core::state::app_state(handle)); db && *db) {
        if (auto all = core::storage::reply_drafts_list(**db, shown.account_id)) {
          for (auto& d : *all)
            if (bare_message_id(d.messageId) == id) {
              stored = std::move(d);
              break;
            }
        }
      }
    }
    runtime::post_to_ui([this, alive, shown, stored = std::move(stored)]() mutable {
      if (!*alive || handlers_.composer_is_open()) return;
      composer::ComposeDraft draft;
      if (stored) {
        draft = composer::draft_from_saved(shown.account_id, shown.own_address, *stored);
      } else {
        draft = draft_of_message(shown.message, shown.account_id, shown.own_address);
        // The text as a reply would quote it: an HTML-only message gives
        // its words too.
        draft.body = composer::unify_line_ends(composer::message_body_text(shown.message));
        draft.initial_body = draft.body;
        // A new message: its own Message-ID, never the sent one's.
        draft.message_id = composer::new_draft(shown.account_id, shown.own_address).message_id;
      }
      // The message it answers, when the list holds it, gives the reply's
      // two sets of recipients and is marked answered once it is sent.
      if (draft.source && draft.source->in_reply_to && env_.listed_message) {
        if (auto answered = env_.listed_message(shown.account_id, bare_message_id(*draft.source->in_reply_to)))
          apply_reply_context(draft, *answered);
      }
      const int end = static_cast<int>(draft.body.size());
      handlers_.open_composer_with_draft(std::move(draft), 1, end);
    });
  });
}

void apply_reply_context(composer::ComposeDraft& draft, const core::records::MailListItem& answered) {
  if (!draft.source) {
    draft.source.emplace();
    draft.source->account_id = draft.account_id;
  }
  draft.source->folder = answered.folder;
  draft.source->uid = answered.uid;
  draft.source->kind = 0;
  core::records::MailDetail m;
  if (answered.fromAddr) m.from = core::records::EmailAddress{answered.fromName, *answered.fromAddr};
  m.to = answered.to;
  const std::vector<std::string> own{draft.from_address};
  auto plain = composer::reply_recipients(m, own);
  auto all = composer::reply_all_recipients(m, own);
  draft.reply_all = restored_reply_all(draft.to, plain, all);
  draft.reply_sets = std::pair(std::move(plain), std::move(all));
}

void InlineReply::resume_draft_message(const std::string& account, const std::string& from, const RemoteDraft& draft,
                                bool remote) {
  shim::spawn_detached([this, alive = alive_, handle = env_.core.handle, account, from, draft,
                        remote]() -> boost::asio::awaitable<void> {
    auto message = co_await reader::open_message(handle, account, draft.folder, draft.uid);
    // The server's check tells what the draft holds beyond its text (an
    // unreachable server leaves the draft unverified); its copy gives the
    // text itself.
    std::optional<std::vector<int>> unkept;
    std::optional<std::string> raw;
    if (message) {
      auto& state = core::state::app_state(handle);
      auto losses = co_await core::commands::messages::server_draft_losses(state, account, draft.folder, draft.uid);
      if (losses) unkept = unkept_by_composer(*losses);
      else log::get("app")->info("brouillon : copie du serveur non vérifiée : {}", losses.error().text());
      auto fetched = co_await core::commands::messages::fetch_draft_source(state, account, draft.folder, draft.uid);
      if (fetched) raw = std::move(*fetched);
      else log::get("app")->info("brouillon : copie du serveur non lue : {}", fetched.error().text());
    }
    runtime::post_to_ui([this, alive, account, from, draft, remote, message = std::move(message),
                         unkept = std::move(unkept), raw = std::move(raw)]() mutable {
      if (!*alive) return;
      if (!message) {
        log::get("app")->warn("brouillon : {}", message.error().text());
        handlers_.state().show_notice(ui::ComposerNoticeKind::DraftReopenFailed, message.error().text(), 7000);
        return;
      }
      if (handlers_.composer_is_open() || inline_reply_focus()) return;
      auto composed = resumed_draft(*message, raw, unkept, account, from);
      const auto notice = resumed_draft_notice(lang(), unkept.has_value(), unkept.value_or(std::vector<int>{}));
      // A draft of the conversation shown continues as the reply in place
      // to the open message: the reply's quote closes its text, the note
      // above the editor says when it is a copy. One with copy recipients
      // goes to the composer window, since the reply in place shows no Cc
      // row that would let the user see them.
      const auto shown = remote && env_.shown_message ? env_.shown_message() : std::nullopt;
      const bool in_place = shown && shown->account_id == account && composed.cc.empty();
      if (in_place) {
        std::size_t cursor = 0;
        auto reply = handlers_.replies().build_reply_compose_state(*shown, false, cursor);
        const auto quote = inline_quote_of(reply.body);
        composed.body = blank(composed.body) ? quote : with_closing_text(composed.body, quote);
        composed.initial_body = composed.body;
        composed.inline_quote = quote;
        composed.inline_note = notice;
        // Sent, it answers the open message, threaded as the draft was.
        auto source = std::move(reply.source);
        if (source && composed.source) {
          source->in_reply_to = composed.source->in_reply_to;
          source->references = composed.source->references;
        }
        composed.source = std::move(source);
        composed.reply_sets = std::move(reply.reply_sets);
        composed.reply_all = composed.reply_sets && restored_reply_all(composed.to, composed.reply_sets->first,
                                                                       composed.reply_sets->second);
        link_answered_message(composed, draft, account);
        show_in_place(std::move(composed), *shown);
      } else {
        link_answered_message(composed, draft, account);
        handlers_.open_composer_with_draft(std::move(composed), 1, 0);
      }
      ui::ComposerNotice warning;
      if (!notice.empty() && !in_place) {
        warning.kind = ui::ComposerNoticeKind::Text;
        warning.text = q(notice);
        warning.visible = true;
      }
      composer_.set_composer_warning_notice(warning);
      // Taken up whole: the draft is this device's now, no longer one of
      // another device's.
      if (remote && notice.empty()) {
        helpers::remove_local_draft(remote_drafts_, draft.folder, draft.uid, [](const RemoteDraft& d) {
          return std::pair<std::string_view, std::uint32_t>(d.folder, d.uid);
        });
        store_reply_drafts(remote_drafts_);
      }
    });
  });
}

}  // namespace kelv::app::reply
