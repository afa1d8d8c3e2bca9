// Whether an SMTP refusal during a newsletter run names one bad recipient
// (that subscriber is marked failed and the run goes on) or the server
// itself (rate limits, quotas, policy, a closing server: the job pauses).
#pragma once

#include <string_view>

namespace kelv::core::lists {

// Decided by the codes of the reply, never by words that an address in the
// text could contain ("550 5.1.1 rate@limit.example unknown" is a bad
// recipient): an enhanced status 5.1.1, 5.1.2, 5.1.3, 5.1.6 or 5.1.10 is a
// refused recipient, any other enhanced status is not. Without one, a 550,
// 551 or 553 reply whose text says the mailbox does not exist is a refused
// recipient; a 4xx reply, or a text without a reply code, is not.
bool is_recipient_refusal(std::string_view smtp_error_text);

}  // namespace kelv::core::lists
