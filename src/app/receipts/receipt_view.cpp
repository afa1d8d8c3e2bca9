/*
 * Turns loaded records into finished text and small state codes, in two stages. build_receipt_view
 * reduces a message's delivery reports and read receipts to one delivery state and one read state,
 * words their lines, and has reaction_rows group the emoji; bubble_status_of then cuts that view
 * down to the footer. Nothing is kept between calls. The caller's TimeText must hold a function,
 * since it is called for read receipts and for relayed or delivered reports.
 */
#include "app/receipts/receipt_view.h"

#include <algorithm>

#include "app/helpers/orderings.h"
#include "app/helpers/trim.h"
#include "app/texts/reader_labels.h"
#include "app/texts/receipt_texts.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"

namespace kelv::app::receipts {

namespace {

// The result is a view into the caller's text and must not outlive it; text of blanks only comes
// back empty.
std::string_view trim_blanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) {
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

// A name of blanks only counts as none and falls back to the address up to its first "@", or to
// the whole address without one.
std::string reactor_name(const core::storage::ReactionEntry& item) {
  if (item.fromName) {
    const auto name = trim_blanks(*item.fromName);
    if (!name.empty()) return std::string(name);
  }
  const auto at = item.fromAddr.find('@');
  return at == std::string::npos ? item.fromAddr : item.fromAddr.substr(0, at);
}

// Five names with a limit of 3 give the first three, then the wording for 2 others. reaction_rows
// puts the user's own name in front, so this cut does not drop it.
std::string emoji_group_text(std::string_view emoji, const std::vector<std::string>& names, std::size_t limit,
                       texts::Lang lang) {
  std::string out(emoji);
  out += ' ';
  for (std::size_t i = 0; i < names.size() && i < limit; ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  if (names.size() > limit) out += " " + texts::others_count_text(lang, static_cast<int>(names.size() - limit));
  return out;
}

// The map is keyed by sender_name_key, so the recipient must pass through it before the lookup;
// one not found shows as the receipt gave it.
std::string receipt_name(const EntryFacts& facts, const std::string& recipient) {
  if (auto found = facts.names.find(sender_name_key(recipient)); found != facts.names.end())
    return found->second;
  return recipient;
}

}  // namespace

std::string normalised_message_id(std::string_view id) {
  id = trim_blanks(id);
  while (!id.empty() && id.front() == '<') id.remove_prefix(1);
  while (!id.empty() && id.back() == '>') id.remove_suffix(1);
  // The second trim takes blanks that stood inside the brackets: "< x >" is " x " at this point
  // and becomes "x".
  return std::string(trim_blanks(id));
}

std::string sender_name_key(std::string_view address) {
  return base::text::lower_full(helpers::trim_whitespace(address));
}

std::vector<std::string> delivery_status_lines(const std::vector<core::storage::DeliveryReport>& reports,
                                               texts::Lang lang, const TimeText& time) {
  std::vector<std::string> lines;
  for (const auto& r : reports) {
    // Called for failed and delayed reports alone, the two whose line gives a reason.
    const auto reason = [&] {
      return texts::delivery_failure_reason(lang, texts::classify_delivery_status(r.status));
    };
    if (r.action == "failed") {
      lines.push_back(texts::label_value_text(lang, r.recipient, reason()));
    } else if (r.action == "delayed") {
      lines.push_back(texts::label_value_text(lang, r.recipient, texts::retrying_text(lang, reason())));
    } else if (r.action == "relayed") {
      lines.push_back(texts::relayed_text(lang, r.recipient, time(r.at)));
    } else {
      // "delivered" and "expanded" both end here.
      lines.push_back(texts::delivered_to_text(lang, r.recipient, time(r.at)));
    }
  }
  return lines;
}

std::vector<ReactionRow> reaction_rows(std::vector<core::storage::ReactionEntry> items, std::string_view own_address,
                                       texts::Lang lang) {
  // Sorted first, because the groups and the names within them are built in the order of the
  // items.
  helpers::order_reactions_by_time(items);
  struct Group {
    std::string emoji;
    std::vector<std::string> names;
    bool mine = false;
    std::size_t first = 0;
  };
  std::vector<Group> groups;
  for (const auto& item : items) {
    // Without the emptiness test, an unknown own address would match a reaction that has no
    // address either.
    const bool mine = !own_address.empty() && base::text::ascii_iequals(own_address, item.fromAddr);
    const auto name = mine ? texts::you_text(lang) : reactor_name(item);
    for (const auto& emoji : item.emoji) {
      auto g = std::ranges::find(groups, emoji, &Group::emoji);
      if (g == groups.end()) {
        // Adding a group may move the others in memory and makes `g` unusable, so it is taken
        // again from the new end.
        groups.push_back({emoji, {}, false, groups.size()});
        g = std::prev(groups.end());
      }
      if (mine) {
        g->names.insert(g->names.begin(), name);
        g->mine = true;
      } else {
        g->names.push_back(name);
      }
    }
  }
  std::vector<std::size_t> people;
  people.reserve(groups.size());
  for (const auto& g : groups) people.push_back(g.names.size());
  std::vector<ReactionRow> rows;
  // The values are positions in `people`, which holds one count per group in the same order, so
  // they index `groups` as well.
  for (const auto k : helpers::order_emoji_groups(people)) {
    const auto& g = groups[k];
    rows.push_back({emoji_group_text(g.emoji, g.names, 3, lang), emoji_group_text(g.emoji, g.names, 50, lang), g.mine});
  }
  return rows;
}

ReceiptView build_receipt_view(const core::storage::ReceiptSummary* record,
                               const std::vector<core::storage::ReactionEntry>& reactions, bool acknowledged,
                               const EntryFacts& facts, texts::Lang lang, const TimeText& time) {
  ReceiptView v;
  // Only the user's own messages report their delivery and reading; a
  // message opened on its own is taken as the user's when a record exists.
  if (record != nullptr && (facts.from_me || facts.single)) {
    const auto& deliveries = record->deliveries;
    if (!deliveries.empty()) {
      // Pointers into the record, valid for this call only.
      std::vector<const core::storage::DeliveryReport*> failed;
      for (const auto& d : deliveries)
        if (d.action == "failed") failed.push_back(&d);
      const auto any = [&](std::initializer_list<std::string_view> actions) {
        return std::ranges::any_of(deliveries, [&](const auto& d) {
          return std::ranges::find(actions, std::string_view(d.action)) != actions.end();
        });
      };
      // One state stands for all reports, tested in the order failed, delayed, delivered or
      // expanded, relayed. One delayed report beside two delivered ones gives kind 2 with a count
      // of 3. When no action matches, the kind stays 0 and the count, label and lines stay unset.
      if (failed.size() == 1) {
        v.delivery_kind = 1;
        v.delivery_label = texts::not_delivered_text(lang, failed.front()->recipient);
      } else if (failed.size() > 1) {
        v.delivery_kind = 1;
        v.delivery_label = texts::not_delivered_count_text(lang, std::to_string(failed.size()));
      } else if (any({"delayed"})) {
        v.delivery_kind = 2;
      } else if (any({"delivered", "expanded"})) {
        v.delivery_kind = 3;
      } else if (any({"relayed"})) {
        v.delivery_kind = 4;
      }
      // Kind 1 already has its label, with the one recipient or the number of failures.
      if (v.delivery_kind >= 2) v.delivery_label = texts::delivery_state_label(lang, v.delivery_kind);
      if (v.delivery_kind != 0) {
        v.delivery_count = static_cast<int>(deliveries.size());
        v.delivery_lines = joined(delivery_status_lines(deliveries, lang, time));
        v.delivery_acknowledged = acknowledged;
      }
      v.delivery_failed = v.delivery_kind == 1;
    }
    std::vector<const core::storage::ReadReceipt*> read;
    std::vector<const core::storage::ReadReceipt*> deleted;
    // A receipt counts as read unless its disposition is exactly "deleted".
    for (const auto& r : record->reads) (r.disposition == "deleted" ? deleted : read).push_back(&r);
    std::vector<std::string> lines;
    // Reading outranks deletion: with 1 read and 2 deleted among 3 recipients the kind is 0, the
    // label gets 1 and 3, and read_lines names the one reader. A request shows as pending only
    // while no receipt has come.
    if (!read.empty()) {
      v.read_kind = 0;
      v.read_label = texts::read_status_text(lang, record->recipients.size() > 1, std::to_string(read.size()),
                                             std::to_string(record->recipients.size()));
      for (const auto* r : read) lines.push_back(texts::read_by_text(lang, r->recipient, time(r->at)));
    } else if (!deleted.empty()) {
      v.read_kind = 1;
      v.read_label = texts::deleted_unread_label(lang);
      for (const auto* r : deleted)
        lines.push_back(texts::deleted_without_reading_text(lang, r->recipient, time(r->at)));
    } else if (record->requested) {
      v.read_kind = 2;
      v.read_label = texts::receipt_requested_label(lang);
      lines.push_back(texts::receipt_pending_text(lang));
    }
    v.read_lines = joined(lines);
    // Unlike read_lines, these cover read and deleted receipts together, in stored order, and use
    // the conversation's names where it has them.
    std::vector<std::string> receipt_lines;
    for (const auto& r : record->reads) {
      const auto name = receipt_name(facts, r.recipient);
      receipt_lines.push_back(r.disposition == "deleted" ? texts::deleted_without_reading_text(lang, name, time(r.at))
                                                         : texts::read_by_text(lang, name, time(r.at)));
    }
    v.receipt_lines = joined(receipt_lines);
  }
  // Reactions need no record, so they are filled for messages from others too.
  v.reactions = reaction_rows(reactions, facts.own_address, lang);
  // Needs a loaded message whose sender is not the user; while the own address is unknown, that
  // last comparison is skipped.
  v.can_react = facts.detail_loaded && !facts.is_reaction && !trim_blanks(facts.sender).empty() &&
                (facts.own_address.empty() || !base::text::ascii_iequals(facts.sender, facts.own_address));
  return v;
}

BubbleStatusView bubble_status_of(const ReceiptView& view, bool details_open) {
  BubbleStatusView b;
  // A refusal the user put away leaves the pill, as it leaves the panel.
  if (view.delivery_kind != 0 && !(view.delivery_failed && view.delivery_acknowledged)) {
    // build_receipt_view gives at least 1 with any kind but 0; the floor covers a view filled in
    // another way.
    b.count = std::max(1, view.delivery_count);
    b.state = view.delivery_kind;
    b.label = view.delivery_label;
    b.details = view.delivery_lines;
    b.note = view.delivery_lines;
    b.show_note = details_open && !view.delivery_lines.empty();
  }
  // For kinds 1 and 2 read_lines holds text as well, but nobody has read the message, so the mark
  // stays empty.
  if (view.read_kind == 0) b.mark = view.read_lines;
  return b;
}

}  // namespace kelv::app::receipts
