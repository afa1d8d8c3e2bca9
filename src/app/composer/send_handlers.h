// The send of the open draft: its checks, the encryption plan of a reply
// to encrypted mail (the recipients' key lookup, the question before
// anything leaves in clear), the delayed send with its countdown and undo,
// the outcome and its notices, a failed message given back, the hooks the
// other kinds of message use to take the send over, and a newsletter
// started for a mailing list. It owns the pending send, the key lookup and
// their generations, and the send hooks. It calls the draft piece (the
// view read and cleared, the save, the autosave) and the recipients (the
// reply notice, the chosen mailing list).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/composer/composer_state.h"
#include "app/ui/records.h"

namespace kelv::app::composer {

class DraftHandlers;
class RecipientHandlers;

class SendHandlers {
 public:
  SendHandlers(ComposerState& state, DraftHandlers& draft, RecipientHandlers& recipients)
      : s_(state), draft_(draft), recipients_(recipients) {}
  SendHandlers(const SendHandlers&) = delete;
  SendHandlers& operator=(const SendHandlers&) = delete;

  // The send's callbacks of the global: Send, its confirmations, undo.
  void install_callbacks();

  // Told after each message that went: its account, and whether one of
  // its recipients is one of the user's own addresses (new mail to show).
  using SentHook = std::function<void(const std::string& account_id, bool to_own_address)>;
  void set_sent_hook(SentHook hook) { sent_hook_ = std::move(hook); }
  // Another kind of message written in this panel (an invitation) takes
  // the send over, before the message's own checks, when the hook answers
  // true; it is handed the recipients of the To field, its guests, and
  // checks them itself. It calls close_sent() once its message went, which
  // tells the sent hook (the folder counts of the account) as an ordinary
  // send does.
  using SendOverride = std::function<bool(const ComposeDraft& draft, const std::vector<std::string>& recipients)>;
  void set_send_override(SendOverride hook) { send_override_ = std::move(hook); }
  // While the invitation form is shown, its own checks decide whether Send
  // is offered, given the recipients of the To field; update_compose_flags()
  // asks again once the form changed or was opened or closed.
  using SendReadiness = std::function<bool(const std::vector<std::string>& recipients)>;
  void set_send_readiness(SendReadiness hook) { send_readiness_ = std::move(hook); }
  void close_sent();
  // A notice of the send line (kind, text and count as the send-status
  // texts read them), hidden after `duration_ms` (never when 0).
  void show_send_notice(ui::ComposerNoticeKind kind, const std::string& text, int duration_ms, int count = 0) {
    s_.show_notice(kind, text, duration_ms, false, count);
  }
  bool send_pending() const { return pending_send_.has_value(); }
  // The send of a message from `account_id` still waiting out its delay is
  // called off (its countdown ends, nothing goes out); its draft, as it was
  // queued, is handed back. None when no send of that account waits.
  std::optional<ComposeDraft> call_off_send_of(const std::string& account_id);

  // A send waiting on its key check or its confirmation is over: the
  // check's late answer sends nothing.
  void abandon_send_request() { send_requested_ = false; }
  // The recipients' key lookup is for another draft or another sender.
  void forget_key_lookup() { key_lookup_.reset(); }
  // Whether Send is offered.
  void update_compose_flags();
  // The reply notice, the encryption plan of the recipients (looking their
  // keys up once the typing pauses) and whether Send is offered.
  void refresh_composer_view();

 private:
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
  void send_newsletter_checked();
  void send_newsletter();

  ComposerState& s_;
  DraftHandlers& draft_;
  RecipientHandlers& recipients_;
  std::optional<KeyLookup> key_lookup_;
  std::optional<SendRequest> pending_send_;
  std::uint64_t key_lookup_generation_ = 0;
  std::uint64_t send_generation_ = 0;
  bool send_requested_ = false;
  SentHook sent_hook_;
  SendOverride send_override_;
  SendReadiness send_readiness_;
};

}  // namespace kelv::app::composer
