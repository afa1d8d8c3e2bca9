/*
 * Groups list rows into conversations and works out what muting, labels, senders and unread counts
 * mean for a whole group. Groups hold indices into the input vector, not copies, so later calls
 * must get the same inputs in the same order. conversation_key decides which rows belong together,
 * for the grouping and the unread count alike. The muting functions compare message ids in the
 * form normalise_message_id gives, and order_muted_conversations runs on groups already made.
 */
#include "app/list/conversations.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "base/text/unicode.h"
#include "app/helpers/orderings.h"
#include "app/helpers/trim.h"

namespace kelv::app::list {

// A missing or empty thread id leaves the message under its own key. The prefixes keep the two
// kinds apart, so a thread id "7" and a message key "7" in one account don't merge. The 3 reserved
// is the prefix plus the NUL.
std::string conversation_key(const ConversationKey& in) {
  std::string k;
  if (in.thread_id && !in.thread_id->empty()) {
    k.reserve(3 + in.account.size() + in.thread_id->size());
    k.append("t:").append(in.account).push_back('\0');
    k.append(*in.thread_id);
  } else {
    k.reserve(3 + in.account.size() + in.key.size());
    k.append("m:").append(in.account).push_back('\0');
    k.append(in.key);
  }
  return k;
}

// Strips outer white space, then any run of angle brackets, so "<abc>" and "abc" compare equal.
// Letter case is kept. The muted sets are searched with this form and must hold their ids in it.
std::string normalise_message_id(std::string_view id) {
  std::string_view v = helpers::trim_whitespace(id);
  while (!v.empty() && v.front() == '<') v.remove_prefix(1);
  while (!v.empty() && v.back() == '>') v.remove_suffix(1);
  return std::string(v);
}

std::vector<ConversationGroup> group_conversations(const std::vector<ConversationKey>& inputs) {
  std::vector<ConversationGroup> groups;
  std::unordered_map<std::string, std::size_t> at;
  at.reserve(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const ConversationKey& in = inputs[i];
    // groups.size() is the slot a new group is about to take, so the map always points at the
    // right one. Keys A, B, A give the groups {0, 2} and {1}: groups stand in order of their first
    // row, which stays the head and supplies the thread size.
    auto [it, fresh] = at.try_emplace(conversation_key(in), groups.size());
    if (fresh) {
      groups.push_back(ConversationGroup{{i}, i, in.thread_size, !in.seen});
    } else {
      ConversationGroup& g = groups[it->second];
      g.memberIndices.push_back(i);
      g.hasUnread = g.hasUnread || !in.seen;
    }
  }
  return groups;
}

std::vector<ConversationGroup> flat_groups(const std::vector<ConversationKey>& inputs) {
  return helpers::single_row_groups(inputs);
}

namespace {

template <class F>
void for_each_id(const ConversationKey& in, F f) {
  if (in.message_id) f(*in.message_id);
  for (const auto& r : in.references) f(r);
}

std::int64_t received_or_zero(const ConversationKey& in) { return in.received.value_or(0); }

// The date that places a muted conversation, chosen so that later replies don't lift it. With a
// known muting time, the earliest among its ids, it is the newest message received by then: muted
// at 100 with messages at 120, 90 and 80 gives 90, and 100 itself if all came later. Without one,
// it is the newest message whose own id is muted, then the oldest message.
std::int64_t muted_sort_date(const ConversationGroup& g, const std::vector<ConversationKey>& inputs,
                             const std::set<std::string, std::less<>>& muted_ids,
                             const std::map<std::string, std::int64_t, std::less<>>& muted_since) {
  std::optional<std::int64_t> t;
  for (std::size_t m : g.memberIndices) {
    for_each_id(inputs[m], [&](const std::string& id) {
      const std::string n = normalise_message_id(id);
      if (n.empty()) return;
      if (auto it = muted_since.find(n); it != muted_since.end()) t = t ? std::min(*t, it->second) : it->second;
    });
  }
  if (t) {
    std::optional<std::int64_t> best;
    for (std::size_t m : g.memberIndices) {
      const std::int64_t d = received_or_zero(inputs[m]);
      if (d <= *t && (!best || d > *best)) best = d;
    }
    return best.value_or(*t);
  }
  std::optional<std::int64_t> newest_muted;
  for (std::size_t m : g.memberIndices) {
    const auto& id = inputs[m].message_id;
    if (!id) continue;
    const std::string n = normalise_message_id(*id);
    if (!n.empty() && muted_ids.contains(n)) {
      newest_muted = std::max(newest_muted.value_or(received_or_zero(inputs[m])), received_or_zero(inputs[m]));
    }
  }
  if (newest_muted) return *newest_muted;
  std::optional<std::int64_t> oldest;
  for (std::size_t m : g.memberIndices) oldest = std::min(oldest.value_or(received_or_zero(inputs[m])), received_or_zero(inputs[m]));
  return oldest.value_or(0);
}

}  // namespace

std::vector<std::string> muted_ids_of(const std::optional<std::string>& message_id,
                                      const std::vector<std::string>& references,
                                      const std::set<std::string, std::less<>>& muted_ids) {
  std::vector<std::string> found;
  if (muted_ids.empty()) return found;
  auto take = [&](const std::string& id) {
    std::string n = normalise_message_id(id);
    if (n.empty() || !muted_ids.contains(n)) return;
    if (std::find(found.begin(), found.end(), n) == found.end()) found.push_back(std::move(n));
  };
  if (message_id) take(*message_id);
  for (const auto& r : references) take(r);
  return found;
}

// When every message with an id is muted, ids lists the muted entries responsible, which may be
// ids found only in references; otherwise it lists the messages' own ids. With "a" muted, messages
// a and b (b refers to a) give all_muted and {a}; adding an unrelated c gives {a, b, c}. Messages
// without an id are skipped, and any_id keeps a conversation of only those from counting as muted.
MuteChoice mute_choice(const std::vector<ThreadIds>& messages, const std::set<std::string, std::less<>>& muted_ids) {
  MuteChoice c;
  bool all = true;
  std::vector<std::string> own, through;
  for (const auto& m : messages) {
    if (!m.message_id) continue;
    c.any_id = true;
    if (std::string n = normalise_message_id(*m.message_id);
        !n.empty() && std::find(own.begin(), own.end(), n) == own.end())
      own.push_back(std::move(n));
    const auto found = muted_ids_of(m.message_id, m.references, muted_ids);
    all = all && !found.empty();
    for (const auto& id : found)
      if (std::find(through.begin(), through.end(), id) == through.end()) through.push_back(id);
  }
  c.all_muted = c.any_id && all;
  c.ids = c.all_muted ? std::move(through) : std::move(own);
  return c;
}

bool group_is_muted(const ConversationGroup& g, const std::vector<ConversationKey>& inputs,
                    const std::set<std::string, std::less<>>& muted_ids) {
  if (muted_ids.empty()) return false;
  for (std::size_t m : g.memberIndices) {
    if (!muted_ids_of(inputs[m].message_id, inputs[m].references, muted_ids).empty()) return true;
  }
  return false;
}

std::vector<ConversationGroup> order_muted_conversations(std::vector<ConversationGroup> groups,
                                                   const std::vector<ConversationKey>& inputs,
                                                   const std::set<std::string, std::less<>>& muted_ids,
                                                   const std::map<std::string, std::int64_t, std::less<>>& muted_since) {
  if (muted_ids.empty()) return groups;
  std::vector<ConversationGroup> others;
  std::vector<std::pair<std::int64_t, ConversationGroup>> muted;
  for (auto& g : groups) {
    if (group_is_muted(g, inputs, muted_ids)) {
      // The date is taken before the move, which empties the group's member list.
      const std::int64_t m = muted_sort_date(g, inputs, muted_ids, muted_since);
      muted.emplace_back(m, std::move(g));
    } else {
      others.push_back(std::move(g));
    }
  }
  if (muted.empty()) return others;
  helpers::order_placed_conversations(muted, [](const auto& placed) { return placed.first; });
  std::vector<ConversationGroup> out;
  out.reserve(others.size() + muted.size());
  std::size_t cursor = 0;
  for (auto& [m, g] : muted) {
    // The cursor only moves forward, so the merge relies on muted running from newest to oldest.
    // Others at 50 and 30 with a muted one at 40 give 50, 40, 30; on a tie the other conversation
    // goes first.
    while (cursor < others.size() && received_or_zero(inputs[others[cursor].headIndex]) >= m) {
      out.push_back(std::move(others[cursor++]));
    }
    out.push_back(std::move(g));
  }
  while (cursor < others.size()) out.push_back(std::move(others[cursor++]));
  return out;
}

std::vector<std::string> conversation_labels(const std::vector<std::vector<std::string>>& member_labels) {
  std::vector<std::string> all;
  for (const auto& l : member_labels) all.insert(all.end(), l.begin(), l.end());
  helpers::order_distinct_strings(all);
  return all;
}

std::optional<std::string> participants_label(const std::vector<Sender>& senders,
                                              const std::vector<std::string>& own_addresses,
                                              std::string_view self_text) {
  std::set<std::string> own;
  for (const auto& a : own_addresses) {
    std::string t = base::text::lower_full(helpers::trim_whitespace(a));
    if (!t.empty()) own.insert(std::move(t));
  }
  std::vector<std::string> pieces;
  auto add = [&](std::string piece) {
    // Repeats are judged by the text shown, so two people with the same first name give one piece.
    if (!piece.empty() && std::find(pieces.begin(), pieces.end(), piece) == pieces.end()) pieces.push_back(std::move(piece));
  };
  for (const auto& s : senders) {
    const std::string addr = s.address ? base::text::lower_full(*s.address) : std::string();
    if (!addr.empty() && !own.empty() && own.contains(addr)) {
      add(std::string(self_text));
      continue;
    }
    if (s.name) {
      const std::string_view name = helpers::trim_whitespace(*s.name);
      if (!name.empty()) {
        // The first word ends at any white space, a no-break space or a
        // carriage return as much as a blank.
        std::size_t end = 0;
        // end trails one code point behind at, so the white space that stops the loop is left out,
        // however many bytes it takes.
        for (std::size_t at = 0; at < name.size();) {
          if (base::text::is_white_space(base::text::next_code_point(name, at))) break;
          end = at;
        }
        add(std::string(name.substr(0, end)));
        continue;
      }
    }
    if (s.address) add(s.address->substr(0, s.address->find('@')));
  }
  if (pieces.size() < 2) return std::nullopt;
  if (pieces.size() <= 3) {
    std::string out = pieces[0];
    for (std::size_t i = 1; i < pieces.size(); ++i) out.append(", ").append(pieces[i]);
    return out;
  }
  // Four or more pieces keep the first and the last two: A, B, C, D, E becomes A … D, E.
  return pieces.front() + " \u2026 " + pieces[pieces.size() - 2] + ", " + pieces.back();
}

std::size_t count_unread_conversations(const std::vector<ConversationKey>& inputs) {
  std::unordered_set<std::string> keys;
  for (const auto& in : inputs) {
    // Two unread messages of one thread share a key and count once.
    if (!in.seen) keys.insert(conversation_key(in));
  }
  return keys.size();
}

}  // namespace kelv::app::list
