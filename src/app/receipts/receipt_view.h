// What the reader shows under a message about what came back for it: the
// delivery reports and read receipts of a message the user sent, and the
// emoji reactions any message received. Pure functions of the loaded
// records, so that a row can be built again at any time without the store.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/texts/language.h"
#include "core/storage/features/delivery_reports.h"
#include "core/storage/features/reaction_views.h"
#include "core/storage/features/receipts.h"

namespace kelv::app::receipts {

// Blanks, then every leading "<" and trailing ">", then blanks again.
std::string normalised_message_id(std::string_view id);

// An address as the names of EntryFacts are keyed: white space trimmed,
// lower-cased (full Unicode mapping).
std::string sender_name_key(std::string_view address);

struct ReactionRow {
  std::string summary;  // the emoji and at most 3 names
  std::string full;     // the emoji and at most 50 names
  bool mine = false;
  bool operator==(const ReactionRow&) const = default;
};

struct ReceiptView {
  std::vector<ReactionRow> reactions;
  std::string delivery_lines;
  std::string delivery_label;
  std::string read_lines;
  std::string read_label;
  std::string receipt_lines;
  // 0 none, 1 not delivered, 2 pending, 3 delivered, 4 relayed.
  int delivery_kind = 0;
  // How many recipients the delivery reports speak of.
  int delivery_count = 0;
  // -1 none, 0 read, 1 deleted unread, 2 receipt requested.
  int read_kind = -1;
  bool can_react = false;
  bool delivery_failed = false;
  bool delivery_acknowledged = false;
};

// The footer under the bubble of a message the user sent: the delivery
// pill while reports are known (and a refusal not put away), who read it,
// the reports' lines while the user unfolded them.
struct BubbleStatusView {
  std::string note;
  std::string mark;
  std::string label;
  std::string details;
  int count = 0;
  int state = 0;
  bool show_note = false;
  bool operator==(const BubbleStatusView&) const = default;
};
BubbleStatusView bubble_status_of(const ReceiptView& view, bool details_open);

// What the view needs from the reader's entry.
struct EntryFacts {
  bool from_me = false;      // sent from one of the user's addresses
  bool single = false;       // opened on its own, not in a conversation
  bool detail_loaded = false;
  bool is_reaction = false;  // the message is itself a reaction
  std::string sender;        // the loaded message's From address
  std::string own_address;   // the shown account's address
  // An address (as sender_name_key gives it) to the name the conversation
  // shows for it.
  std::map<std::string, std::string> names;
};

// Renders an instant ("format_date_time_short" in the reader).
using TimeText = std::function<std::string(std::int64_t)>;

std::vector<std::string> delivery_status_lines(const std::vector<core::storage::DeliveryReport>& reports,
                                               texts::Lang lang, const TimeText& time);

// Reactions to one message grouped by emoji: the user's own reaction first
// in its group, groups by size (ties keep their first appearance).
std::vector<ReactionRow> reaction_rows(std::vector<core::storage::ReactionEntry> items,
                                       std::string_view own_address, texts::Lang lang);

ReceiptView build_receipt_view(const core::storage::ReceiptSummary* record,
                               const std::vector<core::storage::ReactionEntry>& reactions, bool acknowledged,
                               const EntryFacts& facts, texts::Lang lang, const TimeText& time);

}  // namespace kelv::app::receipts
