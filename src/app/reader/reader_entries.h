// The reader's message cards as the user-interface thread keeps them: one
// entry per message of the shown message or conversation, which of them are
// expanded, how the conversation is folded, how late results of background
// tasks find their entry, and the debounce of body-view size changes.
//
// Every task started for an entry carries the view token of the opening it
// belongs to; its result is applied only while that token is unchanged, so a body
// that arrives after another row was opened is dropped.
#pragma once

#include <QImage>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/remote_state.h"
#include "app/ui/enums.h"
#include "core/records/message.h"
#include "core/storage/cache/conversation_queries.h"
#include "mailview/render/requests.h"
#include "shim/channel.h"
#include "shim/clock.h"

namespace kelv::app::reader {

// The channel to one entry's render thread; the thread ends with the last
// copy.
using RenderView = std::shared_ptr<shim::Sender<mailview::render::MailViewRequest>>;

// Where a message is stored (the listed folder first) and one message of a
// loaded conversation, in conversation order.
using MessageLocation = core::storage::MessageLocation;
using ConversationMessage = core::storage::ConversationMessage;

enum class Expansion : std::uint8_t { None, Collapsed, Expanded };

struct PendingResize {
  float width = 0;
  float scale = 0;
  shim::Clock::Instant since{};
};

struct ReaderEntry {
  core::records::MailListItem summary;
  std::vector<MessageLocation> locations;  // the listed one first
  std::optional<core::records::MailDetail> detail;
  std::uint64_t entry_id = 0;
  std::string folder;
  std::uint32_t uid = 0;
  bool is_primary = false;
  bool expanded = false;
  Expansion expanded_override = Expansion::None;
  bool collapsed_auto_reply = false;
  // The user unfolded the automatic reply's text under its line.
  bool auto_reply_open = false;
  // The header's details panel is open.
  bool details_open = false;
  bool from_me = false;
  ui::MessageLoadState load_state = ui::MessageLoadState::NotRequested;

  // Rendering of the body.
  RenderView render_worker;
  std::uint64_t request_number = 0;
  bool render_requested = false;
  float view_width = 0;
  float sent_width = 0;
  float sent_scale = 0;
  std::optional<PendingResize> pending;
  float view_offset = 0;
  float view_height = 1500;
  QImage page;
  float page_height = 0;
  float page_width = 0;
  // The painted page's own width: more than the view's when the message is
  // wider, and then scrolled across.
  float content_width = 0;
  // The painted band of the page: its top and height in logical pixels,
  // and a count that gives each new band its own image address.
  float band_top = 0;
  float band_height = 0;
  std::uint64_t render_counter = 0;
  std::string notice_text;
  // Decryption: 0 not tried, 1 running, 2 decrypted, 3 failed.
  std::uint8_t decrypt_state = 0;
  bool decrypted_unprotected = false;
  // Why the last operation on the message failed, said under its action
  // row: a decryption, or a change the server refused (read, star, archive,
  // trash). A new decryption clears it, a new change clears its own.
  std::string alert_text;
  bool alert_from_change = false;
  // The last decryption failed for want of the user's own certificate (none
  // imported, or not the one the message is encrypted for): importing one
  // is offered.
  bool certificate_import_offered = false;
  // Plain text without quotes is shown as text rather than painted.
  bool shown_as_text = false;
  // The page took too long to lay out and was given up: the message is
  // shown as text, under `text_notice`, until another message replaces it.
  bool page_given_up = false;
  std::string text_notice;
  // The pointer's shape its render thread last reported (1 hand, 2 beam).
  int body_cursor = 0;
  std::string plain_text;
  // The message's text as a reply quotes it, taken once, when the loaded
  // message is first painted; a new detail (the decrypted one) empties it.
  std::string quote_text;
  // The shown text as the view takes it (converted once per text: rows
  // built again share it), and whether it is set in a fixed-width font.
  QString text_whole;
  // The loaded message's text in the same form, converted as it was loaded
  // (a long text only; null otherwise or once the text changed).
  QString loaded_text;
  bool text_fixed_width = false;

  // Folds of the painted page: whether it has quoted text or a signature
  // to fold (as its render thread found), and whether each is unfolded.
  // They outlive a new render of the same message (dark switch, decryption).
  bool has_quotes = false;
  bool has_signature = false;
  bool quotes_shown = false;
  bool signature_shown = false;
  // The user chose the signature's fold himself: the conversation no
  // longer decides it (collect_repeat_flag_changes passes it by).
  bool signature_fold_chosen = false;
  // The sender's signature block as text, read from the loaded message on
  // the signature thread; none until it came or when the message has none.
  // Each read is numbered: only the result of the last one is kept (the
  // encrypted message's, read first, must not replace the decrypted one's).
  std::optional<std::string> signature_block;
  std::uint64_t signature_request = 0;
  // The folds the render thread last heard of (with a render or a fold
  // request); a choice that differs from them is still to be sent.
  bool sent_quotes_shown = false;
  bool sent_signature_shown = false;
  // The page being painted was built with its signature in a fold (a card
  // of a conversation) rather than left in the text (a message alone).
  bool sent_signature_folds = false;
  // The message's text, looked up for a folded card whose list preview is
  // blank (none when blank or when the message could not be read); the
  // card shows it in place of the preview.
  std::optional<std::string> message_text;
  // The lookup: 0 not asked, 1 running, 2 answered.
  std::uint8_t message_text_state = 0;

  // Dark adaptation of the HTML body.
  bool dark_adaptable = false;
  bool dark_applied = false;
  bool show_original = false;

  // Remote content of the page (images and trackers on outside servers).
  common::RemoteState remote;

  bool shown_expanded() const;
};

// One line of the conversation view: an entry, or a fold hiding several.
struct DisplayItem {
  std::optional<std::size_t> entry;
  std::vector<std::size_t> folded;
  bool operator==(const DisplayItem&) const = default;
};

// The lines of the conversation view, in conversation order. With fewer
// than two entries, or with every message asked for, each entry has its
// own line. Otherwise a run of more than five folded entries before a shown
// one becomes one fold, except its last two (and, before the first shown
// entry, its first, the oldest message); folded entries after the last
// shown one are never grouped.
std::vector<DisplayItem> reader_row_slots(const std::vector<ReaderEntry>& entries, bool show_all);

// The folders that hold a copy of the message, in the order of its
// locations; the header details name them when there is more than one.
std::vector<std::string> copy_folder_names(const std::vector<MessageLocation>& locations);

// What a body-load task needs, copied out of the entry.
struct BodyLoadTicket {
  std::string account_id;
  std::string folder;
  std::uint32_t uid = 0;
  std::uint64_t view_token = 0;
};

struct LoadedMark {
  bool is_primary = false;
  bool unseen = false;
  std::string account_id;
};

// A signature fold the conversation decides anew: the entry at `index`
// folds its signature (`repeated`, the same signature comes again in a
// later shown message) or shows it (the latest of its kind).
struct RepeatFlagChange {
  std::size_t index = 0;
  bool repeated = false;
  bool operator==(const RepeatFlagChange&) const = default;
};

struct SettledResize {
  RenderView view;
  float width = 0;
  float scale = 0;
};

// Settings of a render start, taken in one step so that the sizes sent and
// the sizes remembered agree.
struct RenderStart {
  RenderView view;
  std::uint64_t request_id = 0;
  float width = 0;
  float scale = 0;
  float view_offset = 0;
  float view_height = 0;
};

// A conversation's messages cut in two, each list in the conversation's
// order: those the reader shows, and the drafts-only ones, the replies being
// written that live nowhere but in a drafts folder, kept apart for the reply
// box to offer.
struct ConversationSplit {
  std::vector<ConversationMessage> shown;
  std::vector<ConversationMessage> drafts_only;
};
// The opened message (at `folder` and `uid`, by its own place or one of its
// locations) is always shown; another goes apart when every place it lives
// in (its locations, else its own folder) is one of `drafts_folders`
// (compared byte for byte). Without a drafts folder name every message is
// shown.
ConversationSplit split_conversation_drafts(std::vector<ConversationMessage> messages, std::string_view folder,
                                            std::uint32_t uid, const std::vector<std::string>& drafts_folders);

class ReaderRenderState {
 public:
  // Lifecycle.
  void reset_reader_entries();
  void open_row_in_reader(std::uint64_t view_token, std::string account_id, std::vector<std::string> own_addresses,
                          const core::records::MailListItem& item);
  void compute_entry_expansion(const std::vector<std::string>& sent_and_drafts_folders);
  // The conversation's messages become the entries, the opened one kept in
  // place. A message that lives only in the account's drafts folders is a
  // reply being written, not a message of the conversation: it gets no
  // card (the reply box offers it to resume). False, with the entries
  // unchanged, for another opening's result, a conversation of a single
  // message, or one that does not hold the opened message.
  bool open_conversation_in_reader(std::uint64_t view_token, const std::vector<ConversationMessage>& messages,
                                        const std::vector<std::string>& drafts_folders = {});
  void refresh_display_list();
  // A message that left the conversation (moved away or deleted).
  void remove(std::size_t index);
  void set_show_whole_conversation(bool on) { show_whole_conversation_ = on; }

  // Body loading.
  std::optional<BodyLoadTicket> begin_entry_body_load(std::size_t index);
  // Expanded entries whose body was never asked for, each marked requested.
  std::vector<BodyLoadTicket> begin_pending_body_loads();
  std::optional<std::size_t> find_entry_for_result(std::uint64_t view_token, std::string_view folder,
                                                   std::uint32_t uid) const;
  LoadedMark mark_entry_loaded(std::size_t index);
  // The loaded message's sender: shown by its name, or by its address when
  // the name is missing or only white space.
  void set_entry_sender(std::size_t index, const std::optional<std::string>& name, std::string address);
  void store_entry_detail(std::size_t index, core::records::MailDetail detail);

  // Repeated signatures of a conversation. The shown-expanded entries whose
  // signature block is known are walked from the last to the first; a
  // block (compared by text_words_normalised, a blank one counting as none)
  // met again in an earlier entry is a repetition there, to be folded,
  // while its latest occurrence, and a block met once, stay shown. Gives
  // the entries whose fold changes, leaving out those whose fold the user
  // chose; set_repeat_flag stores one, and returns the render thread that
  // paints the entry's page, if any, to be told of the new fold.
  std::vector<RepeatFlagChange> collect_repeat_flag_changes() const;
  std::optional<RenderView> set_repeat_flag(std::size_t index, bool repeated);

  // Render sizing.
  std::vector<SettledResize> collect_settled_view_widths(float scale, shim::Clock::Instant now);
  void attach_render_view(std::size_t index, RenderView view);
  // The page was unloaded: no render counts as started and no picture is
  // kept; the thread itself stays for the next showing.
  void reset_render_state(std::size_t index);
  std::optional<RenderView> set_view_region(std::size_t index, float offset, float height);
  // The request id comes from the process-wide counter.
  RenderStart begin_render(std::size_t index, std::uint64_t request_id, float scale);
  std::optional<std::size_t> find_by_entry_id(std::uint64_t entry_id) const;
  // Only the result of an entry's latest request counts.
  bool is_current_request(std::size_t index, std::uint64_t request_id) const;
  void clear_rendered_page(std::size_t index);
  void set_entry_status_text(std::size_t index, std::string text);
  void store_rendered_page(std::size_t index, float page_height, float page_width, QImage image);

  std::uint64_t view_token() const { return view_token_; }
  const std::string& account_id() const { return account_id_; }
  const std::vector<ReaderEntry>& entries() const { return entries_; }
  // The addresses of the user's accounts, in lower case, as given when the
  // row was opened.
  const std::vector<std::string>& own_addresses() const { return own_addresses_; }
  // The message the reader was opened on (one per opening), or null before
  // any opening.
  const ReaderEntry* primary() const;
  ReaderEntry& entry(std::size_t index);
  const std::vector<DisplayItem>& display_list() const { return display_; }

 private:
  ReaderEntry make_entry(const core::records::MailListItem& item, std::vector<MessageLocation> locations);

  std::string account_id_;
  std::vector<ReaderEntry> entries_;
  std::vector<DisplayItem> display_;
  std::vector<std::string> own_addresses_;
  std::uint64_t view_token_ = 0;
  std::uint64_t entry_serial_ = 0;
  bool show_whole_conversation_ = false;
};

// The text in lower case, its words (split at any white space) joined by
// single spaces, with none at either end.
std::string text_words_normalised(std::string_view text);

}  // namespace kelv::app::reader
