// The reader on the user-interface thread: the pieces that write the
// `Reader` global, joined over one shared context. The loading opens the
// message chosen in the list, its body and its conversation, and marks it
// read as the preference says; the body painting paints each body on its
// own render thread; the decryption opens encrypted mail and reads the
// signature block; the actions flip marks, reply, archive and delete; the
// rows publish the cards. The other features reach the reader through
// this object, which install_reader makes; the entry points below hand
// each call to the piece that owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/reader/body_painting.h"
#include "app/reader/decryption_handlers.h"
#include "app/reader/message_actions.h"
#include "app/reader/message_loading.h"
#include "app/reader/reader_context.h"
#include "app/reader/reader_rows.h"

namespace kelv::app::reader {

class ReaderHandlers {
 public:
  ReaderHandlers(ui::Reader& reader, ReaderEnvironment env);
  ReaderHandlers(const ReaderHandlers&) = delete;
  ReaderHandlers& operator=(const ReaderHandlers&) = delete;

  // Installs the reader's callbacks on the global.
  void install();
  // The hooks of the environment that the rest of the program must install
  // (those without a default of their own), by name, when still unset.
  std::vector<std::string> unset_hooks() const;

  // For views installed after the reader (the message list).
  void set_removed_hook(decltype(ReaderEnvironment::removed) hook) { env().removed = std::move(hook); }
  void set_marked_read_hook(decltype(ReaderEnvironment::marked_read) hook) { env().marked_read = std::move(hook); }
  void set_mark_changed_hook(decltype(ReaderEnvironment::mark_changed) hook) { env().mark_changed = std::move(hook); }
  void set_compose_hook(decltype(ReaderEnvironment::compose) hook) { env().compose = std::move(hook); }
  void set_digest_reply_hook(decltype(ReaderEnvironment::compose_digest_reply) hook) {
    env().compose_digest_reply = std::move(hook);
  }
  void set_quote_text_hook(decltype(ReaderEnvironment::quote_text_of) hook) { env().quote_text_of = std::move(hook); }
  void set_draft_forward_hook(decltype(ReaderEnvironment::bring_draft_forward) hook) {
    env().bring_draft_forward = std::move(hook);
  }
  void set_similar_hook(decltype(ReaderEnvironment::similar) hook) { env().similar = std::move(hook); }
  void set_confirm_hook(decltype(ReaderEnvironment::confirm) hook) { env().confirm = std::move(hook); }
  void set_offer_hook(decltype(ReaderEnvironment::offer_action) hook) { env().offer_action = std::move(hook); }
  void set_open_action_hook(decltype(ReaderEnvironment::open_action) hook) { env().open_action = std::move(hook); }
  void set_delete_is_permanent_hook(decltype(ReaderEnvironment::delete_is_permanent) hook) {
    env().delete_is_permanent = std::move(hook);
    rows_.refresh_open_flags();
  }
  void set_page_hooks(decltype(ReaderEnvironment::prepare_page) prepare,
                      decltype(ReaderEnvironment::link_activated) link) {
    env().prepare_page = std::move(prepare);
    env().link_activated = std::move(link);
  }
  // Views that add their own parts to a message's row (receipts, an
  // invitation, attachments) complete the row here each time it is built,
  // in the order they were added; `opened` is told when new content (a
  // message, its conversation) is shown. The key removes a decorator whose
  // owner goes before these handlers.
  using RowDecorator = ReaderRows::RowDecorator;
  int add_row_decorator(RowDecorator decorator) { return rows_.add_row_decorator(std::move(decorator)); }
  void remove_row_decorator(int key) { rows_.remove_row_decorator(key); }
  void add_opened_hook(std::function<void()> hook) { loading_.add_opened_hook(std::move(hook)); }
  // Told, with the entry's index, each time an entry's message arrived
  // loaded, before its body is drawn. The key removes the hook.
  using LoadedHook = MessageLoading::LoadedHook;
  int add_loaded_hook(LoadedHook hook) { return loading_.add_loaded_hook(std::move(hook)); }
  void remove_loaded_hook(int key) { loading_.remove_loaded_hook(key); }
  // Told, with the entry's index, when a decryption replaced the parts of
  // an entry's message: what was kept for its former attachments goes.
  int add_content_replaced_hook(LoadedHook hook) { return decryption_.add_content_replaced_hook(std::move(hook)); }
  void remove_content_replaced_hook(int key) { decryption_.remove_content_replaced_hook(key); }
  // Told when the reader let its message go (close below): what lies over
  // the message, a document of one of its attachments, goes with it.
  void add_closed_hook(std::function<void()> hook) { loading_.add_closed_hook(std::move(hook)); }

  // The decrypted parts take the place of the entry's encrypted ones: body,
  // attachments and, when the decryption found one, the signature; the
  // body is drawn anew and the content hooks are told. The message stays
  // marked as encrypted.
  void apply_decrypted_content(std::size_t index, core::mail::openpgp::DecryptedMessage content) {
    decryption_.apply_decrypted_content(index, std::move(content));
  }
  // A certificate was imported: the messages whose decryption failed for
  // want of one are decrypted again.
  void certificates_changed() { decryption_.certificates_changed(); }
  // Builds every row again (after the added parts changed); refresh_row
  // below builds one.
  void refresh_rows() { rows_.publish(); }
  // Publishes one entry's card again after another feature changed it.
  void republish(std::size_t index) { rows_.publish_row(index); }
  void refresh_row(std::size_t index) { rows_.publish_row(index); }
  // A star set from outside the reader (the open message's conversation,
  // starred at once): the cards of that message show it.
  void show_star(const std::string& account_id, const std::string& folder, std::uint32_t uid, bool flagged) {
    actions_.show_star(account_id, folder, uid, flagged);
  }
  // A read mark set from outside the reader (the list's keys and batch
  // actions): the cards of that message show it, the reader's own
  // "unread" then flips from it, and the delayed read mark of the opened
  // message no longer undoes it.
  void show_seen(const std::string& account_id, const std::string& folder, std::uint32_t uid, bool seen) {
    actions_.show_seen(account_id, folder, uid, seen);
  }
  // A message row was selected in the list.
  void open(const OpenRequest& request) { loading_.open(request); }
  // The conversation of the message opened under `generation` came from
  // the cache: its messages become the reader's entries. A page painted
  // while the message was shown alone (its signature left unfolded) is
  // painted again with the signature in a fold, as a conversation has it.
  void show_conversation(std::uint64_t generation, const std::vector<core::storage::ConversationMessage>& messages) {
    loading_.show_conversation(generation, messages);
  }
  // The folder list of an account arrived or changed (at start-up it can
  // come after a message was opened): for the open account's, the names of
  // its sent and drafts folders and its drafts folder, as `OpenRequest`
  // carries them. Whose messages are the user's own and whether the open
  // message is a draft to take up again follow them.
  void account_folders_changed(const std::string& account_id, std::vector<std::string> sent_and_drafts,
                               std::string drafts_folder) {
    loading_.account_folders_changed(account_id, std::move(sent_and_drafts), std::move(drafts_folder));
  }
  void close() { loading_.close(); }
  // Every painted message gives its page back: each render thread drops
  // its document, the pictures go and the rows show no page until painted
  // again.
  void reader_views_release() { body_.reader_views_release(); }
  // The main window's 16 ms tick: sends settled body widths.
  void debounce_mail_view_widths(shim::Clock::Instant now) { body_.debounce_mail_view_widths(now); }
  // For the reader's security handlers: an entry to change, its page to
  // paint again (when it is painted) and its row to publish again.
  ReaderRenderState& mutable_entries() { return context_.entries; }
  void render_again(std::size_t index) { body_.render_again(index); }
  // What an entry's render thread sends back: a frame, a cursor or the
  // page's flags for the entry that still shows it, and a link the user
  // activated or a selection to copy even when the entry has gone since
  // (the user's click still counts); for a link of an entry that has gone
  // the index handed to link_activated is past the entries.
  void apply_rendered_body(mailview::render::MailViewEvent result) { body_.apply_rendered_body(std::move(result)); }

  // False once these handlers are gone (for features that outlive them).
  std::shared_ptr<const bool> alive() const { return context_.alive; }
  // A reply to one item of a digest, from the reader's account.
  void compose_digest_reply(const core::records::MailDetail& item, const std::string& date_text,
                            const std::string& author) {
    if (context_.env.compose_digest_reply)
      context_.env.compose_digest_reply(item, context_.entries.account_id(), date_text, author);
  }
  std::shared_ptr<const BodyImages> images() const { return context_.images; }
  const ReaderRenderState& entries() const { return context_.entries; }

 private:
  ReaderEnvironment& env() { return context_.env; }

  // The shared context first: the pieces are made over it, and it goes
  // last.
  ReaderContext context_;
  ReaderRows rows_;
  MessageLoading loading_;
  BodyPainting body_;
  DecryptionHandlers decryption_;
  MessageActions actions_;
};

}  // namespace kelv::app::reader
