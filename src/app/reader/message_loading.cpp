#include "app/reader/message_loading.h"

#include <QString>

#include <utility>

#include "app/helpers/trim.h"
#include "app/texts/catalogue.h"
#include "app/texts/failure_cause.h"
#include "app/texts/language.h"
#include "app/reader/body_choice.h"
#include "core/mail/imap/summary.h"
#include "app/reader/message_source.h"
#include "app/runtime/ui_guard.h"
#include "app/runtime/ui_post.h"
#include "app/ui/globals.h"
#include "core/mail/mime/notice_selection.h"
#include "shim/log.h"
#include "shim/runtime.h"
#include "app/reader/reader_rows.h"
#include "app/reader/body_painting.h"
#include "app/reader/decryption_handlers.h"

namespace kelv::app::reader {

namespace {

// The notice kind of a message that could not be read.
constexpr int kReadFailedNotice = 15;

// A text longer than this is converted for the view as it is loaded.
constexpr std::size_t kConvertedAtLoad = 64 * 1024;

MarkReadMode stored_mark_read_mode(const shim::AppHandle& handle) { return mark_read_mode(stored_prefs(handle)); }

// Whether the message belongs to a muted conversation: the "mutedThreads"
// preference holds Message-IDs, matched against the message's own and
// those it answers.
bool in_muted_conversation(const shim::AppHandle& handle, const core::records::MailListItem& item) {
  const auto prefs = stored_prefs(handle);
  if (!prefs || !prefs->is_object()) return false;
  const auto it = prefs->find("mutedThreads");
  if (it == prefs->end() || !it->is_array()) return false;
  core::mail::mime::ConversationIds ids;
  for (const auto& e : *it)
    if (e.is_string()) ids.insert(e.get<std::string>());
  return core::mail::mime::message_key_in_set(ids, item);
}

}  // namespace

namespace {

// A folded card's text in the list's preview form: the plain text, else
// the HTML body's text, whitespace collapsed and cut short.
std::optional<std::string> message_text_of(const core::records::MailDetail& d) {
  if (d.bodyText && !helpers::trim_whitespace(*d.bodyText).empty())
    return core::mail::imap::snippet_from_part(*d.bodyText, "", false, "utf-8");
  if (d.bodyHtml) return core::mail::imap::snippet_from_part(*d.bodyHtml, "", true, "utf-8");
  return std::nullopt;
}

}  // namespace

void MessageLoading::install_callbacks() {
  // Every callback acts only on the interface's thread and only while
  // the reader's handlers live (a task still running keeps the flag after
  // they went).
  const auto guarded = [this](auto handler) { return runtime::ui_guarded(c_.alive, std::move(handler)); };
  c_.view.on_toggle_auto_reply(guarded([this](int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= c_.entries.entries().size()) return;
    const auto i = static_cast<std::size_t>(index);
    auto& e = c_.entries.entry(i);
    e.auto_reply_open = !e.auto_reply_open;
    // The reply's text is loaded the first time it is unfolded, and only
    // then: a load that failed leaves it empty rather than trying again.
    if (e.auto_reply_open && e.load_state == ui::MessageLoadState::NotRequested) {
      if (auto ticket = c_.entries.begin_entry_body_load(i)) open_message_task(*ticket);
    }
    rows_.publish_row(i);
  }));
  c_.view.on_retry_message(guarded([this](int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= c_.entries.entries().size()) return;
    retry(static_cast<std::size_t>(index));
  }));
}

void MessageLoading::open(const OpenRequest& request) {
  marker_.cancel();
  c_.images->drop_all();
  set_open_notice(std::nullopt);
  c_.sent_and_drafts = request.sent_and_drafts;
  c_.drafts_folder = request.drafts_folder;
  // An entry raised over its neighbours belonged to the message shown before.
  c_.view.set_highlighted_entry(-1);
  // Another message starts at its top.
  c_.view.set_reader_scroll_y(0);
  c_.entries.open_row_in_reader(++open_generation_, request.account_id, request.own_addresses, request.item);
  c_.entries.compute_entry_expansion(c_.sent_and_drafts);
  if (auto ticket = c_.entries.begin_entry_body_load(0)) open_message_task(*ticket);
  if (request.item.threadId) load_conversation_task(open_generation_, *request.item.threadId);
  c_.view.set_conversation_muted(in_muted_conversation(c_.env.handle, request.item));
  rows_.publish();
  rows_.refresh_open_flags();
  // Read from its opening as the preference says, whatever becomes of its
  // body: a slow server or a failed read leaves it read all the same.
  if (!request.item.seen)
    marker_.opened(stored_mark_read_mode(c_.env.handle),
                   read_mark(open_generation_, request.account_id, request.item.folder, request.item.uid));
  tell_opened();
}

void MessageLoading::account_folders_changed(const std::string& account_id, std::vector<std::string> sent_and_drafts,
                                             std::string drafts_folder) {
  if (c_.entries.entries().empty() || c_.entries.account_id() != account_id) return;
  if (sent_and_drafts == c_.sent_and_drafts && drafts_folder == c_.drafts_folder) return;
  c_.sent_and_drafts = std::move(sent_and_drafts);
  c_.drafts_folder = std::move(drafts_folder);
  show_entries_again();
}

void MessageLoading::close() {
  marker_.cancel();
  // The pages go at once, not when the last holder of each view lets go.
  body_.reader_views_release();
  set_open_notice(std::nullopt);
  c_.entries.reset_reader_entries();
  c_.view.set_highlighted_entry(-1);
  c_.drafts_folder.clear();
  c_.images->drop_all();
  c_.view.set_conversation_muted(false);
  rows_.publish();
  rows_.refresh_open_flags();
  for (const auto& hook : closed_hooks_) hook();
}

void MessageLoading::open_message_task(const BodyLoadTicket& ticket) {
  auto alive = c_.alive;
  shim::spawn_detached([this, alive, handle = c_.env.handle, ticket]() -> boost::asio::awaitable<void> {
    auto detail = co_await open_message(handle, ticket.account_id, ticket.folder, ticket.uid);
    if (!detail) log::get("reader")->warn("message {}/{} : {}", ticket.folder, ticket.uid, detail.error().text());
    // A long text is converted for the view here, off the window's thread.
    QString shown;
    if (detail && detail->bodyText && detail->bodyText->size() > kConvertedAtLoad) shown = shown_text_of(*detail->bodyText);
    runtime::post_to_ui([this, alive, ticket, detail = std::move(detail), shown = std::move(shown)]() mutable {
      if (*alive) apply_loaded_message(ticket, std::move(detail), std::move(shown));
    });
  });
}

void MessageLoading::load_conversation_task(std::uint64_t generation, std::string thread_id) {
  auto alive = c_.alive;
  shim::spawn_detached([this, alive, handle = c_.env.handle, generation, account = c_.entries.account_id(),
                        thread = std::move(thread_id)]() -> boost::asio::awaitable<void> {
    auto messages = co_await conversation_messages(handle, account, thread);
    if (!messages) {
      log::get("reader")->warn("conversation : {}", messages.error().text());
      co_return;
    }
    runtime::post_to_ui([this, alive, generation, messages = std::move(*messages)]() {
      if (*alive) show_conversation(generation, messages);
    });
  });
}

void MessageLoading::show_conversation(std::uint64_t generation,
                                       const std::vector<core::storage::ConversationMessage>& messages) {
  const std::vector<std::string> drafts = c_.drafts_folder.empty() ? std::vector<std::string>{}
                                                                 : std::vector<std::string>{c_.drafts_folder};
  if (!c_.entries.open_conversation_in_reader(generation, messages, drafts)) return;
  show_entries_again();
  tell_opened();
  // The opened message may have been painted alone, with no signature
  // fold; its card in the conversation folds it like the others.
  for (std::size_t i = 0; i < c_.entries.entries().size(); ++i) {
    const auto& e = c_.entries.entries()[i];
    if (e.render_requested && !e.sent_signature_folds) body_.render_again(i);
  }
}

std::function<void()> MessageLoading::read_mark(std::uint64_t generation, std::string account_id, std::string folder,
                                                std::uint32_t uid) {
  return [this, alive = c_.alive, generation, account = std::move(account_id), folder = std::move(folder), uid] {
    if (!*alive || c_.entries.view_token() != generation) return;
    if (auto i = c_.entries.find_entry_for_result(generation, folder, uid)) {
      c_.entries.entry(*i).summary.seen = true;
      rows_.publish_row(*i);
      rows_.refresh_open_flags();
    }
    // The server first, so that the user's other devices see it read; a
    // refusal is only logged and the card stays read here.
    shim::spawn_detached([handle = c_.env.handle, account, folder, uid]() -> boost::asio::awaitable<void> {
      auto marked = co_await mark_message_seen(handle, account, folder, uid);
      if (!marked) log::get("reader")->warn("marquer lu : {}", marked.error().text());
    });
    if (c_.env.marked_read) c_.env.marked_read(account, folder, uid);
  };
}

void MessageLoading::start_pending_loads() {
  for (const auto& ticket : c_.entries.begin_pending_body_loads()) open_message_task(ticket);
}

void MessageLoading::apply_loaded_message(const BodyLoadTicket& ticket, core::Result<core::records::MailDetail> detail,
                                 QString shown_text) {
  auto found = c_.entries.find_entry_for_result(ticket.view_token, ticket.folder, ticket.uid);
  if (!found) return;
  const auto index = *found;
  if (!detail) {
    auto& e = c_.entries.entry(index);
    e.load_state = ui::MessageLoadState::Failed;
    e.notice_text = texts::failure_text(texts::language_of(c_.lang()), detail.error());
    // The opened message's failure is also said under the subject, worded
    // there in the window's language as it changes.
    if (e.is_primary) set_open_notice(texts::failure_notice_text(detail.error()));
    rows_.publish_row(index);
    return;
  }
  // Read after all (a retry): the failure no longer stands.
  if (c_.entries.entries()[index].is_primary) set_open_notice(std::nullopt);
  const auto mark = c_.entries.mark_entry_loaded(index);
  if (mark.is_primary) {
    const auto& from = detail->from;
    c_.entries.set_entry_sender(index, from ? from->name : std::nullopt, from ? from->addr : std::string());
  }
  c_.entries.store_entry_detail(index, std::move(*detail));
  c_.entries.entry(index).loaded_text = std::move(shown_text);
  // Another card of the conversation was unread and is now shown, so it is
  // read; the opened message was marked from its opening.
  if (mark.unseen && !mark.is_primary) read_mark(ticket.view_token, mark.account_id, ticket.folder, ticket.uid)();
  // The follow-ups, in this order: the decryption, the hooks of a loaded
  // message (the transfer packages), the body's rendering, the check for
  // the sender's signature block, and last the entry's row, whose
  // decorators start the unsubscribe check and the load of an invitation's
  // replies.
  // S/MIME opens with this device's identities without asking; OpenPGP
  // may ask for a passphrase, so it waits for the user.
  if (const auto& stored = c_.entries.entries()[index].detail;
      stored && stored->security.encryption && stored->security.encryption->scheme == core::records::Scheme::Smime)
    security_.start_entry_decryption(index);
  // A hook may remove another: each runs from a copy of the list.
  for (const auto& [key, hook] : std::vector(loaded_hooks_)) hook(index);
  if (index >= c_.entries.entries().size()) return;
  if (c_.entries.entries()[index].view_width > 0) body_.render_reader_body(index);
  security_.start_signature_check(index);
  rows_.publish_row(index);
}

void MessageLoading::start_text_lookups() {
  for (std::size_t i = 0; i < c_.entries.entries().size(); ++i) {
    auto& e = c_.entries.entry(i);
    if (e.message_text_state != 0 || e.shown_expanded() || e.load_state != ui::MessageLoadState::NotRequested) continue;
    if (!helpers::trim_whitespace(e.summary.snippet.value_or("")).empty()) continue;
    e.message_text_state = 1;
    shim::spawn_detached([this, alive = c_.alive, handle = c_.env.handle, generation = c_.entries.view_token(), index = i,
                          account = c_.entries.account_id(), folder = e.folder,
                          uid = e.uid]() -> boost::asio::awaitable<void> {
      auto detail = co_await open_message(handle, account, folder, uid);
      std::optional<std::string> text;
      if (detail) text = message_text_of(*detail);
      else if (!detail) log::get("reader")->debug("texte du message {}/{} : {}", folder, uid, detail.error().text());
      runtime::post_to_ui([this, alive, generation, index, text = std::move(text)]() mutable {
        if (*alive) complete_message_text(generation, index, std::move(text));
      });
    });
  }
}

void MessageLoading::complete_message_text(std::uint64_t generation, std::size_t index, std::optional<std::string> text) {
  if (c_.entries.view_token() != generation || index >= c_.entries.entries().size()) return;
  if (text && helpers::trim_whitespace(*text).empty()) text.reset();
  auto& e = c_.entries.entry(index);
  e.message_text = std::move(text);
  e.message_text_state = 2;
  rows_.publish_row(index);
}

void MessageLoading::set_open_notice(const std::optional<std::string>& load_error) {
  ui::Notice notice;
  if (load_error) {
    notice.text = q(*load_error);
    notice.kind = kReadFailedNotice;
  }
  if (c_.env.reader_notice) c_.env.reader_notice(notice);
}

void MessageLoading::retry(std::size_t index) {
  const auto& e = c_.entries.entries()[index];
  if (e.load_state != ui::MessageLoadState::Failed) return;
  c_.entries.entry(index).notice_text.clear();
  if (auto ticket = c_.entries.begin_entry_body_load(index)) open_message_task(*ticket);
  rows_.publish_row(index);
}

// After the entries or the folders they are judged by changed: which are
// expanded, the pages' options, the loads and text lookups they now need,
// and their rows.
void MessageLoading::show_entries_again() {
  c_.entries.compute_entry_expansion(c_.sent_and_drafts);
  body_.resend_render_options();
  start_pending_loads();
  start_text_lookups();
  rows_.publish();
  rows_.refresh_open_flags();
}

void MessageLoading::tell_opened() {
  for (const auto& hook : opened_hooks_) hook();
}

}  // namespace kelv::app::reader
