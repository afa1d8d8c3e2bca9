// The reader's handlers on the user-interface thread: opening a message
// chosen in the list, loading its body in the background, marking it read
// as the preference says, painting it on its own render thread and
// publishing the cards to the `Reader` global.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/reader/body_choice.h"
#include "app/reader/body_images.h"
#include "app/reader/read_marking.h"
#include "app/reader/reader_entries.h"
#include "app/ui/records.h"
#include "core/commands/secure/decrypt_message.h"
#include "core/records/message.h"
#include "shim/app_handle.h"
#include "mailview/render/requests.h"

namespace kelv::app::ui {
class Composer;
class Reader;
struct ReaderEntry;
}

namespace kelv::app::reader {

struct ReaderEnvironment {
  // The application whose mail commands open and mark the messages.
  shim::AppHandle handle;
  std::function<bool()> dark_theme;
  // Device pixels per logical pixel of the main window.
  std::function<float()> scale;
  // 0 French, 1 English, 2 German.
  std::function<int()> language;
  // Told when a message was marked read, before the server answers (the
  // list updates its row).
  std::function<void(const std::string& account_id, const std::string& folder, std::uint32_t uid)> marked_read;
  // Told when the user changes a message's read mark ("seen") or star
  // ("flagged") from its card, and again with the old value when the server
  // refused it (the list's row follows the card).
  std::function<void(const std::string& account_id, const std::string& folder, std::uint32_t uid,
                     const std::string& mark, bool value)>
      mark_changed;
  // Told when a message left its folder from the reader (archived, moved
  // to the trash or deleted), once the server agreed.
  std::function<void(const std::string& account_id, const std::string& folder, std::uint32_t uid)> removed;
  // Where decryption looks for keys (the user's keyring and identities
  // when unset).
  std::function<core::commands::secure::DecryptOptions()> decrypt_options;
  // A reply to, or a forward of, one opened message of the reader ("reply"
  // or "forward"), for the composer, with the text its entry took for
  // quoting (empty when it took none).
  std::function<void(const core::records::MailDetail& message, const std::string& account_id,
                     const std::string& mode, const std::string& quote_text)>
      compose;
  // A reply to one item of a list digest (the item as a message), with the
  // item's date as the reader shows it and its author's name.
  std::function<void(const core::records::MailDetail& item, const std::string& account_id,
                     const std::string& date_text, const std::string& author)>
      compose_digest_reply;
  // The text a reply quotes from a message (the composer's): a painted
  // entry takes it once, at its first painting.
  std::function<std::string(const core::records::MailDetail& message)> quote_text_of;
  // Brings a draft already open forward (the composer or the reply under
  // the message); false when none is open.
  std::function<bool()> bring_draft_forward;
  // Shows a toast of the given notice kind with the error's display text
  // (a change the server refused).
  std::function<void(std::uint8_t kind, const std::string& text)> toast;
  // The open message's marks as the reader's bar shows them (unread,
  // starred), and the notice under its subject (its failed load; kind 0
  // shows none): the main window's own properties.
  std::function<void(bool unread, bool starred)> open_message_marks;
  std::function<void(const ui::Notice& notice)> reader_notice;
  // Told before a message page is painted, with the page and its form with
  // the remote addresses in place; may put another page in its place (the
  // remote content once loaded).
  std::function<void(std::size_t index, std::string& html, const std::string& unblocked)> prepare_page;
  // A link of a page was clicked: the entry (past the entries when its
  // message has left the reader since), the address and the text of its
  // anchor.
  std::function<void(std::size_t index, const std::string& url, const std::string& text)> link_activated;
  // The reader's "similar" action: the similar-messages panel of the open
  // message.
  std::function<void()> similar;
  // Asks the user before an action that cannot be undone (the dialog's kind:
  // 2 one copy deleted for good); `accepted` runs only on a yes. Without it
  // nothing is deleted for good.
  std::function<void(int kind, std::function<void()> accepted)> confirm;
  // Opens a link of a message header (http and https only reach it).
  std::function<void(const std::string& url)> open_link;
  // The expired-offer row's "archive" and "trash" of the open message.
  std::function<void(const std::string& action)> offer_action;
  // The top bar's archive, delete and star of the open message, done by
  // the list's actions (which move on to the next row and offer an undo,
  // or star the whole conversation); false when the list does not hold
  // the message.
  std::function<bool(const std::string& action)> open_action;
  // Whether that delete removes the open message for good instead of
  // moving it to the trash (the top bar's delete then says so).
  std::function<bool()> delete_is_permanent;
  // The composer's global, told whether the open message is a draft that
  // its edit button takes up again instead of replying to it.
  ui::Composer* composer = nullptr;
};

struct OpenRequest {
  core::records::MailListItem item;
  std::string account_id;
  // Lower-cased addresses of every account.
  std::vector<std::string> own_addresses;
  // Names of the account's sent and drafts folders.
  std::vector<std::string> sent_and_drafts;
  // The account's folder of the drafts role (empty when it has none).
  std::string drafts_folder;
};

// The notice kinds of the toast after the reader took a message away:
// `how` is "archive", "delete-copy" (to the trash) or "destroy" (deleted
// for good). The kind on success is 0 where none is shown.
struct RemovalNotices {
  std::uint8_t done = 0;
  std::uint8_t failed = 0;
};
RemovalNotices removal_notices(const std::string& how);

class ReaderHandlers {
 public:
  ReaderHandlers(ui::Reader& reader, ReaderEnvironment env);
  ~ReaderHandlers();
  ReaderHandlers(const ReaderHandlers&) = delete;
  ReaderHandlers& operator=(const ReaderHandlers&) = delete;

  // Installs the reader's callbacks on the global.
  void install();
  // The hooks of the environment that the rest of the program must install
  // (those without a default of their own), by name, when still unset.
  std::vector<std::string> unset_hooks() const;
  // For views installed after the reader (the message list).
  void set_removed_hook(decltype(ReaderEnvironment::removed) hook) { env_.removed = std::move(hook); }
  void set_marked_read_hook(decltype(ReaderEnvironment::marked_read) hook) { env_.marked_read = std::move(hook); }
  void set_mark_changed_hook(decltype(ReaderEnvironment::mark_changed) hook) { env_.mark_changed = std::move(hook); }
  void set_compose_hook(decltype(ReaderEnvironment::compose) hook) { env_.compose = std::move(hook); }
  void set_digest_reply_hook(decltype(ReaderEnvironment::compose_digest_reply) hook) {
    env_.compose_digest_reply = std::move(hook);
  }
  void set_quote_text_hook(decltype(ReaderEnvironment::quote_text_of) hook) { env_.quote_text_of = std::move(hook); }
  void set_draft_forward_hook(decltype(ReaderEnvironment::bring_draft_forward) hook) {
    env_.bring_draft_forward = std::move(hook);
  }
  void set_similar_hook(decltype(ReaderEnvironment::similar) hook) { env_.similar = std::move(hook); }
  void set_confirm_hook(decltype(ReaderEnvironment::confirm) hook) { env_.confirm = std::move(hook); }
  void set_offer_hook(decltype(ReaderEnvironment::offer_action) hook) { env_.offer_action = std::move(hook); }
  void set_open_action_hook(decltype(ReaderEnvironment::open_action) hook) { env_.open_action = std::move(hook); }
  void set_delete_is_permanent_hook(decltype(ReaderEnvironment::delete_is_permanent) hook) {
    env_.delete_is_permanent = std::move(hook);
    refresh_open_flags();
  }
  // Views that add their own parts to a message's row (receipts, an
  // invitation, attachments) complete the row here each time it is built,
  // in the order they were added; `opened` is told when new content (a
  // message, its conversation) is shown. The key removes a decorator whose
  // owner goes before these handlers.
  using RowDecorator =
      std::function<void(std::size_t index, const ReaderEntry& entry, ui::ReaderEntry& row, int language)>;
  int add_row_decorator(RowDecorator decorator) {
    decorators_.emplace_back(++decorator_keys_, std::move(decorator));
    return decorator_keys_;
  }
  void remove_row_decorator(int key) {
    std::erase_if(decorators_, [key](const auto& d) { return d.first == key; });
  }
  void add_opened_hook(std::function<void()> hook) { opened_hooks_.push_back(std::move(hook)); }
  // Told, with the entry's index, each time an entry's message arrived
  // loaded, before its body is drawn. The key removes the hook.
  using LoadedHook = std::function<void(std::size_t index)>;
  int add_loaded_hook(LoadedHook hook) {
    loaded_hooks_.emplace_back(++decorator_keys_, std::move(hook));
    return decorator_keys_;
  }
  void remove_loaded_hook(int key) {
    std::erase_if(loaded_hooks_, [key](const auto& h) { return h.first == key; });
  }
  // Told, with the entry's index, when a decryption replaced the parts of
  // an entry's message: what was kept for its former attachments goes.
  int add_content_replaced_hook(LoadedHook hook) {
    content_hooks_.emplace_back(++decorator_keys_, std::move(hook));
    return decorator_keys_;
  }
  void remove_content_replaced_hook(int key) {
    std::erase_if(content_hooks_, [key](const auto& h) { return h.first == key; });
  }
  // The decrypted parts take the place of the entry's encrypted ones: body,
  // attachments and, when the decryption found one, the signature; the
  // body is drawn anew and the content hooks are told. The message stays
  // marked as encrypted.
  void apply_decrypted_content(std::size_t index, core::mail::openpgp::DecryptedMessage content);
  // Told when the reader let its message go (close below): what lies over
  // the message, a document of one of its attachments, goes with it.
  void add_closed_hook(std::function<void()> hook) { closed_hooks_.push_back(std::move(hook)); }
  // Builds every row again (after the added parts changed); refresh_row
  // below builds one.
  void refresh_rows() { publish(); }
  // A star set from outside the reader (the open message's conversation,
  // starred at once): the cards of that message show it.
  void show_star(const std::string& account_id, const std::string& folder, std::uint32_t uid, bool flagged);
  // A read mark set from outside the reader (the list's keys and batch
  // actions): the cards of that message show it, the reader's own
  // "unread" then flips from it, and the delayed read mark of the opened
  // message no longer undoes it.
  void show_seen(const std::string& account_id, const std::string& folder, std::uint32_t uid, bool seen);
  // A message row was selected in the list.
  void open(const OpenRequest& request);
  // The conversation of the message opened under `generation` came from
  // the cache: its messages become the reader's entries. A page painted
  // while the message was shown alone (its signature left unfolded) is
  // painted again with the signature in a fold, as a conversation has it.
  void show_conversation(std::uint64_t generation, const std::vector<core::storage::ConversationMessage>& messages);
  // The folder list of an account arrived or changed (at start-up it can
  // come after a message was opened): for the open account's, the names of
  // its sent and drafts folders and its drafts folder, as `OpenRequest`
  // carries them. Whose messages are the user's own and whether the open
  // message is a draft to take up again follow them.
  void account_folders_changed(const std::string& account_id, std::vector<std::string> sent_and_drafts,
                               std::string drafts_folder);
  void close();
  // Every painted message gives its page back: each render thread drops
  // its document, the pictures go and the rows show no page until painted
  // again.
  void reader_views_release();
  // The main window's 16 ms tick: sends settled body widths.
  void debounce_mail_view_widths(shim::Clock::Instant now);

  // False once these handlers are gone (for features that outlive them).
  std::shared_ptr<const bool> alive() const { return alive_; }
  // Publishes one entry's card again after another feature changed it.
  void republish(std::size_t index) { publish_row(index); }
  // A reply to one item of a digest, from the reader's account.
  void compose_digest_reply(const core::records::MailDetail& item, const std::string& date_text,
                            const std::string& author) {
    if (env_.compose_digest_reply) env_.compose_digest_reply(item, entries_.account_id(), date_text, author);
  }
  void set_page_hooks(decltype(ReaderEnvironment::prepare_page) prepare,
                      decltype(ReaderEnvironment::link_activated) link) {
    env_.prepare_page = std::move(prepare);
    env_.link_activated = std::move(link);
  }
  // For the reader's security handlers: an entry to change, its page to
  // paint again (when it is painted) and its row to publish again.
  ReaderRenderState& mutable_entries() { return entries_; }
  void render_again(std::size_t index);
  void refresh_row(std::size_t index) { publish_row(index); }
  // A certificate was imported: the messages whose decryption failed for
  // want of one are decrypted again.
  void certificates_changed();

  std::shared_ptr<const BodyImages> images() const { return images_; }
  const ReaderRenderState& entries() const { return entries_; }
  // What an entry's render thread sends back: a frame, a cursor or the
  // page's flags for the entry that still shows it, and a link the user
  // activated or a selection to copy even when the entry has gone since
  // (the user's click still counts); for a link of an entry that has gone
  // the index handed to link_activated is past the entries.
  void apply_rendered_body(mailview::render::MailViewEvent result);

 private:
  void open_message_task(const BodyLoadTicket& ticket);
  // `shown_text` is the loaded text already converted for the view (a long
  // one), else empty.
  void apply_loaded_message(const BodyLoadTicket& ticket, core::Result<core::records::MailDetail> detail,
                   QString shown_text = {});
  void load_conversation_task(std::uint64_t generation, std::string thread_id);
  void render_reader_body(std::size_t index);
  // A large HTML body read for the reader on a worker (whether it is a
  // digest, the page or text to show), kept for the renders of its entry:
  // the scans take time in proportion to the body, the window must keep
  // answering.
  struct PreparedBody {
    std::size_t key = 0;
    bool ready = false;
    bool digest = false;
    BodyChoice body;
  };
  // The entry's prepared body; none while a worker reads it (started at the
  // first call), the entry rendered again once it is done.
  const PreparedBody* prepared_body(std::size_t index, const core::records::MailDetail& detail);
  // Empties the page of a message put aside: its render thread drops the
  // document, the picture goes, and the next showing paints it again.
  void reader_view_release(std::size_t index);
  // The message's text in place of a page that was given up.
  void show_given_up_page(std::size_t index);
  // Flips the quoted text's (or the signature's) fold and asks the render
  // thread for the page again.
  void toggle_fold(std::size_t index, bool signature);
  void retry(std::size_t index);
  void start_pending_loads();
  // Marks a message of the shown content read: its card at once, the list
  // told before the server answers, then the server.
  std::function<void()> read_mark(std::uint64_t generation, std::string account_id, std::string folder,
                                  std::uint32_t uid);
  void message_action(std::size_t index, const std::string& action);
  // "reply" or "forward" of a card whose message is not loaded: the
  // message is read for the composer, which opens with it while the same
  // content is shown; a failed read is the toast of kind 15. Nothing of it
  // is kept in the card.
  void reply_load_task(std::string account_id, std::string folder, std::uint32_t uid, std::uint64_t view_token);
  void forward_load_task(std::string account_id, std::string folder, std::uint32_t uid, std::uint64_t view_token);
  void compose_load_task(std::string mode, std::string account_id, std::string folder, std::uint32_t uid,
                         std::uint64_t view_token);
  enum class Mark : std::uint8_t { Seen, Flagged };
  void toggle_seen(std::size_t index);
  void toggle_starred();
  // Flips a mark of an entry at once, then on the server; a refusal puts
  // it back.
  void flip_mark(std::size_t index, Mark mark);
  // Archives ("archive") or moves to the trash ("delete-copy") the message
  // of an entry; mail the trash cannot take is deleted for good ("destroy")
  // once the user agreed.
  void take_away(std::size_t index, const std::string& how);
  void taken_away(std::uint64_t generation, const std::string& account, const std::string& folder, std::uint32_t uid);
  void ask_destroy(std::uint64_t generation, const std::string& folder, std::uint32_t uid);
  void open_header_link(const std::string& url);
  void refresh_open_flags();
  void start_entry_decryption(std::size_t index);
  // The sender's signature block of the entry's loaded message, read on
  // the signature thread and kept in the entry while the reader still
  // shows the same message or conversation.
  void start_signature_check(std::size_t index);
  void complete_signature_block(std::uint64_t generation, std::uint64_t entry_id, std::uint64_t request,
                            std::optional<std::string> block);
  // Sends each painted page the folds chosen since its render thread last
  // heard of them, and builds those rows again.
  void resend_render_options();
  // Folded cards whose list preview is blank look up their message's text
  // in the background; complete_message_text keeps it in the entry.
  void start_text_lookups();
  void complete_message_text(std::uint64_t generation, std::size_t index, std::optional<std::string> text);
  void complete_decryption(std::uint64_t generation, const std::string& folder, std::uint32_t uid,
                 core::commands::secure::DecryptAnswer answer);
  // Says on the card why a change of the message (read, star, archive,
  // trash) was refused.
  void set_change_alert(ReaderEntry& e, const core::CoreError& failure) const;
  void publish();
  void publish_row(std::size_t index);

  ui::ReaderEntry decorated(std::size_t index, ui::ReaderEntry row, int language) const;
  // The notice line under the subject: the opened message's load error,
  // or none.
  void set_open_notice(const std::optional<std::string>& load_error);
  void tell_opened();

  ui::Reader& reader_;
  ReaderEnvironment env_;
  std::vector<std::pair<int, RowDecorator>> decorators_;
  int decorator_keys_ = 0;
  std::vector<std::function<void()>> opened_hooks_;
  std::vector<std::pair<int, LoadedHook>> loaded_hooks_;
  std::vector<std::pair<int, LoadedHook>> content_hooks_;
  std::vector<std::function<void()>> closed_hooks_;
  ReaderRenderState entries_;
  ReadMarker marker_;
  std::shared_ptr<BodyImages> images_ = std::make_shared<BodyImages>();
  std::vector<std::string> sent_and_drafts_;
  std::string drafts_folder_;
  std::uint64_t open_generation_ = 0;
  std::map<std::uint64_t, PreparedBody> prepared_;  // by entry id
  // Results posted after this object is gone find the flag cleared.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelv::app::reader
