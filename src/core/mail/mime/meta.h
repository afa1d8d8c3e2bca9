// Header facts of a message beyond its envelope: real sender, reply
// targets, list identity, priority, expiry, sender's zone, language,
// authentication verdicts and unsubscribe offers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/mail/mime/parsed.h"
#include "core/mail/mime/records.h"

namespace kelv::core::mail::mime {

MailMeta mail_meta_from_message(const ParsedMessage& m);
std::optional<EmailAddress> email_address_from_parsed(const AddressItem& a);
std::vector<EmailAddress> header_addresses(const ParsedMessage& m, std::string_view name);
std::optional<std::string> priority_from_headers(std::string_view importance, std::string_view priority,
                                                 std::string_view x_priority);
std::optional<std::string> content_language_tag(std::string_view value);
std::optional<ListInfo> list_info_from_headers(std::string_view list_id, std::string_view list_post,
                                               std::string_view list_archive);
// The Authentication-Results reader's verdicts as the record; none when
// the header yields none of them.
std::optional<AuthResults> auth_results_record(std::string_view header);

}  // namespace kelv::core::mail::mime
