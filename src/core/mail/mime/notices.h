// Desktop notices for new mail: one per conversation with example lines and
// quick-reply data, or one count per account; stable ids so that a later
// notice replaces an earlier one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/mail/mime/records.h"
#include "core/records/message.h"

namespace kelv::core::mail::mime {

using records::MailListItem;

// A conversation notice shows at most this many example lines.
inline constexpr std::size_t kNoticeExampleLimit = 6;

struct NoticeExample {
  std::string label;
  std::string text;
  std::int64_t time = 0;
  std::uint32_t uid = 0;
  bool operator==(const NoticeExample&) const = default;
};

struct NoticeReply {
  std::string to;
  std::string subject;
  std::vector<std::string> references;
  std::optional<std::string> in_reply_to;
  std::string folder;
  std::uint32_t uid = 0;
};

struct MailNotice {
  std::string account_id;
  std::string account_label;
  std::string subject;
  std::vector<NoticeExample> examples;
  std::string folder;
  std::string open_account_id;
  std::string open_folder;
  std::optional<std::uint32_t> open_uid;
  std::optional<NoticeReply> reply;
  std::uint32_t notice_id = 0;
  std::uint32_t summary_id = 0;
  // New messages the notice stands for; `examples` keeps the latest of them
  // only (at most kNoticeExampleLimit), the title counts them all.
  std::size_t message_count = 0;
};

std::vector<MailNotice> conversation_notices(const Account& account, const std::string& folder,
                                             std::vector<MailListItem> messages);
MailNotice count_notice(const Account& account, const std::string& folder, std::uint64_t count);
std::pair<std::string, std::string> notice_texts(const MailNotice& n);
std::vector<NoticeExample> merge_notice_examples(const std::vector<NoticeExample>& stored,
                                                 const std::vector<NoticeExample>& fresh, std::size_t limit);
std::uint32_t notice_id(std::string_view account_id, std::string_view key);
std::string conversation_key(const MailListItem& m);
std::string notice_subject(std::string_view subject);
std::string account_label(const Account& a);
std::string sender_label(const MailListItem& m);
std::string example_text(const MailListItem& m);

}  // namespace kelv::core::mail::mime
