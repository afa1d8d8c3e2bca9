/*
 * Keeps the reader's message cards for one opening: builds them from list items, decides which are
 * expanded or folded, and matches results from background work back to their card. An opening
 * starts with one primary entry; a loaded conversation may then replace the list around it, after
 * which expansion is computed, the display lines are rebuilt and body-load tickets are handed out.
 * The view token ties tickets and conversation results to the current opening, while a request
 * number does the same for an entry's renders. Display lines hold indices into the entry list, so
 * code here that changes the list's contents empties them until the next refresh.
 */
#include "app/reader/reader_entries.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "app/helpers/trim.h"
#include "base/text/encoding.h"
#include "base/text/unicode.h"
#include "shim/fatal.h"

namespace kelv::app::reader {

namespace {

// Compared with a strict "greater than", so six entries is the shortest run that folds: four
// hidden, two kept.
constexpr std::size_t kFoldLongerThan = 5;
constexpr std::size_t kKeptBeforeShown = 2;
// Resizes to a width under this are ignored, whereas a first render is widened to the larger
// minimum below, since it has to produce some page.
constexpr float kSmallestResize = 50.0F;
constexpr float kSmallestFirstRender = 100.0F;
constexpr auto kSettleAfter = std::chrono::milliseconds(100);

// An item without a kind counts as an ordinary message.
bool is_auto_reply(const core::records::MailListItem& item) { return item.kind && *item.kind == "autoreply"; }

MessageLocation location_of(const core::records::MailListItem& item) { return {item.folder, item.labels, item.uid}; }

void check_index(std::size_t index, std::size_t size) {
  if (index >= size) shim::fatal("index hors limites : entrée du lecteur");
}

}  // namespace

// The primary entry can't be folded, even by an override. For the others the override beats the
// computed `expanded`, and because compute_entry_expansion writes only `expanded`, a recomputation
// leaves the override in force.
bool ReaderEntry::shown_expanded() const {
  if (is_primary) return true;
  if (expanded_override != Expansion::None) return expanded_override == Expansion::Expanded;
  return expanded;
}

std::vector<std::string> copy_folder_names(const std::vector<MessageLocation>& locations) {
  std::vector<std::string> out;
  out.reserve(locations.size());
  for (const auto& l : locations) out.push_back(l.folder);
  return out;
}

ReaderEntry ReaderRenderState::make_entry(const core::records::MailListItem& item, std::vector<MessageLocation> locations) {
  ReaderEntry e;
  e.summary = item;
  e.locations = std::move(locations);
  // The serial is not reset between openings, so an id kept from an earlier opening does not match
  // a new entry in find_by_entry_id.
  e.entry_id = ++entry_serial_;
  e.folder = item.folder;
  e.uid = item.uid;
  return e;
}

void ReaderRenderState::reset_reader_entries() {
  // Changing the token makes tickets already handed out stale: find_entry_for_result then gives
  // nothing for them.
  ++view_token_;
  entries_.clear();
  display_.clear();
}

// Takes the caller's token as the current one and leaves a single primary entry, with no display
// lines until refresh_display_list runs. The entry's body is not requested here;
// begin_pending_body_loads picks it up because it is expanded and NotRequested.
void ReaderRenderState::open_row_in_reader(std::uint64_t view_token, std::string account_id,
                                       std::vector<std::string> own_addresses,
                                       const core::records::MailListItem& item) {
  view_token_ = view_token;
  account_id_ = std::move(account_id);
  own_addresses_ = std::move(own_addresses);
  show_whole_conversation_ = false;
  entries_.clear();
  display_.clear();
  auto e = make_entry(item, {location_of(item)});
  e.is_primary = true;
  e.expanded = true;
  entries_.push_back(std::move(e));
}

// Null also when the primary entry has been removed. The pointer refers into the entry vector, so
// it must not be kept across a call that changes the list.
const ReaderEntry* ReaderRenderState::primary() const {
  const auto it = std::ranges::find_if(entries_, [](const ReaderEntry& e) { return e.is_primary; });
  return it == entries_.end() ? nullptr : &*it;
}

// Needs the final entry list, so it belongs after open_conversation_in_reader, whose new entries
// start unexpanded. With a read message, an unread one, a read one and an automatic reply, in that
// order and none primary, the latest is index 2, and indices 1 and 2 are expanded.
void ReaderRenderState::compute_entry_expansion(const std::vector<std::string>& sent_and_drafts_folders) {
  // The latest message is the last one that is not a one-line automatic
  // reply; the opened message is never one of those, whatever its kind, so
  // an opened automatic reply is itself the latest and an earlier answer
  // the user has read stays folded.
  std::optional<std::size_t> last_relevant;
  for (std::size_t i = entries_.size(); i-- > 0;) {
    if (!is_auto_reply(entries_[i].summary) || entries_[i].is_primary) {
      last_relevant = i;
      break;
    }
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    auto& e = entries_[i];
    e.collapsed_auto_reply = is_auto_reply(e.summary) && !e.is_primary;
    // own_addresses_ is held in lower case, so the sender is trimmed and lowered before the exact
    // comparison. A missing sender becomes an empty string, which is not counted as the user's.
    const auto address =
        base::text::lower_full(helpers::trim_whitespace(e.summary.fromAddr.value_or(std::string{})));
    bool mine = !address.empty() && std::ranges::find(own_addresses_, address) != own_addresses_.end();
    // When folder names are known, the address alone is not enough: a copy must also lie in one of
    // those folders. With no names given, the address decides.
    if (mine && !sent_and_drafts_folders.empty()) {
      mine = std::ranges::any_of(e.locations, [&](const MessageLocation& l) {
        return std::ranges::find(sent_and_drafts_folders, l.folder) != sent_and_drafts_folders.end();
      });
    }
    e.from_me = mine;
    e.expanded = !e.collapsed_auto_reply && (last_relevant == i || e.is_primary || !e.summary.seen);
  }
}

namespace {

bool holds_place(const ConversationMessage& m, std::string_view folder, std::uint32_t uid) {
  if (m.item.folder == folder && m.item.uid == uid) return true;
  return std::ranges::any_of(m.locations, [&](const MessageLocation& l) { return l.folder == folder && l.uid == uid; });
}

}  // namespace

ConversationSplit split_conversation_drafts(std::vector<ConversationMessage> messages, std::string_view folder,
                                            std::uint32_t uid, const std::vector<std::string>& drafts_folders) {
  auto is_drafts = [&](const std::string& name) { return std::ranges::find(drafts_folders, name) != drafts_folders.end(); };
  auto only_in_drafts = [&](const ConversationMessage& m) {
    if (drafts_folders.empty()) return false;
    // all_of is true for an empty list, so a message without locations would pass as a draft
    // wherever it lives; its own folder is tested instead.
    if (m.locations.empty()) return is_drafts(m.item.folder);
    return std::ranges::all_of(m.locations, [&](const MessageLocation& l) { return is_drafts(l.folder); });
  };
  ConversationSplit split;
  for (auto& m : messages) {
    // The opened message is tested first, so it stays shown even when it lives only in drafts. One
    // pass keeps both lists in conversation order.
    if (!holds_place(m, folder, uid) && only_in_drafts(m)) split.drafts_only.push_back(std::move(m));
    else split.shown.push_back(std::move(m));
  }
  return split;
}

// The opened entry is moved into the new list rather than rebuilt, so its id, load state, detail
// and render thread survive. Its `folder` and `uid` also stay as they were at opening, even if the
// summary now names another copy, so a body load already under way still finds it.
bool ReaderRenderState::open_conversation_in_reader(std::uint64_t view_token,
                                                     const std::vector<ConversationMessage>& messages,
                                                     const std::vector<std::string>& drafts_folders) {
  if (view_token != view_token_) return false;
  auto primary = std::ranges::find_if(entries_, [](const ReaderEntry& e) { return e.is_primary; });
  if (primary == entries_.end()) return false;
  const auto folder = primary->folder;
  const auto uid = primary->uid;
  auto matches = [&](const ConversationMessage& m) { return holds_place(m, folder, uid); };
  // A conversation of one message, or one that does not hold the opened
  // message (the cache has not caught up with it), leaves the reader as it
  // is: the card the user asked for stays alone.
  if (messages.size() < 2 || std::ranges::none_of(messages, matches)) return false;
  // The drafts-only messages get no card: the reply box offers them
  // (remote_drafts cuts the conversation the same way).
  const auto split = split_conversation_drafts(messages, folder, uid, drafts_folders);
  std::vector<ReaderEntry> rebuilt;
  rebuilt.reserve(split.shown.size());
  bool reused = false;
  for (const auto& m : split.shown) {
    // The entry can be moved out only once; a second message matching the same place gets an
    // ordinary, non-primary entry.
    if (!reused && matches(m)) {
      reused = true;
      // The cache may not have caught up with a mark made in the reader.
      const bool seen = primary->summary.seen;
      const bool flagged = primary->summary.flagged;
      primary->summary = m.item;
      primary->summary.seen = seen || m.item.seen;
      primary->summary.flagged = flagged;
      primary->locations = m.locations.empty() ? std::vector{location_of(m.item)} : m.locations;
      rebuilt.push_back(std::move(*primary));
      continue;
    }
    rebuilt.push_back(make_entry(m.item, m.locations.empty() ? std::vector{location_of(m.item)} : m.locations));
  }
  entries_ = std::move(rebuilt);
  display_.clear();
  return true;
}

// Later entries shift down by one, so indices held by callers are out of date afterwards; entry
// ids still hold.
void ReaderRenderState::remove(std::size_t index) {
  check_index(index, entries_.size());
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  display_.clear();
}

// Ten entries with only index 9 expanded give a run of 0 to 8. Index 0 gets its own line, eight
// remain, the cut is 8 - 2 = 6, so 1 to 6 go into one fold, followed by lines for 7, 8 and 9.
std::vector<DisplayItem> reader_row_slots(const std::vector<ReaderEntry>& entries, bool show_all) {
  std::vector<DisplayItem> slots;
  if (entries.size() < 2 || show_all) {
    for (std::size_t i = 0; i < entries.size(); ++i) slots.push_back({i, {}});
    return slots;
  }
  std::vector<std::size_t> run;
  bool shown_before = false;
  auto flush = [&] {
    std::span<const std::size_t> rest(run);
    // Taking the oldest message out comes before the length test, so six folded entries ahead of
    // the first shown one leave five and are not grouped.
    if (!shown_before && !rest.empty()) {
      slots.push_back({rest.front(), {}});
      rest = rest.subspan(1);
    }
    if (rest.size() > kFoldLongerThan) {
      const auto cut = rest.size() - kKeptBeforeShown;
      slots.push_back({std::nullopt, std::vector<std::size_t>(rest.begin(), rest.begin() + cut)});
      rest = rest.subspan(cut);
    }
    for (auto i : rest) slots.push_back({i, {}});
    run.clear();
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].shown_expanded()) {
      run.push_back(i);
      continue;
    }
    flush();
    slots.push_back({i, {}});
    shown_before = true;
  }
  // The trailing run skips flush, which would group it.
  for (auto i : run) slots.push_back({i, {}});
  return slots;
}

void ReaderRenderState::refresh_display_list() { display_ = reader_row_slots(entries_, show_whole_conversation_); }

// Marks the entry Requested whatever its state was, so a load can be asked for again. The ticket
// copies its values and doesn't depend on the entry staying in place.
std::optional<BodyLoadTicket> ReaderRenderState::begin_entry_body_load(std::size_t index) {
  if (index >= entries_.size()) return std::nullopt;
  auto& e = entries_[index];
  e.load_state = ui::MessageLoadState::Requested;
  return BodyLoadTicket{account_id_, e.folder, e.uid, view_token_};
}

std::vector<BodyLoadTicket> ReaderRenderState::begin_pending_body_loads() {
  std::vector<BodyLoadTicket> out;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // Since begin_entry_body_load changes the state, a second call gives no ticket for the same
    // entry.
    if (!entries_[i].shown_expanded() || entries_[i].load_state != ui::MessageLoadState::NotRequested) continue;
    if (auto ticket = begin_entry_body_load(i)) out.push_back(std::move(*ticket));
  }
  return out;
}

std::optional<std::size_t> ReaderRenderState::find_entry_for_result(std::uint64_t view_token, std::string_view folder,
                                                                std::uint32_t uid) const {
  if (view_token != view_token_) return std::nullopt;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].folder == folder && entries_[i].uid == uid) return i;
  return std::nullopt;
}

ReaderEntry& ReaderRenderState::entry(std::size_t index) {
  check_index(index, entries_.size());
  return entries_[index];
}

// Reports whether the message was unread but leaves `seen` untouched.
LoadedMark ReaderRenderState::mark_entry_loaded(std::size_t index) {
  auto& e = entry(index);
  e.load_state = ui::MessageLoadState::Loaded;
  return {e.is_primary, !e.summary.seen, account_id_};
}

void ReaderRenderState::set_entry_sender(std::size_t index, const std::optional<std::string>& name,
                                         std::string address) {
  auto& e = entry(index);
  // The name is set before the address is moved away; the other way round, the fallback would copy
  // an emptied string.
  e.summary.fromName = name && !helpers::trim_whitespace(*name).empty() ? *name : address;
  e.summary.fromAddr = std::move(address);
}

void ReaderRenderState::store_entry_detail(std::size_t index, core::records::MailDetail detail) {
  auto& e = entry(index);
  e.detail = std::move(detail);
  e.quote_text.clear();
}

// Meant to be called repeatedly: one call starts the wait for a new size, and a later one reports
// it once the size has held for more than 100 ms. A change of width or scale in between restarts
// the wait.
std::vector<SettledResize> ReaderRenderState::collect_settled_view_widths(float scale, shim::Clock::Instant now) {
  std::vector<SettledResize> out;
  for (auto& e : entries_) {
    if (!e.render_worker || e.request_number == 0 || !e.render_requested) continue;
    // Returning to the size last sent cancels the wait, so a brief resize and back sends nothing.
    if ((e.view_width == e.sent_width && scale == e.sent_scale) || e.view_width < kSmallestResize) {
      e.pending.reset();
      continue;
    }
    if (!e.pending || e.pending->width != e.view_width || e.pending->scale != scale) {
      e.pending = PendingResize{e.view_width, scale, now};
      continue;
    }
    if (now - e.pending->since > kSettleAfter) {
      e.pending.reset();
      // Remembering the size as sent keeps the next call from reporting it again.
      e.sent_width = e.view_width;
      e.sent_scale = scale;
      out.push_back({e.render_worker, e.view_width, scale});
    }
  }
  return out;
}

void ReaderRenderState::attach_render_view(std::size_t index, RenderView view) { entry(index).render_worker = std::move(view); }

// With `render_requested` off and the request number at 0, the entry is left out of resize
// collection, and a late result no longer passes is_current_request.
void ReaderRenderState::reset_render_state(std::size_t index) {
  auto& e = entry(index);
  e.render_requested = false;
  e.request_number = 0;
  e.pending.reset();
  e.body_cursor = 0;
  clear_rendered_page(index);
}

// The region is stored even when no render has started, so the next begin_render carries it. A
// view is returned only when there is a running render to tell.
std::optional<RenderView> ReaderRenderState::set_view_region(std::size_t index, float offset, float height) {
  if (index >= entries_.size()) return std::nullopt;
  auto& e = entries_[index];
  e.view_offset = offset;
  e.view_height = height;
  if (!e.render_requested || !e.render_worker) return std::nullopt;
  return e.render_worker;
}

RenderStart ReaderRenderState::begin_render(std::size_t index, std::uint64_t request_id, float scale) {
  auto& e = entry(index);
  e.render_requested = true;
  e.request_number = request_id;
  // A width the view could not measure (not a finite number) is laid out
  // like a narrow one rather than handed to the layout as it is.
  e.sent_width = std::isfinite(e.view_width) ? std::max(e.view_width, kSmallestFirstRender) : kSmallestFirstRender;
  e.sent_scale = scale;
  e.pending.reset();
  return {e.render_worker, request_id, e.sent_width, scale, e.view_offset, e.view_height};
}

std::optional<std::size_t> ReaderRenderState::find_by_entry_id(std::uint64_t entry_id) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].entry_id == entry_id) return i;
  return std::nullopt;
}

// Zero means no request, so it is refused even though an entry that has not rendered also holds 0.
bool ReaderRenderState::is_current_request(std::size_t index, std::uint64_t request_id) const {
  return index < entries_.size() && entries_[index].request_number == request_id && request_id != 0;
}

// `render_counter` is left alone, so numbering continues and a later band doesn't reuse an earlier
// image address.
void ReaderRenderState::clear_rendered_page(std::size_t index) {
  auto& e = entry(index);
  e.page = QImage();
  e.page_height = 0;
  e.page_width = 0;
  e.content_width = 0;
  e.band_top = 0;
  e.band_height = 0;
}

void ReaderRenderState::set_entry_status_text(std::size_t index, std::string text) {
  entry(index).notice_text = std::move(text);
}

void ReaderRenderState::store_rendered_page(std::size_t index, float page_height, float page_width, QImage image) {
  auto& e = entry(index);
  e.page_height = page_height;
  e.page_width = page_width;
  e.page = QImage();
  e.page = std::move(image);
}

// A blank is only noted when met and written just before the next visible character, so trailing
// space is dropped, and leading space is ignored while the output is empty. "  Best \n Regards "
// becomes "best regards".
std::string text_words_normalised(std::string_view text) {
  std::string out;
  bool blank = false;
  for (const char32_t cp : base::text::code_points(base::text::lower_full(text))) {
    if (base::text::is_white_space(cp)) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    base::text::append_utf8(out, cp);
  }
  return out;
}

}  // namespace kelv::app::reader
