// Header facts of a message beyond its envelope: real sender, reply
// targets, list identity, priority, expiry, sender's zone, language,
// authentication verdicts and unsubscribe offers.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/mime/parsed.h"
#include "core/mail/mime/records.h"

namespace kelv::core::mail::mime {

// Readers that live with other areas (Authentication-Results, look-alike
// domains); unset ones leave their field empty.
struct MetaReaders {
  std::function<std::optional<AuthResults>(std::string_view)> auth_results;
  std::function<std::optional<DomainDisplay>(std::string_view)> domain_display;
  std::function<std::string(std::string_view)> decode_header_words;
};

MailMeta mail_meta_from_message(const ParsedMessage& m, const MetaReaders& readers = {});
std::optional<EmailAddress> email_address_from_parsed(const AddressItem& a);
std::vector<EmailAddress> header_addresses(const ParsedMessage& m, std::string_view name);
std::optional<std::string> priority_from_headers(std::string_view importance, std::string_view priority,
                                                 std::string_view x_priority);
std::optional<std::string> content_language_tag(std::string_view value);
std::optional<ListInfo> list_info_from_headers(std::string_view list_id, std::string_view list_post,
                                               std::string_view list_archive,
                                               const std::function<std::string(std::string_view)>& decode = {});

}  // namespace kelv::core::mail::mime
