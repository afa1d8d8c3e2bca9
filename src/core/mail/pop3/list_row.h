// The message-list row of a message stored whole on this machine (POP3
// mail, local copies), derived from its parsed detail: a snippet of at most
// 200 characters, the kind of reactions and calendar replies (shown inside
// their conversation), the automatic inbox category and the attachment
// flag, for which an inline image (content id, image type) does not count.
#pragma once

#include "core/records/message.h"

namespace kelv::core::mail::pop3 {

inline constexpr std::size_t kSnippetChars = 200;

records::MailListItem list_item_from_detail(const records::MailDetail& detail);

}  // namespace kelv::core::mail::pop3
