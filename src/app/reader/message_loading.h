// The message shown and its conversation: opening a message chosen in the
// list, loading its body and the bodies of the cards that unfold, its
// conversation from the cache, the read mark the preference asks for, the
// texts of folded cards without a preview, a failed load said and retried,
// and closing it. It owns the read marker, the open generation and the
// hooks told when a message opens, loads or closes. It calls the rows
// (publishing), the body painting (a loaded body painted) and the
// decryption (an S/MIME message opened, its signature block read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/reader/read_marking.h"
#include "app/reader/reader_context.h"

namespace kelv::app::reader {

class ReaderRows;
class BodyPainting;
class DecryptionHandlers;

class MessageLoading {
 public:
  MessageLoading(ReaderContext& context, ReaderRows& rows, BodyPainting& body, DecryptionHandlers& security)
      : c_(context), rows_(rows), body_(body), security_(security) {}
  ~MessageLoading() { marker_.cancel(); }
  MessageLoading(const MessageLoading&) = delete;
  MessageLoading& operator=(const MessageLoading&) = delete;

  // The loads' callbacks of the global: an automatic reply unfolded, a
  // retry.
  void install_callbacks();

  void add_opened_hook(std::function<void()> hook) { opened_hooks_.push_back(std::move(hook)); }
  using LoadedHook = std::function<void(std::size_t index)>;
  int add_loaded_hook(LoadedHook hook) {
    const int key = c_.next_hook_key();
    loaded_hooks_.emplace_back(key, std::move(hook));
    return key;
  }
  void remove_loaded_hook(int key) {
    std::erase_if(loaded_hooks_, [key](const auto& h) { return h.first == key; });
  }
  void add_closed_hook(std::function<void()> hook) { closed_hooks_.push_back(std::move(hook)); }

  void open(const OpenRequest& request);
  void show_conversation(std::uint64_t generation, const std::vector<core::storage::ConversationMessage>& messages);
  void account_folders_changed(const std::string& account_id, std::vector<std::string> sent_and_drafts,
                               std::string drafts_folder);
  void close();
  void start_pending_loads();
  // The delayed read mark of the opened message is not made (the user set
  // the mark himself).
  void cancel_read_mark() { marker_.cancel(); }

 private:
  void open_message_task(const BodyLoadTicket& ticket);
  // `shown_text` is the loaded text already converted for the view (a long
  // one), else empty.
  void apply_loaded_message(const BodyLoadTicket& ticket, core::Result<core::records::MailDetail> detail,
                            QString shown_text = {});
  void load_conversation_task(std::uint64_t generation, std::string thread_id);
  void retry(std::size_t index);
  // Marks a message of the shown content read: its card at once, the list
  // told before the server answers, then the server.
  std::function<void()> read_mark(std::uint64_t generation, std::string account_id, std::string folder,
                                  std::uint32_t uid);
  // Folded cards whose list preview is blank look up their message's text
  // in the background; complete_message_text keeps it in the entry.
  void start_text_lookups();
  void show_entries_again();
  void complete_message_text(std::uint64_t generation, std::size_t index, std::optional<std::string> text);
  // The notice line under the subject: the opened message's load error,
  // or none.
  void set_open_notice(const std::optional<std::string>& load_error);
  void tell_opened();

  ReaderContext& c_;
  ReaderRows& rows_;
  BodyPainting& body_;
  DecryptionHandlers& security_;
  ReadMarker marker_;
  std::uint64_t open_generation_ = 0;
  std::vector<std::function<void()>> opened_hooks_;
  std::vector<std::pair<int, LoadedHook>> loaded_hooks_;
  std::vector<std::function<void()>> closed_hooks_;
};

}  // namespace kelv::app::reader
