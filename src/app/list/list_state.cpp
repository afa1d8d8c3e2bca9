/*
 * Keeps the loaded messages of the mail list and derives the rows on screen from them. Rows and
 * expired offers hold positions in entries_, not copies, so a change to the entries has to be
 * followed by compute_visible_rows before the rows are read again. Checks, the open message and
 * the range anchor are held as row keys (account, folder, UID) instead, because positions shift
 * when entries come and go. The marking, labelling and category methods write into the entries and
 * then rebuild. Conversation summaries loaded separately are requested and stored per generation,
 * so answers meant for an earlier list are turned away.
 */
#include "app/list/list_state.h"

#include <QColor>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "app/helpers/list_filters.h"
#include "app/helpers/names.h"
#include "app/list/row_builder.h"
#include "app/sidebar/category_counts.h"
#include "app/ui/color_notation.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"

namespace kelv::app::list {

// The fallback (37, 99, 235) is the "#2563eb" that label_from_json gives a label without a colour
// text, so both cases look alike.
QColor label_color(std::string_view text) { return ui::parse_hex_color(text, QColor(0x25, 0x63, 0xeb)); }

// Keyed by account id for the lookup in build_message_list_rows; if an id came twice, the later
// account would win.
std::map<std::string, ListState::AccountTag, std::less<>> account_tags_of(
    const std::vector<core::records::Account>& accounts) {
  std::map<std::string, ListState::AccountTag, std::less<>> tags;
  for (const auto& a : accounts) {
    // A view into the account's own string, valid because the loop holds that account by
    // reference. Without a stored colour it stays empty and the helper has the address alone to go
    // by.
    std::optional<std::string_view> colour;
    if (a.color) colour = *a.color;
    const helpers::Rgba c = helpers::label_color(colour, a.email);
    tags.insert_or_assign(a.id, ListState::AccountTag{a.email, QColor(c.red, c.green, c.blue, c.alpha)});
  }
  return tags;
}

// Gives the position in kCategories, compared byte for byte, or -1 for an id that is not among
// them.
int smart_category_number(std::string_view id) {
  for (std::size_t i = 0; i < std::size(kCategories); ++i) {
    if (kCategories[i] == id) return static_cast<int>(i);
  }
  return -1;
}

// Puts each message in exactly one category: three names pass unchanged, and a missing or
// different value becomes "primary". An item marked "social", for example, is counted and filtered
// as "primary".
std::string normalise_category(const core::records::MailListItem& item) {
  if (item.category && (*item.category == "promotions" || *item.category == "notifications" ||
                        *item.category == "newsletters")) {
    return *item.category;
  }
  return "primary";
}

// Joins the answered message's id and the References into one list. Grouping, the row's muted mark
// and check_summary all read this list, so they follow the same links.
std::vector<std::string> thread_references(const core::records::MailListItem& item) {
  std::vector<std::string> refs;
  refs.reserve(item.references.size() + (item.inReplyTo ? 1 : 0));
  helpers::append_texts(refs, std::vector<std::string>{}, {item.inReplyTo});
  helpers::append_texts(refs, item.references);
  return refs;
}

// Takes a position in entries_, not a row number, and does not check it. The key is built anew at
// each call, so loops that compare keys pay for one string per message.
std::string ListState::entry_key(std::size_t entry) const {
  const ListEntry& e = entries_[entry];
  return helpers::message_row_key(e.account_id, e.item.folder, e.item.uid);
}

// Clearing first means no new entry is taken for a duplicate of an old one. Checks are not cleared
// here: the rebuild keeps those whose message is still shown.
void ListState::replace_entries(std::vector<ListEntry> entries, std::int64_t now) {
  entries_.clear();
  append_entries(std::move(entries), now);
}

// Adds the entries whose row key is not loaded yet and returns how many were really added: a page
// of 50 with 3 known rows gives 47. Overlapping pages are therefore harmless, and 0 means the page
// brought nothing new.
std::size_t ListState::append_entries(std::vector<ListEntry> entries, std::int64_t now) {
  std::unordered_set<std::string> seen;
  seen.reserve(entries_.size() + entries.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) seen.insert(entry_key(i));
  const std::size_t before = entries_.size();
  helpers::dedup_by_row_key(entries, seen, [](const ListEntry& e) {
    return helpers::message_row_key(e.account_id, e.item.folder, e.item.uid);
  });
  entries_.reserve(before + entries.size());
  for (auto& e : entries) entries_.push_back(std::move(e));
  // Has to come before the rebuild: fresh entries may still carry the server's old flags, and the
  // unread state of the rows is worked out from them.
  apply_pending();
  compute_visible_rows(now);
  return entries_.size() - before;
}

// Overwrites just the marks the waiting action set. An action with seen = true and no flagged
// value changes seen and leaves flagged as it came.
void ListState::apply_pending() {
  if (pending.empty()) return;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    auto it = pending.find(entry_key(i));
    if (it == pending.end()) continue;
    const auto& marks = it->second;
    if (marks.seen) entries_[i].item.seen = *marks.seen;
    if (marks.flagged) entries_[i].item.flagged = *marks.flagged;
  }
}

// The marks are written into the entries themselves and no former value is kept, so an entry whose
// key has left the map keeps its marks until it is changed or loaded again.
void ListState::set_pending(PendingByKey by_key, std::int64_t now) {
  pending = std::move(by_key);
  apply_pending();
  compute_visible_rows(now);
}

// Gives one record per entry at the same position. The rest of the class relies on this:
// memberIndices and headIndex of the resulting groups are used directly as positions in entries_,
// so no entry may be skipped here.
std::vector<ConversationKey> ListState::conversation_key_records() const {
  std::vector<ConversationKey> inputs;
  inputs.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const auto& it = entries_[i].item;
    ConversationKey in;
    in.received = it.receivedAt;
    // Only the view of several accounts tells conversations apart by
    // account; the row key names the account in both views.
    if (unified) in.account = entries_[i].account_id;
    in.key = entry_key(i);
    in.references = thread_references(it);
    in.thread_id = it.threadId;
    in.message_id = it.messageId;
    in.thread_size = it.threadSize;
    in.seen = it.seen;
    inputs.push_back(std::move(in));
  }
  return inputs;
}

// Rebuilds visible_ from the entries in a fixed order: group, filter by category and label,
// collect expired offers, filter by unread and expiry, order the muted conversations, then carry
// the checks over. `now` decides which offers have expired, so the result can change with time
// alone.
void ListState::compute_visible_rows(std::int64_t now) {
  const bool searching = !search_query.empty();
  // A search lists each hit as a row of its own, whatever the conversation setting says.
  const bool grouped = conversations && !searching;
  const auto inputs = conversation_key_records();
  std::vector<ConversationGroup> rows = grouped ? group_conversations(inputs) : flat_groups(inputs);
  const bool inbox = folder_is_inbox;
  // The conditional yields a temporary copy whose life the reference extends. filters.category
  // itself is untouched, so the chosen tab applies again once the search ends.
  const auto& category = (inbox && !searching) ? filters.category : std::optional<std::string>{};

  // The category tab and the label first: the expired offers are those of
  // the conversations these leave, taken before the unread and expiry
  // filters, so that the offers bar counts what the tab shows.
  std::vector<ConversationGroup> in_view;
  in_view.reserve(rows.size());
  for (auto& g : rows) {
    if (category) {
      // One primary message keeps the whole conversation in "primary": newsletters, primary,
      // newsletters shows there and not under "newsletters". With no primary member the first one
      // decides, so notifications followed by promotions counts as "notifications". A group must
      // have at least one member, since front() is read.
      bool any_primary = false;
      for (std::size_t m : g.memberIndices) any_primary = any_primary || normalise_category(entries_[m].item) == "primary";
      const std::string c = any_primary ? "primary" : normalise_category(entries_[g.memberIndices.front()].item);
      if (c != *category) continue;
    }
    // One member carrying the label is enough to keep the whole conversation.
    if (filters.label) {
      bool has = false;
      for (std::size_t m : g.memberIndices) {
        const auto& labels = entries_[m].item.labels;
        has = has || std::find(labels.begin(), labels.end(), *filters.label) != labels.end();
      }
      if (!has) continue;
    }
    in_view.push_back(std::move(g));
  }

  // Collects messages, not rows: a conversation with two expired offers adds two positions. During
  // a search it stays empty.
  expired_.clear();
  if (!searching) {
    for (const auto& g : in_view)
      for (std::size_t m : g.memberIndices)
        if (item_is_expired(entries_[m].item, now)) expired_.push_back(m);
  }
  // Raised here, lowered only by the one who reads it: a second rebuild
  // before the list is shown again does not lose it.
  if (filters.expired_only && expired_.empty()) {
    // Switched off before the loop below reads it; otherwise the list would stay empty once the
    // last expired offer had gone. As a search leaves expired_ empty, it drops this filter too.
    filters.expired_only = false;
    expired_filter_dropped = true;
  }

  std::vector<ConversationGroup> kept;
  kept.reserve(in_view.size());
  for (auto& g : in_view) {
    // These filters hide or keep whole conversations; a row that stays also keeps its read and
    // unexpired members.
    if (filters.unread_only && !g.hasUnread) continue;
    if (filters.expired_only) {
      bool any = false;
      for (std::size_t m : g.memberIndices) any = any || item_is_expired(entries_[m].item, now);
      if (!any) continue;
    }
    kept.push_back(std::move(g));
  }
  // Moving groups about does not disturb their member positions, so `inputs` still matches them
  // here.
  if (grouped) kept = order_muted_conversations(std::move(kept), inputs, muted_ids, muted_since);
  visible_ = std::move(kept);
  // Reads the new visible_, so it cannot run before the assignment above.
  retain_visible_checked();
}

// For example, A is checked and a newer B joins its conversation and leads it: A is found in that
// row, and the set becomes {B}. Two checked rows that merged into one leave a single key. The
// range anchor goes when no check is left.
void ListState::retain_visible_checked() {
  if (checked.empty()) return;
  // A checked key names the lead of its row; after regrouping, a message
  // still shown checks the row it is in now (a newer message may lead its
  // conversation), and a row no longer shown is no longer checked, so that
  // the count of the batch bar and the rows the actions reach agree.
  std::unordered_map<std::string, std::size_t> row_of_entry;
  // Maps every member, not just the leads, because a checked message may have moved down inside
  // its conversation.
  for (std::size_t r = 0; r < visible_.size(); ++r)
    for (std::size_t m : visible_[r].memberIndices) row_of_entry.emplace(entry_key(m), r);
  std::set<std::string, std::less<>> kept;
  for (const auto& key : checked) {
    const auto found = row_of_entry.find(key);
    if (found != row_of_entry.end()) kept.insert(entry_key(visible_[found->second].headIndex));
  }
  checked = std::move(kept);
  if (checked.empty()) anchor.reset();
}

// The sign is tested before the cast, since a negative index would turn into a huge unsigned one.
// None means there is no such row, and callers use that as their range check.
std::optional<std::string> ListState::row_key(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= visible_.size()) return std::nullopt;
  return entry_key(visible_[static_cast<std::size_t>(index)].headIndex);
}

// The open message may sit inside a conversation that another message leads, while checks and
// actions go by the lead's key. None when nothing is open or a filter hides the message.
std::optional<std::string> ListState::open_row_lead() const {
  if (!open_key) return std::nullopt;
  const auto row = row_holding_key(*open_key);
  return row ? row_key(*row) : std::nullopt;
}

// Searches all loaded messages, including those the filters hide from the rows.
bool ListState::holds_key(std::string_view key) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entry_key(i) == key) return true;
  return false;
}

// Matches leads only; a message further down in a conversation is not found here but by
// row_holding_key.
std::optional<int> ListState::row_of_key(std::string_view key) const {
  for (std::size_t r = 0; r < visible_.size(); ++r) {
    if (entry_key(visible_[r].headIndex) == key) return static_cast<int>(r);
  }
  return std::nullopt;
}

// Matches any member of a row, so it still finds a message after a newer one has taken the lead.
std::optional<int> ListState::row_holding_key(std::string_view key) const {
  for (std::size_t r = 0; r < visible_.size(); ++r) {
    for (std::size_t m : visible_[r].memberIndices) {
      if (entry_key(m) == key) return static_cast<int>(r);
    }
  }
  return std::nullopt;
}

// Decides between sender and recipients for one entry. In a search, a folder whose role is unknown
// shows the sender.
bool ListState::row_lists_recipients(std::size_t entry) const {
  if (search_query.empty()) return folder_lists_recipients;
  // Search hits come from every folder: each row follows its own.
  const ListEntry& e = entries_[entry];
  std::string folder_key = e.account_id;
  // The NUL is pushed as a character because appending the literal "\0" would add nothing. The key
  // must match the form used in folder_roles and folder_display_names.
  folder_key.push_back('\0');
  folder_key.append(e.item.folder);
  const auto it = folder_roles.find(folder_key);
  return it != folder_roles.end() && (it->second == "sent" || it->second == "drafts");
}

// Fills the row in layers, and the order counts: the sender comes from the lead, may be replaced
// by the cached conversation's, then by the list of participants, and last by the recipients in
// folders that show those. An index out of range gives an empty row.
ui::MessageRow ListState::build_message_list_rows(int index, std::uint8_t lang, std::int64_t now) const {
  if (index < 0 || static_cast<std::size_t>(index) >= visible_.size()) return {};
  const ConversationGroup& g = visible_[static_cast<std::size_t>(index)];
  const ListEntry& lead = entries_[g.headIndex];
  ui::MessageRow r = build_message_row(lead.item, lang, now);
  const std::string key = entry_key(g.headIndex);
  r.checked = checked.contains(key);
  r.pending = pending.contains(key);
  std::vector<std::vector<std::string>> member_labels;
  bool expired = false;
  for (std::size_t m : g.memberIndices) {
    // One waiting member marks the whole row as pending, even when the lead itself has no action
    // waiting.
    if (!pending.empty() && pending.contains(entry_key(m))) r.pending = true;
    member_labels.push_back(entries_[m].item.labels);
    expired = expired || item_is_expired(entries_[m].item, now);
  }
  const bool grouped = conversations && search_query.empty();
  if (grouped) {
    // The larger of the reported and the listed size is shown: 2 listed members with a threadSize
    // of 5 give 5. A message on its own leaves the field at its default.
    if (g.memberIndices.size() > 1 || g.threadSize > 1)
      r.thread_size = static_cast<int>(std::max<std::size_t>(g.threadSize, g.memberIndices.size()));
    r.unread = g.hasUnread;
    r.expired = expired;
  }
  // Muted in the conversation view and outside it alike: a row of its own
  // is muted through the message it answers, as the batch bar counts it.
  if (!muted_ids.empty()) {
    // Builds records for this row's members alone, as doing it for the whole list at each row
    // would be slow. The group is renumbered to match: members at positions 7 and 12 become 0 and
    // 1 in `mine`.
    std::vector<ConversationKey> mine;
    ConversationGroup local;
    for (std::size_t m : g.memberIndices) {
      const auto& it = entries_[m].item;
      ConversationKey in;
      in.message_id = it.messageId;
      in.references = thread_references(it);
      local.memberIndices.push_back(mine.size());
      mine.push_back(std::move(in));
    }
    r.muted = group_is_muted(local, mine, muted_ids);
  }
  if (!search_query.empty()) {
    r.folder_name = QString::fromStdString(lead.item.folder);
    std::string folder_key = lead.account_id;
    folder_key.push_back('\0');
    folder_key.append(lead.item.folder);
    if (auto it = folder_roles.find(folder_key); it != folder_roles.end()) r.folder_role = QString::fromStdString(it->second);
    // A listed folder by the name the folder list gives it; one missing
    // from the lists by its own.
    if (auto it = folder_display_names.find(folder_key); it != folder_display_names.end())
      r.folder_name = QString::fromStdString(it->second);
    if (auto it = search_counts.find(key); it != search_counts.end()) {
      r.match_kind = it->second.first;
      r.match_count = static_cast<int>(it->second.second);
    }
  }
  const ConversationHead* head = nullptr;
  if (grouped && lead.item.threadId) {
    if (auto h = heads.find(head_key(lead.account_id, *lead.item.threadId)); h != heads.end()) head = &h->second;
  }
  if (head) {
    // The conversation as the cache holds it: its sender and snippet when
    // its newest message came after the row's own, every member counted,
    // its labels. The row keeps its own date, which the list is sorted by,
    // and its own subject unless it has none.
    const core::records::MailListItem& cached = head->item;
    // A missing time counts as 0, and equal times keep the row's own message. With the cached
    // message at 2000 and the lead at 1500, sender and snippet come from the cache while the date
    // stays at 1500.
    const bool later = cached.receivedAt.value_or(0) > lead.item.receivedAt.value_or(0);
    const core::records::MailListItem& latest = later ? cached : lead.item;
    core::records::MailListItem summary = lead.item;
    summary.fromName = latest.fromName;
    summary.fromAddr = latest.fromAddr;
    summary.snippet = latest.snippet;
    if (!summary.subject || summary.subject->empty()) summary.subject = latest.subject;
    const ui::MessageRow shown = build_message_row(summary, lang, now);
    // Fields are copied one by one because `r` already holds the checked, pending, expired and
    // muted marks, which assigning the whole row would wipe out.
    r.sender = shown.sender;
    r.initials = shown.initials;
    r.avatar_color = shown.avatar_color;
    r.subject = shown.subject;
    r.snippet = shown.snippet;
    r.has_attachments = r.has_attachments || cached.hasAttachments;
    r.unread = r.unread || head->unread;
    // No single count is sure to be complete, so the largest wins: 4 in the cache, 2 listed and a
    // threadSize of 3 show 4.
    const auto size = std::max<std::size_t>({head->size, g.memberIndices.size(), std::size_t{g.threadSize}});
    if (size > 1) r.thread_size = static_cast<int>(size);
    member_labels.push_back(head->labels);
  }
  if (grouped) {
    // The conversation's senders: the cache's when it holds any, else the
    // listed members' from the newest, one pair per address; fewer than
    // two name no one in particular.
    std::vector<Sender> senders;
    if (head && !head->senders.empty()) {
      for (const auto& [name, address] : head->senders) senders.push_back(Sender{name, address});
    } else {
      std::set<std::string> seen_senders;
      // Walks the members backwards to start from the newest. Addresses are compared in lower
      // case, so different spellings of one address name a sender once; the name stands in when
      // there is no address.
      for (auto m = g.memberIndices.rbegin(); m != g.memberIndices.rend(); ++m) {
        const auto& it = entries_[*m].item;
        const std::string who = base::text::lower_full(it.fromAddr.value_or(it.fromName.value_or("")));
        if (seen_senders.insert(who).second) senders.push_back(Sender{it.fromName, it.fromAddr});
      }
    }
    if (senders.size() >= 2) {
      if (auto text = participants_label(senders, own_addresses, self_word)) r.sender = QString::fromStdString(*text);
    }
  }
  // This local list hides the member of the same name, which is why the label definitions are
  // reached through this->labels.
  QVariantList labels;
  for (const auto& id : conversation_labels(member_labels)) {
    QVariantMap l;
    const auto known = std::find_if(this->labels.begin(), this->labels.end(), [&](const ListLabel& x) { return x.id == id; });
    // A label without a definition (removed, or another device's) shows
    // no chip.
    if (known == this->labels.end()) continue;
    l.insert(QStringLiteral("name"), QString::fromStdString(known->name));
    l.insert(QStringLiteral("color"), label_color(known->color));
    labels.push_back(l);
  }
  r.labels = labels;
  // Comes last so that it overrides the sender and participants set above; an empty line leaves
  // those in place.
  if (row_lists_recipients(g.headIndex)) {
    if (QString line = recipients_line(lead.item, lang); !line.isEmpty()) r.sender = line;
  }
  if (unified) {
    if (auto tag = account_tags.find(lead.account_id); tag != account_tags.end()) {
      r.account_name = QString::fromStdString(tag->second.label);
      r.account_color = tag->second.color;
    }
  }
  return r;
}

// Lists the conversations on screen whose messages are not all loaded: a row with 2 of 5 is
// requested, one with 3 of 3 is not. A changed generation first discards the summaries and the
// record of earlier requests. The caller has to pass the request to mark_conversations_fetched, or
// the next call asks for the same ones again.
HeadsRequest ListState::conversations_to_fetch() {
  if (fetched_generation != generation) {
    fetched.clear();
    heads.clear();
    fetched_generation = generation;
  }
  HeadsRequest req;
  req.generation = generation;
  if (!conversations || !search_query.empty()) return req;
  for (const auto& g : visible_) {
    const ListEntry& h = entries_[g.headIndex];
    std::string account = unified ? h.account_id : account_id.value_or("");
    if (account.empty() || !h.item.threadId || h.item.threadId->empty()) continue;
    if (g.memberIndices.size() >= h.item.threadSize) continue;
    if (fetched.contains(head_key(account, *h.item.threadId))) continue;
    req.add(account, *h.item.threadId);
  }
  return req;
}

// Records the conversations as asked for, not as answered: one whose load brings nothing is not
// requested again until the generation changes.
void ListState::mark_conversations_fetched(const HeadsRequest& request) {
  for (const auto& [account, ids] : request.accounts) {
    for (const auto& id : ids) fetched.insert(head_key(account, id));
  }
}

// Turns away answers to a request made for an earlier generation, which would otherwise put
// summaries of the former list beside the new rows. A newer summary of the same conversation
// replaces the old one.
bool ListState::store_heads(std::uint64_t for_generation, std::vector<std::pair<std::string, ConversationHead>> found) {
  if (for_generation != generation) return false;
  for (auto& [key, head] : found) heads.insert_or_assign(std::move(key), std::move(head));
  return true;
}

// Counts over all loaded entries, so the filters do not change the figure. Without a folder,
// messages of every folder count.
std::uint32_t ListState::listed_unread_count(const std::optional<std::string>& folder) const {
  // Runs at every rebuild of a list that may hold ten thousand messages:
  // only the unread ones of the folder become conversation keys.
  std::vector<ConversationKey> unread;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const auto& it = entries_[i].item;
    if (it.seen || (folder && it.folder != *folder)) continue;
    ConversationKey in;
    // Set in both views, unlike in conversation_key_records, so equal thread ids of two accounts
    // stay apart here.
    in.account = entries_[i].account_id;
    in.key = entry_key(i);
    in.thread_id = it.threadId;
    unread.push_back(std::move(in));
  }
  if (conversations && count_conversations && search_query.empty()) {
    return static_cast<std::uint32_t>(count_unread_conversations(unread));
  }
  return static_cast<std::uint32_t>(unread.size());
}

bool ListState::is_inbox_view() const { return unified ? combined_kind == "inbox" : folder_is_inbox; }

// Groups all entries afresh instead of using visible_, so the figures do not depend on the tab or
// filter in use. Every category gets a row in the order of kCategories, with 0 when nothing is
// unread; outside the inbox and during a search there are none.
std::vector<std::pair<std::string, int>> ListState::category_tab_rows() const {
  std::vector<std::pair<std::string, int>> rows;
  if (!is_inbox_view() || !search_query.empty()) return rows;
  const auto inputs = conversation_key_records();
  const bool grouped = conversations;
  const auto groups = grouped ? group_conversations(inputs) : flat_groups(inputs);
  std::vector<std::vector<sidebar::CategorisedMessage>> categorised;
  categorised.reserve(groups.size());
  for (const auto& g : groups) {
    auto& members = categorised.emplace_back();
    for (std::size_t m : g.memberIndices) members.push_back({entries_[m].item.seen, normalise_category(entries_[m].item)});
  }
  const auto sums = sidebar::count_unread_by_category(categorised, grouped && count_conversations);
  for (std::string_view c : kCategories) {
    auto it = sums.find(std::string(c));
    rows.emplace_back(std::string(c), it == sums.end() ? 0 : it->second);
  }
  return rows;
}

// Looks at the rows left after filtering, so a narrow filter can ask for a further page although
// many messages are loaded: 14 rows still ask, 15 do not.
bool ListState::needs_next_page() const {
  return search_query.empty() && visible_.size() <= 14 && more_available && is_inbox_view();
}

bool ListState::needs_more_for_category() const { return filters.category.has_value() && needs_next_page(); }

// Returns the position of the filtered label in `labels`, or -1. It also changes state: a filter
// on a label that no longer exists is cleared, and the rows follow at the next rebuild.
int ListState::label_rows() {
  if (!filters.label) return -1;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (labels[i].id == *filters.label) return static_cast<int>(i);
  }
  filters.label.reset();
  return -1;
}

std::vector<ListEntry> ListState::checked_row_messages() const { return entries_of_rows(checked); }

// Expects the keys of leads: the key of another member selects nothing, while a lead's key brings
// copies of all its members, in list order.
std::vector<ListEntry> ListState::entries_of_rows(const std::set<std::string, std::less<>>& row_keys) const {
  std::vector<ListEntry> out;
  for (const auto& g : visible_) {
    if (!row_keys.contains(entry_key(g.headIndex))) continue;
    for (std::size_t m : g.memberIndices) out.push_back(entries_[m]);
  }
  return out;
}

std::vector<std::pair<std::string, std::vector<ListEntry>>> ListState::checked_rows() const {
  std::vector<std::pair<std::string, std::vector<ListEntry>>> out;
  for (const auto& g : visible_) {
    std::string key = entry_key(g.headIndex);
    if (!checked.contains(key)) continue;
    std::vector<ListEntry> members;
    members.reserve(g.memberIndices.size());
    for (std::size_t m : g.memberIndices) members.push_back(entries_[m]);
    out.emplace_back(std::move(key), std::move(members));
  }
  return out;
}

// Gives each row the account its action must run under: the lead's in the combined view, the open
// account otherwise. With no account to name, the row or the whole result is left out.
std::vector<ListState::ActionRow> ListState::action_rows(const std::set<std::string, std::less<>>& row_keys) const {
  std::vector<ActionRow> out;
  if (row_keys.empty()) return out;
  if (!unified && !account_id) return out;
  for (const auto& g : visible_) {
    std::string key = entry_key(g.headIndex);
    if (!row_keys.contains(key)) continue;
    const std::string& account = unified ? entries_[g.headIndex].account_id : *account_id;
    if (account.empty()) continue;
    // The key is moved only now, after the lookup above has used it.
    ActionRow row{std::move(key), account, {}};
    row.members.reserve(g.memberIndices.size());
    for (std::size_t m : g.memberIndices) row.members.push_back(entries_[m]);
    out.push_back(std::move(row));
  }
  return out;
}

// Goes through the lead because action_rows matches rows by their lead, and the open message may
// be another member.
std::optional<std::string> ListState::selected_row_account() const {
  const auto lead = open_row_lead();
  if (!lead) return std::nullopt;
  auto rows = action_rows({*lead});
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front().account_id);
}

// Takes the entries out but does not rebuild: visible_ and expired_ still hold the old positions
// afterwards, so compute_visible_rows must run before a row is read. open_key is left as it is;
// the returned value tells the caller whether the open message was among those removed.
bool ListState::batch_touches_open_message(const std::set<std::string, std::less<>>& keys) {
  const bool touches = open_key && keys.contains(*open_key);
  // In place: a large list is not copied to take a few rows out of it.
  helpers::remove_keys_in_set(entries_, keys, [](const ListEntry& e) {
    return helpers::message_row_key(e.account_id, e.item.folder, e.item.uid);
  });
  for (const auto& k : keys) checked.erase(k);
  menu_target.reset();
  return touches;
}

void ListState::remove_entries(const std::set<std::string, std::less<>>& keys, std::int64_t now) {
  (void)batch_touches_open_message(keys);
  compute_visible_rows(now);
}

// The keys name single messages, not rows. The rebuild is needed because a label filter may now
// drop or admit the conversation.
void ListState::set_label_for_keys(const std::set<std::string, std::less<>>& keys, const std::string& label_id,
                                   bool on, std::int64_t now) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!keys.contains(entry_key(i))) continue;
    auto& labels = entries_[i].item.labels;
    if (!on) {
      // A label the server listed twice is taken off whole.
      helpers::remove_label_from_item(labels, label_id);
    } else if (std::find(labels.begin(), labels.end(), label_id) == labels.end()) {
      // Byte order, whatever order the labels came in.
      labels.push_back(label_id);
      std::sort(labels.begin(), labels.end());
    }
  }
  compute_visible_rows(now);
}

// Changes just the named messages; no category means "primary". A conversation stays under
// "primary" as long as another of its members is primary.
void ListState::set_category_for_messages(const std::set<std::string, std::less<>>& keys,
                                          const std::optional<std::string>& category, std::int64_t now) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (keys.contains(entry_key(i))) entries_[i].item.category = category;
  }
  compute_visible_rows(now);
}

// Applies to every loaded message from that address, ignoring ASCII case; entries without an
// address are passed over.
void ListState::set_category_of_sender(std::string_view sender, const std::optional<std::string>& category,
                                       std::int64_t now) {
  for (auto& e : entries_) {
    if (e.item.fromAddr && base::text::ascii_iequals(*e.item.fromAddr, sender)) e.item.category = category;
  }
  compute_visible_rows(now);
}

void ListState::set_seen_for_keys(const std::set<std::string, std::less<>>& keys, bool seen, std::int64_t now) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!keys.contains(entry_key(i))) continue;
    auto& item = entries_[i].item;
    item.seen = seen;
    // The conversation's head follows the messages the user marked.
    if (!item.threadId) continue;
    if (auto h = heads.find(head_key(entries_[i].account_id, *item.threadId)); h != heads.end()) {
      // build_message_list_rows shows a row as unread when either its members or this summary are.
      // Without this line a conversation just marked read would go on looking unread.
      h->second.unread = !seen;
      h->second.item.seen = seen;
    }
  }
  compute_visible_rows(now);
}

void ListState::set_flagged(const std::set<std::string, std::less<>>& keys, bool flagged, std::int64_t now) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (keys.contains(entry_key(i))) entries_[i].item.flagged = flagged;
  }
  compute_visible_rows(now);
}

// Follows the first source alone, even when the view has several. The number rises at every start
// and stop, so a caller holding an older one can tell that its start has been superseded.
std::uint64_t ListState::start_live_folder(const std::vector<std::pair<std::string, std::string>>& sources) {
  ++live_generation;
  live_folder.reset();
  if (!sources.empty()) live_folder = sources.front();
  return live_generation;
}

void ListState::stop_live_folder() {
  ++live_generation;
  live_folder.reset();
}

// Accepts the followed folder by exact name and, in the combined view, the inbox of any account,
// whose name is compared without regard to ASCII case.
bool ListState::is_live_folder_event(std::string_view account_id, std::string_view folder) const {
  if (!live_folder) return false;
  if (live_folder->first == account_id && live_folder->second == folder) return true;
  return unified && base::text::ascii_iequals(folder, "inbox");
}

// Wider than is_live_folder_event: in the combined view, any folder of any account counts.
bool ListState::is_live_account_event(std::string_view account_id, std::string_view folder) const {
  if (!live_folder) return false;
  return (live_folder->first == account_id && live_folder->second == folder) || unified;
}

// A menu opened on a checked row gets no target of its own, and neither does a position without a
// row. Only an unchecked row becomes the target.
void ListState::set_menu_targets(int position) {
  auto key = row_key(position);
  if (!key || checked.contains(*key)) {
    menu_target.reset();
    return;
  }
  menu_target = std::move(*key);
}

// In the combined view, opening a row also switches account_id and folder to those of its lead.
// The removed-account test comes before any assignment, so a refused row leaves the state
// unchanged.
bool ListState::select_row_at(int index) {
  auto key = row_key(index);
  if (!key) return false;
  if (unified) {
    const ListEntry& e = entries_[visible_[static_cast<std::size_t>(index)].headIndex];
    // A row left over from an account that was just removed opens nothing:
    // the reader and the folder actions would work on an account that is gone.
    if (listed_accounts && !listed_accounts->contains(e.account_id)) return false;
    account_id = e.account_id;
    folder = e.item.folder;
  }
  open_key = *key;
  return true;
}

// Returns the rows whose check changed, so that just those need redrawing. Extending only adds
// checks: with the anchor in checked row 2 and row 3 checked as well, extending to 5 returns 4 and
// 5.
std::vector<int> ListState::toggle_or_extend_checked(int index, bool extend) {
  auto key = row_key(index);
  if (!key) return {};
  if (!extend) {
    // erase gives 0 when the key was not checked, which is the case for inserting it.
    if (!checked.erase(*key)) checked.insert(*key);
    anchor = *key;
    return {index};
  }
  // With neither an anchor nor an open message among the rows, the range is the given row alone.
  int start = index;
  // The anchor's message and the open one may stand inside a conversation
  // a newer message has come to lead since: the range starts at the row
  // that holds them.
  if (auto a = anchor ? row_holding_key(*anchor) : std::nullopt) {
    start = *a;
  } else if (open_key) {
    if (auto o = row_holding_key(*open_key)) start = *o;
  }
  std::vector<int> changed;
  for (int i = std::min(start, index); i <= std::max(start, index); ++i) {
    if (auto k = row_key(i); k && checked.insert(*k).second) changed.push_back(i);
  }
  anchor = *key;
  return changed;
}

// The set takes its copy before the key is moved into the anchor. The anchor ends on the last
// position that has a row, even if that row was checked already.
void ListState::check_positions(int first, int second, std::vector<int>& changed) {
  for (const int position : {first, second}) {
    auto key = row_key(position);
    if (!key) continue;
    if (checked.insert(*key).second) changed.push_back(position);
    anchor = std::move(*key);
  }
}

// Replaces the set instead of adding to it and covers the rows the filters leave, so hidden
// messages are not checked.
void ListState::check_all_visible() {
  checked.clear();
  for (int i = 0; i < static_cast<int>(visible_.size()); ++i)
    if (auto key = row_key(i)) checked.insert(std::move(*key));
}

// Menu target and anchor are cleared in any case; the result says only whether there were checks
// to remove.
bool ListState::clear_checks() {
  menu_target.reset();
  anchor.reset();
  const bool any = !checked.empty();
  checked.clear();
  return any;
}

ListState::Summary ListState::check_summary() const {
  Summary s;
  s.checked = static_cast<int>(checked.size());
  s.visible = static_cast<int>(visible_.size());
  bool any = false, all_read = true;
  std::vector<ThreadIds> ids;
  for (const auto& g : visible_) {
    if (!checked.contains(entry_key(g.headIndex))) continue;
    for (std::size_t m : g.memberIndices) {
      const auto& it = entries_[m].item;
      any = true;
      all_read = all_read && it.seen;
      if (it.messageId) ids.push_back({it.messageId, thread_references(it)});
    }
  }
  // Without `any`, an empty selection would count as all read, since all_read starts out true.
  s.all_read = any && all_read;
  // The same rule as the row's muted mark: a reply that came after the
  // muting belongs through the message it answers.
  const MuteChoice mute = mute_choice(ids, muted_ids);
  s.any_message_id = mute.any_id;
  s.all_muted = mute.all_muted;
  return s;
}

}  // namespace kelv::app::list
