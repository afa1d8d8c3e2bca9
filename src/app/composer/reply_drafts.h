// Drafts made from a message: a reply (to the sender, to all, to the
// mailing list), a forward, a reply to one item of a digest, and the
// message they start from, fetched first while the reader still loads it.
// It owns no state of its own; it reads the shared state's environment and
// hands each draft it builds to the draft piece, which opens it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/composer/composer_state.h"
#include "app/composer/reply_text.h"

namespace kelv::app::composer {

class DraftHandlers;

class ReplyDrafts {
 public:
  ReplyDrafts(ComposerState& state, DraftHandlers& draft) : s_(state), draft_(draft) {}
  ReplyDrafts(const ReplyDrafts&) = delete;
  ReplyDrafts& operator=(const ReplyDrafts&) = delete;

  // The reply and forward buttons of the global.
  void install_callbacks();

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
  // Whom a reply goes to, worked out from the message alone: off the
  // window's thread for a message to a hundred thousand.
  struct ReplyAddressing {
    std::vector<std::string> to_sender;
    std::vector<std::string> to_all;
    std::optional<ReplyNotice> notice;
  };
  static ReplyAddressing reply_addressing(const ShownMessage& shown, bool reply_all);
  // `addressing` when worked out already, else worked out here.
  ComposeDraft build_reply_compose_state(const ShownMessage& shown, bool reply_all, std::size_t& cursor,
                                         std::optional<ReplyAddressing> addressing = std::nullopt) const;
  // Runs `then` with the message the reader shows. While the open
  // message's body is still loading it is fetched first, and `then` runs
  // when it arrives (a failure is shown as a notice); with no message open,
  // or no account selected to write from, it only logs.
  void compose_from_open_message(std::function<void(const ShownMessage&)> then);

 private:
  void start_reply(bool reply_all);
  void start_forward();
  void open_reply_to_list_of_shown();
  ForwardLabels forward_labels() const;
  std::string sender_fallback_label() const;

  ComposerState& s_;
  DraftHandlers& draft_;
};

}  // namespace kelv::app::composer
