// The reader's handlers for what comes back for a message: loading the
// receipts, delivery reports and reactions of the messages shown, adding
// them to each message's row, answering a received read-receipt request,
// acknowledging a delivery failure, and reacting with an emoji.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "app/composer/compose_draft.h"
#include "app/receipts/receipt_store.h"
#include "app/reader/reader_handlers.h"
#include "app/texts/status_texts.h"
#include "base/error.h"
#include "core/storage/features/reaction_views.h"
#include "core/storage/features/receipts.h"
#include "shim/app_handle.h"

namespace kelv::app::ui {
class Reader;
}

namespace kelv::app::receipts {

// What a load of an account's receipts brings back.
struct LoadedReceipts {
  std::vector<core::storage::ReceiptSummary> summaries;
  std::vector<core::storage::ReactionEntry> reactions;
};

// The core work behind the handlers; the application passes the real
// commands, each run on the background runtime.
struct ReceiptCore {
  shim::AppHandle handle;
};

struct ReceiptEnvironment {
  ReceiptCore core;
  std::function<int()> language;
  // A short notice at the bottom of the window: its kind, which the window
  // words in its language, and the detail the sentence carries.
  std::function<void(texts::NoticeKind kind, const std::string& detail)> toast;
  // With a draft open, brings the composer forward and answers true.
  std::function<bool()> composer_open;
  // Opens the composer on a draft, the keyboard in its To field.
  std::function<void(composer::ComposeDraft draft)> open_draft;
  // Where the files a resend carries are copied (the system's temporary
  // directory unless set).
  std::filesystem::path temp_root;
};

// The recipients whose delivery failed ("failed" exactly), in the order
// of the reports; none without a record.
std::vector<std::string> failed_recipients(const core::storage::ReceiptSummary* record);

// The message sent again: a new draft from the same account, to the
// recipients it missed, with its subject and text, for the user to mend
// the address before sending.
composer::ComposeDraft resend_draft(const core::records::MailDetail& message, const std::string& account_id,
                                    const std::string& from_address, const std::vector<std::string>& recipients);

// The files the reader lists for the message, as a resend's attachments:
// each written to a private copy under `temp_root` (a directory of its own,
// mode 0700, the file 0600). The first failure's text (in `language`) when
// the message kept no content for one, or one cannot be decoded or written.
std::expected<std::vector<composer::DraftAttachment>, std::string> resend_attachments(
    const core::records::MailDetail& message, const std::filesystem::path& temp_root, int language);

// The name of each sender of the shown messages, keyed by the address of
// its list row (sender_name_key): every entry counts, loaded or not, so
// that a receipt from someone whose message is still folded names them.
// A row whose name is blank adds nothing; the first name of an address
// stays.
std::map<std::string, std::string> conversation_sender_names(const std::vector<reader::ReaderEntry>& entries);

class ReceiptHandlers {
 public:
  ReceiptHandlers(ui::Reader& global, reader::ReaderHandlers& reader, ReceiptEnvironment env);
  ~ReceiptHandlers();
  ReceiptHandlers(const ReceiptHandlers&) = delete;
  ReceiptHandlers& operator=(const ReceiptHandlers&) = delete;

  void install();
  const ReceiptCacheState& store() const { return store_; }

  // The entry points of the reader's callbacks.
  void request_receipts_load();
  // The core stored new receipts or reports for an account: the shown
  // messages' are read again when they belong to it.
  void reload_receipts_for_account(const std::string& account_id);
  void answer_receipt_request(std::size_t index, bool send);
  void acknowledge(std::size_t index);
  void toggle_details(std::size_t index);
  void send_reaction_from_reader(std::size_t index, const std::string& emoji);
  void resend_to_failed_recipients(std::size_t index);

 private:
  void decorate(std::size_t index, const reader::ReaderEntry& entry, ui::ReaderEntry& row) const;
  std::string entry_message_id(const reader::ReaderEntry& entry) const;
  std::string own_address() const;
  using EntryKey = std::pair<std::string, std::uint32_t>;
  // The answer to a read-receipt request of the message `key` went out; or
  // it failed: a failed send shows as failed, a failed refusal offers the
  // request again.
  void complete_receipt_sent(const EntryKey& key);
  void complete_receipt_failed(const EntryKey& key, bool send);
  void refresh_rows_of(const EntryKey& key);

  ui::Reader& global_;
  reader::ReaderHandlers& reader_;
  ReceiptEnvironment env_;
  ReceiptCacheState store_;
  // Per shown message (folder, UID) of the reader's current content.
  std::uint64_t generation_ = 0;
  std::map<EntryKey, ui::ReceiptState> sending_;
  std::map<EntryKey, bool> reacting_;
  // A resend is being read from the server: one at a time.
  bool resend_loading_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelv::app::receipts
