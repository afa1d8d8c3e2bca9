// What the user does to a shown message: reply and forward (a card not
// loaded yet read for the composer alone), its read mark and star flipped
// at once and then on the server (a refusal put back and said), archive,
// trash and deletion for good once agreed, the top bar's and the expired
// offer's actions, header links, and the marks set from outside the
// reader. It owns no state of its own. It calls the rows (publishing), the
// loading (closing the message taken away, the delayed read mark) and the
// body painting (the folds of the entries left).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/reader/reader_context.h"

namespace kelv::app::reader {

class ReaderRows;
class MessageLoading;
class BodyPainting;

// The notice kinds of the toast after the reader took a message away:
// `how` is "archive", "delete-copy" (to the trash) or "destroy" (deleted
// for good). The kind on success is 0 where none is shown.
struct RemovalNotices {
  std::uint8_t done = 0;
  std::uint8_t failed = 0;
};
RemovalNotices removal_notices(const std::string& how);

class MessageActions {
 public:
  MessageActions(ReaderContext& context, ReaderRows& rows, MessageLoading& loading, BodyPainting& body)
      : c_(context), rows_(rows), loading_(loading), body_(body) {}
  MessageActions(const MessageActions&) = delete;
  MessageActions& operator=(const MessageActions&) = delete;

  // The actions' callbacks of the global: a card's menu, the top bar, the
  // expired offer, a header link.
  void install_callbacks();

  void show_star(const std::string& account_id, const std::string& folder, std::uint32_t uid, bool flagged);
  void show_seen(const std::string& account_id, const std::string& folder, std::uint32_t uid, bool seen);

 private:
  enum class Mark : std::uint8_t { Seen, Flagged };
  void message_action(std::size_t index, const std::string& action);
  // "reply" or "forward" of a card whose message is not loaded: the
  // message is read for the composer, which opens with it while the same
  // content is shown; a failed read is the toast of kind 15. Nothing of it
  // is kept in the card.
  void reply_load_task(std::string account_id, std::string folder, std::uint32_t uid, std::uint64_t view_token);
  void forward_load_task(std::string account_id, std::string folder, std::uint32_t uid, std::uint64_t view_token);
  void compose_load_task(std::string mode, std::string account_id, std::string folder, std::uint32_t uid,
                         std::uint64_t view_token);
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
  // Says on the card why a change of the message (read, star, archive,
  // trash) was refused.
  void set_change_alert(ReaderEntry& e, const core::CoreError& failure) const;

  ReaderContext& c_;
  ReaderRows& rows_;
  MessageLoading& loading_;
  BodyPainting& body_;
};

}  // namespace kelv::app::reader
