// Outcome records of sending and saving drafts, the forwarded-message
// reference of the composer, the rule preview and smart-sorting reports,
// conversation pages, and the reply values of the web bridge.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/records/account.h"
#include "core/records/codec.h"
#include "core/records/mail.h"
#include "core/records/message.h"
#include "core/records/reply_draft.h"

namespace kelv::core::records {

enum class SentCopyOutcome : std::uint8_t { Saved, ProviderSaves, AlreadyPresent, NoSentFolder, Failed, Local };
template <>
struct EnumInfo<SentCopyOutcome> {
  static constexpr std::string_view name = "SentCopyOutcome";
  static constexpr std::array<std::string_view, 6> names{"saved", "providerSaves", "alreadyPresent",
                                                          "noSentFolder", "failed", "local"};
};

enum class DraftCopyOutcome : std::uint8_t { Saved, Local, NoFolder, Incomplete, Failed, Protected };
template <>
struct EnumInfo<DraftCopyOutcome> {
  static constexpr std::string_view name = "DraftCopyOutcome";
  static constexpr std::array<std::string_view, 6> names{"saved", "local", "noFolder", "incomplete", "failed",
                                                          "protected"};
};

// Listed in this order, each at most once.
enum class DraftExtra : std::uint8_t { Formatting, Attachments, CcRecipients, BccRecipients, Unreadable };
template <>
struct EnumInfo<DraftExtra> {
  static constexpr std::string_view name = "DraftExtra";
  static constexpr std::array<std::string_view, 5> names{"html", "attachments", "cc", "bcc", "unreadable"};
};

struct ForwardRef {
  std::string accountId;
  std::string folder;
  std::uint32_t uid = 0;
  bool asAttachment = false;
  bool operator==(const ForwardRef&) const = default;
};
template <>
struct RecordInfo<ForwardRef> {
  static constexpr std::string_view name = "ForwardRef";
  static constexpr auto fields = std::tuple{field("accountId", &ForwardRef::accountId),
                                            field("folder", &ForwardRef::folder), field("uid", &ForwardRef::uid),
                                            field("asAttachment", &ForwardRef::asAttachment, Read::Default)};
};

// ---- rule preview and smart sorting --------------------------------------------
struct RulePreview {
  std::uint64_t count = 0;
  // At most 5, newest first: (sender name, else address, else ""; subject or "").
  std::vector<std::pair<std::string, std::string>> samples;
};
Json rule_preview_to_json(const RulePreview& p);
// The editor's reading back: `count` as a 32-bit number (0 when missing or
// not an integer), `samples` as pairs (empty when missing or not an array).
std::int32_t preview_count_of(const Json& report);
std::vector<std::pair<std::string, std::string>> preview_samples_of(const Json& report);
// The editor asks for a preview only for a rule with conditions that each
// test "attachment" or carry a value.
bool rule_previewable(const std::vector<Condition>& conditions);

struct SmartStatus {
  bool enabled = false;
  bool installed = false;
  std::int64_t vectors = 0;
  std::int64_t pending = 0;
  // The setting "category_model_stats" as JSON; null when absent or invalid.
  Json stats;
};
template <>
struct RecordInfo<SmartStatus> {
  static constexpr std::string_view name = "SmartStatus";
  static constexpr auto fields =
      std::tuple{field("enabled", &SmartStatus::enabled), field("installed", &SmartStatus::installed),
                 field("vectors", &SmartStatus::vectors), field("pending", &SmartStatus::pending),
                 field("stats", &SmartStatus::stats)};
};
// `enabled` from the setting "smart_categories" (exactly "on"), `stats` from
// "category_model_stats" (null unless valid JSON).
bool smart_enabled(const std::optional<std::string>& setting);
Json smart_stats(const std::optional<std::string>& setting);
// Both model files in place with their expected sizes.
bool smart_model_installed(const std::optional<std::filesystem::path>& model_dir);
// Active only when `enabled` and `installed` are both the value true.
bool smart_sorting_active(const Json& status);

// ---- conversation pages ---------------------------------------------------------
struct MessageCopy {
  std::string folder;
  std::uint32_t uid = 0;
  // Ascending byte order.
  std::vector<std::string> labels;
  bool operator==(const MessageCopy&) const = default;
};
template <>
struct RecordInfo<MessageCopy> {
  static constexpr std::string_view name = "MessageCopy";
  static constexpr auto fields = std::tuple{field("folder", &MessageCopy::folder), field("uid", &MessageCopy::uid),
                                            field("labels", &MessageCopy::labels, Read::Default, Write::OmitEmpty)};
};

struct ThreadMessage {
  MailListItem item;
  std::vector<MessageCopy> copies;
  std::optional<std::int32_t> tz_offset;
  bool operator==(const ThreadMessage&) const = default;
};

struct ThreadPage {
  std::vector<ThreadMessage> messages;
  std::uint64_t earlier = 0;
  bool operator==(const ThreadPage&) const = default;
};

Json message_copy_to_json(const MessageCopy& c);
Json thread_message_to_json(const ThreadMessage& m);
Json thread_messages_to_json(const std::vector<ThreadMessage>& ms);
Json thread_page_to_json(const ThreadPage& p);

// A later copy of a message already started: appended to `copies`; seen
// becomes the AND, flagged the OR; the first zone offset found stays.
void add_thread_copy(ThreadMessage& m, MessageCopy copy, bool seen, bool flagged, std::optional<std::int32_t> tz);
// At most `limit` messages (0 counts as 1) ending just before the first
// message with a copy (folder, uid) = before, or at the end.
ThreadPage cut_thread_page(const std::vector<ThreadMessage>& all,
                           const std::optional<std::pair<std::string, std::uint32_t>>& before, std::size_t limit);

// ---- web bridge reply values ------------------------------------------------------
// Lists become arrays in list order; writing cannot fail (texts that are not
// UTF-8 are written with U+FFFD).
template <class T>
Json reply_value(const T& result) {
  return to_json_value(result);
}

}  // namespace kelv::core::records
