// The composer on the user-interface thread: the pieces that write the
// `Composer` global, joined over one shared state. The draft piece opens,
// publishes, saves and closes the draft; the replies build drafts from a
// message; the recipients keep the fields, chips, suggestions and the
// mailing-list mode; the attachments keep the files and the drop zone; the
// sending checks, delays, sends and tells. Work that reaches the core runs
// as a task of the core runtime; its result comes back to this thread and
// is applied only while it is still current (generation numbers), and
// never after these handlers are gone. The other features reach the
// composer through this object, which install_composer makes; the entry
// points below hand each call to the piece that owns it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/composer/attachment_handlers.h"
#include "app/composer/composer_state.h"
#include "app/composer/draft_handlers.h"
#include "app/composer/recipient_handlers.h"
#include "app/composer/reply_drafts.h"
#include "app/composer/send_handlers.h"

namespace kelv::app::ui {
class CreateActions;
}  // namespace kelv::app::ui

namespace kelv::app::composer {

class ComposerHandlers {
 public:
  ComposerHandlers(ui::Composer& composer, ComposerEnvironment env);
  ComposerHandlers(const ComposerHandlers&) = delete;
  ComposerHandlers& operator=(const ComposerHandlers&) = delete;

  // Installs every callback of the global (and the new-mail action).
  void install_composer_callbacks(ui::CreateActions* create_actions = nullptr);

  // The pieces, each reached for what it owns (the reply in place works
  // on the draft through them).
  ComposerState& state() { return state_; }
  DraftHandlers& drafts() { return drafts_; }
  ReplyDrafts& replies() { return replies_; }
  RecipientHandlers& recipients() { return recipients_; }
  SendHandlers& sending() { return sending_; }

  // With a draft open, brings the composer forward and answers true.
  bool composer_is_open() { return drafts_.composer_is_open(); }
  void open_new_message() { drafts_.open_new_message(); }
  void default_signature_changed(const std::string& account_id) { drafts_.default_signature_changed(account_id); }
  // An address was removed (it has left the identities already): the draft
  // open or waiting out its send delay that was written from it takes
  // another address, or closes when none is left, saying why
  // (DraftHandlers::sender_removed).
  void sender_removed(const std::string& account_id) {
    drafts_.sender_removed(account_id, sending_.call_off_send_of(account_id));
  }
  // focus_kind 0: the To field; 1: the body at `cursor`.
  void open_composer_with_draft(ComposeDraft draft, int focus_kind, int cursor) {
    drafts_.open_composer_with_draft(std::move(draft), focus_kind, cursor);
  }
  void resume_saved_draft(const Identity& identity, const core::records::ReplyDraft& saved) {
    drafts_.resume_saved_draft(identity, saved);
  }
  void restore_composer_size() { drafts_.restore_composer_size(); }
  void save_open_draft(bool tell = false) { drafts_.save_open_draft(tell); }
  void save_draft_requested() { drafts_.save_draft_requested(); }
  const std::optional<ComposeDraft>& draft() const { return state_.draft; }

  void open_reply(const ShownMessage& shown, bool reply_all) { replies_.open_reply(shown, reply_all); }
  void complete_forward(const ShownMessage& shown) { replies_.complete_forward(shown); }
  void open_digest_reply(const ShownMessage& shown, const std::string& date_text, const std::string& author) {
    replies_.open_digest_reply(shown, date_text, author);
  }
  void complete_reply_list(const ShownMessage& shown) { replies_.complete_reply_list(shown); }
  void complete_compose_load_failed(const core::CoreError& error) { replies_.complete_compose_load_failed(error); }
  ComposeDraft build_forward_draft(const ShownMessage& shown) const { return replies_.build_forward_draft(shown); }

  void set_open_list_hook(RecipientHandlers::OpenListHook hook) { recipients_.set_open_list_hook(std::move(hook)); }
  bool open_list_hook_installed() const { return recipients_.open_list_hook_installed(); }
  void recipient_chip_edited(int field, int index) { recipients_.recipient_chip_edited(field, index); }
  const NewsletterComposeState& newsletter() const { return recipients_.newsletter(); }

  void add_attachment_paths(const std::string& path) { attachments_.add_attachment_paths(path); }

  using SentHook = SendHandlers::SentHook;
  using SendOverride = SendHandlers::SendOverride;
  using SendReadiness = SendHandlers::SendReadiness;
  void set_sent_hook(SentHook hook) { sending_.set_sent_hook(std::move(hook)); }
  void set_send_override(SendOverride hook) { sending_.set_send_override(std::move(hook)); }
  void set_send_readiness(SendReadiness hook) { sending_.set_send_readiness(std::move(hook)); }
  void refresh_can_send() { sending_.update_compose_flags(); }
  void close_sent() { sending_.close_sent(); }
  void show_send_notice(ui::ComposerNoticeKind kind, const std::string& text, int duration_ms, int count = 0) {
    sending_.show_send_notice(kind, text, duration_ms, count);
  }
  bool send_pending() const { return sending_.send_pending(); }
  // Moves the focus, once the panel's fields exist, to the title of an
  // invitation's event form (the subject's place in that form).
  void focus_event_title() { state_.request_focus(ui::FocusTarget::Subject, 0); }

 private:
  // The shared state first: the pieces are made over it, and it goes last.
  ComposerState state_;
  DraftHandlers drafts_;
  ReplyDrafts replies_;
  RecipientHandlers recipients_;
  AttachmentHandlers attachments_;
  SendHandlers sending_;
};

}  // namespace kelv::app::composer
