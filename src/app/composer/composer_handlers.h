// The composer's handlers on the user-interface thread: the draft being
// written, its recipients, attachments and notices, the undoable send, the
// draft autosave, and what they publish to the `Composer` global. Work that
// reaches the core runs as a task of the core runtime; its result comes back
// to this thread and is applied only while it is still current (generation
// numbers), and never after these handlers are gone.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/composer/compose_draft.h"
#include "app/composer/composer_core.h"
#include "app/composer/newsletter_lists.h"
#include "app/composer/reply_text.h"
#include "core/records/message.h"
#include "app/ui/enums.h"
#include "app/ui/records.h"

namespace kelv::app::ui {
class Composer;
class RowModelBase;
class CreateActions;
}  // namespace kelv::app::ui

namespace kelv::app::reply {
class InlineReply;
}  // namespace kelv::app::reply

namespace kelv::app::composer {

struct Identity {
  std::string account_id;
  std::string address;
  bool operator==(const Identity&) const = default;
};

struct ShownMessage {
  std::string account_id;
  // The address of the identity that received it.
  std::string own_address;
  core::records::MailDetail message;
  // The message's text as a reply quotes it, when the reader already took
  // it; empty to take it from the message.
  std::string quote_text = {};
};

// Where the message open in the reader lies, whether or not its body has
// arrived yet.
struct OpenMessage {
  std::string account_id;
  std::string folder;
  std::uint32_t uid = 0;
};

struct ComposerEnvironment {
  ComposerCore core;
  // The sending identities, the current one first when it is known.
  std::function<std::vector<Identity>()> identities;
  // The selected account's identity; none while no account is selected.
  std::function<std::optional<Identity>()> current_identity;
  // Opens the file chooser titled `title` without blocking this thread;
  // `chosen` gets the paths on this thread once the user picked them.
  std::function<void(const std::string& title, std::function<void(std::vector<std::string>)> chosen)> choose_files;
  // 0 French, 1 English, 2 German.
  std::function<int()> language;
  // The message the reader shows, with the account it belongs to.
  std::function<std::optional<ShownMessage>()> shown_message;
  // The message open in the reader, also while its body is still loading:
  // a reply or a forward asked meanwhile fetches it.
  std::function<std::optional<OpenMessage>()> open_message;
  // Whether replies go above the quote (the reply-position preference;
  // above when not set).
  std::function<bool()> reply_above_quote;
  // Hands the keyboard back to the main window's view (after a message is
  // queued and the composer closed).
  std::function<void()> focus_main_view;
  // The labels of a forwarded message's header block and the name given to
  // a sender without one, as the window words them now; the text tables in
  // the composer's language when not given.
  std::function<ForwardLabels()> forward_labels;
  std::function<std::string()> sender_fallback_label;
};

// One contact suggestion of a recipient field.
struct Suggestion {
  std::string address;
  std::optional<std::string> name;
  // A mailing list's active subscribers.
  std::int64_t subscribers = 0;
  // The contact came from the user's phone.
  bool phone = false;
  bool operator==(const Suggestion&) const = default;
};

// Confirmation kinds shown over the composer.
inline constexpr int kConfirmDiscard = 1;
inline constexpr int kConfirmUnencrypted = 2;
inline constexpr int kConfirmNewsletterDomain = 3;

class ComposerHandlers {
 public:
  ComposerHandlers(ui::Composer& composer, ComposerEnvironment env);
  ~ComposerHandlers();
  ComposerHandlers(const ComposerHandlers&) = delete;
  ComposerHandlers& operator=(const ComposerHandlers&) = delete;

  // Installs every callback of the global (and the new-mail action).
  void install_composer_callbacks(ui::CreateActions* create_actions = nullptr);

  // With a draft open, brings the composer forward and answers true.
  bool composer_is_open();
  void open_new_message();
  // The account's default signature was saved, changed or removed: an open
  // message written from that account takes the new one.
  void default_signature_changed(const std::string& account_id);
  // focus_kind 0: the To field; 1: the body at `cursor`.
  void open_composer_with_draft(ComposeDraft draft, int focus_kind, int cursor);
  // A reply (to the sender, or to all) or a forward of a message.
  void open_reply(const ShownMessage& shown, bool reply_all);
  void complete_forward(const ShownMessage& shown);
  // A reply to one item of a list digest (`shown.message` holds the item):
  // to its author, in the interface's language, the attribution naming the
  // item's date as the reader shows it (`date_text`) and the author's name
  // as its From line gives it (`author`).
  void open_digest_reply(const ShownMessage& shown, const std::string& date_text, const std::string& author);
  // A reply to the list's posting address alone; nothing when the message
  // names none (or a blank one).
  void complete_reply_list(const ShownMessage& shown);
  // The open message could not be loaded for the composer: said in its
  // notice.
  void complete_compose_load_failed(const core::CoreError& error);
  // The forward draft of the shown message: its forward block as body and
  // forward text, the forward subject, no recipient, the message inline.
  ComposeDraft build_forward_draft(const ShownMessage& shown) const;
  // A stored draft taken up again.
  void resume_saved_draft(const Identity& identity, const core::records::ReplyDraft& saved);
  // One file handed to the composer (chooser, drop or another handler).
  void add_attachment_paths(const std::string& path);
  // The stored composer size, applied when both sides are at least 200.
  void restore_composer_size();
  // Moves the focus, once the panel's fields exist, to the title of an
  // invitation's event form (the subject's place in that form).
  void focus_event_title() { request_focus(ui::FocusTarget::Subject, 0); }

  // Told after each message that went: its account, and whether one of
  // its recipients is one of the user's own addresses (new mail to show).
  using SentHook = std::function<void(const std::string& account_id, bool to_own_address)>;
  void set_sent_hook(SentHook hook) { sent_hook_ = std::move(hook); }
  // Opens the page of one of the user's mailing lists (its id as the lists
  // service gives it): the list chip of the To field, edited, asks for it.
  using OpenListHook = std::function<void(const std::string& list_id)>;
  void set_open_list_hook(OpenListHook hook) { open_list_hook_ = std::move(hook); }
  bool open_list_hook_installed() const { return static_cast<bool>(open_list_hook_); }
  // A chip of a recipient field edited (clicked): an address goes back into
  // the field's input, the list chip opens the list's page.
  void recipient_chip_edited(int field, int index);
  // Another kind of message written in this panel (an invitation) takes
  // the send over, before the message's own checks, when the hook answers
  // true; it is handed the recipients of the To field, its guests, and
  // checks them itself. It calls close_sent() once its message went, which tells the
  // sent hook (the folder counts of the account) as an ordinary send does.
  using SendOverride = std::function<bool(const ComposeDraft& draft, const std::vector<std::string>& recipients)>;
  void set_send_override(SendOverride hook) { send_override_ = std::move(hook); }
  // While the invitation form is shown, its own checks decide whether Send
  // is offered, given the recipients of the To field; refresh_can_send()
  // asks again once the form changed or was opened or closed.
  using SendReadiness = std::function<bool(const std::vector<std::string>& recipients)>;
  void set_send_readiness(SendReadiness hook) { send_readiness_ = std::move(hook); }
  void refresh_can_send() { update_compose_flags(); }
  void close_sent() {
    const std::string account = window_.draft ? window_.draft->account_id : std::string();
    discard_open_draft();
    if (sent_hook_ && !account.empty()) sent_hook_(account, false);
  }
  // A notice of the send line (kind, text and count as the send-status
  // texts read them), hidden after `duration_ms` (never when 0).
  void show_send_notice(ui::ComposerNoticeKind kind, const std::string& text, int duration_ms, int count = 0) {
    show_notice(kind, text, duration_ms, false, count);
  }

  // Saves the open draft now, as the autosave does once the edits pause.
  // `tell`: the user asked (Ctrl+S), and a short notice says whether the
  // draft was saved.
  void save_open_draft(bool tell = false);
  // Ctrl+S in the composer or the reply under the message: the pending
  // autosave is this save.
  void save_draft_requested();

  const std::optional<ComposeDraft>& draft() const { return window_.draft; }
  bool send_pending() const { return window_.pending_send.has_value(); }
  const NewsletterComposeState& newsletter() const { return lists_; }

 private:
  // The reply written in place under the message shares this draft and its
  // send, save and discard paths.
  friend class reply::InlineReply;

  struct SendRequest {
    core::records::NewEmail message;
    std::optional<core::records::ForwardRef> forward;
    std::optional<core::records::Scheme> scheme;
    ComposeDraft draft;
  };
  // The core's readiness for one recipients key, none while unknown or
  // when the lookup failed.
  struct KeyLookup {
    std::string key;
    std::optional<core::commands::secure::SecurityReadiness> readiness;
  };
  // The composer's side of the window: the open draft, what waits for a
  // delayed send, the last key lookup, and the generations that let a late
  // result or timer find out it is no longer current.
  struct WindowState {
    std::optional<ComposeDraft> draft;
    std::optional<KeyLookup> key_lookup;
    std::optional<SendRequest> pending_send;
    // To, Cc and Bcc suggestions, and the key lookup.
    std::array<std::uint64_t, 3> chip_generations{};
    std::uint64_t key_lookup_generation = 0;
    std::uint64_t autosave_generation = 0;
    std::uint64_t send_generation = 0;
    std::uint64_t notice_generation = 0;
    // Bumped by each focus request; a later one supersedes it.
    std::uint64_t focus_request = 0;
  };

  // Runs `then` with the message the reader shows. While the open
  // message's body is still loading it is fetched first, and `then` runs
  // when it arrives (a failure is shown as a notice); with no message open,
  // or no account selected to write from, it only logs.
  void compose_from_open_message(std::function<void(const ShownMessage&)> then);
  void start_reply(bool reply_all);
  ComposeDraft build_reply_compose_state(const ShownMessage& shown, bool reply_all, std::size_t& cursor) const;
  ForwardLabels forward_labels() const;
  std::string sender_fallback_label() const;
  void start_forward();
  void open_reply_to_list_of_shown();

  // Recipient fields.
  void recipient_text_edited(int field, const std::string& text);
  void recipient_text_accepted(int field, const std::string& text);
  void suggestion_chosen(int field, int index);
  void recipient_removed(int field, int index);
  void commit_recipients(int field, const std::vector<std::string>& texts, const std::string& remainder);
  void after_recipients_changed(int field);
  void request_suggestions(int field, std::string text);
  void set_suggestions(int field, std::vector<Suggestion> rows);
  // The mailing lists offered in a field for a typed text: up to three in
  // the To field, none in the others.
  std::vector<Suggestion> list_suggestions(int field, std::string_view query) const;
  // Contacts found for the search `generation` of `field`: dropped when the
  // field was searched again since.
  // Enter in a field: the first contact found that is not in the field yet
  // (for a typed address only that address's own contact), else the text
  // as typed, becomes the field's next recipient; dropped when the field's
  // text changed meanwhile.
  void complete_recipient_completion(int field, const std::string& trimmed,
                                     const std::vector<std::string>& existing,
                                     const std::optional<std::string>& typed_address,
                                     const core::Result<std::vector<core::storage::Contact>>& found);
  void complete_recipient_suggestions(int field, std::uint64_t generation, const std::string& query,
                                      const core::Result<std::vector<core::storage::Contact>>& found);
  void dismiss_suggestions();
  std::vector<std::string> field_recipients(int field) const;
  std::string read_composer_field_text(int field) const;
  void set_field_text(int field, const std::string& text);

  // Mailing lists as the draft's recipient.
  void load_mailing_lists();
  void select_list_recipient(MailingListEntry list);
  void drop_list();
  void start_domain_check();
  void refresh_newsletter();
  // The card's other-recipients note alone (while typing).
  void update_newsletter_recipients();
  void send_newsletter_checked();
  void send_newsletter();

  // Composer-level actions.
  void close_requested();
  void discard_open_draft();
  void escape_pressed();
  void remove_quote();
  void forward_mode_chosen(ui::ForwardMode mode);
  void switch_sending_identity(int index);
  void attach_files_clicked();
  void drop_hover_changed(bool hovering);
  bool composer_accepts_drop() const;
  void refresh_drop_highlight();

  // Sending.
  void on_send_clicked();
  void confirm_and_send();
  void send_composed_message(std::optional<core::records::Scheme> scheme);
  void dispatch_pending_send(std::uint64_t generation);
  void count_down(std::uint64_t generation, int remaining);
  void undo_send();
  void on_message_sent(SendRequest sent, core::Result<SendOutcome> outcome);
  void keep_failed_draft(ComposeDraft draft, const std::string& error);
  // The draft back in the composer after a send that did not happen: the
  // view refilled, `notice` shown unless its kind is 255, the caret put back
  // (in the reply under the message when the draft is written there).
  void reopen_composer_with_notice(int focus_position, const ui::ComposerNotice& notice);

  // Drafts.
  void schedule_draft_autosave();
  void start_save(const ComposeDraft& draft, bool tell);
  // The end of a save started under `generation` for the draft `message_id`:
  // its notice, unless a later save or another draft owns the notice now.
  // A save the user asked for also says, every time, whether it saved.
  void on_draft_saved(std::uint64_t generation, const std::string& message_id, bool addressed, bool tell,
                      const core::Result<DraftSaveStatus>& saved);
  void complete_draft_save(bool saved);
  void discard_saved_draft_task(std::string account_id, SavedDraftRef ref, bool tell);

  // Publishing.
  void sync_from_view();
  // The whole composer view from a copy of the open draft: identities,
  // fields, chips, attachments, signature, forward card, reply notice, event
  // form reset, notices and sending state; for a full composer also the
  // mailing-list mode left and the lists read again. Nothing without a
  // draft.
  void load_composer_view();
  // The composer view emptied once the draft is gone (sent, discarded,
  // closed), so that nothing of it lingers for the next view to read.
  void clear_composer_view();
  void publish_draft_view(const ComposeDraft& d, bool present);
  // The sending addresses to choose from, the draft's one selected.
  void publish_identities();
  void refresh_composer_view();
  void refresh_chips(int field);
  void refresh_attachments();
  void refresh_forward_card();
  void update_compose_flags();
  void update_reply_notice();
  // The event form's state for a draft loaded into the view: no form, no
  // hint, no update, and whether the draft may become an invitation.
  void reset_event_state_for_draft(const ComposeDraft& d, bool present);
  // `offset` counts bytes of the UTF-8 text, as the drafts are kept.
  void request_focus(ui::FocusTarget kind, int offset);
  // The draft's account's defaults, looked up in the background: whether
  // its server offers delivery reports, and (not for a reply or forward) its
  // default signature; each applies only while the draft keeps that
  // account and sender.
  void composer_account_defaults_task();
  void load_default_signature();
  // The draft's signature as the composer shows it, and its switch.
  void refresh_signature_view();
  // Asks whether the draft's account can return delivery reports; the
  // answer sets `dsn_available` while the draft keeps that identity.
  void load_dsn_offer();
  void show_notice(ui::ComposerNoticeKind kind, const std::string& text, int duration_ms, bool cancellable = false,
                   int count = 0);
  void hide_transient_notice();
  // The end of the notice shown under `generation`.
  void composer_notice_expiry(std::uint64_t generation);
  std::uint8_t lang() const;

  template <class Work, class Apply>
  void run_core(Work work, Apply apply);

  ui::Composer& composer_;
  ComposerEnvironment env_;
  WindowState window_;
  std::array<std::vector<Suggestion>, 3> suggestions_;
  std::uint64_t save_generation_ = 0;
  std::uint64_t size_generation_ = 0;
  bool send_requested_ = false;
  bool size_restored_ = false;
  // Files are being dragged over the window (the drag has not left, been
  // cancelled or dropped).
  bool drop_hovering_ = false;
  NewsletterComposeState lists_;
  ui::RowModelBase* domain_rows_ = nullptr;
  SentHook sent_hook_;
  OpenListHook open_list_hook_;
  SendOverride send_override_;
  // The reply in place redraws its recipients line from the draft's To
  // list and its quick replies; set while that layer exists.
  std::function<void()> inline_view_changed_;
  SendReadiness send_readiness_;
  // Results posted after this object is gone find the flag cleared.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelv::app::composer
